// One open repository. Every tab owns a Repo; components read its store and call its methods.
// Its state is declared in repo-state.ts, read by repo-loader.ts and followed by
// repo-selection.ts; `run` is the one path by which the page changes a repository: it shows
// progress, reports git's text and refreshes.

import { RepoState, initialRepoState, RepoContext } from "./repo-state";
import type { SelectedFile } from "./logic/selection";
import type { Outcome } from "./bridge";
import { OperationAnswer, readAnswer } from "./logic/operation-answer";
import { RepoLoader } from "./repo-loader";
import { RepoSelection } from "./repo-selection";
import { Store } from "./store";
import { api, UndoEntry } from "./bridge";
import { dismissToastsWhere, toast, ToastAction } from "./toasts";
import { CANCELLED } from "./remote-ops";

// A title may depend on the answer: on the outcome the engine recognised (a merge that stopped on
// conflicts is not just "failed"), or on git's text.
type Title = string | ((message: string, outcome: Outcome | null) => string);

export interface RunOptions {
  success?: Title; // title of the success message (git's text goes below it)
  failure?: Title;
  quiet?: boolean; // no message on success (staging): the lists show the result
  refresh?: boolean;
  // Takes a failure over from the error message (a push the remote refused asks what to do).
  onFailure?: (message: string) => boolean;
}

export class Repo implements RepoContext {
  readonly store: Store<RepoState>;
  private readonly loader: RepoLoader;
  private readonly view: RepoSelection;
  private isDisposed = false;

  constructor(readonly path: string) {
    this.store = new Store<RepoState>(initialRepoState(path));
    this.view = new RepoSelection(this);
    this.loader = new RepoLoader(this, () => this.view.reconcile());
  }

  get state(): RepoState {
    return this.store.state;
  }

  get disposed(): boolean {
    return this.isDisposed;
  }

  dispose(): void {
    this.isDisposed = true;
  }

  // ---- reading (repo-loader.ts) ---------------------------------------------------------------

  refreshInfo(): Promise<void> {
    return this.loader.refreshInfo();
  }
  refresh(): Promise<void> {
    return this.loader.refresh();
  }
  loadMore(): Promise<void> {
    return this.loader.loadMore();
  }
  relayoutGraph(): void {
    this.loader.relayout();
  }

  // ---- selection (repo-selection.ts) ----------------------------------------------------------

  selectCommit(sha: string): Promise<void> {
    return this.view.selectCommit(sha);
  }
  showMergeAgainst(parent: number): Promise<void> {
    return this.view.showMergeAgainst(parent);
  }
  pickCommit(sha: string, how: "toggle" | "range"): Promise<void> {
    return this.view.pickCommit(sha, how);
  }
  selectChanges(): void {
    this.view.selectChanges();
  }
  selectFile(file: SelectedFile | null): void {
    this.view.selectFile(file);
  }
  setIgnoreWhitespace(on: boolean): void {
    this.view.setIgnoreWhitespace(on);
  }
  loadDiff(): Promise<void> {
    return this.view.loadDiff();
  }
  setDetailsTab(tab: "files" | "tree"): void {
    this.view.setDetailsTab(tab);
  }
  loadFileTree(): Promise<void> {
    return this.view.loadFileTree();
  }

  // ---- changing -------------------------------------------------------------------------------

  async run(label: string, op: () => Promise<OperationAnswer>, options: RunOptions = {}): Promise<boolean> {
    if (this.state.busy) {
      toast("info", `Please wait: ${this.state.busy} is still running`);
      return false;
    }
    this.store.set({ busy: label });
    const started = Math.floor(Date.now() / 1000) - 1;
    let ok = false;
    try {
      const answer = readAnswer(await op());
      ok = answer.ok;
      const { message, outcome } = answer;
      if (ok) {
        if (!options.quiet)
          toast("success", titleOf(options.success, message, outcome) ?? `${label}: done`, message, undefined, await this.undoOffer(started));
      } else if (message === CANCELLED) {
        toast("info", `${label} cancelled`);
      } else if (!options.onFailure?.(message)) {
        toast("error", titleOf(options.failure, message, outcome) ?? `${label} failed`, message || "git reported a failure without a message.", undefined, undefined, outcome);
      }
    } catch (error) {
      toast("error", titleOf(options.failure, "", null) ?? `${label} failed`, String(error instanceof Error ? error.message : error));
    } finally {
      this.store.set({ busy: null });
    }
    if (options.refresh !== false) await this.refresh();
    return ok;
  }

  // ---- undo -----------------------------------------------------------------------------------

  private async undoOffer(since: number): Promise<ToastAction | undefined> {
    try {
      return undoOfferOf(this, (await api.getUndoHistory(this.path))[0], since);
    } catch {
      return undefined;
    }
  }

  undo(entry: UndoEntry): Promise<boolean> {
    // An older message's Undo would now take back something else than it names.
    dismissToastsWhere((t) => t.action?.label === UNDO_LABEL);
    return this.run("Undo", () => api.undo(this.path, entry.id), {
      success: `Undone: ${entry.description}`,
      failure: `Could not undo: ${entry.description}`,
    });
  }
}

const UNDO_LABEL = "Undo";

// The newest change, when this run made it and undo can take it back.
function undoOfferOf(repo: Repo, entry: UndoEntry | undefined, since: number): ToastAction | undefined {
  if (!entry?.undoable || entry.timestamp < since) return undefined;
  return { label: UNDO_LABEL, run: () => void repo.undo(entry) };
}

function titleOf(title: Title | undefined, message: string, outcome: Outcome | null): string | undefined {
  return typeof title === "function" ? title(message, outcome) : title;
}
