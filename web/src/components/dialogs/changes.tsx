// The question before uncommitted changes are discarded.

import { confirmDialog } from "../../app-state";

export function askDiscard(files: string[]): Promise<boolean> {
  return confirmDialog({
    title: files.length === 1 ? "Discard changes to this file?" : `Discard changes to ${files.length} files?`,
    danger: true,
    confirmLabel: "Discard",
    testid: "discard-dialog",
    body: (
      <>
        <p>This cannot be undone. Uncommitted changes to these files will be lost, and untracked files will be deleted:</p>
        <ul class="file-names" data-testid="discard-files">
          {files.slice(0, 200).map((f) => <li key={f}>{f}</li>)}
          {files.length > 200 && <li class="muted">…and {files.length - 200} more</li>}
        </ul>
      </>
    ),
  });
}
