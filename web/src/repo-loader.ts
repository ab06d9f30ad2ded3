// Reads a repository into its state: info, status, side panel and graph, each shown as soon as
// its own answer arrives, and more of the graph when the view scrolls to its end.

import { api, CommitEntry, RepoInfo, StatusLists } from "./bridge";
import { GRAPH_CHUNK, GRAPH_PAGE, RepoContext, WORKDIR } from "./repo-state";
import { extendLayout, layoutGraph, layoutKey, LayoutCommit } from "./logic/graph";
import { toast } from "./toasts";
import { backupOnlyCommits, isBackupRef } from "./logic/backups";
import { viewPrefs } from "./view-prefs";
import { CommitSharing } from "./logic/graph-commits";

export class RepoLoader {
  private refreshing: Promise<void> | null = null;
  private refreshAgain = false;
  private layoutKeyValue = "";
  private dirty = false;
  private graphLimitShown = GRAPH_PAGE;
  private graphSeq = 0;
  private graphStamp = ""; // the references the graph shown was read at
  private quickShown = false; // the rows shown are in the quick order
  private moreWanted = false; // the view reached the end while the quick order was shown
  private statusSeq = 0;
  private sidebarSeq = 0;
  private commitsRead: CommitEntry[] = []; // as git listed them, backups included
  private filteredFrom: CommitEntry[] | null = null;
  private filtered: CommitEntry[] = [];
  private readonly sharing = new CommitSharing();
  private pageRead: Promise<void> | null = null; // the next page being read
  // Settles when the first read's exact order replaced its quick rows (pages continue that).
  private exactShown!: Promise<void>;
  private exactShownNow = () => {};

  // `afterRead` runs once the graph and the status of a refresh are in: the selection follows.
  constructor(
    private readonly repo: RepoContext,
    private readonly afterRead: () => Promise<void>,
    private earlyQuickRows?: Promise<CommitEntry[]>,
  ) {
    this.exactShown = new Promise((resolve) => (this.exactShownNow = resolve));
  }

  private get state() {
    return this.repo.store.state;
  }

  // A tab in the background: its name and branch (the counts come when it is shown).
  async refreshInfo(): Promise<void> {
    const info = await api.getRepoInfo(this.repo.path, false);
    if (!this.repo.disposed) this.repo.store.set({ info });
  }

  // Re-reads everything that an operation or the outside world may have changed. Calls that
  // arrive while a refresh runs are folded into one more refresh after it.
  refresh(): Promise<void> {
    if (this.refreshing) {
      this.refreshAgain = true;
      return this.refreshing;
    }
    this.refreshing = (async () => {
      try {
        do {
          this.refreshAgain = false;
          await this.refreshOnce();
        } while (this.refreshAgain && !this.repo.disposed);
      } catch (error) {
        toast("error", "Could not read the repository", String(error));
      } finally {
        this.refreshing = null;
      }
    })();
    return this.refreshing;
  }

  // The three reads answer at very different speeds (status can take a second on a big working
  // tree while the graph is ready at once), so each part is shown as soon as its own answer
  // arrives. Every read carries a number: an answer older than the newest request of its kind
  // is dropped, so a slow earlier answer never overwrites a newer one.
  //
  // Every refresh runs git's status once: the info comes without its change counts (the file
  // lists give them, read beside it), and the graph and the side panel are read again only when
  // a reference or HEAD moved (the side panel also when it lists submodules, whose state is no
  // reference of this repository). On a large working tree the status takes seconds, so the
  // first read shows the header, the graph and the side panel without waiting for it: the
  // header's counts and the "Uncommitted changes" row come with the file lists.
  //
  // On the first read the graph's quick rows are what the user waits for: their read starts
  // first, and the reads that would compete with it for the processor (the status, the exact
  // order's walk of the whole history, the side panel) start once it answered. Only the
  // header's info, a few small reads, runs beside it.
  private async refreshOnce(): Promise<void> {
    const first = !this.state.loaded;
    const quick = first ? this.firstQuickRows().catch(() => null).then((rows) => this.showQuickRows(rows)) : null;
    const quickAnswered = quick ?? Promise.resolve();
    const status = first ? quickAnswered.then(() => this.readStatus()) : this.readStatus();
    status.catch(() => undefined);
    const info = await api.getRepoInfo(this.repo.path, false);
    if (this.repo.disposed) return;
    if (!info.valid) {
      this.repo.store.set({ info, loaded: true });
      return;
    }
    // The header's branch changes together with the side panel's current-branch mark (a
    // double-click there checks out only a branch that is not the current one); on the first
    // read the header shows at once, so the page does not shift when the side panel arrives.
    if (first && !this.state.info) this.repo.store.set({ info });
    const refsMoved = first || !info.refs_stamp || info.refs_stamp !== this.graphStamp;
    const counted = status.then((lists) => (lists ? withCounts(info, lists) : info));
    const graph = refsMoved ? this.readGraph(this.state.graphLimit, info.refs_stamp, quick) : Promise.resolve();
    const sidebar = first
      ? quickAnswered.then(() => Promise.all([this.readSidebar(null), this.showCounts(counted)]))
      : refsMoved || this.state.sidebar?.submodules.length
        ? this.readSidebar(counted)
        : this.showInfo(counted);
    await Promise.all([Promise.all([status, graph]).then(() => (this.repo.disposed ? undefined : this.afterRead())), sidebar]);
  }

