// Branches, remote branches (grouped by remote), tags, stashes and submodules. Clicking a
// reference selects its commit in the graph.

import type { ComponentChildren } from "preact";
import { useEffect, useMemo, useState } from "preact/hooks";
import type { CommitEntry } from "../bridge";
import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { checkout, checkoutRemote } from "../actions/branches";
import { stashApply } from "../actions/stash";
import { openRepository } from "../actions/tabs";
import { branchMenu, remoteBranchMenu, remoteMenu, remotesMenu, stashMenu, tagMenu } from "../menus";
import { addRemote } from "../actions/remotes";
import { BranchIcon, CheckIcon, ChevronIcon, CloudIcon, FolderIcon, ModuleIcon, SearchIcon, StashIcon, TagIcon, UndoIcon } from "./Icons";
import { api } from "../bridge";
import { app } from "../app-state";
import { BACKUP_PREFIX } from "../logic/backups";
import { refTargets } from "../logic/graph-commits";
import { exactDate, nowSeconds, relativeDate } from "../logic/dates";
import { setShowBackups, viewPrefs } from "../view-prefs";
import { useStorePart } from "../store";
import type { Submodule, SubmoduleState, Worktree } from "../bridge";
import { onDailyListsChanged, pruneWorktrees, removeWorktree, updateSubmodules } from "../actions/daily";
import { showContextMenu } from "../app-state";

type SectionId = "branches" | "backups" | "remotes" | "tags" | "stashes" | "submodules" | "worktrees";

function Section(props: { id: SectionId; title: string; count: number; open: boolean; onToggle: () => void;
  icon: ComponentChildren; children: ComponentChildren; onContextMenu?: (e: MouseEvent) => void }) {
  return (
    <section class="side-section" data-testid={`sidebar-${props.id}`}>
      <button class="side-heading" onClick={props.onToggle} onContextMenu={(e) => props.onContextMenu?.(e as MouseEvent)} aria-expanded={props.open} data-testid={`sidebar-${props.id}-toggle`}>
        <ChevronIcon size={12} class={`icon chevron${props.open ? " open" : ""}`} />
        {props.icon}
        <span class="side-title">{props.title}</span>
        <span class="side-count" data-testid={`sidebar-${props.id}-count`}>{props.count}</span>
      </button>
      {props.open && <div class="side-items">{props.children}</div>}
    </section>
  );
}

function matches(filter: string, text: string): boolean {
  return !filter || text.toLowerCase().includes(filter);
}

// The commit a reference points at among the commits read so far: the first of `types` that
// has a reference of that name.
function refCommit(commits: readonly CommitEntry[], name: string, types: string[]): string | null {
  const targets = refTargets(commits);
  for (const t of types) {
    const sha = targets.get(`${t}:${name}`);
    if (sha) return sha;
  }
  return null;
}

const SHOW_FIRST = 150;

// A tag the remotes were last seen to have (see learnRemoteTags): a cloud naming them.
function RemoteTagMark({ remotes }: { remotes: string[] }) {
  if (!remotes.length) return null;
  return (
    <span class="side-remote-tag" title={`On ${remotes.join(", ")}`} data-testid="sidebar-tag-on-remote">
      <CloudIcon size={12} />
    </span>
  );
}

