// The one modal dialog: a title, a body, and confirm / cancel. Enter confirms, Escape cancels.

import { useEffect, useRef } from "preact/hooks";
import { app } from "../app-state";
import { useStore } from "../store";

export function ModalHost() {
  const { modal } = useStore(app);
  const confirmRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!modal) return;
    // Dangerous actions start on Cancel so a stray Enter does nothing harmful. Effects can run
    // a frame late on a busy machine: a field of the dialog that already has the focus (the
    // user is typing in it) keeps it.
    const active = document.activeElement as HTMLElement | null;
    if (!active?.closest(".modal")) {
      if (!modal.danger) confirmRef.current?.focus();
      else (document.querySelector(".modal .btn-cancel") as HTMLElement | null)?.focus();
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        modal.resolve(false);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [modal]);
  if (!modal) return null;
  return (
    <div class="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && modal.resolve(false)}>
      <div class={`modal${modal.wide ? " wide" : ""}`} role="dialog" aria-modal="true" data-testid={modal.testid ?? "modal"}>
        <h2 class="modal-title">{modal.title}</h2>
        <div class="modal-body">{modal.body}</div>
        <div class="modal-actions">
          {!modal.noCancel && (
            <button class="btn btn-cancel" data-testid="modal-cancel" onClick={() => modal.resolve(false)}>
              {modal.cancelLabel ?? "Cancel"}
            </button>
          )}
          <button ref={confirmRef} class={`btn ${modal.danger ? "btn-danger" : "btn-primary"}`} data-testid="modal-confirm"
            onClick={() => modal.resolve(true)}>
            {modal.confirmLabel ?? "OK"}
          </button>
        </div>
      </div>
    </div>
  );
}
