// The interactive rebase planner: the commits that will be replayed, oldest first, each with
// an action; reorder by dragging or with Alt+↑/↓; a summary of the result; Start runs it.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { RebaseActionName } from "../bridge";
import {
  ACTION_HELP, ACTIONS, moveItem, planFromCommits, PlanItem, planProblems, planSummary, setAction, setNewSubject,
} from "../logic/rebase-plan";
import { ops, PlannerOptions } from "../ops-state";
import { currentBranch } from "../logic/git-rules";
import { startInteractiveRebase } from "../actions/rebase";
import { useStore } from "../store";
import { Spinner, WarnIcon } from "./Icons";
import { withVisibleCr } from "../logic/visible-text";

const actionKeys: Record<string, RebaseActionName> = { p: "pick", r: "reword", e: "edit", s: "squash", f: "fixup", d: "drop" };

function Planner({ options }: { options: PlannerOptions }) {
  const plan = useMemo(() => planFromCommits(options.commits), [options]);
  const [items, setItems] = useState<PlanItem[]>(plan.items);
  const [focus, setFocus] = useState(0);
  const [drag, setDrag] = useState<{ from: number; over: number } | null>(null);
  const [running, setRunning] = useState(false);
  const listRef = useRef<HTMLDivElement>(null);
  const repoState = useStore(options.repo.store);
  const branch = currentBranch(repoState) ?? "HEAD";
  const problems = planProblems(items);
  const summary = planSummary(items, plan.items, options.targetLabel);
  const close = () => ops.set({ planner: null });

  useEffect(() => {
    const row = listRef.current?.querySelectorAll<HTMLElement>(".plan-row")[focus];
    // Keyboard moves keep the focus on the moved row; a field being typed in keeps it.
    const active = document.activeElement as HTMLElement | null;
    if (row && active !== row && active?.classList.contains("plan-row") && listRef.current?.contains(active)) row.focus();
  }, [focus, items]);
  useEffect(() => {
    (listRef.current?.querySelector(".plan-row") as HTMLElement | null)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !running) { e.preventDefault(); close(); }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const move = (from: number, to: number) => {
    if (to < 0 || to >= items.length) return;
    setItems(moveItem(items, from, to));
    setFocus(to);
  };

  const onRowKey = (e: KeyboardEvent, i: number) => {
    // Keys typed in the row's fields (the new subject, the action's list) are theirs.
    if (e.target !== e.currentTarget) return;
    if ((e.altKey || e.ctrlKey) && (e.key === "ArrowUp" || e.key === "ArrowDown")) {
      e.preventDefault();
      move(i, e.key === "ArrowUp" ? i - 1 : i + 1);
    } else if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      setFocus(Math.max(0, Math.min(items.length - 1, i + (e.key === "ArrowUp" ? -1 : 1))));
    } else if (!e.ctrlKey && !e.altKey && !e.metaKey && actionKeys[e.key.toLowerCase()]) {
      e.preventDefault();
      setItems(setAction(items, i, actionKeys[e.key.toLowerCase()]));
    }
  };

  const start = async () => {
    if (problems.length || running) return;
    setRunning(true);
    const repo = options.repo;
    close();
    await startInteractiveRebase(repo, options.target, items);
  };

  return (
    <div class="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && !running && close()}>
      <div class="modal planner" role="dialog" aria-modal="true" data-testid="rebase-planner">
        <h2 class="modal-title">Interactive rebase of {branch} onto {options.targetLabel}</h2>
        <p class="muted small planner-hint">
          Oldest commit first: git replays them from top to bottom. Drag a row, or use Alt+↑/↓, to reorder; the letters
          p r e s f d choose an action. Reword lets you type the new subject.
        </p>
        <div class="plan-list" ref={listRef} data-testid="plan-list" onDragOver={(e) => e.preventDefault()}>
          {items.map((it, i) => (
            <div key={it.sha} class={`plan-row action-${it.action}${drag?.from === i ? " dragging" : ""}${drag && drag.over === i && drag.from !== i ? (drag.from < i ? " drop-below" : " drop-above") : ""}`}
              tabIndex={0} draggable data-testid="plan-row" data-sha={it.sha} data-action={it.action}
              onFocus={() => setFocus(i)} onKeyDown={(e) => onRowKey(e as KeyboardEvent, i)}
              onDragStart={(e) => { e.dataTransfer?.setData("text/plain", it.sha); setDrag({ from: i, over: i }); }}
              onDragEnter={(e) => { e.preventDefault(); if (drag) setDrag({ ...drag, over: i }); }}
              onDragOver={(e) => e.preventDefault()}
              onDrop={(e) => { e.preventDefault(); if (drag) move(drag.from, i); setDrag(null); }}
              onDragEnd={() => setDrag(null)}>
              <span class="drag-handle" aria-hidden="true">⋮⋮</span>
              <span class="plan-index">{i + 1}</span>
              <select class="input small plan-action" value={it.action} data-testid="plan-action" title={ACTION_HELP[it.action]}
                onChange={(e) => setItems(setAction(items, i, (e.currentTarget as HTMLSelectElement).value as RebaseActionName))}>
                {ACTIONS.map((a) => <option key={a} value={a}>{a}</option>)}
              </select>
              <code class="plan-sha">{it.shortSha}</code>
              {it.action === "reword" ? (
                <input class="input small plan-subject-input" value={it.newSubject ?? it.subject} data-testid="plan-new-subject"
                  title={`New subject (was: ${it.subject})`} spellcheck draggable={false}
                  onKeyDown={(e) => e.stopPropagation()} onMouseDown={(e) => e.stopPropagation()}
                  onInput={(e) => setItems(setNewSubject(items, i, (e.currentTarget as HTMLInputElement).value))} />
              ) : (
                <span class="plan-subject" title={withVisibleCr(it.subject)}>{withVisibleCr(it.subject)}</span>
              )}
              <span class="plan-author">{it.author}</span>
              <span class="plan-move">
                <button class="icon-btn" title="Move up (Alt+↑)" disabled={i === 0} data-testid="plan-up" onClick={() => move(i, i - 1)}>↑</button>
                <button class="icon-btn" title="Move down (Alt+↓)" disabled={i === items.length - 1} data-testid="plan-down" onClick={() => move(i, i + 1)}>↓</button>
              </span>
            </div>
          ))}
        </div>
        {plan.skippedMerges.length > 0 && (
          <p class="muted small">{plan.skippedMerges.length} merge commit{plan.skippedMerges.length === 1 ? " is" : "s are"} left out: an interactive rebase makes the history linear.</p>
        )}
        <div class="plan-summary" data-testid="plan-summary">
          {summary.map((line) => <div key={line}>{line}</div>)}
          {problems.map((p) => <div key={p} class="plan-problem" data-testid="plan-problem"><WarnIcon size={12} /> {p}</div>)}
          <div class="muted small">{branch !== "HEAD" ? `The current tip is saved as backup/${branch.replace(/^backup\//, "")} first.` : ""}</div>
        </div>
        <div class="modal-actions">
          <button class="btn btn-cancel" data-testid="planner-cancel" disabled={running} onClick={close}>Cancel</button>
          <button class="btn btn-primary" data-testid="planner-start" disabled={problems.length > 0 || running} onClick={() => void start()}>
            {running ? <Spinner /> : null} Start rebase
          </button>
        </div>
      </div>
    </div>
  );
}

export function RebasePlannerHost() {
  const { planner } = useStore(ops);
  return planner ? <Planner key={planner.target + planner.commits.length} options={planner} /> : null;
}