export function Sidebar({ repo, state }: { repo: Repo; state: RepoState }) {
  const [closed, setClosed] = useState<Record<string, boolean>>({ backups: true, tags: false, stashes: false, submodules: false });
  const [filter, setFilter] = useState("");
  const f = filter.trim().toLowerCase();
  const data = state.sidebar;
  const remoteTagSets = useMemo(() => Object.entries(state.remoteTags).map(([r, tags]) => [r, new Set(tags)] as const), [state.remoteTags]);
  const onRemotes = (tag: string) => remoteTagSets.filter(([, tags]) => tags.has(tag)).map(([r]) => r);
  const toggle = (id: string) => setClosed((c) => ({ ...c, [id]: !c[id] }));
  // Repositories with thousands of branches: list the first ones, the rest on request (the
  // filter finds any of them).
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const cap = <T,>(id: string, items: T[]): T[] => (expanded[id] || items.length <= SHOW_FIRST ? items : items.slice(0, SHOW_FIRST));
  const more = (id: string, total: number) =>
    !expanded[id] && total > SHOW_FIRST ? (
      <button class="side-more" data-testid="sidebar-show-all" onClick={() => setExpanded((e) => ({ ...e, [id]: true }))}>
        Show all {total}
      </button>
    ) : null;

  const remoteGroups = useMemo(() => {
    const groups = new Map<string, string[]>();
    for (const r of data?.remotes ?? []) {
      const slash = r.indexOf("/");
      const remote = slash > 0 ? r.slice(0, slash) : r;
      if (!groups.has(remote)) groups.set(remote, []);
      groups.get(remote)!.push(r);
    }
    return groups;
  }, [data?.remotes]);

  // The panel is not drawn again for each page of history that arrives (see RepoView): a click
  // looks among all the commits read by then.
  // A reference further down than the graph has read: the graph reads on until it comes.
  const jump = async (name: string, types: string[]) => {
    const sha = await repo.loadUntil(() => refCommit(repo.store.state.commits, name, types));
    if (sha) void repo.selectCommit(sha);
  };
  const selectedSha = state.selection?.kind === "commit" ? state.selection.sha : null;
  const isSelected = (name: string, types: string[]) => selectedSha !== null && refCommit(state.commits, name, types) === selectedSha;

  const allBranches = data?.branches ?? [];
  const backupCount = allBranches.filter((b) => b.name.startsWith(BACKUP_PREFIX)).length;
  const branches = allBranches.filter((b) => !b.name.startsWith(BACKUP_PREFIX) && matches(f, b.name));
  const backups = allBranches.filter((b) => b.name.startsWith(BACKUP_PREFIX) && matches(f, b.name));
  const tags = (data?.tags ?? []).filter((t) => matches(f, t));
  const stashes = (data?.stashes ?? []).filter((s) => matches(f, s.msg) || matches(f, s.ref));

  return (
    <aside class="sidebar" data-testid="sidebar">
      <div class="side-filter">
        <SearchIcon size={13} />
        <input class="input bare" placeholder="Filter references" value={filter} data-testid="sidebar-filter"
          onInput={(e) => setFilter((e.currentTarget as HTMLInputElement).value)} spellcheck={false} />
      </div>
      <div class="side-scroll">
        <Section id="branches" title="Branches" count={allBranches.length - backupCount} open={!closed.branches}
          onToggle={() => toggle("branches")} icon={<BranchIcon size={14} />}>
          {cap("branches", branches).map((b) => (
            <button key={b.name} class={`side-item${b.is_current ? " current" : ""}${isSelected(b.name, ["head", "local", "remote"]) ? " selected" : ""}`}
              data-testid="sidebar-branch" data-name={b.name} data-current={b.is_current ? "true" : "false"}
              title={b.is_current ? b.name : `${b.name} (double-click to check out)`}
              onClick={() => jump(b.name, ["head", "local", "remote"])}
              onDblClick={() => !b.is_current && void checkout(repo, b.name)}
              onContextMenu={(e) => branchMenu(repo, e as MouseEvent, b.name)}>
              <span class="side-mark">{b.is_current ? <CheckIcon size={12} /> : null}</span>
              <span class="side-name">{b.name}</span>
              {b.worktree && (
                <span class="side-worktree" data-testid="sidebar-branch-worktree" title={`Checked out in the worktree ${b.worktree}`}>
                  <FolderIcon size={12} />
                </span>
              )}
              {b.upstream && (b.ahead > 0 || b.behind > 0) && (
                <span class="track" data-testid="sidebar-branch-track" title={`${b.ahead} to push, ${b.behind} to pull (${b.upstream}, as of the last fetch)`}>
                  {b.ahead > 0 && <span class="ahead">↑{b.ahead}</span>}
                  {b.behind > 0 && <span class="behind">↓{b.behind}</span>}
                </span>
              )}
            </button>
          ))}
          {more("branches", branches.length)}
          {branches.length === 0 && <div class="side-empty">{f ? "No match" : "No branches"}</div>}
        </Section>

        {backupCount > 0 && (
          <Section id="backups" title="Backups" count={backupCount} open={!closed.backups}
            onToggle={() => toggle("backups")} icon={<UndoIcon size={14} />}>
            <BackupList repo={repo} names={backups.map((b) => b.name)} isSelected={(n) => isSelected(n, ["local", "head"])}
              jump={(n) => jump(n, ["local", "head"])} />
          </Section>
        )}

        <Section id="remotes" title="Remotes" count={data?.remotes.length ?? 0} open={!closed.remotes}
          onToggle={() => toggle("remotes")} icon={<CloudIcon size={14} />} onContextMenu={(e) => remotesMenu(repo, e)}>
          {[...remoteGroups.entries()].map(([remote, names]) => {
            const shown = names.filter((n) => matches(f, n));
            if (f && shown.length === 0) return null;
            const key = "remote:" + remote;
            return (
              <div key={remote} class="side-group">
                <button class="side-item group" onClick={() => toggle(key)} data-testid="sidebar-remote-group" data-name={remote}
                  onContextMenu={(e) => remoteMenu(repo, e as MouseEvent, remote)}>
                  <ChevronIcon size={11} class={`icon chevron${closed[key] ? "" : " open"}`} />
                  <span class="side-name">{remote}</span>
                  <span class="side-count">{names.length}</span>
                </button>
                {!closed[key] && cap(key, shown).map((n) => (
                  <button key={n} class={`side-item nested${isSelected(n, ["remote"]) ? " selected" : ""}`} title={`${n} (double-click to check out as a local branch)`}
                    data-testid="sidebar-remote" data-name={n} onClick={() => jump(n, ["remote"])}
                    onDblClick={() => void checkoutRemote(repo, n)}
                    onContextMenu={(e) => remoteBranchMenu(repo, e as MouseEvent, n)}>
                    <span class="side-name">{n.slice(remote.length + 1)}</span>
                  </button>
                ))}
                {!closed[key] && more(key, shown.length)}
              </div>
            );
          })}
          {remoteGroups.size === 0 && (
            <div class="side-empty">No remote branches. <button class="link-btn" data-testid="sidebar-add-remote" onClick={() => void addRemote(repo)}>Add a remote…</button></div>
          )}
        </Section>

        <Section id="tags" title="Tags" count={data?.tags.length ?? 0} open={!closed.tags}
          onToggle={() => toggle("tags")} icon={<TagIcon size={14} />}>
          {cap("tags", tags).map((t) => (
            <button key={t} class={`side-item${isSelected(t, ["tag"]) ? " selected" : ""}`} title={t}
              data-testid="sidebar-tag" data-name={t} onClick={() => jump(t, ["tag"])}
              onContextMenu={(e) => tagMenu(repo, e as MouseEvent, t)}>
              <span class="side-name">{t}</span>
              <RemoteTagMark remotes={onRemotes(t)} />
            </button>
          ))}
          {more("tags", tags.length)}
          {tags.length === 0 && <div class="side-empty">{f ? "No match" : "No tags"}</div>}
        </Section>

        <Section id="stashes" title="Stashes" count={data?.stashes.length ?? 0} open={!closed.stashes}
          onToggle={() => toggle("stashes")} icon={<StashIcon size={14} />}>
          {stashes.map((s) => (
            <div key={s.ref} class="side-item static" title={`${s.ref}: ${s.msg}\nDouble-click to apply; right-click for more`} data-testid="sidebar-stash" data-ref={s.ref}
              onDblClick={() => void stashApply(repo, s.ref, false)}
              onContextMenu={(e) => stashMenu(repo, e as MouseEvent, s.ref, s.msg)}>
              <span class="side-name">{s.msg || s.ref}</span>
              <span class="side-ref">{s.ref.replace(/^stash@/, "")}</span>
            </div>
          ))}
          {stashes.length === 0 && <div class="side-empty">No stashes</div>}
        </Section>

        <SubmoduleSection repo={repo} state={state} filter={f} open={!closed.submodules} onToggle={() => toggle("submodules")} />
        <WorktreeSection repo={repo} state={state} filter={f} open={!closed.worktrees} onToggle={() => toggle("worktrees")} />
      </div>
    </aside>
  );
}

