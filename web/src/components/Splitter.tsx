// A drag handle between two panes. Reports the pointer's movement; the owner clamps sizes.

import { useRef } from "preact/hooks";

export function Splitter({ axis, onDrag, onDone, testid, class: extra }:
  { axis: "x" | "y"; onDrag: (delta: number) => void; onDone?: () => void; testid?: string; class?: string }) {
  const last = useRef(0);
  const onPointerDown = (e: PointerEvent) => {
    e.preventDefault();
    const el = e.currentTarget as HTMLElement;
    el.setPointerCapture(e.pointerId);
    last.current = axis === "x" ? e.clientX : e.clientY;
    document.body.classList.add(axis === "x" ? "resizing-x" : "resizing-y");
    const move = (ev: PointerEvent) => {
      const pos = axis === "x" ? ev.clientX : ev.clientY;
      onDrag(pos - last.current);
      last.current = pos;
    };
    const up = () => {
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerup", up);
      document.body.classList.remove("resizing-x", "resizing-y");
      onDone?.();
    };
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerup", up);
  };
  return <div class={`splitter splitter-${axis}${extra ? ` ${extra}` : ""}`} onPointerDown={onPointerDown} role="separator"
    aria-orientation={axis === "x" ? "vertical" : "horizontal"} data-testid={testid} />;
}
