// Transient messages: a title, and git's own text below it exactly as git printed it. Anything
// may raise one; the Toasts component draws them.

import type { Outcome } from "./bridge";
import { Store } from "./store";

export interface Toast {
  id: number;
  kind: "success" | "error" | "info";
  title: string;
  detail: string; // git's own text, shown preformatted
  action?: ToastAction; // a button on the message, such as Undo
  outcome: Outcome | null; // what the engine recognised in the answer it reports
}

export interface ToastAction {
  label: string;
  run: () => void;
}

export const toasts = new Store<{ list: Toast[] }>({ list: [] });

let toastSeq = 0;
export function toast(
  kind: Toast["kind"],
  title: string,
  detail = "",
  timeoutMs?: number,
  action?: ToastAction,
  outcome: Outcome | null = null,
): void {
  const id = ++toastSeq;
  toasts.set((s) => ({ list: [...s.list.slice(-4), { id, kind, title, detail, action, outcome }] }));
  const ms = timeoutMs ?? (kind === "error" ? 0 : detail.trim() || action ? 8000 : 3500);
  if (ms > 0) setTimeout(() => dismissToast(id), ms);
}

export function dismissToast(id: number): void {
  dismissToastsWhere((t) => t.id === id);
}

export function dismissToastsWhere(matches: (t: Toast) => boolean): void {
  toasts.set((s) => ({ list: s.list.filter((t) => !matches(t)) }));
}
