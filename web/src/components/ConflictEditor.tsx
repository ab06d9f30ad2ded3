// The conflict editor: the conflicted file as git left it, each conflict block highlighted
// with its two sides and buttons to take ours, theirs or both; the text around the blocks can
// be edited freely. "Mark resolved" saves the file and stages it.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { api } from "../bridge";
import { confirmDialog } from "../app-state";
import { toast } from "../toasts";
import {
  Choice, ConflictDocument, ConflictSegment, conflictCount, documentText, editBlock, hasConflictMarkers, parseConflicts,
  resolveAll, resolveBlock, setText, undoBlock,
} from "../logic/conflicts";
import { conflictedFiles } from "../logic/git-rules";
import { stoppedKindOf } from "../actions/stopped";
import { ConflictOptions, ops } from "../ops-state";
import { useStore } from "../store";
import { CloseIcon, Spinner, WarnIcon } from "./Icons";

const LINE_HEIGHT = 19;

// A text area exactly as tall as its lines, so the file reads as one column.
function TextPart({ lines, onChange, resolved, onUndo, index }:
  { lines: string[]; onChange: (lines: string[]) => void; resolved?: string; onUndo?: () => void; index: number }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const value = lines.join("\n");
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && el.value !== value) el.value = value;
  }, [value]);
  const rows = Math.max(1, lines.length);
  return (
    <div class={`conflict-text${resolved ? ` resolved resolved-${resolved}` : ""}`} data-testid={resolved ? "resolved-block" : "conflict-text"}
      data-index={index}>
      {resolved && (
        <div class="resolved-bar">
          <span>{resolved === "edit" ? "Edited by hand" : resolved === "both" ? "Took both" : `Took ${resolved}`}</span>
          {onUndo && <button class="link small" data-testid="undo-block" onClick={onUndo}>Undo</button>}
        </div>
      )}
      <textarea ref={ref} class="conflict-textarea" spellcheck={false} wrap="off" defaultValue={value}
        style={{ height: `${rows * LINE_HEIGHT + 8}px` }} data-testid="conflict-textarea"
        onInput={(e) => {
          const text = (e.currentTarget as HTMLTextAreaElement).value;
          onChange(text === "" ? [] : text.split("\n"));
        }} />
    </div>
  );
}

function Side({ title, label, lines, kind }: { title: string; label: string; lines: string[]; kind: string }) {
  return (
    <div class={`conflict-side side-${kind}`}>
      <div class="side-label"><b>{title}</b>{label && <span class="muted"> · {label}</span>}</div>
      <pre class="side-code" data-testid={`conflict-${kind}`}>{lines.length ? lines.join("\n") : " "}</pre>
      {!lines.length && <div class="muted small side-empty-note">(nothing)</div>}
    </div>
  );
}

function Block({ block, number, onChoose, onEdit, rebase }:
  { block: ConflictSegment; number: number; onChoose: (c: Choice) => void; onEdit: () => void; rebase: boolean }) {
  return (
    <div class="conflict-block" data-testid="conflict-block">
      <div class="conflict-block-bar">
        <WarnIcon size={13} />
        <span class="conflict-block-title">Conflict {number}</span>
        <span class="grow" />
        <button class="btn small take-ours" data-testid="take-ours" onClick={() => onChoose("ours")}>Take ours</button>
        <button class="btn small take-theirs" data-testid="take-theirs" onClick={() => onChoose("theirs")}>Take theirs</button>
        <button class="btn small" data-testid="take-both" onClick={() => onChoose("both")}>Take both</button>
        <button class="btn small ghost" data-testid="edit-block" title="Edit this block by hand, markers included" onClick={onEdit}>Edit</button>
      </div>
      <div class="conflict-sides">
        <Side title={rebase ? "Ours (the branch you are rebasing onto)" : "Ours (your branch)"} label={block.oursLabel} lines={block.ours} kind="ours" />
        {block.base && <Side title="Base" label={block.baseLabel} lines={block.base} kind="base" />}
        <Side title={rebase ? "Theirs (your commit being replayed)" : "Theirs (the branch merged in)"} label={block.theirsLabel} lines={block.theirs} kind="theirs" />
      </div>
    </div>
  );
}

