// One repository tab: header with toolbar, side panel, graph, and the lower area with the
// selected commit (or the uncommitted changes) beside the diff.

import { memo } from "preact/compat";
import { useCallback, useRef, useState } from "preact/hooks";
import { app } from "../app-state";
import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { closeTab } from "../actions/tabs";
import { useStore, useStorePart } from "../store";
import { ChangesView } from "./ChangesView";
import { CommitDetailsPanel } from "./CommitDetails";
import { DiffView } from "./DiffView";
import { changeLines } from "../actions/changes";
import { GraphView } from "./GraphView";
import { BranchIcon, ChevronIcon, HistoryIcon, FetchIcon, FolderIcon, PullIcon, PushIcon, RefreshIcon, Spinner, StashIcon, TerminalIcon, UndoIcon, WarnIcon } from "./Icons";
import { undoLast } from "../actions/undo";
import { showUndoHistory } from "./dialogs/undo";
import { OperationBanner } from "./OperationBanner";
import { BisectBanner } from "./BisectBanner";
import { showReflog } from "../actions/recover";
import { recoverMenu } from "../menus";
import { TrustBar } from "./TrustBar";
import { createBranch } from "../actions/branches";
import { openFile, openRepoFolder, openTerminal } from "../actions/desktop";
import { fetchRepo, pullRepo, pushRepo } from "../actions/remotes";
import { stashChanges } from "../actions/stash";
import { pushMenu } from "../menus";
import { keysOf } from "../keymap";
import { ops } from "../ops-state";
import { Sidebar } from "./Sidebar";
import { BranchDrag } from "./BranchDrag";
import { onlyAppended } from "../logic/graph-commits";
import { OperationProgress } from "./OperationProgress";
import { Splitter } from "./Splitter";
import { SearchBar } from "./SearchBar";
import { clamp, LIMITS, paneSizes } from "../logic/view-prefs";
import { saveViewPrefs, setLayout, viewPrefs } from "../view-prefs";

function ToolButton(props: { label: string; title: string; icon: preact.ComponentChildren; onClick: () => void; disabled?: boolean; testid: string }) {
  return (
    <button class="tool-btn" title={props.title} disabled={props.disabled} onClick={props.onClick} data-testid={props.testid}>
      {props.icon}
      <span>{props.label}</span>
    </button>
  );
}

// The toolbar's operations. Each goes through repo.run, which shows progress and the result.
export function Toolbar({ repo, state, ready = true }: { repo: Repo; state: RepoState; ready?: boolean }) {
  // Nothing runs before the repository has been read once.
  const busy = state.busy !== null || !ready;
  return (
    <div class="toolbar" data-testid="toolbar">
      <ToolButton label="Fetch" title="Fetch all remotes and prune deleted branches" icon={<FetchIcon />} disabled={busy} testid="toolbar-fetch"
        onClick={() => void fetchRepo(repo)} />
      <ToolButton label="Pull" title="Pull the current branch from its upstream" icon={<PullIcon />} disabled={busy} testid="toolbar-pull"
        onClick={() => void pullRepo(repo)} />
      <div class="split-tool">
        <ToolButton label="Push" title={`Push the current branch; a branch pushed for the first time gets origin as its upstream (${keysOf("push")})`} icon={<PushIcon />} disabled={busy} testid="toolbar-push"
          onClick={() => void pushRepo(repo)} />
        <button class="split-arrow" title="More push options" disabled={busy} data-testid="toolbar-push-menu"
          onClick={(e) => pushMenu(repo, e as MouseEvent)}><ChevronIcon size={10} class="icon chevron-down" /></button>
      </div>
      <ToolButton label="Branch" title="Create a branch at the current commit (Ctrl+B)" icon={<BranchIcon />} disabled={busy} testid="toolbar-branch"
        onClick={() => void createBranch(repo)} />
      <ToolButton label="Stash" title="Stash uncommitted changes, all or some files (Ctrl+Shift+S)" icon={<StashIcon />} testid="toolbar-stash"
        disabled={busy || !state.hasWorkdirRow}
        onClick={() => void stashChanges(repo)} />
      <div class="split-tool">
        <ToolButton label="Undo" title="Undo the last change made in Quorvel (Ctrl+Z)" icon={<UndoIcon />} disabled={busy} testid="toolbar-undo"
          onClick={() => void undoLast(repo)} />
        <button class="split-arrow" title="Undo history" data-testid="toolbar-undo-history"
          onClick={() => void showUndoHistory(repo)}><ChevronIcon size={10} class="icon chevron-down" /></button>
      </div>
      <div class="split-tool">
        <ToolButton label="Reflog" title="Where HEAD has been, as git recorded it, also outside Quorvel: bring lost commits back" icon={<HistoryIcon />}
          disabled={busy} testid="toolbar-reflog" onClick={() => void showReflog(repo)} />
        <button class="split-arrow" title="Reflog, patches and bisect" disabled={busy} data-testid="toolbar-recover-menu"
          onClick={(e) => recoverMenu(repo, e as MouseEvent)}><ChevronIcon size={10} class="icon chevron-down" /></button>
      </div>
      <OperationProgress place={repo.path} />
      <span class="toolbar-sep" />
      <ToolButton label="Folder" title="Show the repository in the file manager" icon={<FolderIcon />} testid="toolbar-folder"
        onClick={() => openRepoFolder(repo)} />
      <ToolButton label="Terminal" title="Open a terminal in the repository" icon={<TerminalIcon />} testid="toolbar-terminal"
        onClick={() => openTerminal(repo)} />
      <ToolButton label="Refresh" title="Read the repository again (F5)" icon={<RefreshIcon />} testid="toolbar-refresh"
        onClick={() => void repo.refresh()} />
      <button class="icon-btn help-btn" title="Keyboard shortcuts (F1)" data-testid="toolbar-help" onClick={() => ops.set({ help: true })}>?</button>
    </div>
  );
}

