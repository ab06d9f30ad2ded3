// The commit graph: one virtualised row per commit (plus "Uncommitted changes" on top), each
// drawing its own slice of the lane graph from the precomputed layout.

import { memo } from "preact/compat";
import { useCallback, useMemo, useRef, useState } from "preact/hooks";
import type { CommitEntry, RefLabel } from "../bridge";
import { LaneRows, Part, Segment, WORKDIR_COLOR } from "../logic/graph";
import { exactDate, nowSeconds, relativeDate } from "../logic/dates";
import type { Repo } from "../repo";
import { WORKDIR, type RepoState } from "../repo-state";
import { checkout, checkoutRemote } from "../actions/branches";
import { branchMenu, commitMenu, remoteBranchMenu, tagMenu } from "../menus";
import { BranchIcon, CloudIcon, FolderIcon, Spinner, StashIcon, TagIcon } from "./Icons";
import { VirtualList } from "./VirtualList";
import { Splitter } from "./Splitter";
import { backupOnlyCommits, isBackupRef } from "../logic/backups";
import { graphColumn, graphMaxAfterDrag, LANE, lanesInView } from "../logic/graph-columns";
import { clamp, LIMITS } from "../logic/view-prefs";
import { setColumns, viewPrefs } from "../view-prefs";
import { useStorePart } from "../store";
import { app } from "../app-state";
import { withVisibleCr } from "../logic/visible-text";
import { bisects } from "../bisect-state";
import type { BisectState } from "../bridge";

// What a running bisect says of a commit, for its mark in the graph.
function bisectMark(b: BisectState | null, sha: string): "first-bad" | "bad" | "good" | "current" | null {
  if (!b) return null;
  if (b.first_bad === sha) return "first-bad";
  if (b.bad === sha) return "bad";
  if (b.good.includes(sha)) return "good";
  if (b.current === sha) return "current";
  return null;
}
const BISECT_WORDS = { "first-bad": "first bad", bad: "bad", good: "good", current: "testing" } as const;

export const ROW_HEIGHT = 28;

export function laneColor(index: number): string {
  return index === WORKDIR_COLOR ? "var(--workdir-line)" : `var(--lane-${index})`;
}

function segmentPath(x: (col: number) => number, from: number, to: number, y1: number, y2: number): string {
  const x1 = x(from);
  const x2 = x(to);
  if (x1 === x2) return `M${x1} ${y1}V${y2}`;
  const ym = (y1 + y2) / 2;
  return `M${x1} ${y1}C${x1} ${ym} ${x2} ${ym} ${x2} ${y2}`;
}

// One path per colour: a row crossed by a hundred lanes draws a handful of elements, not a
// hundred, which keeps scrolling through wide histories smooth.
function pathsByColor(segments: readonly Segment[], x: (col: number) => number, mid: number): [number, string][] {
  const byColor = new Map<number, string>();
  for (const s of segments) {
    const [y1, y2] = s.part === Part.Top ? [0, mid] : s.part === Part.Bottom ? [mid, ROW_HEIGHT] : [0, ROW_HEIGHT];
    byColor.set(s.color, (byColor.get(s.color) ?? "") + segmentPath(x, s.from, s.to, y1, y2));
  }
  return [...byColor];
}