function joinPath(base: string, rel: string): string {
  const sep = base.includes("\\") && !base.includes("/") ? "\\" : "/";
  return base.replace(/[\\/]+$/, "") + sep + rel;
}

// The backup branches, each with when it was taken (read when the section opens), and whether
// the commits only they keep show in the graph.
function BackupList({ repo, names, isSelected, jump }:
  { repo: Repo; names: string[]; isSelected: (name: string) => boolean; jump: (name: string) => void }) {
  const showBackups = useStorePart(viewPrefs, (p) => p.showBackups);
  const [taken, setTaken] = useState<Record<string, number>>({});
  const key = names.join("\n");
  useEffect(() => {
    let live = true;
    void Promise.all(names.map(async (n) => {
      try {
        const list = await api.getBackups(repo.path, n.slice(BACKUP_PREFIX.length));
        return [n, list[0]?.timestamp ?? 0] as const;
      } catch {
        return [n, 0] as const;
      }
    })).then((pairs) => live && setTaken(Object.fromEntries(pairs)));
    return () => {
      live = false;
    };
  }, [repo.path, key]);
  const now = nowSeconds();
  return (
    <>
      <label class="side-item side-option" title="Show the backups in the graph: their badges, and the commits only they keep, muted">
        <input type="checkbox" checked={showBackups} data-testid="show-backups"
          onChange={(e) => {
            setShowBackups((e.currentTarget as HTMLInputElement).checked);
            for (const tab of app.state.tabs) tab.relayoutGraph();
          }} />
        <span class="side-name">Show in the graph</span>
      </label>
      {names.map((n) => (
        <button key={n} class={`side-item backup${isSelected(n) ? " selected" : ""}`} data-testid="sidebar-backup" data-name={n}
          title={taken[n] ? `${n}, taken ${exactDate(taken[n])}` : n}
          onClick={() => jump(n)} onContextMenu={(e) => branchMenu(repo, e as MouseEvent, n)}>
          <span class="side-mark" />
          <span class="side-name">{n.slice(BACKUP_PREFIX.length)}</span>
          {taken[n] ? <span class="side-date" data-testid="sidebar-backup-date">{relativeDate(taken[n], now)}</span> : null}
        </button>
      ))}
      {names.length === 0 && <div class="side-empty">No match</div>}
    </>
  );
}

