// The reflog of HEAD or a branch (each entry: a branch there, a reset to it, the commit shown)
// and the question how a patch file is applied.

import { useEffect, useState } from "preact/hooks";
import { api, PatchMode, ReflogEntry } from "../../bridge";
import { app, confirmDialog } from "../../app-state";
import type { Repo } from "../../repo";
import { exactDate, nowSeconds, relativeDate } from "../../logic/dates";
import { currentBranch } from "../../logic/git-rules";

type ReflogChoice = "branch" | "reset" | "show";

// `of`, not `ref`: the view library keeps a prop named ref to itself.
function ReflogList({ repo, of: ref, onChoose }: { repo: Repo; of: string; onChoose: (what: ReflogChoice, e: ReflogEntry) => void }) {
  const [entries, setEntries] = useState<ReflogEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    api.getReflog(repo.path, ref).then(setEntries, (e) => setError(String(e instanceof Error ? e.message : e)));
  }, [repo, ref]);
  if (error) return <p class="undo-empty">Could not read the reflog: {error}</p>;
  if (!entries) return <p class="undo-empty">Reading the reflog…</p>;
  if (!entries.length) return <p class="undo-empty" data-testid="reflog-empty">git has kept no reflog for {ref}.</p>;
  const now = nowSeconds();
  // Resetting acts on the current branch: offered from HEAD's reflog and the current branch's.
  const current = currentBranch(repo.state);
  const resettable = ref === "HEAD" || ref === current;
  const inGraph = (sha: string) => !!repo.state.layout?.index.has(sha);
  return (
    <>
      <p class="reflog-intro">
        Where {ref === "HEAD" ? "HEAD" : ref} has been, newest first, as git recorded it: commits, checkouts, resets
        and rebases, also those made outside Quorvel. A commit no branch holds any more can be brought back from here.
      </p>
      <ul class="reflog-list" data-testid="reflog-list">
        {entries.map((e) => (
          <li key={e.selector} class={`reflog-entry${inGraph(e.sha) ? "" : " lost"}`} data-testid="reflog-entry"
            data-sha={e.sha} data-action={e.action}>
            <span class="reflog-selector">{e.selector}</span>
            <span class="reflog-time" title={exactDate(e.timestamp)}>{relativeDate(e.timestamp, now)}</span>
            <span class={`reflog-action action-${e.action.replace(/[^a-z-]/g, "")}`}>{e.action}</span>
            <code class="reflog-sha">{e.sha.slice(0, 7)}</code>
            <span class="reflog-message" title={e.message}>{e.message}</span>
            {!inGraph(e.sha) && <span class="pill reflog-lost" title="No branch, tag or other ref reaches this commit">on no branch</span>}
            <span class="reflog-actions">
              <button class="btn small" data-testid="reflog-branch" onClick={() => onChoose("branch", e)}>Create branch here</button>
              <button class="btn small" data-testid="reflog-reset" disabled={!resettable}
                title={resettable ? `Reset ${current ?? "HEAD"} to this commit (a backup is kept first)` : `Check out ${ref} to reset it`}
                onClick={() => onChoose("reset", e)}>Reset to here</button>
              <button class="btn small" data-testid="reflog-show" onClick={() => onChoose("show", e)}>Show in graph</button>
            </span>
          </li>
        ))}
      </ul>
    </>
  );
}

// Resolves with what the user chose for which entry, or null when closed.
export async function askReflog(repo: Repo, ref: string): Promise<{ what: ReflogChoice; entry: ReflogEntry } | null> {
  let chosen: { what: ReflogChoice; entry: ReflogEntry } | null = null;
  await confirmDialog({
    title: ref === "HEAD" ? "Reflog of HEAD" : `Reflog of ${ref}`,
    confirmLabel: "Close",
    noCancel: true,
    wide: true,
    testid: "reflog-dialog",
    body: <ReflogList repo={repo} of={ref} onChoose={(what, entry) => { chosen = { what, entry }; app.state.modal?.resolve(true); }} />,
  });
  return chosen;
}

interface PatchValues {
  path: string;
  mode: PatchMode;
}

function PatchForm({ values }: { values: PatchValues }) {
  const [path, setPath] = useState(values.path);
  const [mode, setMode] = useState(values.mode);
  const choose = (m: PatchMode) => { values.mode = m; setMode(m); };
  const modes: [PatchMode, string, string][] = [
    ["commit", "As commits", "git am, three-way: each patch becomes a commit on the current branch (backed up first). One that does not apply stops for you to resolve, skip or abort."],
    ["work_tree", "To the files", "git apply: the changes land in your files, unstaged. Nothing changes unless every part applies."],
    ["index", "To the files, staged", "git apply --index: as above, and staged."],
  ];
  return (
    <div class="form">
      <label class="field">
        <span class="field-label">Patch file</span>
        <input class="input" value={path} placeholder="/home/me/0001-fix.patch" spellcheck={false} data-testid="patch-file-input"
          onInput={(e) => { values.path = (e.currentTarget as HTMLInputElement).value; setPath(values.path); }} />
      </label>
      {modes.map(([m, label, help]) => (
        <label key={m} class="toggle field-check patch-mode">
          <input type="radio" name="patch-mode" checked={mode === m} data-testid={`patch-mode-${m}`} onChange={() => choose(m)} />
          <span><strong>{label}</strong><span class="field-help"> {help}</span></span>
        </label>
      ))}
    </div>
  );
}

export async function askApplyPatch(path: string): Promise<PatchValues | null> {
  const values: PatchValues = { path, mode: "commit" };
  const ok = await confirmDialog({ title: "Apply a patch", confirmLabel: "Apply", testid: "apply-patch-dialog", body: <PatchForm values={values} /> });
  return ok && values.path.trim() ? { path: values.path.trim(), mode: values.mode } : null;
}
