// The questions of stashing changes and dropping a stash entry.

import { confirmDialog } from "../../app-state";
import { StashForm, StashFormValues } from "../OpForms";

export async function askStash(files: string[], untracked: string[]): Promise<StashFormValues | null> {
  const values: StashFormValues = { message: "", selected: new Set(files), includeUntracked: files.length === 0 };
  const ok = await confirmDialog({
    title: "Stash changes",
    confirmLabel: "Stash",
    testid: "stash-dialog",
    body: <StashForm values={values} files={files} untracked={untracked} />,
  });
  return ok ? values : null;
}

export function askStashDrop(ref: string, msg: string): Promise<boolean> {
  return confirmDialog({
    title: `Drop ${ref}?`,
    danger: true,
    confirmLabel: "Drop",
    testid: "stash-drop-dialog",
    body: <p>“{msg || ref}” is removed from the stash. Its changes are lost unless applied first.</p>,
  });
}
