// The conflict editor, a three-way merge tool: each conflict block shows ours | result | theirs
// (the base beside them on demand), every pane with its line numbers; a block is resolved by
// ours, theirs, both in either order, or by picking single lines, and the result stays editable.
// A file git could not merge line by line (deleted on one side, binary, a submodule) gets a
// screen with the two versions to choose between. "Mark resolved" saves the file and stages it.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { api, ConflictSides } from "../bridge";
import type { ConflictChoice } from "../bridge";
import { confirmDialog } from "../app-state";
import { toast } from "../toasts";
import {
  BlockPlace, blocksLeft, Choice, ConflictDocument, ConflictSegment, documentText, editBlock, hasConflictMarkers, parseConflicts,
  picksOf, pickLine, placeBlocks, resolveAll, resolveBlock, resultLineStarts, Segment, setPickOrder, setText, undoBlock,
} from "../logic/conflicts";
import { imageSource } from "../logic/diff";
import { kindNote } from "../logic/prediction";
import { conflictedFiles } from "../logic/git-rules";
import { stoppedKindOf } from "../actions/stopped";
import { ConflictOptions, ops } from "../ops-state";
import type { Repo } from "../repo";
import { useStore } from "../store";
import { saveSetting, settingValue } from "../settings-file";
import { CloseIcon, Spinner, WarnIcon } from "./Icons";

const LINE_HEIGHT = 19;
const MERGE_TOOL_SETTING = "use_merge_tool";

function byteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} byte${bytes === 1 ? "" : "s"}`;
  if (bytes < 1024 * 1024) return `${Math.ceil(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

// Line numbers from `start` (blank when the place is not known).
function Gutter({ start, count }: { start: number | null; count: number }) {
  return (
    <div class="merge-gutter" aria-hidden="true">
      {Array.from({ length: Math.max(1, count) }, (_, i) => <div key={i}>{start !== null && count ? start + i : ""}</div>)}
    </div>
  );
}

// A text area exactly as tall as its lines, with the result's line numbers beside it.
function TextPart({ lines, onChange, resolved, onUndo, index, start }: {
  lines: string[]; onChange: (lines: string[]) => void; resolved?: string; onUndo?: () => void; index: number; start: number;
}) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const value = lines.join("\n");
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && el.value !== value) el.value = value;
  }, [value]);
  const rows = Math.max(1, lines.length);
  const label = resolved === "edit" ? "Edited by hand" : resolved === "both" ? "Took both, ours first"
    : resolved === "both-theirs-first" ? "Took both, theirs first" : resolved === "lines" ? "Picked lines" : `Took ${resolved}`;
  return (
    <div class={`conflict-text${resolved ? ` resolved resolved-${resolved}` : ""}`} data-testid={resolved ? "resolved-block" : "conflict-text"}
      data-index={index}>
      {resolved && (
        <div class="resolved-bar">
          <span>{label}</span>
          {onUndo && <button class="link small" data-testid="undo-block" onClick={onUndo}>Undo</button>}
        </div>
      )}
      <div class="merge-text-row">
        <Gutter start={start} count={lines.length} />
        <textarea ref={ref} class="conflict-textarea" spellcheck={false} wrap="off" defaultValue={value}
          style={{ height: `${rows * LINE_HEIGHT + 8}px` }} data-testid="conflict-textarea"
          onInput={(e) => {
            const text = (e.currentTarget as HTMLTextAreaElement).value;
            onChange(text === "" ? [] : text.split("\n"));
          }} />
      </div>
    </div>
  );
}

// One side of a block: its lines with their numbers in that side's file, each with a box that
// takes the line into the result.
function SideLines({ title, label, lines, kind, start, picks, onPick, missing }: {
  title: string; label: string; lines: string[] | null; kind: "ours" | "theirs" | "base"; start: number | null;
  picks?: boolean[]; onPick?: (line: number) => void; missing?: string;
}) {
  return (
    <div class={`conflict-side side-${kind}`}>
      <div class="side-label" title={label ? `${title} · ${label}` : title}><b>{title}</b>{label && <span class="muted"> · {label}</span>}</div>
      {lines === null ? (
        <div class="muted small side-empty-note" data-testid={`conflict-${kind}-unknown`}>{missing ?? "(the base of this block could not be found)"}</div>
      ) : (
        <div class="side-lines">
          {onPick && picks && (
            <div class="side-picks">
              {lines.map((_, i) => (
                <label key={i} class="pick-line" title="Take this line into the result">
                  <input type="checkbox" checked={picks[i]} data-testid={`pick-${kind}-line`} data-line={i} onChange={() => onPick(i)} />
                </label>
              ))}
            </div>
          )}
          <Gutter start={start} count={lines.length} />
          <pre class="side-code" data-testid={`conflict-${kind}`}>{lines.length ? lines.join("\n") : " "}</pre>
        </div>
      )}
      {lines !== null && !lines.length && <div class="muted small side-empty-note">(nothing)</div>}
    </div>
  );
}