function Editor({ options }: { options: ConflictOptions }) {
  const { repo, file } = options;
  const state = useStore(repo.store);
  const [doc, setDoc] = useState<ConflictDocument | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [dirty, setDirty] = useState(false);
  const rebase = stoppedKindOf(repo, state) === "rebase";
  const remaining = conflictedFiles(state);

  useEffect(() => {
    let live = true;
    setDoc(null);
    setError(null);
    setDirty(false);
    api.getConflictFileContent(repo.path, file).then(
      (answer) => {
        if (!live) return;
        if ("error" in answer) setError(answer.error);
        else if (answer.content === null) setError(`${file} has no text in the work tree (${answer.kind ?? "no conflict"}).`);
        else setDoc(parseConflicts(answer.content));
      },
      (e) => live && setError(String(e)),
    );
    return () => { live = false; };
  }, [repo, file]);

  const close = async () => {
    if (dirty && !(await confirmDialog({ title: "Close without saving?", confirmLabel: "Close", danger: true, testid: "conflict-discard-dialog",
      body: <p>Your choices in {file} are not saved.</p> }))) return;
    ops.set({ conflict: null });
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !document.querySelector(".modal")) { e.preventDefault(); void close(); }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const update = (next: ConflictDocument) => { setDoc(next); setDirty(true); };
  const left = doc ? conflictCount(doc) : 0;

  const save = async () => {
    if (!doc || left > 0 || saving) return;
    const text = documentText(doc);
    if (hasConflictMarkers(text)) {
      const go = await confirmDialog({ title: "The file still has conflict markers", confirmLabel: "Save anyway", danger: true, testid: "markers-left-dialog",
        body: <p>Some text still looks like a conflict block (&lt;&lt;&lt;&lt;&lt;&lt;&lt; … &gt;&gt;&gt;&gt;&gt;&gt;&gt;). Save it as it is?</p> });
      if (!go) return;
    }
    setSaving(true);
    const ok = await repo.run("Mark resolved", () => api.resolveConflict(repo.path, file, text), { success: `Resolved ${file}` });
    setSaving(false);
    if (!ok) return;
    setDirty(false);
    const next = conflictedFiles(repo.state).filter((f) => f !== file);
    if (next.length) ops.set({ conflict: { repo, file: next[0] } });
    else {
      ops.set({ conflict: null });
      const kind = stoppedKindOf(repo, repo.state);
      toast("info", "Every conflict is resolved",
        kind === "rebase" ? "Press Continue in the banner to go on with the rebase."
          : kind === "merge" ? "Continue in the banner commits the merge."
          : kind === "cherry-pick" || kind === "revert" ? `Continue in the banner finishes the ${kind}.`
          : kind === "conflicts" ? "Commit the result from the commit box." : "");
    }
  };

  let blockNo = 0;
  return (
    <div class="conflict-overlay" role="dialog" aria-modal="true" data-testid="conflict-editor" data-file={file}>
      <header class="conflict-header">
        <div class="conflict-title">
          <span class="muted small">Resolve conflict</span>
          <span class="conflict-path" data-testid="conflict-file">{file}</span>
        </div>
        {remaining.length > 1 && (
          <select class="input small" value={file} data-testid="conflict-file-select"
            onChange={(e) => ops.set({ conflict: { repo, file: (e.currentTarget as HTMLSelectElement).value } })}>
            {remaining.map((f) => <option key={f} value={f}>{f}</option>)}
          </select>
        )}
        <span class={`conflict-count${left ? " open" : " done"}`} data-testid="conflicts-left">
          {doc ? (left ? `${left} conflict${left === 1 ? "" : "s"} left` : "No conflicts left") : ""}
        </span>
        <span class="grow" />
        <button class="btn small" disabled={!left} data-testid="take-all-ours" onClick={() => doc && update(resolveAll(doc, "ours"))}>All ours</button>
        <button class="btn small" disabled={!left} data-testid="take-all-theirs" onClick={() => doc && update(resolveAll(doc, "theirs"))}>All theirs</button>
        <button class="btn btn-primary" disabled={!doc || left > 0 || saving} data-testid="conflict-mark-resolved"
          title={left ? "Resolve every conflict block first" : "Save the file and mark it resolved (git add)"} onClick={() => void save()}>
          {saving ? <Spinner /> : null} Mark resolved
        </button>
        <button class="icon-btn" title="Close (Escape)" data-testid="conflict-close" onClick={() => void close()}><CloseIcon /></button>
      </header>
      <div class="conflict-body">
        {error && <div class="placeholder" data-testid="conflict-error"><WarnIcon /> {error}</div>}
        {!error && !doc && <div class="placeholder"><Spinner /> Reading {file}…</div>}
        {doc && doc.segments.length === 0 && <div class="placeholder">The file is empty.</div>}
        {doc && (
          <div class="conflict-doc">
            {doc.segments.map((s, i) =>
              s.kind === "conflict" ? (
                <Block key={`c${i}`} block={s} number={++blockNo} rebase={rebase}
                  onChoose={(c) => update(resolveBlock(doc, i, c))} onEdit={() => update(editBlock(doc, i))} />
              ) : (
                <TextPart key={`t${i}`} index={i} lines={s.lines} resolved={s.resolved}
                  onUndo={s.from ? () => update(undoBlock(doc, i)) : undefined}
                  onChange={(lines) => update(setText(doc, i, lines))} />
              ),
            )}
          </div>
        )}
      </div>
    </div>
  );
}

export function ConflictEditorHost() {
  const { conflict } = useStore(ops);
  return conflict ? <Editor key={conflict.repo.path + "\n" + conflict.file} options={conflict} /> : null;
}
