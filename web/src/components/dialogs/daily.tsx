// The questions of the daily operations: a branch's new name, where to push a branch, deleting a
// remote branch, a new worktree, removing one with changes, and the name and email commits are
// made with. Each resolves with the answer; the action does the work.

import { useState } from "preact/hooks";
import { confirmDialog } from "../../app-state";
import { branchNameProblem } from "../../logic/names";

function confirmOnEnter(e: KeyboardEvent) {
  if (e.key === "Enter" && !e.shiftKey) {
    e.preventDefault();
    (document.querySelector('.modal [data-testid="modal-confirm"]') as HTMLButtonElement | null)?.click();
  }
}

function TextField(props: { label: string; value: string; testid: string; placeholder?: string; autoFocus?: boolean;
  onInput: (value: string) => void; problem?: string | null }) {
  const [value, setValue] = useState(props.value);
  return (
    <>
      <label class="field">
        <span class="field-label">{props.label}</span>
        <input class="input" value={value} placeholder={props.placeholder} spellcheck={false} data-testid={props.testid}
          ref={(el) => { if (props.autoFocus && el) setTimeout(() => el.focus(), 0); }}
          onKeyDown={confirmOnEnter}
          onInput={(e) => { const v = (e.currentTarget as HTMLInputElement).value; setValue(v); props.onInput(v); }} />
      </label>
      {props.problem && <div class="field-problem">{props.problem}</div>}
    </>
  );
}

function BranchNameField({ values, label, testid }: { values: { name: string }; label: string; testid: string }) {
  const [name, setName] = useState(values.name);
  return <TextField label={label} value={name} testid={testid} autoFocus problem={name ? branchNameProblem(name) : null}
    onInput={(v) => { values.name = v; setName(v); }} />;
}

export async function askRenameBranch(name: string): Promise<string | null> {
  const values = { name };
  const ok = await confirmDialog({
    title: `Rename the branch ${name}`,
    confirmLabel: "Rename",
    testid: "rename-branch-dialog",
    body: (
      <div class="form">
        <BranchNameField values={values} label="New name" testid="rename-branch-input" />
        <p class="muted">Its upstream setting goes with it. A branch on a remote keeps its name there.</p>
      </div>
    ),
  });
  return ok && values.name.trim() ? values.name.trim() : null;
}

export interface PushBranchValues {
  remote: string;
  remoteBranch: string;
  setUpstream: boolean;
}

export async function askPushBranch(branch: string, remotes: string[]): Promise<PushBranchValues | null> {
  const values: PushBranchValues = { remote: remotes[0] ?? "", remoteBranch: branch, setUpstream: false };
  const Form = () => {
    const [remote, setRemote] = useState(values.remote);
    const [upstream, setUpstream] = useState(values.setUpstream);
    return (
      <div class="form">
        <label class="field">
          <span class="field-label">Remote</span>
          <select class="input" value={remote} data-testid="push-branch-remote"
            onChange={(e) => { values.remote = (e.currentTarget as HTMLSelectElement).value; setRemote(values.remote); }}>
            {remotes.map((r) => <option key={r} value={r}>{r}</option>)}
          </select>
        </label>
        <BranchNameField values={{ get name() { return values.remoteBranch; }, set name(v: string) { values.remoteBranch = v; } }}
          label="Name there" testid="push-branch-name" />
        <label class="toggle field-check">
          <input type="checkbox" checked={upstream} data-testid="push-branch-upstream"
            onChange={(e) => { values.setUpstream = (e.currentTarget as HTMLInputElement).checked; setUpstream(values.setUpstream); }} />
          {branch} tracks it from now on
        </label>
      </div>
    );
  };
  const ok = await confirmDialog({ title: `Push ${branch}`, confirmLabel: "Push", testid: "push-branch-dialog", body: <Form /> });
  return ok && values.remote && values.remoteBranch.trim() ? { ...values, remoteBranch: values.remoteBranch.trim() } : null;
}

export function askDeleteRemoteBranch(remote: string, branch: string): Promise<boolean> {
  return confirmDialog({
    title: `Delete ${branch} on ${remote}?`,
    danger: true,
    confirmLabel: `Delete on ${remote}`,
    testid: "delete-remote-branch-dialog",
    body: (
      <p>
        This deletes the branch <code>{branch}</code> on the remote <code>{remote}</code>, for everyone who fetches from it.
        Local branches are not touched. Its last commit is kept here, under refs/quorvel/remote-backups/.
      </p>
    ),
  });
}

export interface WorktreeValues {
  folder: string;
  newBranch: string; // "": check out the branch itself
}

export async function askAddWorktree(branch: string, suggestedFolder: string, mustBranch: boolean): Promise<WorktreeValues | null> {
  const values: WorktreeValues = { folder: suggestedFolder, newBranch: mustBranch ? `${branch}-2` : "" };
  const Form = () => {
    const [fresh, setFresh] = useState(mustBranch);
    return (
      <div class="form">
        <TextField label="Folder" value={values.folder} testid="worktree-folder" autoFocus onInput={(v) => { values.folder = v; }} />
        <label class="toggle field-check">
          <input type="checkbox" checked={fresh} disabled={mustBranch} data-testid="worktree-new-branch-toggle"
            onChange={(e) => { const on = (e.currentTarget as HTMLInputElement).checked; setFresh(on); if (!on) values.newBranch = ""; }} />
          Start a new branch from {branch}
        </label>
        {fresh && <BranchNameField values={{ get name() { return values.newBranch; }, set name(v: string) { values.newBranch = v; } }}
          label="New branch" testid="worktree-new-branch" />}
        {mustBranch && <p class="muted">{branch} is checked out already; a branch can be checked out in one worktree at a time.</p>}
      </div>
    );
  };
  const ok = await confirmDialog({ title: `New worktree on ${branch}`, confirmLabel: "Add worktree", testid: "add-worktree-dialog", body: <Form /> });
  return ok && values.folder.trim() ? { folder: values.folder.trim(), newBranch: values.newBranch.trim() } : null;
}

export function askRemoveWorktreeAnyway(folder: string, gitText: string): Promise<boolean> {
  return confirmDialog({
    title: "Remove the worktree with its changes?",
    danger: true,
    confirmLabel: "Stash the changes and remove",
    testid: "remove-worktree-dialog",
    body: (
      <>
        <p>{folder} has changes that are not committed. They are put in the stash first (shared by every worktree), then the folder is removed.</p>
        <pre class="git-text">{gitText.trim()}</pre>
      </>
    ),
  });
}

export async function askIdentity(known: { name: string | null; email: string | null }): Promise<{ name: string; email: string } | null> {
  const values = { name: known.name ?? "", email: known.email ?? "" };
  const ok = await confirmDialog({
    title: "Who is committing?",
    confirmLabel: "Save and commit",
    testid: "identity-dialog",
    body: (
      <div class="form">
        <p class="muted">git records a name and an email address in every commit. They are saved in your git settings, for every repository.</p>
        <TextField label="Name" value={values.name} testid="identity-name" autoFocus onInput={(v) => { values.name = v; }} />
        <TextField label="Email" value={values.email} testid="identity-email" placeholder="you@example.com" onInput={(v) => { values.email = v; }} />
      </div>
    ),
  });
  return ok ? values : null;
}
