// A running remote operation in its place (the toolbar, the clone dialog): its name, git's
// phase and percentage as a bar, git's line (with the transfer speed when git gives it), and
// Cancel.

import { cancelRunning, remoteOps } from "../remote-ops";
import { useStore } from "../store";
import { Spinner } from "./Icons";

export function OperationProgress({ place }: { place: string }) {
  const { running } = useStore(remoteOps);
  const call = running[place];
  if (!call) return null;
  const percent = call.progress?.percent ?? null;
  return (
    <div class="op-progress" data-testid="operation-progress" data-place={place}>
      <Spinner />
      <div class="op-progress-body">
        <div class="op-progress-title">
          <span data-testid="operation-progress-label">{call.cancelling ? `Cancelling ${call.label.toLowerCase()}…` : call.label}</span>
          {call.progress && <span class="op-progress-phase" data-testid="operation-progress-phase">{call.progress.phase}</span>}
          {percent !== null && <span data-testid="operation-progress-percent">{percent}%</span>}
        </div>
        <div class="progress-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent ?? undefined}>
          <div class={`progress-fill${percent === null ? " indeterminate" : ""}`} style={percent === null ? undefined : { width: `${percent}%` }} />
        </div>
        {call.progress && <div class="op-progress-text" title={call.progress.text}>{call.progress.text}</div>}
      </div>
      <button class="btn btn-small" disabled={call.cancelling} data-testid="operation-cancel" onClick={() => void cancelRunning(place)}>
        Cancel
      </button>
    </div>
  );
}
