// Reads a repository into its state: info, status, side panel and graph, each shown as soon as
// its own answer arrives, and more of the graph when the view scrolls to its end.

import { api, CommitEntry, RepoInfo } from "./bridge";
import { GRAPH_PAGE, RepoContext, WORKDIR } from "./repo-state";
import { layoutGraph, layoutKey, LayoutCommit } from "./logic/graph";
import { toast } from "./toasts";
import { backupOnlyCommits } from "./logic/backups";
import { viewPrefs } from "./view-prefs";

export class RepoLoader {
  private refreshing: Promise<void> | null = null;
  private refreshAgain = false;
  private layoutKeyValue = "";
  private dirty = false;
  private graphLimitShown = GRAPH_PAGE;
  private graphSeq = 0;
  private statusSeq = 0;
  private sidebarSeq = 0;
  private commitsRead: CommitEntry[] = []; // as git listed them, backups included
  private filteredFrom: CommitEntry[] | null = null;
  private filtered: CommitEntry[] = [];

  // `afterRead` runs once the graph and the status of a refresh are in: the selection follows.
  constructor(
    private readonly repo: RepoContext,
    private readonly afterRead: () => Promise<void>,
  ) {}

  private get state() {
    return this.repo.store.state;
  }

  async refreshInfo(): Promise<void> {
    const info = await api.getRepoInfo(this.repo.path);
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
  private async refreshOnce(): Promise<void> {
    const info = await api.getRepoInfo(this.repo.path);
    if (this.repo.disposed) return;
    if (!info.valid) {
      this.repo.store.set({ info, loaded: true });
      return;
    }
    // The counts in the info tell already whether there are uncommitted changes, so the graph
    // can get its "Uncommitted changes" row before the file lists arrive.
    this.dirty = info.unstaged_count + info.staged_count > 0;
    // The header's branch changes together with the side panel's current-branch mark (a
    // double-click there checks out only a branch that is not the current one); on the first
    // read the header shows at once, so the page does not shift when the side panel arrives.
    if (!this.state.info) this.repo.store.set({ info });
    const graphAndStatus = Promise.all([this.readStatus(), this.readGraph(this.state.graphLimit)]);
    const sidebar = this.readSidebar(info);
    await Promise.all([graphAndStatus.then(() => (this.repo.disposed ? undefined : this.afterRead())), sidebar]);
  }

  private async readStatus(): Promise<void> {
    const seq = ++this.statusSeq;
    const status = await api.getStatusFiles(this.repo.path);
    if (this.repo.disposed || seq !== this.statusSeq) return;
    this.dirty = status.unstaged.length + status.staged.length > 0;
    this.repo.store.set({ status });
    this.applyGraph(this.commitsRead, this.graphLimitShown, this.state.loaded);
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

  private async readSidebar(info: RepoInfo): Promise<void> {
    const seq = ++this.sidebarSeq;
    const sidebar = await api.getSidebarData(this.repo.path);
    if (this.repo.disposed || seq !== this.sidebarSeq) return;
    this.repo.store.set({ info, sidebar });
  }

  private async readGraph(limit: number): Promise<void> {
    const seq = ++this.graphSeq;
    const current = () => !this.repo.disposed && seq === this.graphSeq;
    const exact = api.getCommitGraph(this.repo.path, limit, "topo");
    if (!this.state.loaded) {
      // A first read: without git's commit-graph file the exact order needs a walk of the whole
      // history, while git's date order streams its first rows at once. Show those, then the
      // exact order when it arrives (commits are selected by hash, so the selection stays).
      let exactArrived = false;
      void exact.then(() => (exactArrived = true), () => undefined);
      const quick = await api.getCommitGraph(this.repo.path, limit, "quick").catch(() => null);
      if (quick && !exactArrived && current()) this.applyGraph(quick, limit, true);
    }
    const commits = await exact;
    if (!current()) return;
    this.applyGraph(commits, limit, true);
  }

  // Lays the graph out again when the commits or the uncommitted-changes row changed. Commits
  // that only backup branches reach are left out unless the user shows them.
  private applyGraph(read: CommitEntry[], limit: number, loaded: boolean) {
    if (!loaded) return;
    this.graphLimitShown = limit;
    this.commitsRead = read;
    const commits = this.withoutBackups(read);
    const dirty = this.dirty;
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

  async loadMore(): Promise<void> {
    const s = this.state;
    if (s.graphLoading || !s.hasMore) return;
    const limit = s.graphLimit + Math.max(GRAPH_PAGE, Math.min(s.graphLimit, 5000));
    this.repo.store.set({ graphLoading: true, graphLimit: limit });
    try {
      await this.readGraph(limit);
    } finally {
      this.repo.store.set({ graphLoading: false });
    }
  }
}
