// The prediction line of a merge, rebase, pull or cherry-pick dialog. It is worked out in the
// background while the dialog is open and cancelled when the dialog closes (or what it predicts
// changes), so moving on never waits for it.

import { useEffect, useState } from "preact/hooks";
import { api, MergePreview, ReplayPreview, Started } from "../bridge";
import { Prediction, predictionLine } from "../logic/prediction";
import { Spinner, WarnIcon } from "./Icons";

export type PredictionStart =
  | { verb: "merge"; start: () => Promise<Started<MergePreview>> }
  | { verb: "rebase" | "cherry-pick"; start: () => Promise<Started<ReplayPreview>> };

export function PredictionNote({ predict, watch = "" }: { predict: PredictionStart | null; watch?: string }) {
  const [prediction, setPrediction] = useState<Prediction>({ state: "checking" });
  useEffect(() => {
    if (!predict) return;
    let live = true;
    let running: number | null = null;
    setPrediction({ state: "checking" });
    // Closed before the call had its id: cancel it as soon as it has one.
    const track = (id: number) => {
      running = id;
      if (!live) void api.cancelOperation(id).catch(() => undefined);
    };
    const started = predict.verb === "merge"
      ? predict.start().then((s) => {
        track(s.id);
        return s.answer.then((preview): Prediction => ({ state: "merge", preview }));
      })
      : predict.start().then((s) => {
        track(s.id);
        return s.answer.then((preview): Prediction => ({ state: "replay", verb: predict.verb as "rebase" | "cherry-pick", preview }));
      });
    started.then(
      (p) => { running = null; if (live) setPrediction(p); },
      (e) => { running = null; if (live) setPrediction({ state: "failed", message: String(e instanceof Error ? e.message : e) }); },
    );
    return () => {
      live = false;
      if (running !== null) void api.cancelOperation(running).catch(() => undefined);
    };
  }, [watch]);
  if (!predict) return null;
  const line = predictionLine(prediction);
  return (
    <p class={`prediction prediction-${line.tone}`} data-testid="prediction" data-tone={line.tone}>
      {line.tone === "checking" ? <Spinner /> : line.tone === "clean" ? <span class="prediction-mark">✓</span> : <WarnIcon size={13} />}
      <span class="prediction-text" data-testid="prediction-text">{line.text}</span>
    </p>
  );
}
