// Tags: create one on a commit, delete it here or on a remote, push it.

import { api, CommitEntry } from "../bridge";
import type { Repo } from "../repo";
import { toast } from "../toasts";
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

export async function deleteTag(repo: Repo, name: string): Promise<void> {
  if (await askDeleteTag(name))
    await repo.run("Delete tag", () => api.deleteTag(repo.path, name), { success: `Deleted the tag ${name}`, failure: `Could not delete ${name}` });
}

export function pushTag(repo: Repo, remote: string, name: string): Promise<boolean> {
  return repo.run("Push tag", () => api.pushTag(repo.path, remote, name), { success: `Pushed ${name} to ${remote}`, failure: `Could not push ${name}` });
}

export async function deleteRemoteTag(repo: Repo, remote: string, name: string): Promise<void> {
  if (await askDeleteRemoteTag(remote, name))
    await repo.run("Delete remote tag", () => api.deleteRemoteTag(repo.path, remote, name), {
      success: `Deleted ${name} on ${remote}`,
      failure: `Could not delete ${name} on ${remote}`,
    });
}
