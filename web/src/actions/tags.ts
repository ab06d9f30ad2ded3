// Tags: create one on a commit, delete it here or on a remote, push it.

import { api, CommitEntry } from "../bridge";
import type { Repo } from "../repo";
import { toast } from "../toasts";
import { checkout, createBranch } from "./branches";
import { askCreateTag, askDeleteRemoteTag, askDeleteTag } from "../components/dialogs/tags";

export async function createTag(repo: Repo, commit: CommitEntry): Promise<void> {
  const values = await askCreateTag(commit.short_sha);
  if (!values) return;
  const name = values.name.trim();
  if (!name) {
    toast("error", "A tag needs a name");
    return;
  }
  await repo.run("Create tag", () => api.createTag(repo.path, name, commit.sha, values.message.trim()), {
    success: `Tagged ${commit.short_sha} as ${name}`,
    failure: `Could not create the tag ${name}`,
  });
}

// A tag is no branch: checking it out leaves no branch checked out, which the message explains,
// offering the branch that makes work there safe to keep.
export function checkoutTag(repo: Repo, name: string): Promise<boolean> {
  return checkout(repo, name, {
    success: `Checked out the tag ${name}`,
    note: "No branch is checked out now (a detached HEAD): commits made here belong to no branch and are easily lost. Create a branch to work from this tag.",
    offer: () => [{ label: "Create a branch here…", testid: "toast-branch-from-tag", run: () => void createBranch(repo, { ref: name, label: name }) }],
  });
}

export async function deleteTag(repo: Repo, name: string): Promise<void> {
  if (await askDeleteTag(name))
    await repo.run("Delete tag", () => api.deleteTag(repo.path, name), { success: `Deleted the tag ${name}`, failure: `Could not delete ${name}` });
}

export async function pushTag(repo: Repo, remote: string, name: string): Promise<boolean> {
  const ok = await repo.run("Push tag", () => api.pushTag(repo.path, remote, name), { success: `Pushed ${name} to ${remote}`, failure: `Could not push ${name}` });
  if (ok) await learnRemoteTags(repo, [remote]);
  return ok;
}

// The remotes as the side panel knows them, from their branches ("origin/main" is origin's); a
// remote with no branch yet is not among them.
export function remoteNames(repo: Repo): string[] {
  return [...new Set((repo.state.sidebar?.remotes ?? []).map((r) => (r.indexOf("/") > 0 ? r.slice(0, r.indexOf("/")) : r)))];
}

// Asks the remotes which tags they have, for the side panel's marks. Only after the user went
// to the network anyway (a fetch, a tag pushed or deleted there); a remote that cannot be asked
// keeps what was known.
export async function learnRemoteTags(repo: Repo, remotes = remoteNames(repo)): Promise<void> {
  const answers = await Promise.all(remotes.map((r) => api.listRemoteTags(repo.path, r).catch(() => null)));
  const known = { ...repo.state.remoteTags };
  for (const a of answers) if (a?.known) known[a.remote] = a.tags;
  if (!repo.disposed) repo.store.set({ remoteTags: known });
}

export async function deleteRemoteTag(repo: Repo, remote: string, name: string): Promise<void> {
  if (!(await askDeleteRemoteTag(remote, name))) return;
  const ok = await repo.run("Delete remote tag", () => api.deleteRemoteTag(repo.path, remote, name), {
    success: `Deleted ${name} on ${remote}`,
    failure: `Could not delete ${name} on ${remote}`,
  });
  if (ok) await learnRemoteTags(repo, [remote]);
}
