// Results of operations: a title, and git's own text below it exactly as git printed it.

import { dismissToast, toasts as toastStore } from "../toasts";
import { useStore } from "../store";
import { CheckIcon, CloseIcon, InfoIcon, WarnIcon } from "./Icons";

export function Toasts() {
  const toasts = useStore(toastStore).list;
  return (
    <div class="toasts" aria-live="polite">
      {toasts.map((t) => (
        <div key={t.id} class={`toast toast-${t.kind}`} data-testid="toast" data-kind={t.kind} role={t.kind === "error" ? "alert" : "status"}>
          <span class="toast-icon">{t.kind === "success" ? <CheckIcon /> : t.kind === "error" ? <WarnIcon /> : <InfoIcon />}</span>
          <div class="toast-content">
            <div class="toast-title" data-testid="toast-title">{t.title}</div>
            {t.detail.trim() && <pre class="toast-detail" data-testid="toast-detail">{t.detail.replace(/\s+$/, "")}</pre>}
          </div>
          {t.action && (
            <button class="btn small toast-action" data-testid="toast-action"
              onClick={() => { dismissToast(t.id); t.action!.run(); }}>{t.action.label}</button>
          )}
          <button class="icon-btn toast-close" title="Dismiss" data-testid="toast-close" onClick={() => dismissToast(t.id)}>
            <CloseIcon size={12} />
          </button>
        </div>
      ))}
    </div>
  );
}