interface Titles { ours: string; theirs: string }

function BlockRow({ seg, index, number, place, showBase, titles, start, current, update, doc, noBase }: {
  seg: Segment; index: number; number: number; place: BlockPlace | undefined; showBase: boolean; titles: Titles; start: number;
  current: boolean; update: (doc: ConflictDocument) => void; doc: ConflictDocument; noBase: boolean;
}) {
  const block = (seg.kind === "conflict" ? seg : seg.from) as ConflictSegment;
  const open = seg.kind === "conflict";
  const picks = picksOf(seg);
  const choose = (c: Choice) => update(resolveBlock(open ? doc : undoBlock(doc, index), index, c));
  return (
    <div class={`conflict-block${open ? "" : " is-resolved"}${current ? " current" : ""}`} data-testid="conflict-block" data-index={index} data-number={number}
      data-open={open ? "true" : "false"} tabIndex={-1}>
      <div class="conflict-block-bar">
        {open ? <WarnIcon size={13} /> : <span class="prediction-mark">✓</span>}
        <span class="conflict-block-title">Conflict {number}</span>
        <span class="grow" />
        <button class="btn small take-ours" data-testid="take-ours" onClick={() => choose("ours")}>Take ours</button>
        <button class="btn small take-theirs" data-testid="take-theirs" onClick={() => choose("theirs")}>Take theirs</button>
        <button class="btn small" data-testid="take-both" title="Both: ours, then theirs" onClick={() => choose("both")}>Both, ours first</button>
        <button class="btn small" data-testid="take-both-theirs-first" title="Both: theirs, then ours" onClick={() => choose("both-theirs-first")}>Both, theirs first</button>
        {open && <button class="btn small ghost" data-testid="edit-block" title="Edit this block by hand, markers included" onClick={() => update(editBlock(doc, index))}>Edit</button>}
        {!open && picks && seg.kind === "text" && seg.resolved === "lines" && (
          <label class="small pick-order">
            <input type="checkbox" checked={picks.theirsFirst} data-testid="pick-theirs-first"
              onChange={(e) => update(setPickOrder(doc, index, (e.currentTarget as HTMLInputElement).checked))} /> theirs first
          </label>
        )}
      </div>
      <div class={`merge-cols${showBase ? " with-base" : ""}`}>
        {showBase && <SideLines title="Base" label={block.baseLabel} lines={place?.base ?? null} kind="base" start={place?.baseStart ?? null}
          missing={noBase ? "(no base: the file was added on both sides)" : undefined} />}
        <SideLines title={titles.ours} label={block.oursLabel} lines={block.ours} kind="ours" start={place?.oursStart ?? null}
          picks={picks?.ours} onPick={(i) => update(pickLine(doc, index, "ours", i))} />
        <div class="conflict-side side-result">
          <div class="side-label"><b>Result</b></div>
          {open ? (
            <div class="merge-unresolved muted small" data-testid="result-unresolved">
              Not resolved: take ours, theirs or both, or tick the lines to keep.
            </div>
          ) : (
            <TextPart index={index} lines={(seg as { lines: string[] }).lines} resolved={(seg as { resolved?: string }).resolved} start={start}
              onUndo={() => update(undoBlock(doc, index))} onChange={(lines) => update(setText(doc, index, lines))} />
          )}
        </div>
        <SideLines title={titles.theirs} label={block.theirsLabel} lines={block.theirs} kind="theirs" start={place?.theirsStart ?? null}
          picks={picks?.theirs} onPick={(i) => update(pickLine(doc, index, "theirs", i))} />
      </div>
    </div>
  );
}

