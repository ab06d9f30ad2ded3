// Right-click menus. Any code calls showContextMenu(event, items); this draws the open one.
// An open menu has the focus: the arrow keys, Home and End walk its items, Enter or Space runs
// one, Escape closes it, and the focus goes back where it was.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { app, closeContextMenu } from "../app-state";
import { useStore } from "../store";

export function ContextMenuHost() {
  const { menu } = useStore(app);
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: 0, top: 0 });

  useLayoutEffect(() => {
    if (!menu || !ref.current) return;
    const r = ref.current.getBoundingClientRect();
    const left = Math.min(menu.x, window.innerWidth - r.width - 4);
    const top = Math.min(menu.y, window.innerHeight - r.height - 4);
    setPos({ left: Math.max(4, left), top: Math.max(4, top) });
  }, [menu]);

  useLayoutEffect(() => {
    if (!menu) return;
    const before = document.activeElement as HTMLElement | null;
    const first = menu.fromKeyboard ? ref.current?.querySelector<HTMLElement>(".menu-item:not([disabled])") : null;
    (first ?? ref.current)?.focus();
    return () => {
      // Only when the focus is still on the menu (or was dropped with it): an item's action may
      // have moved it on, to a dialog it opened.
      const now = document.activeElement;
      if (before?.isConnected && (!now || now === document.body || ref.current?.contains(now))) before.focus();
    };
  }, [menu]);

  const onKeyDown = (e: KeyboardEvent) => {
    const items = [...(ref.current?.querySelectorAll<HTMLElement>(".menu-item:not([disabled])") ?? [])];
    if (!items.length) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    let next = -1;
    if (e.key === "ArrowDown") next = at < 0 ? 0 : (at + 1) % items.length;
    else if (e.key === "ArrowUp") next = at < 0 ? items.length - 1 : (at - 1 + items.length) % items.length;
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = items.length - 1;
    else if (e.key === "Tab") { e.preventDefault(); closeContextMenu(); return; }
    if (next < 0) return;
    e.preventDefault();
    e.stopPropagation();
    items[next].focus();
  };

  useEffect(() => {
    if (!menu) return;
    const close = (e: Event) => {
      if (e instanceof KeyboardEvent && e.key !== "Escape") return;
      if (e.type === "mousedown" && ref.current?.contains(e.target as Node)) return;
      closeContextMenu();
    };
    window.addEventListener("mousedown", close, true);
    window.addEventListener("keydown", close, true);
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
    return () => {
      window.removeEventListener("mousedown", close, true);
      window.removeEventListener("keydown", close, true);
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
    };
  }, [menu]);

  if (!menu) return null;
  return (
    <div ref={ref} class="context-menu" role="menu" tabIndex={-1} data-testid="context-menu" onKeyDown={onKeyDown} style={{ left: `${pos.left}px`, top: `${pos.top}px` }}>
      {menu.items.map((item, i) =>
        item.separator ? (
          <div key={i} class="menu-separator" />
        ) : (
          <button key={i} class={`menu-item${item.danger ? " danger" : ""}`} role="menuitem" tabIndex={-1} disabled={item.disabled}
            data-testid={item.testid}
            onClick={() => {
              closeContextMenu();
              item.action?.();
            }}>
            <span>{item.label}</span>
            {item.shortcut && <span class="shortcut">{item.shortcut}</span>}
          </button>
        ),
      )}
    </div>
  );
}