function RepoHeader({ repo, state }: { repo: Repo; state: RepoState }) {
  const info = state.info;
  // Until the first read answers, the header keeps its place (the panes below are sized from
  // what is left, and would jump when it arrived) and shows the folder's name.
  if (!info) {
    return (
      <header class="repo-header pending" data-testid="repo-header-pending">
        <div class="repo-title">
          <h1 title={repo.path}>{repo.path.split(/[\\/]/).filter(Boolean).pop() ?? repo.path}</h1>
          <span class="busy"><Spinner /></span>
        </div>
        <Toolbar repo={repo} state={state} ready={false} />
      </header>
    );
  }
  if (!info.valid) return null;
  const detached = info.current_branch === "HEAD";
  // The counts come from the file lists, which a large working tree gives only after the rest.
  const counted = state.status !== null;
  return (
    <header class="repo-header" data-testid="repo-header">
      <div class="repo-title">
        <h1 data-testid="repo-name" title={info.path}>{info.name}</h1>
        <span class={`branch-pill${detached ? " detached" : ""}`} title={detached ? "Detached HEAD" : "Current branch"}>
          <BranchIcon size={13} />
          <span data-testid="current-branch">{info.current_branch}</span>
        </span>
        <span class="count-pill" title="Files with unstaged changes">
          <span data-testid="unstaged-count">{counted ? info.unstaged_count : "…"}</span><span class="pill-label"> unstaged</span>
        </span>
        <span class="count-pill staged" title="Files with staged changes">
          <span data-testid="staged-count">{counted ? info.staged_count : "…"}</span><span class="pill-label"> staged</span>
        </span>
        {info.upstream && (
          <span class="count-pill" data-testid="ahead-behind" title={`Compared with ${info.upstream} as of the last fetch`}>
            ↑<span data-testid="ahead-count">{info.ahead}</span> ↓<span data-testid="behind-count">{info.behind}</span><span class="pill-label"> {info.upstream}</span>
          </span>
        )}
        {info.is_rebasing && <span class="badge warn" data-testid="rebasing"><WarnIcon size={12} /> Rebasing</span>}
        {state.busy && (
          <span class="busy" data-testid="busy-indicator"><Spinner /> {state.busy}…</span>
        )}
      </div>
      <Toolbar repo={repo} state={state} />
    </header>
  );
}

// The graph and the side panel are the two big lists: they re-render only when what they
// show changes, not on every keystroke in the commit box or every diff load.
type ViewProps = { repo: Repo; state: RepoState };
const same = (keys: (keyof RepoState)[]) => (a: ViewProps, b: ViewProps) =>
  a.repo === b.repo && keys.every((k) => a.state[k] === b.state[k]);
// The side panel data marks the branches another worktree holds; it is read again only when a reference moved.
const GraphPane = memo(GraphView, same(["layout", "commits", "hasWorkdirRow", "selection", "status", "headSha", "loaded", "hasMore", "graphLoading", "busy", "searchHits", "sidebar"]));
// A page of history appended changes nothing the side panel shows (the selected commit was read
// before it): drawing the panel again for each page of a long history made the page stop about
// a fifth longer each time a page arrived.
const sameSidePanel = same(["sidebar", "selection", "busy", "info", "remoteTags"]);
const SidePane = memo(Sidebar, (a, b) => sameSidePanel(a, b) && onlyAppended(a.state.commits, b.state.commits));

// The body's size, measured: the panes are sized from it and follow the window.
function useBodySize(): [(el: HTMLDivElement | null) => void, { width: number; height: number }] {
  const [size, setSize] = useState({ width: 0, height: 0 });
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    if (!el) return;
    const measure = () => {
      // A hidden tab measures 0: it keeps the last size until it shows again.
      if (el.clientWidth > 0 && el.clientHeight > 0) setSize({ width: el.clientWidth, height: el.clientHeight });
    };
    observer.current = new ResizeObserver(measure);
    observer.current.observe(el);
    measure();
  }, []);
  return [ref, size];
}

