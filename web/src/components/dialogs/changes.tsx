// The questions before uncommitted changes are discarded, and the list of recently discarded
// changes to restore from.

import { useEffect, useState } from "preact/hooks";
import type { DiscardedEntry } from "../../bridge";
import { app, confirmDialog } from "../../app-state";
import { exactDate, nowSeconds, relativeDate } from "../../logic/dates";

const RESTORABLE = "They are kept for 30 days: Undo on the message, or Recently discarded in the changes panel, puts them back.";

export function askDiscard(files: string[]): Promise<boolean> {
  return confirmDialog({
    title: files.length === 1 ? "Discard changes to this file?" : `Discard changes to ${files.length} files?`,
    danger: true,
    confirmLabel: "Discard",
    testid: "discard-dialog",
    body: (
      <>
        <p>Uncommitted changes to these files are removed from the working tree, and untracked files are deleted. {RESTORABLE}</p>
        <ul class="file-names" data-testid="discard-files">
          {files.slice(0, 200).map((f) => <li key={f}>{f}</li>)}
          {files.length > 200 && <li class="muted">…and {files.length - 200} more</li>}
        </ul>
      </>
    ),
  });
}

export function askDiscardLines(file: string, count: number): Promise<boolean> {
  return confirmDialog({
    title: count === 1 ? "Discard this changed line?" : `Discard ${count} changed lines?`,
    danger: true,
    confirmLabel: "Discard",
    testid: "discard-lines-dialog",
    body: (
      <>
        <p>The selected changes are removed from <code>{file}</code> in the working tree; staged changes stay as they are. The file as it was is kept for 30 days and can be restored from Recently discarded.</p>
      </>
    ),
  });
}

function DiscardedList({ load, onRestore }: { load: () => Promise<DiscardedEntry[]>; onRestore: (id: string) => void }) {
  const [entries, setEntries] = useState<DiscardedEntry[] | null>(null);
  const [error, setError] = useState("");
  useEffect(() => {
    load().then(setEntries, (e) => setError(String(e)));
  }, []);
  if (error) return <p class="error-text">{error}</p>;
  if (!entries) return <p class="muted">Reading…</p>;
  if (!entries.length) return <p class="muted" data-testid="discarded-empty">Nothing was discarded here in the last 30 days.</p>;
  const now = nowSeconds();
  return (
    <ul class="discarded-list" data-testid="discarded-list">
      {entries.map((entry) => (
        entry.damaged ? (
          <li key={entry.id} class="discarded-entry" data-testid="discarded-damaged">
            <div class="discarded-head">
              <span title={exactDate(entry.timestamp)}>{relativeDate(entry.timestamp, now)}</span>
              <span class="muted">The record of this discard could not be read, so it cannot be restored here. Its copies
                are kept in the repository's git folder, under <code>quorvel/discarded/{entry.id}</code>.</span>
            </div>
          </li>
        ) : <li key={entry.id} class="discarded-entry" data-testid="discarded-entry">
          <div class="discarded-head">
            <span title={exactDate(entry.timestamp)}>{relativeDate(entry.timestamp, now)}</span>
            <span class="muted">{entry.files.length === 1 ? "1 file" : `${entry.files.length} files`}</span>
            <span class="grow" />
            <button class="btn small" data-testid="discarded-restore" onClick={() => onRestore(entry.id)}>Restore</button>
          </div>
          <div class="discarded-files">
            {entry.files.slice(0, 8).map((f) => <div key={f} class="discarded-file">{f}</div>)}
            {entry.files.length > 8 && <div class="muted">…and {entry.files.length - 8} more</div>}
          </div>
        </li>
      ))}
    </ul>
  );
}

// Resolves with the entry to restore, or null when the list was closed.
export function chooseDiscardedEntry(load: () => Promise<DiscardedEntry[]>): Promise<string | null> {
  let chosen: string | null = null;
  return confirmDialog({
    title: "Recently discarded",
    confirmLabel: "Close",
    noCancel: true,
    wide: true,
    testid: "discarded-dialog",
    body: (
      <>
        <p class="muted">What discards removed in this repository over the last 30 days. Restore puts the files back as they were; it refuses, changing nothing, when a file was changed since.</p>
        <p class="muted" data-testid="discarded-cap">The newest 50 discards are kept, with at most 512 MB of copies in all; older ones go first.</p>
        <DiscardedList load={load} onRestore={(id) => {
          chosen = id;
          app.state.modal?.resolve(true);
        }} />
      </>
    ),
  }).then(() => chosen);
}
