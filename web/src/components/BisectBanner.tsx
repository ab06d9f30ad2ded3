// The banner of a running bisect: which commit is checked out to test, about how many steps are
// left, and Good / Bad / Skip / Stop; once git has found the first bad commit, that commit.

import { useEffect } from "preact/hooks";
import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { bisects, loadBisect } from "../bisect-state";
import { markBisect, stopBisect } from "../actions/recover";
import { useStorePart } from "../store";
import { WarnIcon } from "./Icons";

// git's own estimate when it gave one; otherwise the halvings of what is left.
function stepsLeft(remaining: number | null, steps: number | undefined): number {
  if (typeof steps === "number") return steps;
  return remaining && remaining > 0 ? Math.ceil(Math.log2(remaining + 1)) : 0;
}

export function BisectBanner({ repo, state }: { repo: Repo; state: RepoState }) {
  const running = state.info?.valid === true && state.info.operation === "bisect";
  const bisect = useStorePart(bisects, (b) => b[repo.path] ?? null);
  useEffect(() => {
    if (running) void loadBisect(repo);
    else if (bisect) bisects.set({ [repo.path]: null });
  }, [running, state.headSha]);
  if (!running || !bisect) return null;
  const busy = state.busy !== null;
  const current = bisect.current.slice(0, 7);
  let title: string;
  let text: string;
  if (bisect.first_bad) {
    title = `Found the first bad commit: ${bisect.first_bad.slice(0, 7)}`;
    text = "It is selected below with its details. Stop goes back where the bisect began.";
  } else if (!bisect.bad || !bisect.good.length) {
    title = "Bisect: mark a bad and a good commit";
    text = `Test ${current} and mark it.`;
  } else {
    const steps = stepsLeft(bisect.remaining, bisect.steps);
    title = `Bisecting: about ${steps} step${steps === 1 ? "" : "s"} left`;
    text = `Test ${current}, the commit checked out, then mark it. ${bisect.remaining ?? 0} revision${bisect.remaining === 1 ? "" : "s"} left to test after this one.`;
  }
  return (
    <div class="op-banner bisect-banner" data-testid="bisect-banner" data-found={bisect.first_bad ? "true" : undefined}>
      <WarnIcon size={16} />
      <div class="op-banner-text">
        <div class="op-banner-title" data-testid="bisect-banner-title">{title}</div>
        <div class="op-banner-detail">{text}</div>
      </div>
      <div class="op-banner-actions">
        {!bisect.first_bad && (
          <>
            <button class="btn bisect-good" disabled={busy} data-testid="bisect-good" title="The fault is not in this commit"
              onClick={() => void markBisect(repo, "good")}>Good</button>
            <button class="btn bisect-bad" disabled={busy} data-testid="bisect-bad" title="The fault is in this commit"
              onClick={() => void markBisect(repo, "bad")}>Bad</button>
            <button class="btn" disabled={busy} data-testid="bisect-skip" title="This commit cannot be tested"
              onClick={() => void markBisect(repo, "skip")}>Skip</button>
          </>
        )}
        <button class="btn btn-danger-outline" disabled={busy} data-testid="bisect-stop" title="git bisect reset: back where the bisect began"
          onClick={() => void stopBisect(repo)}>Stop</button>
      </div>
    </div>
  );
}
