// The questions of tags (create, delete here or on a remote) and of reverting a merge commit
// (which parent's side to keep).

import { useState } from "preact/hooks";
import { confirmDialog } from "../../app-state";

export interface TagFormValues {
  name: string;
  message: string;
}

function TagForm({ values, target }: { values: TagFormValues; target: string }) {
  const [name, setName] = useState(values.name);
  const [message, setMessage] = useState(values.message);
  return (
    <div class="form">
      <label class="field">
        <span class="field-label">Name</span>
        <input class="input" value={name} placeholder="v1.0.0" spellcheck={false} data-testid="tag-name-input" autoFocus
          onInput={(e) => { values.name = (e.currentTarget as HTMLInputElement).value; setName(values.name); }} />
      </label>
      <label class="field">
        <span class="field-label">Message (optional: makes an annotated tag)</span>
        <textarea class="input" rows={3} value={message} data-testid="tag-message-input"
          onInput={(e) => { values.message = (e.currentTarget as HTMLTextAreaElement).value; setMessage(values.message); }} />
      </label>
      <div class="field">
        <span class="field-label">On commit</span>
        <code class="field-value">{target}</code>
      </div>
    </div>
  );
}

export async function askCreateTag(target: string): Promise<TagFormValues | null> {
  const values: TagFormValues = { name: "", message: "" };
  const ok = await confirmDialog({
    title: "Create a tag",
    confirmLabel: "Create tag",
    testid: "create-tag-dialog",
    body: <TagForm values={values} target={target} />,
  });
  return ok ? values : null;
}

export function askDeleteTag(name: string): Promise<boolean> {
  return confirmDialog({
    title: `Delete the tag ${name}?`,
    danger: true,
    confirmLabel: "Delete",
    testid: "delete-tag-dialog",
    body: <p>The tag is removed from this repository (not from remotes). Undo can bring it back.</p>,
  });
}

export function askDeleteRemoteTag(remote: string, name: string): Promise<boolean> {
  return confirmDialog({
    title: `Delete the tag ${name} on ${remote}?`,
    danger: true,
    confirmLabel: "Delete on remote",
    testid: "delete-remote-tag-dialog",
    body: <p>Everyone who fetches from {remote} stops seeing the tag. The tag here stays; undo cannot bring it back on {remote}, pushing it can.</p>,
  });
}

export async function askRevertMerge(merge: string, parents: string[]): Promise<number | null> {
  const choice = { parent: 1 };
  const ok = await confirmDialog({
    title: `Revert the merge ${merge}`,
    confirmLabel: "Revert",
    testid: "revert-merge-dialog",
    body: (
      <div class="form">
        <p>A merge has several parents: choose the one whose side stays. The changes the other side brought in are taken back.</p>
        <label class="field">
          <span class="field-label">Keep the side of</span>
          <select class="input" data-testid="revert-mainline"
            onChange={(e) => { choice.parent = Number((e.currentTarget as HTMLSelectElement).value); }}>
            {parents.map((p, i) => <option value={i + 1}>{`parent ${i + 1}: ${p}${i === 0 ? " (the branch merged into)" : ""}`}</option>)}
          </select>
        </label>
      </div>
    ),
  });
  return ok ? choice.parent : null;
}