// `lane` is the spacing between lanes: narrower when many lanes share the column, with the dots
// and lines drawn smaller to match, but never below a size the eye still finds (a 7 px dot).
// Rows already laid out never change (later pages are appended), so the cell is drawn again only
// for another layout, width or head.
const GraphCell = memo(function GraphCell({ rows, index, width, lane, isHead, isWorkdir }:
  { rows: LaneRows; index: number; width: number; lane: number; isHead: boolean; isWorkdir: boolean }) {
  const row = rows.at(index);
  const mid = ROW_HEIGHT / 2;
  const x = (col: number) => col * lane + lane / 2 + 4;
  const scale = Math.min(1, lane / LANE);
  const stroke = Math.max(1.5, 2 * scale);
  return (
    <svg class="graph-cell" width={width} height={ROW_HEIGHT} aria-hidden="true">
      {pathsByColor(row.segments, x, mid).map(([color, d]) => (
        <path key={color} d={d} stroke={laneColor(color)} stroke-width={stroke} class={color === WORKDIR_COLOR ? "lane workdir" : "lane"} />
      ))}
      {isWorkdir ? (
        <circle cx={x(row.col)} cy={mid} r={Math.max(3.5, 5 * scale)} class="node workdir" />
      ) : isHead ? (
        <>
          <circle cx={x(row.col)} cy={mid} r={Math.max(4.5, 6.5 * scale)} class="node-ring" stroke={laneColor(row.color)} />
          <circle cx={x(row.col)} cy={mid} r={Math.max(2.5, 3.5 * scale)} fill={laneColor(row.color)} />
        </>
      ) : (
        <circle cx={x(row.col)} cy={mid} r={Math.max(3.5, 4.5 * scale)} fill={laneColor(row.color)} class="node" />
      )}
    </svg>
  );
});

// The lanes of the rows in view, followed as the list scrolls.
function useLanesInView(rows: LaneRows | undefined): [(el: HTMLDivElement | null) => void, number, () => void] {
  const [range, setRange] = useState<[number, number]>([0, 60]);
  const list = useRef<HTMLDivElement | null>(null);
  const onScroll = useRef(() => {
    const el = list.current;
    if (!el) return;
    const first = Math.floor(el.scrollTop / ROW_HEIGHT);
    const last = Math.ceil((el.scrollTop + el.clientHeight) / ROW_HEIGHT) + 1;
    setRange((r) => (r[0] === first && r[1] === last ? r : [first, last]));
  });
  const resize = useRef<ResizeObserver | null>(null);
  const listRef = useCallback((el: HTMLDivElement | null) => {
    resize.current?.disconnect();
    list.current = el;
    if (el) {
      // A taller pane shows more rows without a scroll.
      resize.current = new ResizeObserver(() => onScroll.current());
      resize.current.observe(el);
    }
    onScroll.current();
  }, []);
  const lanes = useMemo(() => (rows ? lanesInView(rows, range[0], range[1]) : 1), [rows, rows?.length, range[0], range[1]]);
  return [listRef, lanes, onScroll.current];
}

// A drag handle on a header cell's edge; `sign` is +1 when dragging right widens the column.
// The width counts from where the drag started.
function ColumnEdge({ sign, width, min, max, set, testid }:
  { sign: 1 | -1; width: number; min: number; max: number; set: (width: number, persist: boolean) => void; testid: string }) {
  const drag = useRef<{ start: number; moved: number; now: number } | null>(null);
  return (
    <Splitter axis="x" testid={testid} class="col-edge"
      onDrag={(d) => {
        const g = (drag.current ??= { start: width, moved: 0, now: width });
        g.moved += sign * d;
        g.now = clamp(g.start + g.moved, min, max);
        set(g.now, false);
      }}
      onDone={() => {
        if (drag.current) set(drag.current.now, true);
        drag.current = null;
      }} />
  );
}

export function RefBadge({ label, color, onContextMenu, onDblClick, worktree }:
  { label: RefLabel; color: string; onContextMenu?: (e: MouseEvent) => void; onDblClick?: () => void; worktree?: string }) {
  const kind = label.type;
  const style = kind === "head" || kind === "local" ? { "--badge": color } : undefined;
  if (label.name === "refs/stash") {
    // git's decoration for the newest stash entry; the slash would make it look like a remote.
    return (
      <span class="ref ref-stash" title="Newest stash entry" data-testid="ref-badge" data-ref-type={kind} data-name={label.name}>
        <StashIcon size={11} />
        <span class="ref-name">stash</span>
      </span>
    );
  }
  return (
    <span class={`ref ref-${kind}${isBackupRef(label) ? " ref-backup" : ""}`} style={style}
      title={`${refKindName(kind)}: ${label.name}${worktree ? `\nChecked out in the worktree ${worktree}` : ""}`}
      data-testid="ref-badge" data-ref-type={kind} data-name={label.name}
      onContextMenu={onContextMenu ? (e) => onContextMenu(e as MouseEvent) : undefined}
      onDblClick={onDblClick ? (e) => { e.stopPropagation(); onDblClick(); } : undefined}>
      {kind === "tag" ? <TagIcon size={11} /> : kind === "remote" ? <CloudIcon size={11} /> : kind === "head_detached" ? null : <BranchIcon size={11} />}
      <span class="ref-name">{label.name}</span>
      {worktree && <span class="ref-worktree" data-testid="ref-badge-worktree"><FolderIcon size={10} /></span>}
    </span>
  );
}

