// What the user looks at in one repository: the selected commit or the uncommitted changes, the
// selected file and its diff, the commit's file tree. Answers that arrive after a newer
// selection are dropped.

import { api, CommitDetails } from "./bridge";
import { RepoContext } from "./repo-state";
import { diffModelOf } from "./logic/diff";
import { filePathOf } from "./logic/files";
import { firstChangedFile, followFile, SelectedFile, selectionAfterRefresh } from "./logic/selection";
import { Picking, pickingAfterRefresh, pickRange, togglePicked } from "./logic/picking";
import { toast } from "./toasts";
import { errorText } from "./logic/operation-answer";

const NOTHING_PICKED: Picking = { picked: [], anchor: null };

export class RepoSelection {
  private diffSeq = 0;
  private detailsSeq = 0;
  private detailsCache = new Map<string, CommitDetails>();
  private lastHead: string | null | undefined; // HEAD as of the last refresh (undefined before the first)

  constructor(private readonly repo: RepoContext) {}

  private get state() {
    return this.repo.store.state;
  }

  // Keeps the selection across a refresh where it still makes sense.
  async reconcile(): Promise<void> {
    const s = this.state;
    const headMoved = this.lastHead !== undefined && this.lastHead !== s.headSha;
    this.lastHead = s.headSha;
    const selection = selectionAfterRefresh(s.selection, {
      dirty: s.hasWorkdirRow,
      headSha: s.headSha,
      hasCommit: (sha) => !!s.layout?.index.has(sha),
      headMoved,
    });
    if (s.picking.picked.length) this.repo.store.set({ picking: pickingAfterRefresh(s.picking, (sha) => !!s.layout?.index.has(sha)) });
    const changed = JSON.stringify(selection) !== JSON.stringify(s.selection);
    if (changed) {
      if (selection?.kind === "commit") return this.selectCommit(selection.sha);
      if (selection?.kind === "changes") return this.selectChanges();
      this.repo.store.set({ selection, details: null, selectedFile: null, diff: null });
      return;
    }
    if (selection?.kind === "changes") {
      const file = s.selectedFile;
      const next = file ? followFile(s.status, file) : firstChangedFile(s.status);
      this.repo.store.set({ selectedFile: next });
      if (next) await this.loadDiff();
      else this.repo.store.set({ diff: null });
    }
  }

  // Ctrl-click (toggle) or Shift-click (range) in the graph.
  pickCommit(sha: string, how: "toggle" | "range"): Promise<void> {
    const s = this.state;
    const selected = s.selection?.kind === "commit" ? s.selection.sha : null;
    if (how === "range") return this.selectCommit(sha, pickRange(s.commits.map((c) => c.sha), s.picking.anchor ?? selected, sha));
    const { picking, show } = togglePicked(s.picking, selected, sha);
    return this.selectCommit(show, picking);
  }

  // A merge's files and diffs are read against one parent: the first, unless `parent` says.
  async selectCommit(sha: string, picking: Picking = NOTHING_PICKED, parent = 1): Promise<void> {
    const seq = ++this.detailsSeq;
    const key = `${sha}:${parent}`;
    // Another parent of the same merge keeps the file in view when it changed there too.
    const before = this.state.selectedFile;
    const keepPath = before?.source === "commit" && before.sha === sha ? before.path : null;
    const cached = this.detailsCache.get(key) ?? null;
    // Another parent of the commit on screen keeps its details up until the new files arrive.
    const onScreen = this.state.selection?.kind === "commit" && this.state.selection.sha === sha ? this.state.details : null;
    this.repo.store.set({
      selection: { kind: "commit", sha },
      picking,
      diffParent: parent,
      details: cached ?? onScreen,
      detailsLoading: !cached,
      fileTree: null,
      fileTreeError: null,
      treeChecked: new Set(),
      selectedFile: null,
      diff: null,
    });
    let details = cached;
    if (!details) {
      const answer = await api.getCommitDetails(this.repo.path, sha, parent);
      if (seq !== this.detailsSeq || this.repo.disposed) return;
      details = "sha" in answer ? (answer as CommitDetails) : null;
      if (details) {
        this.detailsCache.set(key, details);
        if (this.detailsCache.size > 200) this.detailsCache.delete(this.detailsCache.keys().next().value!);
      }
      this.repo.store.set({ details, detailsLoading: false });
    }
    if (this.state.detailsTab === "tree") void this.loadFileTree();
    // A file the user picked while the details were read (from the list still on screen) stays.
    if (this.state.selectedFile) return;
    const files = details?.files ?? [];
    const shown = files.find((f) => filePathOf(f) === keepPath) ?? files[0];
    if (shown && this.state.detailsTab === "files") this.selectFile({ path: filePathOf(shown), source: "commit", sha });
  }

  selectChanges(): void {
    this.detailsSeq++;
    const s = this.state;
    const keep = s.selection?.kind === "changes" && s.selectedFile ? followFile(s.status, s.selectedFile) : null;
    const file = keep ?? firstChangedFile(s.status);
    this.repo.store.set({ selection: { kind: "changes" }, picking: NOTHING_PICKED, details: null, selectedFile: file, diff: null });
    if (file) void this.loadDiff();
  }

  selectFile(file: SelectedFile | null): void {
    this.repo.store.set({ selectedFile: file, diff: file ? this.state.diff : null });
    if (file) void this.loadDiff();
  }

  setIgnoreWhitespace(on: boolean): void {
    this.repo.store.set({ ignoreWhitespace: on });
    void this.loadDiff();
  }

  // The selected merge's changes against another of its parents.
  showMergeAgainst(parent: number): Promise<void> {
    const s = this.state;
    if (s.selection?.kind !== "commit") return Promise.resolve();
    return this.selectCommit(s.selection.sha, s.picking, parent);
  }

  async loadDiff(): Promise<void> {
    const file = this.state.selectedFile;
    if (!file) return;
    const seq = ++this.diffSeq;
    this.repo.store.set({ diffLoading: true });
    const ws = this.state.ignoreWhitespace;
    try {
      const answer =
        file.source === "commit"
          ? await api.getFileDiff(this.repo.path, file.path, false, file.sha ?? null, ws, null, this.state.diffParent)
          : await api.getFileDiff(this.repo.path, file.path, file.source === "staged", null, ws);
      if (seq !== this.diffSeq || this.repo.disposed) return;
      // Uncommitted changes get a separator before every hunk, where its actions sit.
      const separatorFirst = file.source !== "commit";
      const model = diffModelOf(answer, { separatorFirst });
      this.repo.store.set({ diff: model, diffLoading: false });
    } catch (error) {
      if (seq === this.diffSeq) this.repo.store.set({ diffLoading: false, diff: null });
      toast("error", "Could not read the diff", String(error));
    }
  }

  setDetailsTab(tab: "files" | "tree"): void {
    this.repo.store.set({ detailsTab: tab });
    if (tab === "tree") void this.loadFileTree();
  }

  async loadFileTree(): Promise<void> {
    const sel = this.state.selection;
    if (sel?.kind !== "commit" || this.state.fileTree) return;
    const current = () => this.state.selection?.kind === "commit" && this.state.selection.sha === sel.sha;
    try {
      const tree = await api.getCommitFileTree(this.repo.path, sel.sha);
      if (current()) this.repo.store.set({ fileTree: tree, fileTreeError: null });
    } catch (error) {
      if (current()) this.repo.store.set({ fileTreeError: errorText(error) });
    }
  }
}
