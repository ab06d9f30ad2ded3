// How diffs are drawn, as the user last chose: unified or side by side, long lines wrapped or
// scrolled. Kept in the settings file; a choice made now wins over the file read at start.

import { saveSetting, settingValue } from "./settings-file";
import { Store, useStore } from "./store";

export type DiffLayout = "unified" | "split";

export interface DiffPrefs {
  layout: DiffLayout;
  wrap: boolean;
}

const chosen = new Store<Partial<DiffPrefs>>({});

export function diffPrefs(): DiffPrefs {
  const now = chosen.state;
  return {
    layout: now.layout ?? (settingValue("diff_layout") === "split" ? "split" : "unified"),
    wrap: now.wrap ?? settingValue("diff_wrap") === true,
  };
}

export function useDiffPrefs(): DiffPrefs {
  useStore(chosen);
  return diffPrefs();
}

export function setDiffLayout(layout: DiffLayout): void {
  chosen.set({ layout });
  void saveSetting("diff_layout", layout);
}

export function setDiffWrap(wrap: boolean): void {
  chosen.set({ wrap });
  void saveSetting("diff_wrap", wrap);
}