function refKindName(kind: RefLabel["type"]): string {
  switch (kind) {
    case "head": return "Current branch";
    case "head_detached": return "Detached HEAD";
    case "tag": return "Tag";
    case "remote": return "Remote branch";
    default: return "Branch";
  }
}

// Current branch first, then local branches, tags, remotes: the eye finds HEAD at once.
const refOrder: Record<RefLabel["type"], number> = { head: 0, head_detached: 0, local: 1, tag: 2, remote: 3 };
function sortedRefs(refs: RefLabel[] | undefined): RefLabel[] {
  if (!refs || refs.length < 2) return refs ?? [];
  return [...refs].sort((a, b) => refOrder[a.type] - refOrder[b.type]);
}

interface Props {
  repo: Repo;
  state: RepoState;
}

export function GraphView({ repo, state }: Props) {
  const { layout, commits, hasWorkdirRow, selection, status } = state;
  const offset = hasWorkdirRow ? 1 : 0;
  const count = commits.length + offset;
  const now = useMemo(() => nowSeconds(), [commits]);
  // The newest stash and the helper commits git makes for it (index, untracked files) are
  // bookkeeping rather than history: they stay in the graph, muted.
  // Branches checked out in another worktree: their badges say where.
  const worktreeOf = useMemo(() => new Map((state.sidebar?.branches ?? []).flatMap((b) => (b.worktree ? [[b.name, b.worktree] as const] : []))),
    [state.sidebar]);
  const stashShas = useMemo(() => {
    const set = new Set<string>();
    for (const c of commits) {
      if (c.refs?.some((r) => r.name === "refs/stash")) {
        set.add(c.sha);
        for (const p of c.parents.slice(1)) set.add(p);
      }
    }
    return set;
  }, [commits]);
  const columns = useStorePart(viewPrefs, (p) => p.columns);
  const showBackups = useStorePart(viewPrefs, (p) => p.showBackups);
  const bisect = useStorePart(bisects, (b) => b[repo.path] ?? null);
  const backupShas = useMemo(() => (showBackups ? backupOnlyCommits(commits) : new Set<string>()), [commits, showBackups]);
  const [lanesListRef, lanes, onScrolled] = useLanesInView(layout?.rows);
  // The scroll bar dragged to its end: once the whole history is read, the view is at its end.
  const scrollToEnd = useRef<(() => void) | null>(null);
  const listRef = useCallback((el: HTMLDivElement | null) => {
    lanesListRef(el);
    scrollToEnd.current = el ? () => requestAnimationFrame(() => (el.scrollTop = el.scrollHeight)) : null;
  }, [lanesListRef]);
  const { width: graphWidth, lane } = graphColumn(lanes, columns.graphMax);
  const columnVars = {
    "--col-graph": `${graphWidth}px`, "--col-author": `${columns.author}px`, "--col-date": `${columns.date}px`, "--col-sha": `${columns.sha}px`,
  };

  const selectedIndex =
    selection?.kind === "changes" ? (hasWorkdirRow ? 0 : -1)
      : selection?.kind === "commit" ? layout?.index.get(selection.sha) ?? -1 : -1;

  const picked = useMemo(() => new Set(state.picking.picked), [state.picking]);
  const menuTarget = useStorePart(app, (a) => a.menu?.target ?? null);
  // Ctrl-click picks one more commit (or drops it), Shift-click a range, for the commit menu's
  // operations on several commits.
  // A press of any other button than the first leaves the selection and the picks alone: the
  // right button's menu acts on the row it was opened on (marked while the menu is open), on
  // the picked set when the row is among them, and can compare that row with the selected one.
  const pickOrSelect = (e: MouseEvent, i: number) => {
    if (e.button !== 0) return;
    const c = commits[i - offset];
    if (c && (e.ctrlKey || e.metaKey)) void repo.pickCommit(c.sha, "toggle");
    else if (c && e.shiftKey) void repo.pickCommit(c.sha, "range");
    else selectIndex(i);
  };

  const selectIndex = (i: number) => {
    if (i < 0 || i >= count) return;
    if (hasWorkdirRow && i === 0) repo.selectChanges();
    else void repo.selectCommit(commits[i - offset].sha);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const page = 15;
    let next = -1;
    if (e.key === "ArrowDown" || e.key === "j") next = Math.min(count - 1, selectedIndex + 1);
    else if (e.key === "ArrowUp" || e.key === "k") next = Math.max(0, selectedIndex - 1);
    else if (e.key === "PageDown") next = Math.min(count - 1, selectedIndex + page);
    else if (e.key === "PageUp") next = Math.max(0, selectedIndex - page);
    else if (e.key === "Home") next = 0;
    else if (e.key === "End" && state.hasMore) {
      // The last commit is the root, however much of the history is still unread.
      e.preventDefault();
      void repo.loadAll().then(() => selectIndex(repo.state.commits.length + (repo.state.hasWorkdirRow ? 1 : 0) - 1));
      return;
    } else if (e.key === "End") next = count - 1;
    else return;
    e.preventDefault();
    selectIndex(next);
  };

  // A branch badge offers the branch's menu, a tag the tag's; double-click checks it out.
  const badgeMenu = (r: RefLabel) => r.type === "head_detached" ? undefined : (e: MouseEvent) => {
    if (r.type === "head" || r.type === "local") branchMenu(repo, e, r.name);
    else if (r.type === "remote") remoteBranchMenu(repo, e, r.name);
    else tagMenu(repo, e, r.name);
  };
  const badgeOpen = (r: RefLabel) =>
    r.type === "local" ? () => void checkout(repo, r.name) : r.type === "remote" ? () => void checkoutRemote(repo, r.name) : undefined;

  const renderRow = (i: number) => {
    const rows = layout?.rows;
    if (!rows || i >= rows.length) return null;
    const selected = i === selectedIndex || picked.has(commits[i - offset]?.sha);
    const menuOn = menuTarget !== null && menuTarget === (hasWorkdirRow && i === 0 ? WORKDIR : commits[i - offset]?.sha);
    if (hasWorkdirRow && i === 0) {
      const unstaged = status?.unstaged.length ?? 0;
      const staged = status?.staged.length ?? 0;
      return (
        <div key="workdir" class={`graph-row workdir${selected ? " selected" : ""}`} data-testid="graph-row-workdir"
          onMouseDown={(e) => (e as MouseEvent).button === 0 && selectIndex(0)}>
          <div class="col-graph">
            <GraphCell rows={rows} index={i} width={graphWidth} lane={lane} isHead={false} isWorkdir />
          </div>
          <div class="col-message">
            <span class="subject workdir-subject">Uncommitted changes</span>
            <span class="workdir-counts">
              {unstaged > 0 && <span class="pill">{unstaged} unstaged</span>}
              {staged > 0 && <span class="pill staged">{staged} staged</span>}
            </span>
          </div>
          <div class="col-author" />
          <div class="col-date" />
          <div class="col-sha" />
        </div>
      );
    }
    const c: CommitEntry = commits[i - offset];
    const isHead = c.sha === state.headSha;
    const hit = !!state.searchHits?.has(c.sha);
    const color = laneColor(rows.colorAt(i));
    const mark = bisectMark(bisect, c.sha);
    return (
      <div key={c.sha} class={`graph-row${selected ? " selected" : ""}${menuOn ? " menu-target" : ""}${hit ? " search-hit" : ""}${c.parents.length > 1 ? " merge" : ""}${stashShas.has(c.sha) ? " stash-entry" : ""}${backupShas.has(c.sha) ? " backup-entry" : ""}`}
        data-testid="graph-row" data-sha={c.sha} data-search-hit={hit ? "true" : undefined}
        data-picked={picked.has(c.sha) ? "true" : undefined} data-menu-target={menuOn ? "true" : undefined}
        onMouseDown={(e) => pickOrSelect(e as MouseEvent, i)}
        onContextMenu={(e) => commitMenu(repo, e as MouseEvent, c)}>
        <div class="col-graph">
          <GraphCell rows={rows} index={i} width={graphWidth} lane={lane} isHead={isHead} isWorkdir={false} />
        </div>
        <div class="col-message">
          {sortedRefs(showBackups ? c.refs : c.refs?.filter((r) => !isBackupRef(r))).map((r) => (
            <RefBadge key={r.type + r.name} label={r} color={color} worktree={r.type === "local" ? worktreeOf.get(r.name) : undefined}
              onContextMenu={badgeMenu(r)} onDblClick={badgeOpen(r)} />
          ))}
          {mark && <span class={`bisect-mark bisect-${mark}`} data-testid="bisect-mark" data-mark={mark}>{BISECT_WORDS[mark]}</span>}
          <span class="subject" data-testid="commit-subject-cell">{withVisibleCr(c.subject)}</span>
        </div>
        <div class="col-author" title={`${c.author_name} <${c.author_email}>`}>{c.author_name}</div>
        <div class="col-date" title={exactDate(c.timestamp)}>{relativeDate(c.timestamp, now)}</div>
        <div class="col-sha">{c.short_sha}</div>
      </div>
    );
  };

  return (
    <div class="graph-view" data-testid="commit-graph" style={columnVars} data-lanes={lanes}>
      <div class="graph-header" data-testid="graph-header">
        <div class="col-graph" title="Drag the edge to give the graph more or less room">{graphWidth >= 64 ? "Graph" : ""}</div>
        <ColumnEdge sign={1} width={graphWidth} min={LIMITS.graphMax[0]} max={LIMITS.graphMax[1]}
          set={(w, persist) => setColumns({ graphMax: graphMaxAfterDrag(w, graphWidth, columns.graphMax) }, persist)} testid="column-edge-graph" />
        <div class="col-message">Description</div>
        <ColumnEdge sign={-1} width={columns.author} min={LIMITS.author[0]} max={LIMITS.author[1]}
          set={(w, persist) => setColumns({ author: w }, persist)} testid="column-edge-author" />
        <div class="col-author">Author</div>
        <ColumnEdge sign={-1} width={columns.date} min={LIMITS.date[0]} max={LIMITS.date[1]}
          set={(w, persist) => setColumns({ date: w }, persist)} testid="column-edge-date" />
        <div class="col-date">Date</div>
        <ColumnEdge sign={-1} width={columns.sha} min={LIMITS.sha[0]} max={LIMITS.sha[1]}
          set={(w, persist) => setColumns({ sha: w }, persist)} testid="column-edge-sha" />
        <div class="col-sha">Commit</div>
      </div>
      {!state.loaded ? (
        <div class="placeholder"><Spinner /> Reading history…</div>
      ) : count === 0 ? (
        <div class="placeholder" data-testid="graph-empty">No commits yet.</div>
      ) : (
        <VirtualList count={count} rowHeight={ROW_HEIGHT} renderRow={renderRow} class="graph-list" testid="graph-list" listRef={listRef} onScrolled={onScrolled}
          ensureVisible={selectedIndex} onKeyDown={onKeyDown} tabIndex={0}
          rowKey={(i) => (hasWorkdirRow && i === 0 ? WORKDIR : commits[i - offset]?.sha)} rowIndex={(sha) => layout?.index.get(sha)}
          onNearEnd={state.hasMore ? () => void repo.loadMore() : undefined}
          onDraggedToEnd={state.hasMore ? () => void repo.loadAll().then(() => scrollToEnd.current?.()) : undefined}
          footer={state.graphLoading ? <div class="graph-loading"><Spinner /> Loading more commits…</div> : null} />
      )}
    </div>
  );
}