// Why git could not merge the file line by line, and what each choice does.
function wholeFileReason(answer: ConflictSides, titles: Titles): string {
  const { kind } = answer;
  if (kind === "submodule") return "Both sides moved this submodule to different commits. Choose the commit to keep.";
  if (kind === "rename") return "A rename conflicts here: the file was renamed differently on each side, or renamed on one and deleted on the other. Keep a version at this name, or delete it.";
  if (answer.ours === null && answer.sizes.ours === null) return `${titles.ours} deleted this file; ${titles.theirs} changed it. Keep their version, or delete the file.`;
  if (answer.theirs === null && answer.sizes.theirs === null) return `${titles.theirs} deleted this file; ${titles.ours} changed it. Keep your version, or delete the file.`;
  if (answer.binary) return "A binary file changed on both sides: git cannot merge its content. Choose the version to keep.";
  return `git could not merge this file line by line (${kindNote(kind ?? "other") || kind}). Choose the version to keep.`;
}

function SideCard({ side, answer, title, onChoose, busy }: {
  side: "ours" | "theirs"; answer: ConflictSides; title: string; onChoose: (c: ConflictChoice) => void; busy: boolean;
}) {
  const text = answer[side];
  const size = answer.sizes[side];
  const missing = text === null && size === null;
  const image = answer.images?.[side];
  const lines = text === null ? 0 : text.split("\n").length - (text.endsWith("\n") ? 1 : 0);
  return (
    <div class={`whole-file-card side-${side}`} data-testid={`whole-file-${side}-card`}>
      <div class="side-label"><b>{title}</b></div>
      <div class="whole-file-state" data-testid={`whole-file-${side}-state`}>
        {missing ? (answer.kind === "rename" ? "No file at this name" : "Deleted") : answer.kind === "submodule" ? (text ?? "").trim()
          : answer.binary ? `Binary file, ${byteSize(size ?? 0)}` : `${lines} line${lines === 1 ? "" : "s"}${size !== null ? `, ${byteSize(size)}` : ""}`}
      </div>
      {image && answer.images && <img class="whole-file-image" alt={`${title}'s image`} src={imageSource(answer.images.type, image)} />}
      {!missing && !answer.binary && answer.kind !== "submodule" && text !== null && (
        <pre class="side-code whole-file-preview">{text.split("\n").slice(0, 14).join("\n")}</pre>
      )}
      <button class={`btn ${missing ? "btn-danger-outline" : "btn-primary"}`} disabled={busy} data-testid={`whole-file-${side}`}
        onClick={() => onChoose(side)}>
        {missing ? "Delete the file" : `Keep ${side === "ours" ? "ours" : "theirs"}`}
      </button>
    </div>
  );
}

function WholeFile({ answer, titles, onChoose, busy }: {
  answer: ConflictSides; titles: Titles; onChoose: (c: ConflictChoice) => void; busy: boolean;
}) {
  const bothThere = (answer.ours !== null || answer.sizes.ours !== null) && (answer.theirs !== null || answer.sizes.theirs !== null);
  return (
    <div class="whole-file" data-testid="whole-file-conflict" data-kind={answer.kind ?? ""}>
      <p class="whole-file-why" data-testid="whole-file-why">{wholeFileReason(answer, titles)}</p>
      <div class="whole-file-cards">
        <SideCard side="ours" answer={answer} title={titles.ours} onChoose={onChoose} busy={busy} />
        <SideCard side="theirs" answer={answer} title={titles.theirs} onChoose={onChoose} busy={busy} />
      </div>
      {bothThere && (
        <p class="muted small">Or <button class="link" data-testid="whole-file-delete" disabled={busy} onClick={() => onChoose("delete")}>delete the file</button> altogether.</p>
      )}
    </div>
  );
}

// A file git could not merge line by line: the whole-file choices, not a text editor.
function needsWholeFile(answer: ConflictSides): boolean {
  if (answer.content === null || answer.binary || answer.kind === "submodule") return true;
  const sideMissing = answer.ours === null || answer.theirs === null;
  return (answer.kind === "modify_delete" || answer.kind === "rename") && sideMissing;
}

// After a file is resolved: the next conflicted file, or the end with what to do next.
function afterResolved(repo: Repo, file: string) {
  const next = conflictedFiles(repo.state).filter((f) => f !== file);
  if (next.length) {
    ops.set({ conflict: { repo, file: next[0] } });
    return;
  }
  ops.set({ conflict: null });
  const kind = stoppedKindOf(repo, repo.state);
  toast("info", "Every conflict is resolved",
    kind === "rebase" ? "Press Continue in the banner to go on with the rebase."
      : kind === "merge" ? "Continue in the banner commits the merge."
      : kind === "cherry-pick" || kind === "revert" ? `Continue in the banner finishes the ${kind}.`
      : kind === "conflicts" ? "Commit the result from the commit box." : "");
}

