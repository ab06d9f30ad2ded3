// Blame: each line of a file with the commit that last changed it. Consecutive lines of one
// commit form a group, labelled once with its short hash, author and date and shaded by age
// (newer is brighter). Clicking a label shows the commit in the graph; "blame the parent" steps
// back past that commit's change.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { errorText } from "../logic/operation-answer";
import { api, Blame } from "../bridge";
import { blameGroups, groupOfLine, isUncommitted } from "../logic/blame";
import { exactDate, nowSeconds, relativeDate } from "../logic/dates";
import type { Repo } from "../repo";
import { goToCommit, openBlame } from "../explore-state";
import { Spinner } from "./Icons";
import { VirtualList } from "./VirtualList";
import { withVisibleCr } from "../logic/visible-text";

const ROW = 20;

export function BlameView({ repo, file, sha }: { repo: Repo; file: string; sha: string | null }) {
  const [blame, setBlame] = useState<Blame | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [current, setCurrent] = useState(0);

  useEffect(() => {
    let live = true;
    setBlame(null);
    setFailure(null);
    setCurrent(0);
    api.getBlame(repo.path, file, sha).then(
      (answer) => live && setBlame(answer),
      // A blame git could not make is an error answer with its sentence.
      (error) => live && setFailure(errorText(error)),
    );
    return () => { live = false; };
  }, [repo, file, sha]);

  const groups = useMemo(() => (blame ? blameGroups(blame) : []), [blame]);
  const groupOf = useMemo(() => groupOfLine(groups, blame?.lines.length ?? 0), [groups]);
  const now = useMemo(() => nowSeconds(), [blame]);
  const digits = String(blame?.lines.length ?? 0).length;
  const listEl = useRef<HTMLDivElement | null>(null);
  useEffect(() => listEl.current?.focus(), [blame]);

  if (failure) return <div class="placeholder" data-testid="blame-error">{failure}</div>;
  if (!blame) return <div class="placeholder"><Spinner /> Reading who changed each line…</div>;
  if (!blame.lines.length) return <div class="placeholder">The file is empty.</div>;

  const blameParent = (lineSha: string) => {
    const c = blame.commits[lineSha];
    if (c?.previous_sha && c.previous_path) openBlame(repo, c.previous_path, c.previous_sha, true);
  };

  const renderRow = (i: number) => {
    const line = blame.lines[i];
    const group = groups[groupOf[i]];
    const commit = blame.commits[line.sha];
    const head = group.first === i;
    const pending = isUncommitted(line.sha);
    // Newest commits the brightest: the age rank sets the strength of the accent behind the label.
    const shade = `color-mix(in srgb, var(--accent) ${(34 - 30 * group.age).toFixed(1)}%, transparent)`;
    return (
      <div key={i} class={`blame-row${head ? " group-start" : ""}${i === current ? " selected" : ""}`} data-testid="blame-line"
        data-sha={line.sha} onMouseDown={() => setCurrent(i)}>
        <div class="blame-label" style={{ background: shade }}>
          {head && (pending ? (
            <span class="muted" data-testid="blame-label">Not committed yet</span>
          ) : (
            <>
              <button class="link sha" title={`${commit?.subject ?? ""}\nShow the commit in the graph`} data-testid="blame-label"
                onClick={() => goToCommit(repo, line.sha)}>{line.sha.slice(0, 7)}</button>
              <span class="blame-author" title={commit?.author_email}>{commit?.author_name}</span>
              <span class="blame-date muted" title={commit ? exactDate(commit.timestamp) : ""}>{commit ? relativeDate(commit.timestamp, now) : ""}</span>
              {commit?.previous_sha && (
                <button class="icon-btn blame-parent" title="Blame the parent: the file as it was before this commit (P)"
                  data-testid="blame-parent" onClick={() => blameParent(line.sha)}>↶</button>
              )}
            </>
          ))}
        </div>
        <span class="blame-number" style={{ width: `${digits + 1}ch` }}>{line.line}</span>
        <span class="code">{withVisibleCr(line.content)}</span>
      </div>
    );
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const n = blame.lines.length;
    let next = -1;
    if (e.key === "ArrowDown") next = Math.min(n - 1, current + 1);
    else if (e.key === "ArrowUp") next = Math.max(0, current - 1);
    else if (e.key === "PageDown") next = Math.min(n - 1, current + 30);
    else if (e.key === "PageUp") next = Math.max(0, current - 30);
    else if (e.key === "Enter") goToCommit(repo, blame.lines[current].sha);
    else if (e.key.toLowerCase() === "p") blameParent(blame.lines[current].sha);
    else return;
    e.preventDefault();
    if (next >= 0) setCurrent(next);
  };

  return (
    <VirtualList count={blame.lines.length} rowHeight={ROW} renderRow={renderRow} class="blame-list" testid="blame-list"
      ensureVisible={current} onKeyDown={onKeyDown} tabIndex={0} listRef={(el) => { listEl.current = el; }} />
  );
}