// A list the side panel reads itself, again whenever the repository's references or side panel
// data change and after a change made from the list.
function useDailyList<T>(repo: Repo, state: RepoState, read: () => Promise<T[]>): T[] | null {
  const [list, setList] = useState<T[] | null>(null);
  const [tick, setTick] = useState(0);
  useEffect(() => onDailyListsChanged(() => setTick((n) => n + 1)), []);
  useEffect(() => {
    let live = true;
    read().then((l) => live && setList(l), () => live && setList(null));
    return () => {
      live = false;
    };
  }, [repo.path, state.sidebar, tick]);
  return list;
}

const SUBMODULE_STATE: Record<SubmoduleState, string> = {
  uninitialized: "not checked out",
  up_to_date: "up to date",
  modified: "changed",
  out_of_date: "out of date",
};

function SubmoduleSection({ repo, state, filter, open, onToggle }:
  { repo: Repo; state: RepoState; filter: string; open: boolean; onToggle: () => void }) {
  const listed = useDailyList<Submodule>(repo, state, () => api.getSubmodules(repo.path));
  const all = listed ?? [];
  const shown = all.filter((s) => matches(filter, s.path));
  const stale = all.filter((s) => s.state === "uninitialized" || s.state === "out_of_date");
  return (
    <Section id="submodules" title="Submodules" count={all.length} open={open} onToggle={onToggle} icon={<ModuleIcon size={14} />}>
      {stale.length > 1 && (
        <div class="side-item static side-option">
          <span class="side-name muted">{stale.length} need updating</span>
          <button class="link-btn" data-testid="sidebar-submodules-update-all" onClick={() => void updateSubmodules(repo, null)}>Update all</button>
        </div>
      )}
      {shown.map((s) => (
        <div key={s.path} class="side-item static submodule" data-testid="sidebar-submodule" data-path={s.path} data-state={s.state}
          title={`${s.path}\n${s.url}\nRecorded ${s.recorded_sha.slice(0, 7)}${s.checked_out_sha ? `, checked out ${s.checked_out_sha.slice(0, 7)}` : ""}\nDouble-click to open it in a tab`}
          onDblClick={() => s.checked_out_sha && void openRepository(joinPath(repo.path, s.path))}
          onContextMenu={(e) => showContextMenu(e as MouseEvent, [
            { label: "Open in a tab", disabled: !s.checked_out_sha, action: () => void openRepository(joinPath(repo.path, s.path)), testid: "menu-open-submodule" },
            { label: s.state === "uninitialized" ? "Check out (update)" : "Update to the recorded commit", action: () => void updateSubmodules(repo, [s.path]), testid: "menu-update-submodule" },
          ])}>
          <span class="side-name">{s.name}</span>
          <span class={`side-state state-${s.state}`} data-testid="sidebar-submodule-state">{SUBMODULE_STATE[s.state]}</span>
          {(s.state === "uninitialized" || s.state === "out_of_date") && (
            <button class="side-action" data-testid="sidebar-submodule-update" title={`Check out ${s.recorded_sha.slice(0, 7)} in ${s.path}`}
              onClick={(e) => { e.stopPropagation(); void updateSubmodules(repo, [s.path]); }}>Update</button>
          )}
          {s.checked_out_sha && (
            <button class="side-action" data-testid="sidebar-submodule-open" title={`Open ${s.path} in a new tab`}
              onClick={(e) => { e.stopPropagation(); void openRepository(joinPath(repo.path, s.path)); }}>Open</button>
          )}
        </div>
      ))}
      {shown.length === 0 && <div class="side-empty">{filter && all.length ? "No match" : "No submodules"}</div>}
    </Section>
  );
}