  private async readStatus(): Promise<StatusLists | null> {
    const seq = ++this.statusSeq;
    const status = await api.getStatusFiles(this.repo.path);
    if (this.repo.disposed || seq !== this.statusSeq) return null;
    this.dirty = status.unstaged.length + status.staged.length > 0;
    this.repo.store.set({ status });
    this.applyGraph(this.commitsRead, this.graphLimitShown, this.state.loaded);
    return status;
  }

  // The graph again from the commits already read, after the backups were shown or hidden.
  relayout(): void {
    this.applyGraph(this.commitsRead, this.graphLimitShown, this.state.loaded);
  }

  private withoutBackups(read: CommitEntry[]): CommitEntry[] {
    if (viewPrefs.state.showBackups) return read;
    if (read === this.filteredFrom) return this.filtered;
    const hidden = backupOnlyCommits(read);
    this.filteredFrom = read;
    this.filtered = hidden.size ? read.filter((c) => !hidden.has(c.sha)) : read;
    return this.filtered;
  }

  // The side panel, shown together with `info` when given (a branch's mark and the header's
  // branch change at once).
  private async readSidebar(info: Promise<RepoInfo> | null): Promise<void> {
    const seq = ++this.sidebarSeq;
    const sidebar = await api.getSidebarData(this.repo.path);
    const shown = await info;
    if (this.repo.disposed || seq !== this.sidebarSeq) return;
    this.repo.store.set(shown ? { info: shown, sidebar } : { sidebar });
  }

  // The first read's header counts, once the file lists are in.
  private async showCounts(info: Promise<RepoInfo>): Promise<void> {
    const shown = await info;
    if (!this.repo.disposed) this.repo.store.set({ info: shown });
  }

  private async showInfo(info: Promise<RepoInfo>): Promise<void> {
    const seq = ++this.sidebarSeq;
    const shown = await info;
    if (this.repo.disposed || seq !== this.sidebarSeq) return;
    this.repo.store.set({ info: shown });
  }

  // A first read: without git's commit-graph file the exact order needs a walk of the whole
  // history, while git's date order streams its first rows at once. Those are shown as soon as
  // they arrive (null: their read failed), then the exact order when it arrives (commits are
  // selected by hash, and the list keeps the row on top of the view where it is, so neither
  // the selection nor the view moves).
  private showQuickRows(rows: CommitEntry[] | null): void {
    if (!rows || this.repo.disposed || this.state.loaded) return;
    this.applyGraph(rows, this.state.graphLimit, true);
    this.quickShown = true;
  }

  // `quickShown`: on a first read, the quick rows' read, which the exact order's waits for.
  private async readGraph(limit: number, stamp: string, quickShown: Promise<void> | null = null): Promise<void> {
    const seq = ++this.graphSeq;
    const current = () => !this.repo.disposed && seq === this.graphSeq;
    if (quickShown) await quickShown;
    const exact = this.readExactGraph(limit);
    const commits = await exact.catch((error) => {
      if (this.moreWanted) {
        this.moreWanted = false;
        this.repo.store.set({ graphLoading: false });
      }
      this.exactShownNow();
      throw error;
    });
    if (!current()) return;
    this.graphStamp = stamp;
    this.quickShown = false;
    this.applyGraph(commits, limit, true);
    this.exactShownNow();
    if (this.moreWanted) {
      this.moreWanted = false;
      this.repo.store.set({ graphLoading: false });
      void this.loadMore();
    }
  }

  private async firstQuickRows(): Promise<CommitEntry[]> {
    const early = this.earlyQuickRows;
    this.earlyQuickRows = undefined;
    if (early) return this.sharing.share(await early);
    return this.readCommits(this.state.graphLimit, "quick");
  }

  private async readCommits(limit: number, order: "quick" | "topo", skip?: number): Promise<CommitEntry[]> {
    return this.sharing.share(await api.getCommitGraph(this.repo.path, limit, order, skip));
  }

  // Up to `limit` commits in the exact order; beyond the first page in pages, each answer
  // small enough to be read without stalling the page.
  private async readExactGraph(limit: number): Promise<CommitEntry[]> {
    const firstWant = Math.min(limit, GRAPH_CHUNK);
    const commits = await this.readCommits(firstWant, "topo");
    let ended = commits.length < firstWant;
    while (!ended && commits.length < limit && !this.repo.disposed) {
      const want = Math.min(limit - commits.length, GRAPH_CHUNK);
      const page = await this.readCommits(want, "topo", commits.length);
      for (const c of page) commits.push(c);
      ended = page.length < want;
    }
    return commits;
  }

