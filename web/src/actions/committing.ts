// Commit (or amend) the staged changes with the commit box's message, optionally pushing after.

import { ensureIdentity } from "./daily";
import { api } from "../bridge";
import type { Repo } from "../repo";
import { toast } from "../toasts";
import { currentBranch } from "../logic/git-rules";
import { pullRepo } from "./remotes";

export async function commitNow(repo: Repo, push: boolean): Promise<void> {
  const s = repo.state;
  if (!s.commitSubject.trim()) {
    toast("error", "Write a commit subject first");
    return;
  }
  // A first commit on a machine where git knows no name or email asks for them once.
  if (!(await ensureIdentity(repo))) return;
  const label = push ? "Commit and push" : s.amend ? "Amend" : "Commit";
  const files = s.status?.staged.length ?? 0;
  const what = `${files} file${files === 1 ? "" : "s"}`;
  const onto = currentBranch(s) ?? "the detached HEAD";
  const ok = await repo.run(
    label,
    () =>
      push
        ? api.commitAndPush(repo.path, s.commitSubject, s.commitBody, s.amend)
        : api.commit(repo.path, s.commitSubject, s.commitBody, s.amend),
    {
      success: push ? `Committed ${what} to ${onto} and pushed` : s.amend ? `Amended the last commit on ${onto}` : `Committed ${what} to ${onto}`,
      failure: (_m, outcome) =>
        outcome === "nothing_to_commit" ? "Nothing is staged: stage the changes to commit first"
          : outcome === "push_rejected" || outcome === "remote_ahead" ? "Committed, but the remote refused the push: pull first"
          : `${label} failed`,
      offer: (ok, outcome) => (!ok && (outcome === "push_rejected" || outcome === "remote_ahead") ? [{ label: "Pull…", testid: "toast-pull", run: () => void pullRepo(repo) }] : []),
    },
  );
  // A failed push after a successful commit still leaves the commit made: clear the box then too.
  const committed = ok || (push && repo.state.commits[0]?.subject === s.commitSubject.trim());
  if (committed) repo.store.set({ commitSubject: "", commitBody: "", amend: false, amendPrefill: null });
}

// Amend fills an empty box with the last commit's message, and clears it again when Amend is
// turned off before the message was changed.
export async function toggleAmend(repo: Repo, on: boolean): Promise<void> {
  const state = repo.state;
  repo.store.set({ amend: on });
  if (on && !state.commitSubject.trim() && !state.commitBody.trim() && state.headSha) {
    const d = await api.getCommitDetails(repo.path, state.headSha);
    if ("sha" in d && repo.state.amend && !repo.state.commitSubject.trim()) {
      repo.store.set({ commitSubject: d.subject, commitBody: d.body, amendPrefill: d.subject + "\n" + d.body });
    }
  } else if (!on) {
    const s = repo.state;
    if (s.amendPrefill !== null && s.amendPrefill === s.commitSubject + "\n" + s.commitBody) {
      repo.store.set({ commitSubject: "", commitBody: "" });
    }
    repo.store.set({ amendPrefill: null });
  }
}
