// App-wide state: the open tabs, the modal dialog and the context menu. Repository state lives
// per tab (repo.ts), messages in toasts.ts; opening, closing and restoring tabs is in
// actions/tabs.ts.

import type { ComponentChildren } from "preact";
import type { Repo } from "./repo";
import type { Command } from "./keymap";
import { Store } from "./store";

export interface ModalOptions {
  title: string;
  body: ComponentChildren;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
  testid?: string;
  wide?: boolean;
  noCancel?: boolean; // a list to look at: only the confirm button, labelled e.g. "Close"
  resolve: (ok: boolean) => void;
}

export interface MenuItem {
  label: string;
  action?: () => void;
  disabled?: boolean;
  danger?: boolean;
  separator?: boolean;
  shortcut?: string;
  testid?: string;
  // The keymap's command this item is (on what it was opened for): the command palette lists
  // the two as one, acting on the selection.
  command?: Command;
}

export interface ContextMenuOptions {
  x: number;
  y: number;
  items: MenuItem[];
  // Opened from the keyboard (key-commands.ts hands the row a contextmenu event of its own, so
  // not one the browser made): the first item has the focus; otherwise the menu itself.
  fromKeyboard: boolean;
  target?: string; // what the menu acts on (a commit's hash), marked while it is open
}

export interface AppState {
  tabs: Repo[];
  active: number;
  started: boolean; // settings read and tabs restored
  openDialog: boolean;
  modal: ModalOptions | null;
  menu: ContextMenuOptions | null;
}

export const app = new Store<AppState>({
  tabs: [],
  active: -1,
  started: false,
  openDialog: false,
  modal: null,
  menu: null,
});

export function activeRepo(): Repo | null {
  const { tabs, active } = app.state;
  return tabs[active] ?? null;
}

// ---- dialogs and menus ----------------------------------------------------------------------

export function confirmDialog(options: Omit<ModalOptions, "resolve">): Promise<boolean> {
  return new Promise((resolve) => {
    app.set({
      modal: {
        ...options,
        resolve: (ok) => {
          app.set({ modal: null });
          resolve(ok);
        },
      },
    });
  });
}

export function showContextMenu(event: MouseEvent, items: MenuItem[], target?: string): void {
  event.preventDefault();
  event.stopPropagation();
  app.set({ menu: { x: event.clientX, y: event.clientY, items, fromKeyboard: !event.isTrusted, target } });
}

export function closeContextMenu(): void {
  if (app.state.menu) app.set({ menu: null });
}
