// The bisect each repository runs, as get_bisect_state last answered (null: none runs). Read
// again whenever the repository reports the operation "bisect" and its HEAD moved.

import { api, BisectState } from "./bridge";
import type { Repo } from "./repo";
import { Store } from "./store";

export const bisects = new Store<Record<string, BisectState | null>>({});

export async function loadBisect(repo: Repo): Promise<BisectState | null> {
  let state: BisectState | null = null;
  try {
    state = await api.getBisectState(repo.path);
  } catch {
    state = null; // the banner goes; the repository's own read says what is wrong with it
  }
  bisects.set({ [repo.path]: state });
  return state;
}

export function forgetBisect(repo: Repo): void {
  bisects.set({ [repo.path]: null });
}
