// The forms of the remote dialogs: how to pull, a remote's name and address, a branch's
// upstream. Each writes into the values object it is given; the caller reads it once the dialog
// is confirmed.

import { useState } from "preact/hooks";
import type { PullMode } from "../bridge";
import { PredictionNote, PredictionStart } from "./Prediction";

export const PULL_MODES: { mode: PullMode; label: string; detail: string }[] = [
  { mode: "merge", label: "Merge", detail: "Join their commits and yours with a merge commit (a fast-forward when you have none)." },
  { mode: "rebase", label: "Rebase", detail: "Replay your commits on top of theirs: a straight history, your commits get new hashes." },
  { mode: "ff-only", label: "Fast-forward only", detail: "Only move ahead to theirs; refused when you have commits they lack." },
];

export function PullModeForm({ values, ahead, behind, upstream, predictFor }: {
  values: { mode: PullMode }; ahead: number; behind: number; upstream: string | null;
  predictFor?: (mode: PullMode) => PredictionStart | null;
}) {
  const [mode, setMode] = useState(values.mode);
  return (
    <div class="form pull-modes" data-testid="pull-modes">
      {upstream && (
        <p class="muted" data-testid="pull-track">
          {ahead || behind ? `${ahead} commit${ahead === 1 ? "" : "s"} to push, ${behind} to pull from ${upstream}.` : `Up to date with ${upstream} as of the last fetch.`}
        </p>
      )}
      {predictFor && upstream && <PredictionNote predict={predictFor(mode)} watch={mode} />}
      {PULL_MODES.map((m) => (
        <label key={m.mode}>
          <input type="radio" name="pull-mode" value={m.mode} checked={mode === m.mode} data-testid={`pull-mode-${m.mode}`}
            onChange={() => { values.mode = m.mode; setMode(m.mode); }} />
          <span>{m.label}<span class="muted">{m.detail}</span></span>
        </label>
      ))}
    </div>
  );
}

export function TextFieldsForm({ values, fields }: {
  values: Record<string, string>; fields: { key: string; label: string; placeholder?: string; testid: string }[];
}) {
  const [, rerender] = useState(0);
  return (
    <div class="form">
      {fields.map((f, i) => (
        <label class="field" key={f.key}>
          <span class="field-label">{f.label}</span>
          <input class="input" value={values[f.key]} placeholder={f.placeholder} spellcheck={false} data-testid={f.testid}
            ref={(el) => { if (i === 0 && el && document.activeElement?.tagName !== "INPUT") setTimeout(() => el.focus(), 0); }}
            onInput={(e) => { values[f.key] = (e.currentTarget as HTMLInputElement).value; rerender((n) => n + 1); }} />
        </label>
      ))}
    </div>
  );
}
