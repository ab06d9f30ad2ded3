// A branch dragged onto another, in the side panel or the graph's labels: what merging it there
// would do is said beside the pointer before the drop (worked out in the background, cancelled
// when the pointer moves on). Dropped on the current branch it opens the merge dialog. The drag
// follows the pointer itself (press, move, release), so it is the same under every input.

import { useEffect, useRef, useState } from "preact/hooks";
import { api } from "../bridge";
import type { Repo } from "../repo";
import { mergeBranch } from "../actions/branches";
import { currentBranch } from "../logic/git-rules";
import { toast } from "../toasts";
import { PredictionNote } from "./Prediction";

// The elements that stand for a local branch, by its name in data-name.
const BRANCHES = '[data-testid="sidebar-branch"], [data-testid="ref-badge"][data-ref-type="local"], [data-testid="ref-badge"][data-ref-type="head"]';

interface Drag {
  source: string;
  target: string | null;
  x: number;
  y: number;
}

export function BranchDrag({ repo }: { repo: Repo }) {
  const [drag, setDrag] = useState<Drag | null>(null);
  const press = useRef<{ source: string; x: number; y: number; moved: boolean } | null>(null);
  const endedAt = useRef(0);
  useEffect(() => {
    const inThisRepo = (el: Element | null) => (el?.closest('[data-testid="repo-view"]') as HTMLElement | null)?.dataset.path === repo.path;
    const branchAt = (el: Element | null) => {
      const found = el?.closest(BRANCHES) as HTMLElement | null;
      return found && inThisRepo(found) ? found.dataset.name ?? null : null;
    };
    const down = (e: PointerEvent) => {
      if (e.button !== 0) return;
      const source = branchAt(e.target as Element);
      press.current = source ? { source, x: e.clientX, y: e.clientY, moved: false } : null;
    };
    const move = (e: PointerEvent) => {
      const p = press.current;
      if (!p) return;
      if (!p.moved && Math.hypot(e.clientX - p.x, e.clientY - p.y) < 6) return;
      p.moved = true;
      const over = branchAt(document.elementFromPoint(e.clientX, e.clientY));
      setDrag({ source: p.source, target: over && over !== p.source ? over : null, x: e.clientX, y: e.clientY });
    };
    const up = (e: PointerEvent) => {
      const p = press.current;
      press.current = null;
      if (!p?.moved) return;
      endedAt.current = e.timeStamp;
      setDrag(null);
      const target = branchAt(document.elementFromPoint(e.clientX, e.clientY));
      if (!target || target === p.source) return;
      if (target === currentBranch(repo.state)) void mergeBranch(repo, p.source);
      else toast("info", `Check out ${target} to merge ${p.source} into it`, "A merge always goes into the current branch.");
    };
    // The click that ends a drag is not a click on what it ended on.
    const click = (e: MouseEvent) => {
      if (endedAt.current && e.timeStamp - endedAt.current < 400) {
        e.stopPropagation();
        e.preventDefault();
      }
      endedAt.current = 0;
    };
    const cancel = () => {
      press.current = null;
      setDrag(null);
    };
    document.addEventListener("pointerdown", down, true);
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", cancel);
    document.addEventListener("click", click, true);
    return () => {
      document.removeEventListener("pointerdown", down, true);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", cancel);
      document.removeEventListener("click", click, true);
    };
  }, [repo]);
  if (!drag) return null;
  const { source, target } = drag;
  return (
    <div class="drag-prediction" data-testid="drag-prediction" style={{ left: `${drag.x + 16}px`, top: `${drag.y + 14}px` }}>
      {target ? (
        <>
          <span class="muted small">Merge {source} into {target}</span>
          <PredictionNote watch={`${source}\n${target}`} predict={{ verb: "merge", start: () => api.previewMerge.start(repo.path, source, target) }} />
        </>
      ) : (
        <span class="muted small">Drag {source} onto a branch to see what merging it there would do</span>
      )}
    </div>
  );
}
