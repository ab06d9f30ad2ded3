// Uncommitted changes: unstaged and staged files with stage / unstage / discard, and the commit
// box below them.

import type { FileEntry } from "../bridge";
import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { discardWithConfirmation, showRecentlyDiscarded, stageAll, stageAndGoOn, stageFile, unstageAll, unstageFile } from "../actions/changes";
import { changedFileMenu } from "../menus";
import { openConflictEditor } from "../ops-state";
import { selectedInLists } from "../logic/selection";
import { CommitBox } from "./CommitBox";
import { FileList } from "./FileList";
import { MinusIcon, PlusIcon, TrashIcon, UndoIcon } from "./Icons";

export function ChangesView({ repo, state }: { repo: Repo; state: RepoState }) {
  const status = state.status ?? { unstaged: [], staged: [] };
  const busy = state.busy !== null;
  const sel = selectedInLists(state.status, state.selectedFile);

  const fileMenu = (staged: boolean) => (e: MouseEvent, f: FileEntry) => changedFileMenu(repo, e, f, staged);

  return (
    <div class="changes-panel" data-testid="changes-view">
      <div class="changes-lists">
        <section class={`change-section${status.unstaged.length ? "" : " empty"}`}>
          <header class="section-header">
            <span class="section-title">Unstaged</span>
            <span class="count-chip" data-testid="unstaged-list-count">{status.unstaged.length}</span>
            <span class="grow" />
            <button class="btn small ghost" disabled={busy} data-testid="recently-discarded"
              title="Recently discarded: what discards removed in the last 30 days, to restore" onClick={() => void showRecentlyDiscarded(repo)}>
              <UndoIcon size={13} />
            </button>
            <button class="btn small ghost danger-hover" disabled={busy || !status.unstaged.length} data-testid="discard-all"
              title="Discard every unstaged change" onClick={() => void discardWithConfirmation(repo, status.unstaged.map((f) => f.path))}>
              <TrashIcon size={13} /><span class="btn-label">Discard all</span>
            </button>
            <button class="btn small" disabled={busy || !status.unstaged.length} data-testid="stage-all" title="Stage every unstaged change"
              onClick={() => void stageAll(repo)}>
              <PlusIcon size={13} /><span class="btn-label">Stage all</span>
            </button>
          </header>
          {status.unstaged.length ? (
            <FileList files={status.unstaged} testid="unstaged-files"
              selectedPath={sel?.source === "unstaged" ? sel.path : null}
              onSelect={(f) => repo.selectFile({ path: f.path, source: "unstaged" })}
              onPrimary={(f) => (f.status === "C" ? openConflictEditor(repo, f.path) : void stageAndGoOn(repo, f, false))}
              onSecondary={(f) => void discardWithConfirmation(repo, [f.path])}
              onContextMenu={fileMenu(false)}
              rowActions={(f) => (
                <>
                  <button class="icon-btn" title="Discard changes" data-testid="discard-file" disabled={busy}
                    onClick={() => void discardWithConfirmation(repo, [f.path])}><TrashIcon size={13} /></button>
                  <button class="icon-btn" title="Stage (Enter)" data-testid="stage-file" disabled={busy}
                    onClick={() => void stageFile(repo, f)}><PlusIcon size={13} /></button>
                </>
              )} />
          ) : (
            <div class="list-empty">No unstaged changes</div>
          )}
        </section>
        <section class={`change-section${status.staged.length ? "" : " empty"}`}>
          <header class="section-header">
            <span class="section-title">Staged</span>
            <span class="count-chip staged" data-testid="staged-list-count">{status.staged.length}</span>
            <span class="grow" />
            <button class="btn small" disabled={busy || !status.staged.length} data-testid="unstage-all" title="Unstage everything"
              onClick={() => void unstageAll(repo)}>
              <MinusIcon size={13} /><span class="btn-label">Unstage all</span>
            </button>
          </header>
          {status.staged.length ? (
            <FileList files={status.staged} testid="staged-files"
              selectedPath={sel?.source === "staged" ? sel.path : null}
              onSelect={(f) => repo.selectFile({ path: f.path, source: "staged" })}
              onPrimary={(f) => void stageAndGoOn(repo, f, true)}
              onContextMenu={fileMenu(true)}
              rowActions={(f) => (
                <button class="icon-btn" title="Unstage (Enter)" data-testid="unstage-file" disabled={busy}
                  onClick={() => void unstageFile(repo, f)}><MinusIcon size={13} /></button>
              )} />
          ) : (
            <div class="list-empty">Nothing staged yet{status.unstaged.length ? <span class="wide-only"> — stage files to commit them</span> : ""}</div>
          )}
        </section>
      </div>
      <CommitBox repo={repo} state={state} />
    </div>
  );
}