  // Lays the graph out again when the commits or the uncommitted-changes row changed. Commits
  // that only backup branches reach are left out unless the user shows them.
  private applyGraph(read: CommitEntry[], limit: number, loaded: boolean) {
    if (!loaded) return;
    const commits = this.withoutBackups(read);
    const dirty = this.dirty;
    const s0 = this.state;
    // A status read on a long history: nothing of the graph changed, and the key alone would
    // walk every commit.
    if (s0.loaded && s0.layout && s0.commits === commits && s0.hasWorkdirRow === dirty && limit === this.graphLimitShown) return;
    this.graphLimitShown = limit;
    this.commitsRead = read;
    const head = commits.find((c) => c.refs?.some((r) => r.type === "head" || r.type === "head_detached"));
    const headSha = head?.sha ?? null;
    const input: LayoutCommit[] = dirty ? [{ sha: WORKDIR, parents: headSha ? [headSha] : [] }, ...commits] : commits;
    const key = layoutKey(input, dirty ? WORKDIR : undefined);
    let layout = this.state.layout;
    if (key !== this.layoutKeyValue || !layout) {
      layout = layoutGraph(input, dirty ? WORKDIR : undefined);
      this.layoutKeyValue = key;
    }
    const s = this.state;
    if (s.loaded && s.commits === commits && s.layout === layout && s.hasWorkdirRow === dirty && s.headSha === headSha) return;
    this.repo.store.set({
      commits,
      layout,
      headSha,
      hasWorkdirRow: dirty,
      hasMore: read.length >= limit,
      loaded: true,
    });
  }

  // Reads page after page until `found` answers (it looks at the state: a reference among the
  // commits read, a commit in the layout) or the history ends: going to a commit or to the
  // root reads as far as needed in one step. The answer, or null when the history has none.
  async loadUntil<T>(found: () => T | null): Promise<T | null> {
    for (;;) {
      const answer = found();
      if (answer !== null || this.repo.disposed) return answer;
      if (this.quickShown) {
        await this.exactShown;
        continue;
      }
      const s = this.state;
      if (!s.hasMore || !s.layout) return null;
      const before = s.commits.length;
      await this.loadMore();
      // A page that brought nothing (the history moved and is read again from the top).
      if (this.state.commits.length <= before && !this.quickShown) {
        await this.refreshing;
        if (this.state.commits.length <= before) return found();
      }
    }
  }

  // The next page of the history, appended: the rows already laid out stay as they are.
  loadMore(): Promise<void> {
    const s = this.state;
    // Pages continue the exact order; the quick one is replaced as soon as that arrives, and
    // the page asked for meanwhile is read then.
    if (this.quickShown && s.hasMore) {
      this.moreWanted = true;
      this.repo.store.set({ graphLoading: true });
      return this.exactShown;
    }
    if (this.pageRead) return this.pageRead;
    const read = this.readNextPage();
    this.pageRead = read;
    void read.finally(() => {
      if (this.pageRead === read) this.pageRead = null;
    });
    return read;
  }

  private async readNextPage(): Promise<void> {
    const s = this.state;
    if (s.graphLoading || !s.hasMore || !s.layout) return;
    const seq = this.graphSeq;
    const before = s.commits;
    this.repo.store.set({ graphLoading: true });
    try {
      const page = await this.readCommits(GRAPH_CHUNK, "topo", this.commitsRead.length);
      const now = this.state;
      if (this.repo.disposed || seq !== this.graphSeq || now.commits !== before || !now.layout) return;
      if (page.some((c) => now.layout!.index.has(c.sha))) {
        // The history moved between the pages: read it again from the top.
        this.graphStamp = "";
        void this.refresh();
        return;
      }
      const read = this.commitsRead.concat(page);
      const more = page.length >= GRAPH_CHUNK;
      // Nothing left out so far and no backup branch in the page: the page is shown whole, laid
      // out on its own. Otherwise (backups hidden) the graph is laid out again from all it read.
      if (before === this.commitsRead && (viewPrefs.state.showBackups || !page.some((c) => c.refs?.some(isBackupRef)))) {
        if (!viewPrefs.state.showBackups) [this.filteredFrom, this.filtered] = [read, read];
        this.commitsRead = read;
        // The next refresh that brings other commits lays them out afresh.
        this.layoutKeyValue = "";
        this.graphLimitShown = read.length;
        this.repo.store.set({ commits: read, layout: extendLayout(now.layout, page), graphLimit: read.length, hasMore: more });
      } else {
        this.applyGraph(read, more ? read.length : read.length + 1, true);
        this.repo.store.set({ graphLimit: read.length });
      }
    } finally {
      this.repo.store.set({ graphLoading: false });
    }
  }
}

// The info of a refresh that left out its change counts, counted from the file lists.
function withCounts(info: RepoInfo, status: StatusLists): RepoInfo {
  if (!info.valid) return info;
  return {
    ...info,
    unstaged_count: status.unstaged.length,
    staged_count: status.staged.length,
    conflicted_count: status.unstaged.filter((f) => f.status === "C").length,
  };
}
