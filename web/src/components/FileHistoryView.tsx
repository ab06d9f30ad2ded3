// A file's history: the commits that changed it (newest first, its name at each step), and the
// selected commit's change to it.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { api, FileHistoryEntry } from "../bridge";
import { exactDate, nowSeconds, relativeDate } from "../logic/dates";
import type { Repo } from "../repo";
import { goToCommit, openBlame } from "../explore-state";
import { DiffView } from "./DiffView";
import { useFileDiff } from "./use-file-diff";
import { StatusLetter } from "./FileList";
import { Spinner } from "./Icons";
import { ReadFailureNotice } from "./ReadFailureNotice";
import { errorText } from "../logic/operation-answer";
import { withVisibleCr } from "../logic/visible-text";

export function FileHistoryView({ repo, file }: { repo: Repo; file: string }) {
  const [entries, setEntries] = useState<FileHistoryEntry[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [index, setIndex] = useState(0);
  const [ignoreWhitespace, setIgnoreWhitespace] = useState(false);
  const now = useMemo(() => nowSeconds(), [entries]);
  const listRef = useRef<HTMLDivElement>(null);
  useEffect(() => listRef.current?.focus(), []);

  useEffect(() => {
    let live = true;
    setEntries(null);
    setFailure(null);
    setIndex(0);
    // A history git could not read says why; an empty list means no commit changed the file.
    api.getFileHistory(repo.path, file).then(
      (list) => live && setEntries(list),
      (error) => live && setFailure(errorText(error)),
    );
    return () => { live = false; };
  }, [repo, file]);

  const entry = entries?.[index] ?? null;
  const [diff, diffLoading] = useFileDiff(
    entry ? () => api.getFileDiff(repo.path, entry.path, false, entry.sha, ignoreWhitespace) : null,
    [entry, ignoreWhitespace]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (!entries?.length) return;
    if (e.key === "ArrowDown") setIndex((i) => Math.min(entries.length - 1, i + 1));
    else if (e.key === "ArrowUp") setIndex((i) => Math.max(0, i - 1));
    else if (e.key === "Enter" && entry) goToCommit(repo, entry.sha);
    else if (e.key.toLowerCase() === "b" && entry && entry.status !== "D") openBlame(repo, entry.path, entry.sha, true);
    else return;
    e.preventDefault();
  };

  return (
    <div class="explore-split">
      <div class="explore-list" tabIndex={0} onKeyDown={onKeyDown} data-testid="file-history-list" ref={listRef}>
        {failure !== null ? (
          <ReadFailureNotice testid="file-history-error" title="Git could not read this file's history." detail={failure} />
        ) : entries === null ? (
          <div class="placeholder"><Spinner /> Reading the file's history…</div>
        ) : entries.length === 0 ? (
          <div class="placeholder" data-testid="file-history-empty">No commit of the current branch changed this file.</div>
        ) : (
          entries.map((e, i) => (
            <div key={e.sha} class={`history-row${i === index ? " selected" : ""}`} data-testid="file-history-row" data-sha={e.sha}
              onMouseDown={() => setIndex(i)} onDblClick={() => goToCommit(repo, e.sha)}>
              <div class="history-top">
                <StatusLetter status={e.status} inCommit />
                <span class="subject">{withVisibleCr(e.subject)}</span>
              </div>
              <div class="history-meta muted small">
                <span class="sha">{e.short_sha}</span> · <span>{e.author_name}</span> ·{" "}
                <span title={exactDate(e.timestamp)}>{relativeDate(e.timestamp, now)}</span>
              </div>
              <div class="history-path small" title={e.path} data-testid="file-history-path">{e.path}</div>
            </div>
          ))
        )}
      </div>
      <DiffView title={entry?.path ?? ""} subtitle={entry ? `in ${entry.short_sha}` : ""} model={entry ? diff : null} loading={diffLoading}
        ignoreWhitespace={ignoreWhitespace} onIgnoreWhitespace={setIgnoreWhitespace}
        actions={entry && (
          <>
            <button class="btn small" disabled={entry.status === "D"} title="Blame the file as it is in this commit (B)"
              data-testid="file-history-blame" onClick={() => openBlame(repo, entry.path, entry.sha, true)}>Blame</button>
            <button class="btn small" title="Show the commit in the graph (Enter)" data-testid="file-history-goto"
              onClick={() => goToCommit(repo, entry.sha)}>Show in graph</button>
          </>
        )} />
    </div>
  );
}
