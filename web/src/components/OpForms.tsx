// The small forms shown inside the modal dialog: new branch, merge options, restore, stash. Each writes
// into the values object it is given; the caller reads it once the dialog is confirmed.

import { useEffect, useRef, useState } from "preact/hooks";
import type { Backup, MergeOption } from "../bridge";
import { exactDate, nowSeconds, relativeDate } from "../logic/dates";
import { branchNameProblem } from "../logic/names";

// Enter in a field confirms the dialog, as the confirm button would.
function confirmOnEnter(e: KeyboardEvent) {
  if (e.key === "Enter" && !e.shiftKey) {
    e.preventDefault();
    (document.querySelector('.modal [data-testid="modal-confirm"]') as HTMLButtonElement | null)?.click();
  }
}

function useAutoFocus<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => {
    const id = setTimeout(() => ref.current?.focus(), 0);
    return () => clearTimeout(id);
  }, []);
  return ref;
}

export interface BranchFormValues {
  name: string;
  checkout: boolean;
}

export function BranchForm({ values, startLabel }: { values: BranchFormValues; startLabel: string }) {
  const [name, setName] = useState(values.name);
  const [checkout, setCheckout] = useState(values.checkout);
  const input = useAutoFocus<HTMLInputElement>();
  const problem = branchNameProblem(name);
  return (
    <div class="form">
      <label class="field">
        <span class="field-label">Name</span>
        <input ref={input} class="input" value={name} placeholder="feature/my-change" spellcheck={false} data-testid="branch-name-input"
          onKeyDown={confirmOnEnter}
          onInput={(e) => { values.name = (e.currentTarget as HTMLInputElement).value; setName(values.name); }} />
      </label>
      {problem && <div class="field-problem" data-testid="branch-name-problem">{problem}</div>}
      <div class="field">
        <span class="field-label">Starts at</span>
        <code class="field-value" data-testid="branch-start">{startLabel}</code>
      </div>
      <label class="toggle field-check">
        <input type="checkbox" checked={checkout} data-testid="branch-checkout"
          onChange={(e) => { values.checkout = (e.currentTarget as HTMLInputElement).checked; setCheckout(values.checkout); }} />
        Check out the new branch
      </label>
    </div>
  );
}

export interface MergeFormValues {
  option: MergeOption;
}

const mergeChoices: { option: MergeFormValues["option"]; title: string; text: string }[] = [
  { option: "", title: "Merge", text: "Fast-forward when possible, otherwise create a merge commit." },
  { option: "--no-ff", title: "Always create a merge commit (--no-ff)", text: "Keeps the branch visible in the history even when a fast-forward would do." },
  { option: "--ff-only", title: "Fast-forward only (--ff-only)", text: "Only moves the branch forward; refuses when the histories have diverged." },
  { option: "--squash", title: "Squash (--squash)", text: "Puts all the changes in the staging area as one change; you then commit it." },
];

export function MergeForm({ values, source, target }: { values: MergeFormValues; source: string; target: string }) {
  const [option, setOption] = useState(values.option);
  return (
    <div class="form">
      <p class="muted">Brings the commits of <b>{source}</b> into <b>{target}</b>. The current tip of {target} is saved as a backup first.</p>
      <div class="choices" role="radiogroup">
        {mergeChoices.map((c) => (
          <label key={c.option} class={`choice${option === c.option ? " chosen" : ""}`} data-testid={`merge-option-${c.option.replace(/^--/, "") || "default"}`}>
            <input type="radio" name="merge-option" checked={option === c.option}
              onChange={() => { values.option = c.option; setOption(c.option); }} />
            <span>
              <span class="choice-title">{c.title}</span>
              <span class="choice-text">{c.text}</span>
            </span>
          </label>
        ))}
      </div>
    </div>
  );
}

export interface RestoreFormValues {
  index: number; // into the backups, newest first
}

export function RestoreForm({ values, backups, branch }: { values: RestoreFormValues; backups: Backup[]; branch: string }) {
  const [index, setIndex] = useState(values.index);
  const now = nowSeconds();
  return (
    <div class="form">
      <p class="muted">Every merge, reset, rebase, amend and pull saved the tip of <b>{branch}</b> first. Choose the one to go back to; the newest is first.</p>
      <div class="choices" role="radiogroup" data-testid="restore-choices">
        {backups.map((b, i) => (
          <label key={b.ref} class={`choice${index === i ? " chosen" : ""}`} data-testid="restore-choice" data-sha={b.sha}>
            <input type="radio" name="restore-choice" checked={index === i} onChange={() => { values.index = i; setIndex(i); }} />
            <span>
              <span class="choice-title"><code>{b.sha.slice(0, 7)}</code> “{b.subject}”</span>
              <span class="choice-text" title={exactDate(b.timestamp)}>saved {relativeDate(b.timestamp, now)}</span>
            </span>
          </label>
        ))}
      </div>
      <p class="muted">Uncommitted changes are kept; if one of them is in a file the restore must change, nothing happens and you are asked first. The current tip is saved as a backup too, so a restore can be undone the same way.</p>
    </div>
  );
}

export interface StashFormValues {
  message: string;
  selected: Set<string>;
  includeUntracked: boolean;
}

export function StashForm({ values, files, untracked }: { values: StashFormValues; files: string[]; untracked: string[] }) {
  const [, tick] = useState(0);
  const input = useAutoFocus<HTMLInputElement>();
  const toggle = (f: string, on: boolean) => {
    if (on) values.selected.add(f);
    else values.selected.delete(f);
    tick((n) => n + 1);
  };
  const all = values.selected.size === files.length;
  return (
    <div class="form">
      <label class="field">
        <span class="field-label">Message</span>
        <input ref={input} class="input" placeholder="Optional: what these changes are" data-testid="stash-message"
          onKeyDown={confirmOnEnter}
          onInput={(e) => { values.message = (e.currentTarget as HTMLInputElement).value; }} />
      </label>
      <div class="field-row">
        <span class="field-label">Files</span>
        <span class="grow" />
        <button type="button" class="link small" data-testid="stash-select-all"
          onClick={() => { files.forEach((f) => (all ? values.selected.delete(f) : values.selected.add(f))); tick((n) => n + 1); }}>
          {all ? "Select none" : "Select all"}
        </button>
      </div>
      <div class="check-list" data-testid="stash-files">
        {files.map((f) => (
          <label key={f} class="check-row" title={f}>
            <input type="checkbox" checked={values.selected.has(f)} data-testid="stash-file" data-path={f}
              onChange={(e) => toggle(f, (e.currentTarget as HTMLInputElement).checked)} />
            <span class="check-path">{f}</span>
          </label>
        ))}
      </div>
      <p class="muted small">{all ? "All changes to tracked files are stashed." : `${values.selected.size} of ${files.length} files are stashed; the rest stay.`}</p>
      {untracked.length > 0 && (
        <label class="toggle field-check" title={untracked.join("\n")}>
          <input type="checkbox" checked={values.includeUntracked} data-testid="stash-include-untracked"
            onChange={(e) => { values.includeUntracked = (e.currentTarget as HTMLInputElement).checked; tick((n) => n + 1); }} />
          {untracked.length === 1 ? "Also stash the untracked file" : `Also stash the ${untracked.length} untracked files`}
        </label>
      )}
      {untracked.length > 0 && !values.includeUntracked && (
        <p class="muted small" data-testid="stash-untracked-note">
          {untracked.length === 1 ? `1 untracked file stays` : `${untracked.length} untracked files stay`} in place.
        </p>
      )}
    </div>
  );
}
