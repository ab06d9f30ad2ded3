// A list that only builds the rows on screen (plus a few either side), so ten thousand rows
// cost as much as forty. Rows have one fixed height, or the height `heightOf` works out for
// each row at the list's width (wrapped text).

import type { ComponentChildren, JSX } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";

interface Props {
  count: number;
  rowHeight: number;
  renderRow: (index: number) => ComponentChildren;
  overscan?: number;
  class?: string;
  testid?: string;
  contentWidth?: string; // for rows wider than the view (horizontal scrolling)
  ensureVisible?: number; // a row index to keep in view when it changes
  onNearEnd?: () => void;
  // The scroll bar dragged to the bottom (rather than the rows scrolled there), where a list
  // that reads its rows in pages reads all of them.
  onDraggedToEnd?: () => void;
  onKeyDown?: (event: KeyboardEvent) => void;
  tabIndex?: number;
  footer?: ComponentChildren;
  listRef?: (el: HTMLDivElement | null) => void;
  // Called in the same frame as the list follows a scroll, so what the owner derives from the
  // position is drawn in one pass with the rows.
  onScrolled?: () => void;
  heightOf?: (index: number, width: number) => number;
  // Rows with keys keep the row on top of the view in place when rows above it come or go
  // (another order of the same rows, a row inserted on top).
  rowKey?: (index: number) => string | undefined;
  rowIndex?: (key: string) => number | undefined;
}

// The first index whose offset is above `y` (offsets ascend, offsets[0] = 0).
function rowAt(offsets: Float64Array, y: number): number {
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (offsets[mid] <= y) low = mid;
    else high = mid - 1;
  }
  return low;
}

export function VirtualList(props: Props) {
  const { count, rowHeight, overscan = 10 } = props;
  const ref = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  // Unknown until the list is laid out (the layout effect below measures it before the first
  // paint): starting from a guess built and laid out rows that were then thrown away.
  const [viewHeight, setViewHeight] = useState(0);
  const [viewWidth, setViewWidth] = useState(0);
  const frame = useRef(0);
  const { heightOf } = props;
  const offsets = useMemo(() => {
    if (!heightOf) return null;
    const out = new Float64Array(count + 1);
    for (let i = 0; i < count; i++) out[i + 1] = out[i] + heightOf(i, viewWidth);
    return out;
  }, [heightOf, count, viewWidth]);
  const topOf = (i: number) => (offsets ? offsets[i] : i * rowHeight);

  useLayoutEffect(() => {
    const el = ref.current!;
    props.listRef?.(el);
    const measure = () => {
      setViewHeight(el.clientHeight || 800);
      setViewWidth(el.clientWidth);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => {
      observer.disconnect();
      props.listRef?.(null);
    };
  }, []);

  useEffect(() => {
    const index = props.ensureVisible;
    const el = ref.current;
    if (index === undefined || index < 0 || !el) return;
    const top = topOf(index);
    const bottom = offsets ? offsets[Math.min(index + 1, count)] : top + rowHeight;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
  }, [props.ensureVisible]);

  const anchor = useRef<{ key: string; index: number; within: number } | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || !props.rowKey || !props.rowIndex) return;
    const held = anchor.current;
    if (held && el.scrollTop > 0) {
      const now = props.rowIndex(held.key);
      if (now !== undefined && now !== held.index) {
        el.scrollTop = topOf(now) + held.within;
        setScrollTop(el.scrollTop);
      }
    }
    const top = offsets ? rowAt(offsets, el.scrollTop) : Math.floor(el.scrollTop / rowHeight);
    const key = props.rowKey(top);
    anchor.current = key === undefined ? null : { key, index: top, within: el.scrollTop - topOf(top) };
  });

  const onScroll = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const el = ref.current;
      if (!el) return;
      setScrollTop(el.scrollTop);
      props.onScrolled?.();
      const atEnd = el.scrollTop + el.clientHeight >= el.scrollHeight - 2;
      if (atEnd && barHeld.current && props.onDraggedToEnd) props.onDraggedToEnd();
      else if (props.onNearEnd && el.scrollTop + el.clientHeight > el.scrollHeight - rowHeight * 40) props.onNearEnd();
    });
  };

  // Whether the pointer holds the vertical scroll bar: a press to the right of the rows.
  const barHeld = useRef(false);
  const onMouseDown = (e: MouseEvent) => {
    const el = ref.current;
    if (!el || e.target !== el || e.offsetX < el.clientWidth) return;
    barHeld.current = true;
    const release = () => {
      barHeld.current = false;
      window.removeEventListener("mouseup", release, true);
    };
    window.addEventListener("mouseup", release, true);
  };

  const first = offsets
    ? Math.max(0, rowAt(offsets, scrollTop) - overscan)
    : Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = offsets
    ? Math.min(count, rowAt(offsets, scrollTop + viewHeight) + 1 + overscan)
    : Math.min(count, Math.ceil((scrollTop + viewHeight) / rowHeight) + overscan);
  const rows: ComponentChildren[] = [];
  for (let i = first; i < last; i++) rows.push(props.renderRow(i));

  const inner: JSX.CSSProperties = { height: `${offsets ? offsets[count] : count * rowHeight}px` };
  if (props.contentWidth) inner.minWidth = props.contentWidth;
  return (
    <div ref={ref} class={`vlist ${props.class ?? ""}`} data-testid={props.testid} onScroll={onScroll}
      onMouseDown={props.onDraggedToEnd ? onMouseDown : undefined} onKeyDown={props.onKeyDown} tabIndex={props.tabIndex}>
      <div class="vlist-inner" style={inner}>
        <div class="vlist-window" style={{ transform: `translateY(${topOf(first)}px)` }}>{rows}</div>
      </div>
      {props.footer}
    </div>
  );
}
