// Line-numbered diff of one file: old and new numbers, added / deleted / context rows, a
// separator where a new hunk starts. Virtualised: a 100,000-line file scrolls like a short one.

import type { DiffModel, DiffRow } from "../logic/diff";
import { Spinner } from "./Icons";
import { VirtualList } from "./VirtualList";

const ROW = 20;

interface Props {
  title: string;
  subtitle?: string;
  model: DiffModel | null;
  loading: boolean;
  ignoreWhitespace: boolean;
  onIgnoreWhitespace: (on: boolean) => void;
  actions?: preact.ComponentChildren;
  // Hands the file to the desktop's program for it, when the diff cannot show its content.
  onOpenOutside?: () => void;
}

function byteSize(bytes: number): string {
  if (bytes < 1024 * 1024) return `${Math.ceil(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function DiffView({ title, subtitle, model, loading, ignoreWhitespace, onIgnoreWhitespace, actions, onOpenOutside }: Props) {
  const digits = model?.gutterDigits ?? 3;
  const gutter = `${digits + 1.5}ch`;
  const renderRow = (i: number) => {
    const row: DiffRow = model!.rows[i];
    if (row.kind === "hunk") {
      return (
        <div key={i} class="diff-row hunk" data-testid="diff-hunk">
          <span class="gutter" style={{ width: gutter }}>⋯</span>
          <span class="gutter second" style={{ width: gutter, left: gutter }}>⋯</span>
          <span class="code">
            {row.skipped > 0 ? `${row.skipped} unchanged line${row.skipped === 1 ? "" : "s"}` : ""}
            {` @@ -${row.oldStart ?? "…"} +${row.newStart ?? "…"} @@`}
          </span>
        </div>
      );
    }
    return (
      <div key={i} class={`diff-row ${row.type}`} data-testid="diff-line" data-type={row.type}>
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
        <VirtualList count={model.rows.length} rowHeight={ROW} renderRow={renderRow} class="diff-list"
          testid="diff-lines" tabIndex={0}
          contentWidth={`calc(${model.widestColumns + 4}ch + ${digits * 2 + 5}ch)`} overscan={20} />
      )}
    </section>
  );
}
