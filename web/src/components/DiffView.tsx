// Line-numbered diff of one file: old and new numbers, added / deleted / context rows, a
// separator where a new hunk starts. Virtualised: a 100,000-line file scrolls like a short one.
//
// Unified or side by side, long lines scrolled or wrapped (both remembered, diff-prefs.ts); the
// words that changed within a changed line are marked in either. A binary file says so with
// both sizes; an image shows its two sides next to each other.
//
// For uncommitted changes the diff also takes actions: each hunk's separator carries Stage /
// Unstage / Discard hunk, and in the unified view changed lines can be selected (click,
// shift-click or drag; the arrow keys, Shift for a range, N / P for the next or previous hunk)
// and acted on from the header's buttons, the context menu or the keys S, U and Backspace.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { ChangedLine } from "../bridge";
import { MenuItem, showContextMenu } from "../app-state";
import { crPieces, DiffModel, DiffRow, imageSource, splitRows, typeChangePart, typeChangeText, wrappedLineCount } from "../logic/diff";
import { Range, WordHighlights } from "../logic/word-diff";
import { setDiffLayout, setDiffWrap, useDiffPrefs } from "../diff-prefs";
import {
  changedLinesIn, DiffHunk, hunkAt, hunksOf, isChangedRow, isSelected, LineSelection, selectionNear, selectionRange,
  stepChangedRow, stepHunk,
} from "../logic/line-selection";
import { MinusIcon, PlusIcon, Spinner, TrashIcon } from "./Icons";
import { VirtualList } from "./VirtualList";

const ROW = 20;

export type LineAction = "stage" | "unstage" | "discard";

// What the diff of an unstaged or staged file can do with its lines.
export interface LineActions {
  staged: boolean; // the staged diff: its lines can be unstaged; otherwise staged or discarded
  disabled: boolean; // an operation is running
  run: (action: LineAction, lines: ChangedLine[]) => Promise<unknown>;
}

interface Props {
  title: string;
  subtitle?: string;
  model: DiffModel | null;
  loading: boolean;
  ignoreWhitespace: boolean;
  onIgnoreWhitespace: (on: boolean) => void;
  actions?: preact.ComponentChildren;
  lineActions?: LineActions;
  selectionKey?: string; // the selection starts afresh when this changes (another file)
  // Hands the file to the desktop's program for it, when the diff cannot show its content.
  onOpenOutside?: () => void;
}

function byteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} byte${bytes === 1 ? "" : "s"}`;
  if (bytes < 1024 * 1024) return `${Math.ceil(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

const LABELS: Record<LineAction, string> = { stage: "Stage", unstage: "Unstage", discard: "Discard" };
const KEYS: Record<LineAction, string> = { stage: "S", unstage: "U", discard: "Backspace" };

function plural(n: number, what: string) {
  return `${n} ${what}${n === 1 ? "" : "s"}`;
}

// Text with each carriage return inside it drawn as a mark (see crPieces).
function withCr(text: string, key: number | string = 0): preact.ComponentChildren {
  const pieces = crPieces(text);
  if (pieces.length === 1 && !pieces[0].cr) return text;
  return pieces.map((p, i) => p.cr
    ? <span class="cr-mark" key={`${key}.${i}`} data-testid="cr-mark" title="Carriage return (a character of this line)">{p.text}</span>
    : p.text);
}

// The text with its changed words marked.
function marked(text: string, ranges: Range[]): preact.ComponentChildren {
  if (!ranges.length) return withCr(text);
  const out: preact.ComponentChildren[] = [];
  let at = 0;
  for (const [start, end] of ranges) {
    if (start > at) out.push(withCr(text.slice(at, start), `p${at}`));
    out.push(<span class="word-changed" key={start}>{withCr(text.slice(start, end), start)}</span>);
    at = end;
  }
  if (at < text.length) out.push(withCr(text.slice(at), `p${at}`));
  return out;
}

// The width of one character of the diff's font, for working out where wrapped lines break.
let charWidth = 0;
function diffCharWidth(): number {
  if (charWidth) return charWidth;
  const probe = document.createElement("span");
  probe.className = "diff-list";
  probe.style.position = "absolute";
  probe.style.visibility = "hidden";
  probe.style.whiteSpace = "pre";
  probe.textContent = "0".repeat(100);
  document.body.appendChild(probe);
  charWidth = probe.getBoundingClientRect().width / 100 || 7.2;
  probe.remove();
  return charWidth;
}

function Side({ label, type, data, size }: { label: string; type: string; data: string | null; size: number | null }) {
  return (
    <figure class="image-side" data-testid={`image-${label.toLowerCase()}`}>
      <figcaption class="muted small">{label}{size !== null ? ` · ${byteSize(size)}` : ""}</figcaption>
      {data ? (
        <div class="image-frame"><img src={imageSource(type, data)} alt={`${label} image`} draggable={false} /></div>
      ) : (
        <div class="image-frame empty">{size === null ? "No file" : "Too large to preview"}</div>
      )}
    </figure>
  );
}

// A binary file's sizes, and an image's two sides next to each other.
function BinaryView({ model, onOpenOutside, onShowText }: { model: DiffModel; onOpenOutside?: () => void; onShowText?: () => void }) {
  const sizes = model.sizes;
  const sizeText = !sizes ? "" : sizes.old === null ? `added, ${byteSize(sizes.new ?? 0)}`
    : sizes.new === null ? `deleted, was ${byteSize(sizes.old)}` : `${byteSize(sizes.old)} → ${byteSize(sizes.new)}`;
  return (
    <div class="binary-view" data-testid="diff-not-shown">
      <p data-testid="binary-summary">
        {model.image ? "Image" : "Binary file"}{sizeText ? ` · ${sizeText}` : ""}
        {!model.image && "; its content is not shown as text."}
      </p>
      {model.image && (
        <div class="image-compare" data-testid="image-compare">
          <Side label="Before" type={model.image.type} data={model.image.old} size={sizes?.old ?? null} />
          <Side label="After" type={model.image.type} data={model.image.new} size={sizes?.new ?? null} />
        </div>
      )}
      <div class="binary-actions">
        {onShowText && <button class="btn small" data-testid="diff-show-text" onClick={onShowText}>Show the text changes</button>}
        {onOpenOutside && (
          <button class="btn small" data-testid="diff-open-outside" onClick={onOpenOutside}>Open in its own program</button>
        )}
      </div>
    </div>
  );
}

export function DiffView(props: Props) {
  const { title, subtitle, model, loading, ignoreWhitespace, onIgnoreWhitespace, actions, selectionKey, onOpenOutside } = props;
  // A rename's diff names lines of two files; the line operations work on one, so a renamed
  // file is staged or unstaged whole. So is a file whose kind changed (a file that became a
  // link): its two parts cannot be taken apart.
  const lineActions = model?.oldPath || model?.typeChange ? undefined : props.lineActions;
  const rows = model?.rows ?? [];
  const hunks = useMemo(() => (lineActions ? hunksOf(rows) : []), [model, !!lineActions]);
  const prefs = useDiffPrefs();
  const split = prefs.layout === "split";
  const wrap = prefs.wrap;
  const words = useMemo(() => new WordHighlights(rows), [model]);
  const pairs = useMemo(() => (split ? splitRows(rows) : []), [model, split]);
  // An image that is also text (SVG) shows as the image first, its text on request.
  const [showText, setShowText] = useState(false);
  useEffect(() => setShowText(false), [selectionKey]);
  // Line picking happens in the unified view; side by side keeps the hunk actions.
  const picking = lineActions && !split ? lineActions : undefined;
  const [selection, setSelection] = useState<LineSelection | null>(null);
  const [visible, setVisible] = useState(-1);
  const dragging = useRef(false);
  // Where the last action took place, so the selection comes back near it.
  const actedAt = useRef<number | null>(null);
  const listEl = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    setSelection(null);
    actedAt.current = null;
  }, [selectionKey]);

  // The diff was read again: keep the selection near the place, on a changed line.
  useEffect(() => {
    if (!lineActions || !model) return;
    const near = actedAt.current;
    actedAt.current = null;
    setSelection((current) => {
      if (near !== null) return selectionNear(rows, near);
      if (!current) return null;
      const [from, to] = selectionRange(current);
      if (to < rows.length && changedLinesIn(rows, from, to).length) return current;
      return selectionNear(rows, from);
    });
  }, [model]);

  useEffect(() => {
    const up = () => (dragging.current = false);
    window.addEventListener("mouseup", up);
    return () => window.removeEventListener("mouseup", up);
  }, []);

  const allowed: LineAction[] = !lineActions ? [] : lineActions.staged ? ["unstage"] : ["stage", "discard"];
  const selectedLines = selection ? changedLinesIn(rows, ...selectionRange(selection)) : [];

  const act = (action: LineAction, lines: ChangedLine[], at: number) => {
    if (!lineActions || lineActions.disabled || !lines.length || !allowed.includes(action)) return;
    actedAt.current = at;
    void lineActions.run(action, lines).finally(() => listEl.current?.focus());
  };
  const actOnSelection = (action: LineAction) => {
    if (selection) act(action, selectedLines, selectionRange(selection)[0]);
  };
  const actOnHunk = (action: LineAction, hunk: DiffHunk) => act(action, changedLinesIn(rows, hunk.first, hunk.last), hunk.first);

  const select = (next: LineSelection | null, show?: number) => {
    setSelection(next);
    if (show !== undefined && show >= 0) setVisible(show);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (!picking || e.ctrlKey || e.metaKey || e.altKey) return;
    const focus = selection?.focus ?? -1;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    let handled = true;
    if (key === "ArrowDown" || key === "ArrowUp") {
      const next = stepChangedRow(rows, focus, key === "ArrowDown" ? 1 : -1);
      if (next >= 0) select(e.shiftKey && selection ? { anchor: selection.anchor, focus: next } : { anchor: next, focus: next }, next);
    } else if (key === "n" || key === "p") {
      const hunk = stepHunk(hunks, focus, key === "n" ? 1 : -1);
      if (hunk) select({ anchor: hunk.first, focus: hunk.last }, hunk.first);
    } else if (key === "s") actOnSelection("stage");
    else if (key === "u") actOnSelection("unstage");
    else if (key === "Backspace" || key === "Delete") actOnSelection("discard");
    else if (key === "Escape" && selection) select(null);
    else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  const onRowMouseDown = (e: MouseEvent, i: number) => {
    if (!picking || e.button !== 0) return;
    e.preventDefault(); // no text selection while picking lines
    listEl.current?.focus();
    select(e.shiftKey && selection ? { anchor: selection.anchor, focus: i } : { anchor: i, focus: i });
    dragging.current = true;
  };
  const onRowMouseEnter = (i: number) => {
    if (dragging.current) setSelection((s) => (s ? { anchor: s.anchor, focus: i } : s));
  };
  const onRowContextMenu = (e: MouseEvent, i: number) => {
    if (!lineActions) return;
    let current = selection;
    if (!isSelected(selection, i)) {
      current = { anchor: i, focus: i };
      setSelection(current);
    }
    const lines = changedLinesIn(rows, ...selectionRange(current!));
    const hunk = hunkAt(hunks, i);
    const items: MenuItem[] = [];
    for (const action of allowed) {
      items.push({
        label: `${LABELS[action]} ${lines.length === 1 ? "line" : "lines"}${action === "discard" ? "…" : ""}`,
        action: () => act(action, lines, selectionRange(current!)[0]),
        disabled: !lines.length || lineActions.disabled,
        danger: action === "discard",
        shortcut: KEYS[action],
        testid: `menu-${action}-lines`,
      });
    }
    if (hunk) {
      items.push({ separator: true, label: "" });
      for (const action of allowed)
        items.push({
          label: `${LABELS[action]} hunk${action === "discard" ? "…" : ""}`,
          action: () => actOnHunk(action, hunk),
          disabled: lineActions.disabled,
          danger: action === "discard",
          testid: `menu-${action}-hunk`,
        });
    }
    showContextMenu(e, items);
  };

  const digits = model?.gutterDigits ?? 3;
  const gutter = `${digits + 1.5}ch`;
  const actionIcon = (action: LineAction) =>
    action === "stage" ? <PlusIcon size={11} /> : action === "unstage" ? <MinusIcon size={11} /> : <TrashIcon size={11} />;

  const hunkRow = (i: number, key: string | number) => {
    const row = rows[i] as Extract<DiffRow, { kind: "hunk" }>;
    const hunk = lineActions ? hunkAt(hunks, i + 1) : null;
    const part = model ? typeChangePart(model, i) : null;
    return (
      <div key={key} class="diff-row hunk" data-testid="diff-hunk">
        <span class="gutter" style={{ width: gutter }}>⋯</span>
        <span class="gutter second" style={{ width: gutter, left: gutter }}>⋯</span>
        {hunk && (
          <span class="hunk-actions" style={{ left: `calc(2 * ${gutter})` }}>
            {allowed.map((action) => (
              <button key={action} class={`hunk-btn${action === "discard" ? " danger-hover" : ""}`} disabled={lineActions!.disabled}
                data-testid={`${action}-hunk`} title={`${LABELS[action]} this hunk${action === "discard" ? " (asks first; it can be restored)" : ""}`}
                onMouseDown={(e) => e.stopPropagation()} onClick={() => actOnHunk(action, hunk)}>
                {actionIcon(action)} {LABELS[action]} hunk
              </button>
            ))}
          </span>
        )}
        <span class="code">
          {row.skipped > 0 ? `${row.skipped} unchanged line${row.skipped === 1 ? "" : "s"} ` : ""}
          {row.header ?? `@@ -${row.oldStart ?? "…"} +${row.newStart ?? "…"} @@`}
          {part && <span class="hunk-part" data-testid="type-change-part"> {part}</span>}
          {row.section && <span class="hunk-section" data-testid="hunk-section"> {withCr(row.section)}</span>}
        </span>
      </div>
    );
  };

  const codeOf = (i: number) => {
    const row = rows[i] as Extract<DiffRow, { kind: "line" }>;
    return marked(row.text, row.type === "context" ? [] : words.of(i));
  };
  const markerOf = (type: string) => (type === "add" ? "+" : type === "delete" ? "−" : " ");

  const renderRow = (i: number) => {
    const row: DiffRow = rows[i];
    if (row.kind === "hunk") return hunkRow(i, i);
    const selected = picking && isSelected(selection, i) && isChangedRow(row);
    const cursor = picking && selection?.focus === i;
    return (
      <div key={i} class={`diff-row ${row.type}${selected ? " selected" : ""}${cursor ? " cursor" : ""}${picking && row.type !== "context" ? " pickable" : ""}`}
        data-testid="diff-line" data-type={row.type} data-old={row.oldLine ?? undefined} data-new={row.newLine ?? undefined}
        data-selected={selected ? "true" : undefined}
        onMouseDown={picking ? (e) => onRowMouseDown(e as MouseEvent, i) : undefined}
        onMouseEnter={picking ? () => onRowMouseEnter(i) : undefined}
        onContextMenu={picking ? (e) => onRowContextMenu(e as MouseEvent, i) : undefined}>
        <span class="gutter" style={{ width: gutter }}>{row.oldLine ?? ""}</span>
        <span class="gutter second" style={{ width: gutter, left: gutter }}>{row.newLine ?? ""}</span>
        <span class="marker">{markerOf(row.type)}</span>
        <span class="code">{codeOf(i)}</span>
      </div>
    );
  };

  // One half of a side-by-side row: the old side shows removed and unchanged lines with their
  // old numbers, the new side added and unchanged ones with their new numbers.
  const half = (index: number | null, side: "old" | "new") => {
    if (index === null) return <div class="split-half empty" data-testid={`split-${side}`} />;
    const row = rows[index] as Extract<DiffRow, { kind: "line" }>;
    const number = side === "old" ? row.oldLine : row.newLine;
    return (
      <div class={`split-half ${row.type}`} data-testid={`split-${side}`} data-type={row.type} data-line={number ?? undefined}>
        <span class="gutter" style={{ width: gutter }}>{number ?? ""}</span>
        <span class="marker">{markerOf(row.type)}</span>
        <span class="code">{codeOf(index)}</span>
      </div>
    );
  };
  const renderSplitRow = (k: number) => {
    const pair = pairs[k];
    if (pair.kind === "hunk") return hunkRow(pair.at, `h${k}`);
    return (
      <div key={k} class="diff-row split-row" data-testid="split-row">
        {half(pair.left, "old")}
        {half(pair.right, "new")}
      </div>
    );
  };

  // Wrapped rows are as tall as their text needs at the list's width, in whole lines of the
  // diff's monospace font (breaking at spaces as wrappedLineCount counts).
  const heightOf = useMemo(() => {
    if (!wrap || !model) return undefined;
    return (k: number, width: number) => {
      const ch = diffCharWidth();
      const fixed = (digits + 1.5) * (split ? 1 : 2) + 2; // gutters and marker, in characters
      const halfWidth = split ? width / 2 : width;
      const columns = Math.max(8, Math.floor((halfWidth - 24 - 4) / ch - fixed));
      const lines = (i: number | null) => {
        if (i === null) return 1;
        const row = rows[i];
        return row.kind === "line" ? wrappedLineCount(row.text, columns) : 1;
      };
      if (!split) return ROW * lines(k);
      const pair = pairs[k];
      return pair.kind === "hunk" ? ROW : ROW * Math.max(lines(pair.left), lines(pair.right));
    };
  }, [model, wrap, split, pairs, digits]);

  const layoutControls = (
    <span class="diff-layout" data-testid="diff-layout">
      <span class="segmented small" role="group" aria-label="Diff layout">
        <button class={split ? "" : "active"} data-testid="diff-unified" title="One column: removed lines above the added ones"
          aria-pressed={!split} onClick={() => setDiffLayout("unified")}>Unified</button>
        <button class={split ? "active" : ""} data-testid="diff-split" title="Side by side: the old version left, the new one right"
          aria-pressed={split} onClick={() => setDiffLayout("split")}>Split</button>
      </span>
      <label class="toggle" title="Wrap long lines instead of scrolling sideways">
        <input type="checkbox" checked={wrap} data-testid="diff-wrap"
          onChange={(e) => setDiffWrap((e.currentTarget as HTMLInputElement).checked)} />
        Wrap
      </label>
    </span>
  );

  const showBinary = model && (model.binary || (model.image && !showText));
  const rowCount = split ? pairs.length : rows.length;
  const listWidth = split
    ? `calc(${2 * (model?.widestColumns ?? 0) + 8}ch + ${digits * 2 + 3}ch + 48px)`
    : `calc(${(model?.widestColumns ?? 0) + 4}ch + ${digits * 2 + 5}ch)`;

  return (
    <section class="diff-view" data-testid="diff-view">
      <header class="panel-header diff-header">
        <div class="diff-title" title={title}>
          <span class="diff-path" data-testid="diff-path">{title}</span>
          {subtitle && <span class="muted diff-sub">{subtitle}</span>}
          {model?.oldPath && <span class="muted diff-sub" data-testid="diff-renamed-from" title={model.oldPath}>renamed from {model.oldPath}</span>}
          {model?.typeChange && (
            <span class="type-change" data-testid="diff-type-change"
              title="The file's kind changed: the old part is shown removed and the new one added. Stage or discard it as a whole.">
              {typeChangeText(model.typeChange)}
            </span>
          )}
        </div>
        {lineActions && split && model && model.rows.length > 0 && (
          <span class="muted small diff-hint" data-testid="split-line-hint"
            title="Selecting single lines to stage, unstage or discard works in the unified view; the hunk buttons work here too">
            Lines: unified view
          </span>
        )}
        {picking && selectedLines.length > 0 && (
          <span class="line-actions" data-testid="line-actions">
            {allowed.map((action) => (
              <button key={action} class={`btn small${action === "discard" ? " ghost danger-hover" : ""}`} disabled={picking.disabled}
                data-testid={`${action}-lines`} title={`${LABELS[action]} the selected lines (${KEYS[action]})`}
                onClick={() => actOnSelection(action)}>
                {actionIcon(action)} {LABELS[action]} {plural(selectedLines.length, "line")}{action === "discard" ? "…" : ""}
              </button>
            ))}
          </span>
        )}
        {model && (model.added > 0 || model.deleted > 0) && (
          <span class="diff-stats" data-testid="diff-stats">
            <span class="plus">+{model.added}</span> <span class="minus">−{model.deleted}</span>
          </span>
        )}
        {loading && <Spinner />}
        {layoutControls}
        <label class="toggle" title="Hide changes that only touch white space">
          <input type="checkbox" checked={ignoreWhitespace} data-testid="ignore-whitespace"
            onChange={(e) => onIgnoreWhitespace((e.currentTarget as HTMLInputElement).checked)} />
          Ignore white space
        </label>
        {actions}
      </header>
      {!model ? (
        <div class="placeholder">{loading ? "" : "Select a file to see its changes."}</div>
      ) : model.tooLargeBytes !== undefined ? (
        <div class="placeholder" data-testid="diff-not-shown">
          <p>{`This file is too large to show here (${byteSize(model.tooLargeBytes ?? 0)}).`}</p>
          {onOpenOutside && (
            <button class="btn small" data-testid="diff-open-outside" onClick={onOpenOutside}>Open in its own program</button>
          )}
        </div>
      ) : model.submodule ? (
        <SubmoduleChangeView change={model.submodule} />
      ) : showBinary ? (
        <BinaryView model={model} onOpenOutside={onOpenOutside}
          onShowText={!model.binary && model.rows.length ? () => setShowText(true) : undefined} />
      ) : model.rows.length === 0 ? (
        <div class="placeholder" data-testid="diff-empty">
          {loading ? "" : model.oldPath ? `Renamed from ${model.oldPath}; the content is unchanged.`
            : model.whitespaceOnly ? "Only white space changed in this file. Turn off Ignore white space to see those changes and stage or discard them."
            : "No changes to show."}
        </div>
      ) : (
        <>
          <VirtualList key={`${split}:${wrap}`} count={rowCount} rowHeight={ROW} heightOf={heightOf}
            renderRow={split ? renderSplitRow : renderRow}
            class={`diff-list${picking ? " picking" : ""}${split ? " split" : ""}${wrap ? " wrap" : ""}`}
            testid="diff-lines" tabIndex={0} ensureVisible={split ? -1 : visible} onKeyDown={onKeyDown}
            listRef={(el) => (listEl.current = el)}
            contentWidth={wrap || split ? undefined : listWidth} overscan={20} />
          {split && !wrap && <SplitScroller list={listEl} widest={model.widestColumns} digits={digits} />}
        </>
      )}
    </section>
  );
}

// Side by side without wrapping: each half is half the pane wide and shows its lines from the
// same sideways offset, moved by this bar (or a sideways wheel or Shift+wheel over the lines).
// The bar is as wide as the pane; its content is as much wider as a half's longest line is
// wider than the half.
function SplitScroller({ list, widest, digits }: { list: { current: HTMLDivElement | null }; widest: number; digits: number }) {
  const bar = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = list.current;
    const strip = bar.current;
    if (!el || !strip) return;
    el.style.setProperty("--hscroll", "0px");
    strip.scrollLeft = 0;
    const onWheel = (e: WheelEvent) => {
      const dx = e.deltaX || (e.shiftKey ? e.deltaY : 0);
      if (!dx) return;
      e.preventDefault();
      strip.scrollLeft += dx;
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [list.current, widest]);
  const onScroll = () => list.current?.style.setProperty("--hscroll", `${bar.current?.scrollLeft ?? 0}px`);
  return (
    <div class="split-hscroll" ref={bar} onScroll={onScroll} data-testid="split-hscroll">
      <div class="split-hscroll-left" />
      <div class="split-hscroll-content" style={{ width: `calc(${widest + 2}ch + ${digits + 3.5}ch + 24px)` }} />
    </div>
  );
}

// A submodule's entry moved from one commit to another: the two commits and, when the
// submodule has them, the commits in between, newest first (repository text, never HTML).
function SubmoduleChangeView({ change }: { change: NonNullable<DiffModel["submodule"]> }) {
  const short = (sha: string | null) => (sha ? sha.slice(0, 10) : "none");
  const { old_sha: from, new_sha: to, commits } = change;
  return (
    <div class="submodule-change" data-testid="diff-submodule">
      <p data-testid="diff-submodule-summary">
        {!from ? `Submodule added at ${short(to)}` : !to ? `Submodule removed (it was at ${short(from)})`
          : `Submodule moved from ${short(from)} to ${short(to)}`}
      </p>
      {from && to && (commits.length > 0 ? (
        <ul class="submodule-commits" data-testid="diff-submodule-commits">
          {commits.map((c) => (
            <li key={c.sha} data-testid="diff-submodule-commit" data-sha={c.sha}>
              <code class="sha">{c.sha.slice(0, 7)}</code> <span>{c.subject}</span>
            </li>
          ))}
        </ul>
      ) : (
        <p class="muted" data-testid="diff-submodule-no-commits">
          No commits to list: the submodule is not checked out here, lacks one of them, or went back to an older commit.
        </p>
      ))}
    </div>
  );
}
