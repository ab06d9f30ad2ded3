// The undo history: every change made through Quorvel in this repository, newest first, with the
// one undo would take back offered (undo is a stack: only the newest undoable entry).

import { useEffect, useState } from "preact/hooks";
import { api, UndoEntry } from "../../bridge";
import { app, confirmDialog } from "../../app-state";
import { showReflog } from "../../actions/recover";
import type { Repo } from "../../repo";
import { exactDate, nowSeconds, relativeDate } from "../../logic/dates";

// The engine's entry for a history file it could not read and set aside; it records no change.
const SET_ASIDE = "journal_set_aside";
// As many entries as the engine keeps (undo.cpp).
const KEPT_ENTRIES = 200;

function entryState(e: UndoEntry): string {
  if (e.action === SET_ASIDE) return "";
  if (e.received) return "came with the repository, not undone here";
  return e.undone ? "undone" : e.undoable ? "" : "cannot be undone";
}

// What undo cannot know of: changes made with git itself. The reflog lists those too.
function ReflogPointer({ repo }: { repo: Repo }) {
  return (
    <p class="undo-cap" data-testid="undo-history-reflog">
      Changes made outside Quorvel (a reset, rebase or amend in a terminal) are not listed here; git's reflog has
      them: <button class="link-btn" data-testid="undo-open-reflog" onClick={() => { app.state.modal?.resolve(true); void showReflog(repo); }}>open the reflog</button>.
    </p>
  );
}

function UndoHistory({ repo }: { repo: Repo }) {
  const [entries, setEntries] = useState<UndoEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = () =>
    api.getUndoHistory(repo.path).then(setEntries, (e) => setError(String(e instanceof Error ? e.message : e)));
  useEffect(() => void load(), [repo]);
  if (error) return <p class="undo-empty">Could not read the undo history: {error}</p>;
  if (!entries) return <p class="undo-empty">Reading the undo history…</p>;
  if (!entries.length) {
    return (
      <>
        <p class="undo-empty" data-testid="undo-history-empty">Nothing changed through Quorvel in this repository yet.</p>
        <ReflogPointer repo={repo} />
      </>
    );
  }
  const next = entries.find((e) => e.undoable);
  const now = nowSeconds();
  return (
    <>
      <ul class="undo-history" data-testid="undo-history">
        {entries.map((e) => (
          <li key={e.id} class={`undo-entry${e.undone ? " undone" : ""}${e.action === SET_ASIDE ? " notice" : ""}`}
            data-testid="undo-entry" data-action={e.action}>
            <span class="undo-time" title={exactDate(e.timestamp)}>{relativeDate(e.timestamp, now)}</span>
            <span class="undo-description">{e.description}</span>
            {e === next ? (
              <button class="btn small" data-testid="undo-entry-undo"
                onClick={async () => { await repo.undo(e); await load(); }}>Undo</button>
            ) : (
              <span class="undo-state">{entryState(e)}</span>
            )}
          </li>
        ))}
      </ul>
      <p class="undo-cap" data-testid="undo-history-cap">
        The newest {KEPT_ENTRIES} changes are kept. Undo covers commits, resets, merges, rebases, picks, reverts,
        checkouts, branches, tags and the stash. Staging, discards (restore those from Recently discarded), pushes
        and remote settings are listed but not undone; a fetch is listed when it removed remote-tracking branches,
        with their last commits.
      </p>
      <ReflogPointer repo={repo} />
    </>
  );
}

export async function showUndoHistory(repo: Repo): Promise<void> {
  await confirmDialog({
    title: "Undo history",
    confirmLabel: "Close",
    noCancel: true,
    wide: true,
    testid: "undo-history-dialog",
    body: <UndoHistory repo={repo} />,
  });
}