function WorktreeSection({ repo, state, filter, open, onToggle }:
  { repo: Repo; state: RepoState; filter: string; open: boolean; onToggle: () => void }) {
  const listed = useDailyList<Worktree>(repo, state, () => api.getWorktrees(repo.path));
  const all = listed ?? [];
  const shown = all.filter((w) => matches(filter, w.path) || matches(filter, w.branch ?? ""));
  const lastPart = (p: string) => p.replace(/[\\/]+$/, "").split(/[\\/]/).pop() ?? p;
  return (
    <Section id="worktrees" title="Worktrees" count={all.length} open={open} onToggle={onToggle} icon={<FolderIcon size={14} />}
      onContextMenu={(e) => showContextMenu(e, [{ label: "Forget worktrees whose folders are gone", action: () => void pruneWorktrees(repo), testid: "menu-prune-worktrees" }])}>
      {shown.map((w) => (
        <div key={w.path} class={`side-item static worktree${w.is_current ? " current" : ""}`} data-testid="sidebar-worktree" data-path={w.path}
          data-current={w.is_current ? "true" : "false"}
          title={`${w.path}${w.is_main ? " (main worktree)" : ""}${w.locked ? ", locked" : ""}${w.prunable ? ", its folder is gone" : ""}${w.is_current ? "" : "\nDouble-click to open it in a tab"}`}
          onDblClick={() => !w.is_current && !w.prunable && void openRepository(w.path)}
          onContextMenu={(e) => showContextMenu(e as MouseEvent, [
            { label: "Open in a tab", disabled: w.is_current || w.prunable, action: () => void openRepository(w.path), testid: "menu-open-worktree" },
            { label: "Remove worktree…", danger: true, disabled: w.is_main || w.is_current, action: () => void removeWorktree(repo, w.path), testid: "menu-remove-worktree" },
            { label: "Forget worktrees whose folders are gone", action: () => void pruneWorktrees(repo), testid: "menu-prune-worktrees" },
          ])}>
          <span class="side-mark">{w.is_current ? <CheckIcon size={12} /> : null}</span>
          <span class="side-name">{lastPart(w.path)}</span>
          <span class="side-ref">{w.branch ?? w.head.slice(0, 7)}{w.prunable ? " (gone)" : w.locked ? " (locked)" : ""}</span>
          {!w.is_current && !w.prunable && (
            <button class="side-action" data-testid="sidebar-worktree-open" title={`Open ${w.path} in a new tab`}
              onClick={(e) => { e.stopPropagation(); void openRepository(w.path); }}>Open</button>
          )}
        </div>
      ))}
      {shown.length === 0 && <div class="side-empty">{listed === null ? "…" : "No worktrees"}</div>}
    </Section>
  );
}
