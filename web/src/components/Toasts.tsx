// Results of operations: the newest in full (what happened, what to do, its actions, git's text
// behind "Details"); older ones collapse to their titles, and open again on a click.

import { useState } from "preact/hooks";
import { dismissToast, dismissToastsWhere, Toast, toasts as toastStore } from "../toasts";
import { useStore } from "../store";
import { CheckIcon, CloseIcon, InfoIcon, WarnIcon } from "./Icons";

function ToastView({ t, full, onOpen }: { t: Toast; full: boolean; onOpen: () => void }) {
  const [showDetail, setShowDetail] = useState(false);
  const detail = t.detail.replace(/\s+$/, "");
  // A collapsed message keeps only its title: its buttons come back with it, so a button on the
  // screen always belongs to the message read in full.
  const actions = full ? t.actions : [];
  return (
    <div class={`toast toast-${t.kind}${full ? "" : " collapsed"}`} data-testid="toast" data-kind={t.kind}
      role={t.kind === "error" ? "alert" : "status"}>
      <span class="toast-icon">{t.kind === "success" ? <CheckIcon /> : t.kind === "error" ? <WarnIcon /> : <InfoIcon />}</span>
      <div class="toast-content">
        {full ? <div class="toast-title" data-testid="toast-title">{t.title}</div>
          : <button class="toast-title" data-testid="toast-title" title="Show this message" onClick={onOpen}>{t.title}</button>}
        {full && t.note && <div class="toast-note" data-testid="toast-note">{t.note}</div>}
        {full && detail.trim() && (showDetail
          ? <pre class="toast-detail" data-testid="toast-detail">{detail}</pre>
          : <button class="link toast-more" data-testid="toast-show-detail" onClick={() => setShowDetail(true)}>Details</button>)}
        {actions.length > 0 && (
          <div class="toast-actions">
            {actions.map((a) => (
              <button key={a.label} class="btn small toast-action" data-testid={a.testid ?? "toast-action"}
                onClick={() => { dismissToast(t.id); a.run(); }}>{a.label}</button>
            ))}
          </div>
        )}
      </div>
      <button class="icon-btn toast-close" title="Dismiss" data-testid="toast-close" onClick={() => dismissToast(t.id)}>
        <CloseIcon size={12} />
      </button>
    </div>
  );
}

export function Toasts() {
  const list = useStore(toastStore).list;
  const [opened, setOpened] = useState<number | null>(null);
  const newest = list[list.length - 1]?.id;
  const fullId = list.some((t) => t.id === opened) ? opened : newest;
  return (
    <div class="toasts" aria-live="polite">
      {list.length > 2 && (
        <div class="toasts-head">
          <span>{list.length} messages</span>
          <button class="link" data-testid="toasts-dismiss-all" onClick={() => dismissToastsWhere(() => true)}>Dismiss all</button>
        </div>
      )}
      {list.map((t) => <ToastView key={t.id} t={t} full={t.id === fullId} onOpen={() => setOpened(t.id)} />)}
    </div>
  );
}
