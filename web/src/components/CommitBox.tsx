// Subject, description, Amend, Commit and "Commit and push". Ctrl+Enter commits.

import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { commitNow, toggleAmend } from "../actions/committing";
import { PushIcon, Spinner } from "./Icons";
import { useStorePart } from "../store";
import { viewPrefs } from "../view-prefs";

const SUBJECT_SOFT = 50;
const SUBJECT_HARD = 72;

export function CommitBox({ repo, state }: { repo: Repo; state: RepoState }) {
  const staged = state.status?.staged.length ?? 0;
  const busy = state.busy !== null;
  const len = state.commitSubject.length;
  // WebKit's spell checker, in the system's languages (the window enables it); off by a setting.
  const spellCheck = useStorePart(viewPrefs, (p) => p.spellCheck);
  const canCommit = !busy && state.commitSubject.trim().length > 0 && (staged > 0 || state.amend);
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      if (canCommit) void commitNow(repo, e.shiftKey);
    }
  };
  return (
    <div class="commit-box" data-testid="commit-box" onKeyDown={onKey}>
      <div class="subject-wrap">
        <input class="input commit-subject" placeholder="Commit subject" value={state.commitSubject} data-testid="commit-subject"
          maxLength={500} spellcheck={spellCheck}
          onInput={(e) => repo.store.set({ commitSubject: (e.currentTarget as HTMLInputElement).value })} />
        <span class={`length-hint${len > SUBJECT_HARD ? " over" : len > SUBJECT_SOFT ? " long" : ""}`} data-testid="subject-length"
          title="Keep the subject under 50 characters where you can, and under 72 always">
          {len > 0 ? (len > SUBJECT_SOFT ? `${len}/${SUBJECT_HARD}` : SUBJECT_SOFT - len) : ""}
        </span>
      </div>
      <textarea class="input commit-description" placeholder="Description (optional)" value={state.commitBody}
        data-testid="commit-description" rows={3} spellcheck={spellCheck}
        onInput={(e) => repo.store.set({ commitBody: (e.currentTarget as HTMLTextAreaElement).value })} />
      <div class="commit-actions">
        <label class="toggle" title="Replace the last commit with the staged changes and this message">
          <input type="checkbox" checked={state.amend} data-testid="commit-amend" disabled={busy || !state.headSha}
            onChange={(e) => void toggleAmend(repo, (e.currentTarget as HTMLInputElement).checked)} />
          Amend
        </label>
        <span class="grow" />
        <button class="btn" disabled={!canCommit} data-testid="commit-push-button" title="Commit, then push (Ctrl+Shift+Enter)"
          onClick={() => void commitNow(repo, true)}>
          <PushIcon size={13} /><span class="btn-label">Commit and push</span>
        </button>
        <button class="btn btn-primary" disabled={!canCommit} data-testid="commit-button" title="Ctrl+Enter"
          onClick={() => void commitNow(repo, false)}>
          {busy && (state.busy === "Commit" || state.busy === "Amend") ? <Spinner /> : null}
          {state.amend ? "Amend" : "Commit"}
          {!state.amend && staged ? <span class="btn-label"> {staged} file{staged === 1 ? "" : "s"}</span> : null}
        </button>
      </div>
    </div>
  );
}
