// Line-numbered diff of one file: old and new numbers, added / deleted / context rows, a
// separator where a new hunk starts. Virtualised: a 100,000-line file scrolls like a short one.
//
// For uncommitted changes the diff also takes actions: each hunk's separator carries Stage /
// Unstage / Discard hunk, and changed lines can be selected (click, shift-click or drag; the
// arrow keys, Shift for a range, N / P for the next or previous hunk) and acted on from the
// header's buttons, the context menu or the keys S, U and Backspace.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { ChangedLine } from "../bridge";
import { MenuItem, showContextMenu } from "../app-state";
import type { DiffModel, DiffRow } from "../logic/diff";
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
  if (bytes < 1024 * 1024) return `${Math.ceil(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

const LABELS: Record<LineAction, string> = { stage: "Stage", unstage: "Unstage", discard: "Discard" };
const KEYS: Record<LineAction, string> = { stage: "S", unstage: "U", discard: "Backspace" };

function plural(n: number, what: string) {
  return `${n} ${what}${n === 1 ? "" : "s"}`;
}

export function DiffView(props: Props) {
  const { title, subtitle, model, loading, ignoreWhitespace, onIgnoreWhitespace, actions, lineActions, selectionKey, onOpenOutside } = props;
  const rows = model?.rows ?? [];
  const hunks = useMemo(() => (lineActions ? hunksOf(rows) : []), [model, !!lineActions]);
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
    if (!lineActions || e.ctrlKey || e.metaKey || e.altKey) return;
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
    if (!lineActions || e.button !== 0) return;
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

  const renderRow = (i: number) => {
    const row: DiffRow = rows[i];
    if (row.kind === "hunk") {
      const hunk = lineActions ? hunkAt(hunks, i + 1) : null;
      return (
        <div key={i} class="diff-row hunk" data-testid="diff-hunk">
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
            {row.skipped > 0 ? `${row.skipped} unchanged line${row.skipped === 1 ? "" : "s"}` : ""}
            {` @@ -${row.oldStart ?? "…"} +${row.newStart ?? "…"} @@`}
          </span>
        </div>
      );
    }
    const selected = lineActions && isSelected(selection, i) && isChangedRow(row);
    const cursor = lineActions && selection?.focus === i;
    return (
      <div key={i} class={`diff-row ${row.type}${selected ? " selected" : ""}${cursor ? " cursor" : ""}${lineActions && row.type !== "context" ? " pickable" : ""}`}
        data-testid="diff-line" data-type={row.type} data-old={row.oldLine ?? undefined} data-new={row.newLine ?? undefined}
        data-selected={selected ? "true" : undefined}
        onMouseDown={lineActions ? (e) => onRowMouseDown(e as MouseEvent, i) : undefined}
        onMouseEnter={lineActions ? () => onRowMouseEnter(i) : undefined}
        onContextMenu={lineActions ? (e) => onRowContextMenu(e as MouseEvent, i) : undefined}>
        <span class="gutter" style={{ width: gutter }}>{row.oldLine ?? ""}</span>
        <span class="gutter second" style={{ width: gutter, left: gutter }}>{row.newLine ?? ""}</span>
        <span class="marker">{row.type === "add" ? "+" : row.type === "delete" ? "−" : " "}</span>
        <span class="code">{row.text}</span>
      </div>
    );
  };

  return (
    <section class="diff-view" data-testid="diff-view">
      <header class="panel-header diff-header">
        <div class="diff-title" title={title}>
          <span class="diff-path" data-testid="diff-path">{title}</span>
          {subtitle && <span class="muted diff-sub">{subtitle}</span>}
        </div>
        {lineActions && selectedLines.length > 0 && (
          <span class="line-actions" data-testid="line-actions">
            {allowed.map((action) => (
              <button key={action} class={`btn small${action === "discard" ? " ghost danger-hover" : ""}`} disabled={lineActions.disabled}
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
        <label class="toggle" title="Hide changes that only touch white space">
          <input type="checkbox" checked={ignoreWhitespace} data-testid="ignore-whitespace"
            onChange={(e) => onIgnoreWhitespace((e.currentTarget as HTMLInputElement).checked)} />
          Ignore white space
        </label>
        {actions}
      </header>
      {!model ? (
        <div class="placeholder">{loading ? "" : "Select a file to see its changes."}</div>
      ) : model.tooLargeBytes !== undefined || model.binary ? (
        <div class="placeholder" data-testid="diff-not-shown">
          <p>{model.binary
            ? "This is a binary file; its content is not shown as text."
            : `This file is too large to show here (${byteSize(model.tooLargeBytes ?? 0)}).`}</p>
          {onOpenOutside && (
            <button class="btn small" data-testid="diff-open-outside" onClick={onOpenOutside}>Open in its own program</button>
          )}
        </div>
      ) : model.rows.length === 0 ? (
        <div class="placeholder" data-testid="diff-empty">{loading ? "" : "No changes to show (binary file or no differences)."}</div>
      ) : (
        <VirtualList count={model.rows.length} rowHeight={ROW} renderRow={renderRow} class={`diff-list${lineActions ? " picking" : ""}`}
          testid="diff-lines" tabIndex={0} ensureVisible={visible} onKeyDown={onKeyDown}
          listRef={(el) => (listEl.current = el)}
          contentWidth={`calc(${model.widestColumns + 4}ch + ${digits * 2 + 5}ch)`} overscan={20} />
      )}
    </section>
  );
}
