// The question before a force push.

import { confirmDialog } from "../../app-state";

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
