// The help overlay that lists the keyboard shortcuts of the keymap (F1 or ?), and the host that
// draws the operation overlays (planner, conflict editor, clone dialog, help).

import { KEYMAP } from "../keymap";
import { ops } from "../ops-state";
import { useStore } from "../store";
import { CloneDialogHost } from "./CloneDialog";
import { ConflictEditorHost } from "./ConflictEditor";
import { CloseIcon } from "./Icons";
import { RebasePlannerHost } from "./RebasePlanner";

function HelpOverlay() {
  const close = () => ops.set({ help: false });
  return (
    <div class="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div class="modal wide help" role="dialog" aria-modal="true" data-testid="shortcuts-help">
        <div class="help-head">
          <h2 class="modal-title">Keyboard shortcuts</h2>
          <button class="icon-btn" title="Close (Escape)" data-testid="shortcuts-close" onClick={close}><CloseIcon /></button>
        </div>
        <div class="shortcut-grid">
          {KEYMAP.map((s) => (
            <div key={s.keys} class="shortcut-row">
              <span class="keys">{s.keys.split(" / ").map((k, i) => <>{i > 0 && <span class="muted"> or </span>}<kbd>{k}</kbd></>)}</span>
              <span>{s.what}</span>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

export function OperationOverlays() {
  const { help } = useStore(ops);
  return (
    <>
      <RebasePlannerHost />
      <ConflictEditorHost />
      <CloneDialogHost />
      {help && <HelpOverlay />}
    </>
  );
}
