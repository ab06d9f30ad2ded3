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
import { api, CommitEntry, UndoEntry } from "./bridge";
import { dismissToastsWhere, notify, toast, ToastAction } from "./toasts";
import { CANCELLED } from "./remote-ops";

// A title may depend on the answer: on the outcome the engine recognised (a merge that stopped on
// conflicts is not just "failed"), or on git's text.
type Title = string | ((message: string, outcome: Outcome | null) => string | undefined);

export interface RunOptions {
  success?: Title; // title of the success message (git's text goes below it)
  failure?: Title;
  quiet?: boolean; // no message on success (staging): the lists show the result
  refresh?: boolean;
  // Takes a failure over from the error message (a push the remote refused asks what to do).
  onFailure?: (message: string, outcome: Outcome | null) => boolean;
  note?: Title; // what to do next, shown under the title
  // Buttons on the message, for the next step there is (Stash and switch, Pull…).
  offer?: (ok: boolean, outcome: Outcome | null) => ToastAction[];
  // An answer whose engine sentence sits in its message's first line (undo's) rather than beside
  // it: a failure shows that line as the note, and the rest as git's text.
  sentenceFirst?: boolean;
}

// Conflicts are resolved and the operation continued or aborted from the banner, whatever stopped.
const CONFLICTS_NOTE = "Resolve the conflicts, then continue or abort from the banner above the graph.";

export class Repo implements RepoContext {
  readonly store: Store<RepoState>;
  private readonly loader: RepoLoader;
  private readonly view: RepoSelection;
  private isDisposed = false;

  // `firstRows`: the graph's first rows in git's quick order, asked for before the tab existed
  // (see openRepository); the first read shows them instead of asking again.
  constructor(readonly path: string, firstRows?: Promise<CommitEntry[]>) {
    this.store = new Store<RepoState>(initialRepoState(path));
    this.view = new RepoSelection(this);
    this.loader = new RepoLoader(this, () => this.view.reconcile(), firstRows);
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
  loadUntil<T>(found: () => T | null): Promise<T | null> {
    return this.loader.loadUntil(found);
  }
  // The whole history, to its root.
  async loadAll(): Promise<void> {
    await this.loader.loadUntil(() => null);
  }
  // Shows a commit in the graph, reading as much of the history as it takes to reach it; false
  // when the graph does not show it (only a hidden backup reaches it, or nothing does).
  async revealCommit(sha: string): Promise<boolean> {
    const shown = await this.loader.loadUntil(() => (this.state.layout?.index.has(sha) ? true : null));
    return shown === true;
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
      const { outcome } = answer;
      // The engine's own sentence is the note of a failure; git's text goes below it.
      const [sentence, message] = answer.sentence ? [answer.sentence, answer.message]
        : options.sentenceFirst ? splitSentence(answer.message) : ["", answer.message];
      // A success says what happened in its title; a failure also says why and what to do.
      const note = titleOf(options.note, answer.message, outcome) ?? (ok ? "" : sentence || (outcome === "conflicts" ? CONFLICTS_NOTE : ""));
      const offers = options.offer?.(ok, outcome) ?? [];
      if (ok) {
        // A failure reported earlier in this repository describes a state that has moved on.
        dismissToastsWhere((t) => t.kind === "error" && t.source === this.path);
        if (!options.quiet) {
          const undo = await this.undoOffer(started);
          notify({ kind: "success", title: titleOf(options.success, answer.message, outcome) ?? `${label}: done`, detail: message, note,
            actions: undo ? [...offers, undo] : offers });
        }
      } else if (answer.message === CANCELLED) {
        toast("info", `${label} cancelled`);
      } else if (!options.onFailure?.(answer.message, outcome)) {
        notify({ kind: "error", title: titleOf(options.failure, answer.message, outcome) ?? `${label} failed`,
          detail: message || (sentence ? "" : "git reported a failure without a message."), note, actions: offers, outcome, source: this.path });
      }
    } catch (error) {
      notify({ kind: "error", title: titleOf(options.failure, "", null) ?? `${label} failed`, detail: String(error instanceof Error ? error.message : error),
        source: this.path });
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
    dismissToastsWhere((t) => t.actions.some((a) => a.label === UNDO_LABEL));
    return this.run("Undo", () => api.undo(this.path, entry.id), {
      success: `Undone: ${entry.description}`,
      failure: `Could not undo: ${entry.description}`,
      sentenceFirst: true,
    });
  }
}

const UNDO_LABEL = "Undo";

// The newest change, when this run made it and undo can take it back.
function undoOfferOf(repo: Repo, entry: UndoEntry | undefined, since: number): ToastAction | undefined {
  if (!entry?.undoable || entry.timestamp < since) return undefined;
  return { label: UNDO_LABEL, run: () => void repo.undo(entry) };
}

function splitSentence(message: string): [string, string] {
  const end = message.indexOf("\n");
  return end < 0 ? [message.trim(), ""] : [message.slice(0, end).trim(), message.slice(end + 1)];
}

function titleOf(title: Title | undefined, message: string, outcome: Outcome | null): string | undefined {
  return typeof title === "function" ? title(message, outcome) : title;
}
