// Undo: the newest change made through Quorvel that can be taken back (the engine keeps the
// journal and refuses, with a sentence, when the repository moved since).

import { api } from "../bridge";
import type { Repo } from "../repo";
import { toast } from "../toasts";

export async function undoLast(repo: Repo): Promise<void> {
  let history;
  try {
    history = await api.getUndoHistory(repo.path);
  } catch (error) {
    toast("error", "Could not read the undo history", String(error instanceof Error ? error.message : error));
    return;
  }
  const entry = history.find((e) => e.undoable);
  if (!entry) {
    toast("info", "There is nothing to undo");
    return;
  }
  await repo.undo(entry);
}
