// The frame of the history views (file history, blame, comparison): a title naming what is
// shown, back and close, and Escape to close.

import { useEffect } from "preact/hooks";
import { closeExplore, explore, exploreBack, ExploreView } from "../explore-state";
import { useStore } from "../store";
import { BlameView } from "./BlameView";
import { CompareView } from "./CompareView";
import { FileHistoryView } from "./FileHistoryView";
import { CloseIcon } from "./Icons";

const short = (rev: string) => (/^[0-9a-f]{40,}$/.test(rev) ? rev.slice(0, 7) : rev);

function titleOf(view: ExploreView): { title: string; subtitle: string } {
  switch (view.kind) {
    case "history": return { title: "File history", subtitle: view.file };
    case "blame": return { title: "Blame", subtitle: `${view.file} ${view.sha ? `at ${short(view.sha)}` : "(working copy)"}` };
    case "compare": return { title: "Compare", subtitle: `${short(view.base)} → ${view.target ? short(view.target) : "working tree"}` };
  }
}

export function ExploreHost() {
  const { view, back } = useStore(explore);
  useEffect(() => {
    if (!view) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeExplore();
      else if (e.key === "Backspace" && back.length && !(e.target as HTMLElement)?.closest?.("input, textarea")) exploreBack();
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [view, back.length]);
  if (!view) return null;
  const { title, subtitle } = titleOf(view);
  return (
    <div class="explore-overlay" role="dialog" aria-label={title} data-testid={`explore-${view.kind}`}>
      <div class="explore-head">
        {back.length > 0 && (
          <button class="btn small" title="Back (Backspace)" data-testid="explore-back" onClick={exploreBack}>← Back</button>
        )}
        <h2>{title}</h2>
        <span class="explore-subtitle" title={subtitle} data-testid="explore-subtitle">{subtitle}</span>
        <span class="grow" />
        <button class="icon-btn" title="Close (Escape)" data-testid="explore-close" onClick={closeExplore}><CloseIcon /></button>
      </div>
      <div class="explore-body">
        {view.kind === "history" ? <FileHistoryView key={view.file} repo={view.repo} file={view.file} />
          : view.kind === "blame" ? <BlameView key={`${view.file}@${view.sha}`} repo={view.repo} file={view.file} sha={view.sha} />
          : <CompareView key={`${view.base}..${view.target}`} repo={view.repo} base={view.base} target={view.target} />}
      </div>
    </div>
  );
}
