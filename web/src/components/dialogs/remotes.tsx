// The questions of the remote actions: force push, how to pull, what to do with a push the
// remote refused, and a remote's name and address or a branch's upstream.

import { confirmDialog } from "../../app-state";
import type { PullMode } from "../../bridge";
import { PullModeForm, TextFieldsForm } from "../RemoteForms";
import type { PredictionStart } from "../Prediction";

export function askForcePush(branch: string): Promise<boolean> {
  return confirmDialog({
    title: `Force push ${branch}?`,
    danger: true,
    confirmLabel: "Force push",
    testid: "force-push-dialog",
    body: (
      <>
        <p>The remote branch is replaced by your {branch}, also when that drops commits from it.</p>
        <p class="muted">With lease: git refuses if the remote has commits you have not fetched, so nobody else's work is overwritten unseen.</p>
      </>
    ),
  });
}

export async function askPullMode(preset: PullMode, track: { ahead: number; behind: number; upstream: string | null },
  predictFor?: (mode: PullMode) => PredictionStart | null): Promise<PullMode | null> {
  const values = { mode: preset };
  const ok = await confirmDialog({
    title: "Pull",
    confirmLabel: "Pull",
    testid: "pull-dialog",
    body: <PullModeForm values={values} {...track} predictFor={predictFor} />,
  });
  return ok ? values.mode : null;
}

// A push the remote refused because it has commits this branch lacks: pull them, or replace them.
export async function askAfterRejectedPush(branch: string, gitText: string): Promise<"pull" | "force" | null> {
  let choice: "pull" | "force" | null = null;
  const ok = await confirmDialog({
    title: "The remote has commits this branch does not have",
    confirmLabel: "Pull…",
    testid: "push-rejected-dialog",
    wide: true,
    body: (
      <>
        <p>Someone pushed to the remote {branch} since you last pulled. Pull their commits first (then push again), or replace them with yours by a force push with lease.</p>
        <button class="btn btn-danger-outline" data-testid="push-rejected-force"
          onClick={() => { choice = "force"; (document.querySelector('.modal [data-testid="modal-cancel"]') as HTMLButtonElement | null)?.click(); }}>
          Force push with lease…
        </button>
        <pre class="file-names">{gitText.trim()}</pre>
      </>
    ),
  });
  return ok ? "pull" : choice;
}

export async function askRemote(title: string, values: { name: string; url: string }, withUrl = true): Promise<boolean> {
  return confirmDialog({
    title,
    confirmLabel: title.startsWith("Rename") ? "Rename" : "Add remote",
    testid: "remote-dialog",
    body: (
      <TextFieldsForm values={values as unknown as Record<string, string>} fields={[
        { key: "name", label: "Name", placeholder: "origin", testid: "remote-name-input" },
        ...(withUrl ? [{ key: "url", label: "Address", placeholder: "https://example.com/team/project.git", testid: "remote-url-input" }] : []),
      ]} />
    ),
  });
}

export async function askUpstream(branch: string, preset: string): Promise<string | null> {
  const values = { upstream: preset };
  const ok = await confirmDialog({
    title: `Upstream of ${branch}`,
    confirmLabel: "Set upstream",
    testid: "upstream-dialog",
    body: (
      <>
        <TextFieldsForm values={values} fields={[{ key: "upstream", label: "Remote branch (empty: none)", placeholder: "origin/main", testid: "upstream-input" }]} />
      </>
    ),
  });
  return ok ? values.upstream.trim() : null;
}

export function askRemoveRemote(name: string): Promise<boolean> {
  return confirmDialog({
    title: `Remove the remote ${name}?`,
    danger: true,
    confirmLabel: "Remove",
    testid: "remove-remote-dialog",
    body: <p>Its remote-tracking branches go with it; branches that follow it lose their upstream. Nothing on the remote changes.</p>,
  });
}
