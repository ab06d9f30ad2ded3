// Transient messages: a sentence saying what happened, sometimes a second one saying what to do,
// buttons for the actions there are, and git's own text exactly as git printed it one click
// away. Anything may raise one; the Toasts component draws them.

import type { Outcome } from "./bridge";
import { Store } from "./store";

export interface Toast {
  id: number;
  kind: "success" | "error" | "info";
  title: string;
  detail: string; // git's own text, shown preformatted on request
  outcome: Outcome | null; // what the engine recognised in the answer it reports
  note: string; // what to do next, in a sentence ("" for nothing)
  actions: ToastAction[];
  source: string; // the repository whose operation it reports ("" for none)
}

export interface ToastAction {
  label: string;
  run: () => void;
  testid?: string;
}

export interface Message {
  kind: Toast["kind"];
  title: string;
  detail?: string;
  note?: string;
  actions?: ToastAction[];
  timeoutMs?: number; // 0 keeps it until dismissed
  outcome?: Outcome | null;
  source?: string;
}

export const toasts = new Store<{ list: Toast[] }>({ list: [] });

let toastSeq = 0;
export function notify(m: Message): void {
  const id = ++toastSeq;
  const actions = m.actions ?? [];
  const t: Toast = {
    id, kind: m.kind, title: m.title, detail: m.detail ?? "", outcome: m.outcome ?? null,
    note: m.note ?? "", actions, source: m.source ?? "",
  };
  toasts.set((s) => ({ list: [...s.list.slice(-4), t] }));
  // Errors and messages that offer a choice stay until dismissed or acted on.
  const ms = m.timeoutMs ?? (m.kind === "error" || actions.length > 1 ? 0 : t.detail.trim() || actions.length ? 8000 : 3500);
  if (ms > 0) setTimeout(() => dismissToast(id), ms);
}

export function toast(
  kind: Toast["kind"],
  title: string,
  detail = "",
  timeoutMs?: number,
  action?: ToastAction,
  outcome: Outcome | null = null,
): void {
  notify({ kind, title, detail, timeoutMs, actions: action ? [action] : [], outcome });
}

export function dismissToast(id: number): void {
  dismissToastsWhere((t) => t.id === id);
}

export function dismissToastsWhere(matches: (t: Toast) => boolean): void {
  toasts.set((s) => ({ list: s.list.filter((t) => !matches(t)) }));
}