function Editor({ options }: { options: ConflictOptions }) {
  const { repo, file } = options;
  const state = useStore(repo.store);
  const [answer, setAnswer] = useState<ConflictSides | null>(null);
  const [doc, setDoc] = useState<ConflictDocument | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [dirty, setDirty] = useState(false);
  const [showBase, setShowBase] = useState(false);
  const [current, setCurrent] = useState<number | null>(null);
  // Offering the user's own merge tool (git's merge.tool) is a setting, off until asked for.
  const [useTool, setUseTool] = useState(settingValue(MERGE_TOOL_SETTING) === true);
  const bodyRef = useRef<HTMLDivElement>(null);
  const rebase = stoppedKindOf(repo, state) === "rebase";
  const remaining = conflictedFiles(state);
  const titles: Titles = rebase
    ? { ours: "Ours (the branch you are rebasing onto)", theirs: "Theirs (your commit being replayed)" }
    : { ours: "Ours (your branch)", theirs: "Theirs (the branch merged in)" };

  useEffect(() => {
    let live = true;
    setDoc(null);
    setAnswer(null);
    setError(null);
    setDirty(false);
    api.getConflictFileContent(repo.path, file).then(
      (read) => {
        if (!live) return;
        if ("error" in read) {
          setError(read.error);
          return;
        }
        setAnswer(read);
        if (!needsWholeFile(read) && read.content !== null) setDoc(parseConflicts(read.content));
      },
      (e) => live && setError(String(e)),
    );
    return () => { live = false; };
  }, [repo, file]);

  const places = useMemo(() => (doc && answer ? placeBlocks(doc, answer) : new Map<number, BlockPlace>()),
    // The places depend on the blocks, not on the text typed around them.
    [answer, doc?.segments.filter((s) => s.kind === "conflict" || s.from).length]);

  const close = async () => {
    if (dirty && !(await confirmDialog({ title: "Close without saving?", confirmLabel: "Close", danger: true, testid: "conflict-discard-dialog",
      body: <p>Your choices in {file} are not saved.</p> }))) return;
    ops.set({ conflict: null });
  };

  // The blocks in file order: those still open first when moving on, all of them when none is.
  const blockIndexes = doc ? doc.segments.flatMap((s, i) => (s.kind === "conflict" || s.from ? [i] : [])) : [];
  const go = (step: 1 | -1) => {
    if (!doc || !blockIndexes.length) return;
    const open = blockIndexes.filter((i) => doc.segments[i].kind === "conflict");
    const pool = open.length ? open : blockIndexes;
    const from = current ?? (step > 0 ? -1 : Number.MAX_SAFE_INTEGER);
    const next = step > 0 ? pool.find((i) => i > from) ?? pool[0] : [...pool].reverse().find((i) => i < from) ?? pool[pool.length - 1];
    setCurrent(next);
    const el = bodyRef.current?.querySelector<HTMLElement>(`[data-testid="conflict-block"][data-index="${next}"]`);
    if (el) {
      el.scrollIntoView({ block: "center" });
      el.focus({ preventScroll: true });
    }
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (document.querySelector(".modal")) return;
      if (e.key === "Escape") { e.preventDefault(); void close(); return; }
      const down = (e.altKey && e.key === "ArrowDown") || (e.key === "F8" && !e.shiftKey);
      const up = (e.altKey && e.key === "ArrowUp") || (e.key === "F8" && e.shiftKey);
      if (down || up) { e.preventDefault(); go(down ? 1 : -1); }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const update = (next: ConflictDocument) => { setDoc(next); setDirty(true); };
  const open = doc ? doc.segments.filter((s) => s.kind === "conflict").length : 0;
  const left = doc ? blocksLeft(doc) : 0;
  const wholeFile = answer !== null && needsWholeFile(answer);

  const save = async () => {
    if (!doc || open > 0 || saving) return;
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
    afterResolved(repo, file);
  };

  const chooseWhole = async (choice: ConflictChoice) => {
    if (saving) return;
    setSaving(true);
    const done = choice === "delete" ? `Deleted ${file}` : `Kept ${choice} for ${file}`;
    const ok = await repo.run("Resolve", () => api.resolveConflictWith(repo.path, file, choice), { success: done });
    setSaving(false);
    if (ok) afterResolved(repo, file);
  };

  const openTool = async () => {
    if (saving) return;
    if (dirty && !(await confirmDialog({ title: "Open in the merge tool?", confirmLabel: "Open", testid: "merge-tool-dialog",
      body: <p>The merge tool starts from the file as it is saved; your choices here so far are not used.</p> }))) return;
    setSaving(true);
    const ok = await repo.run("Merge tool", () => api.openMergeTool(repo.path, file), { success: `Resolved ${file} in the merge tool` });
    setSaving(false);
    if (ok) {
      setDirty(false);
      afterResolved(repo, file);
    }
  };

  const starts = doc ? resultLineStarts(doc) : [];
  let blockNo = 0;
  const badge = wholeFile ? "Choose a version" : doc ? (left ? `${left} conflict${left === 1 ? "" : "s"} left` : "No conflicts left") : "";
  return (
    <div class="conflict-overlay" role="dialog" aria-modal="true" data-testid="conflict-editor" data-file={file} data-kind={answer?.kind ?? ""}>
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
        <span class={`conflict-count${left || wholeFile ? " open" : " done"}`} data-testid="conflicts-left" data-left={left}>{badge}</span>
        <span class="grow" />
        {doc && !wholeFile && (
          <>
            <button class="btn small" disabled={!blockIndexes.length} data-testid="conflict-prev" title="Previous conflict (Alt+Up, Shift+F8)" onClick={() => go(-1)}>↑ Previous</button>
            <button class="btn small" disabled={!blockIndexes.length} data-testid="conflict-next" title="Next conflict (Alt+Down, F8)" onClick={() => go(1)}>↓ Next</button>
            <button class={`btn small${showBase ? " active" : ""}`} aria-pressed={showBase} data-testid="toggle-base"
              title="Show the common ancestor's lines beside each block" onClick={() => setShowBase(!showBase)}>Base</button>
            <button class="btn small" disabled={!open} data-testid="take-all-ours" onClick={() => update(resolveAll(doc, "ours"))}>All ours</button>
            <button class="btn small" disabled={!open} data-testid="take-all-theirs" onClick={() => update(resolveAll(doc, "theirs"))}>All theirs</button>
          </>
        )}
        {answer && (useTool ? (
          <button class="btn small" disabled={saving} data-testid="open-merge-tool"
            title="Resolve this file in the merge tool of your git configuration (merge.tool); Quorvel waits until it is closed"
            onClick={() => void openTool()}>Open in merge tool</button>
        ) : (
          <button class="link small" data-testid="enable-merge-tool" title="Offer the merge tool of your git configuration (merge.tool) here"
            onClick={() => { setUseTool(true); void saveSetting(MERGE_TOOL_SETTING, true); }}>Use my merge tool</button>
        ))}
        {!wholeFile && (
          <button class="btn btn-primary" disabled={!doc || open > 0 || saving} data-testid="conflict-mark-resolved"
            title={open ? "Resolve every conflict block first" : "Save the file and mark it resolved (git add)"} onClick={() => void save()}>
            {saving ? <Spinner /> : null} Mark resolved
          </button>
        )}
        <button class="icon-btn" title="Close (Escape)" data-testid="conflict-close" onClick={() => void close()}><CloseIcon /></button>
      </header>
      <div class="conflict-body" ref={bodyRef}>
        {error && <div class="placeholder" data-testid="conflict-error"><WarnIcon /> {error}</div>}
        {!error && !answer && <div class="placeholder"><Spinner /> Reading {file}…</div>}
        {answer && wholeFile && <WholeFile answer={answer} titles={titles} onChoose={(c) => void chooseWhole(c)} busy={saving} />}
        {doc && doc.segments.length === 0 && <div class="placeholder">The file is empty.</div>}
        {doc && (
          <div class={`conflict-doc${showBase ? " with-base" : ""}`}>
            {doc.segments.map((s, i) =>
              s.kind === "conflict" || s.from ? (
                <BlockRow key={`b${i}`} seg={s} index={i} number={++blockNo} place={places.get(i)} showBase={showBase} titles={titles}
                  start={starts[i]} current={current === i} update={update} doc={doc} noBase={answer?.base === null && answer.sizes.base === null} />
              ) : (
                <TextPart key={`t${i}`} index={i} lines={s.lines} start={starts[i]} onChange={(lines) => update(setText(doc, i, lines))} />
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