export function RepoView({ repo, active }: { repo: Repo; active: boolean }) {
  const state = useStore(repo.store);
  const layout = useStorePart(viewPrefs, (p) => p.layout);
  const [bodyRef, body] = useBodySize();
  const info = state.info;

  if (info && !info.valid) {
    const index = app.state.tabs.indexOf(repo);
    return (
      <div class={`repo-view${active ? "" : " hidden"}`}>
        <div class="missing-repo" data-testid="not-a-repo">
          <WarnIcon size={28} />
          <h2>{info.git_missing ? "Git is not installed" : "This repository cannot be opened"}</h2>
          <p><code>{repo.path}</code></p>
          {info.git_missing
            ? <p class="muted" data-testid="git-missing">{info.error}</p>
            : <p class="muted">The folder no longer exists or is not a Git working tree. It may have been moved, deleted or be on a drive that is not mounted.</p>}
          {info.error && !info.git_missing && <pre class="repo-error" data-testid="not-a-repo-reason">{info.error}</pre>}
          <div class="row-gap">
            <button class="btn" onClick={() => void repo.refresh()} data-testid="missing-retry">Try again</button>
            <button class="btn btn-primary" onClick={() => closeTab(index)} data-testid="missing-close">Close tab</button>
          </div>
        </div>
      </div>
    );
  }

  const sel = state.selection;
  const file = state.selectedFile;
  const diffTitle = file ? file.path : "";
  const diffSub = !file ? "" : file.source === "commit" ? `in ${file.sha?.slice(0, 7)}` : file.source === "staged" ? "staged" : "unstaged";
  const onChanges = sel?.kind === "changes";
  const bodyWidth = body.width || window.innerWidth;
  const bodyHeight = body.height || window.innerHeight - 90;
  const sizes = paneSizes(layout, bodyWidth, bodyHeight, onChanges);
  // Drags read the sizes from the store, not from this render: several pointer moves can
  // arrive before the next render.
  const sizesNow = () => paneSizes(viewPrefs.state.layout, bodyWidth, bodyHeight, onChanges);
  const dragSide = (d: number) => setLayout({ sideWidth: clamp(sizesNow().sideWidth + d, LIMITS.sideWidth[0], LIMITS.sideWidth[1]) }, false);
  const dragGraph = (d: number) => setLayout({
    [onChanges ? "graphShareChanges" : "graphShare"]: clamp((sizesNow().graphHeight + d) / bodyHeight, LIMITS.graphShare[0], LIMITS.graphShare[1]),
  }, false);
  const dragList = (d: number) => {
    const now = sizesNow();
    const mainWidth = Math.max(1, bodyWidth - now.sideWidth - 1);
    setLayout({ listShare: clamp((now.listWidth + d) / mainWidth, LIMITS.listShare[0], LIMITS.listShare[1]) }, false);
  };
  return (
    <div class={`repo-view${active ? "" : " hidden"}`} data-testid="repo-view" data-path={repo.path}>
      <RepoHeader repo={repo} state={state} />
      <TrustBar repo={repo} state={state} />
      <OperationBanner repo={repo} state={state} />
      <BisectBanner repo={repo} state={state} />
      {active && <BranchDrag repo={repo} />}
      <div class="repo-body" ref={bodyRef}>
        <div class="side-pane" style={{ width: `${sizes.sideWidth}px` }} data-testid="side-pane">
          <SidePane repo={repo} state={state} />
        </div>
        <Splitter axis="x" testid="splitter-side" onDone={saveViewPrefs}
          onDrag={dragSide} />
        <div class="main-pane">
          <div class="graph-pane" style={{ height: `${sizes.graphHeight}px` }} data-testid="graph-pane">
            {state.searchOpen && <SearchBar key={state.searchOpen} repo={repo} mode={state.searchOpen} />}
            <GraphPane repo={repo} state={state} />
          </div>
          <Splitter axis="y" testid="splitter-graph" onDone={saveViewPrefs}
            onDrag={dragGraph} />
          <div class="lower-pane">
            <div class="list-pane" style={{ width: `${sizes.listWidth}px` }} data-testid="list-pane">
              {sel?.kind === "changes" ? (
                <ChangesView repo={repo} state={state} />
              ) : sel?.kind === "commit" ? (
                <CommitDetailsPanel repo={repo} state={state} />
              ) : (
                <div class="placeholder">{state.loaded ? "Select a commit." : ""}</div>
              )}
            </div>
            <Splitter axis="x" testid="splitter-list" onDone={saveViewPrefs}
              onDrag={dragList} />
            <DiffView title={diffTitle} subtitle={diffSub} model={file ? state.diff : null} loading={state.diffLoading}
              selectionKey={file ? `${file.source}\u0000${file.path}\u0000${file.sha ?? ""}` : ""}
              lineActions={file && file.source !== "commit" ? {
                staged: file.source === "staged",
                disabled: state.busy !== null,
                run: (action, lines) => changeLines(repo, action, file.path, lines, state.diff?.diffHash ?? null),
              } : undefined}
              ignoreWhitespace={state.ignoreWhitespace} onIgnoreWhitespace={(on) => repo.setIgnoreWhitespace(on)}
              onOpenOutside={file && file.source !== "commit" ? () => openFile(repo, file.path) : undefined} />
          </div>
        </div>
      </div>
    </div>
  );
}
