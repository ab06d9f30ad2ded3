// What a merge, rebase or cherry-pick would do, said in one line for the dialog that asks for it:
// from the engine's prediction (git's merge-tree, nothing in the repository changed).

import type { ConflictKind, MergePreview, PredictedConflict, ReplayPreview } from "../bridge";

export type Prediction =
  | { state: "checking" }
  | { state: "merge"; preview: MergePreview }
  | { state: "replay"; verb: "rebase" | "cherry-pick"; preview: ReplayPreview }
  | { state: "failed"; message: string };

export interface PredictionLine {
  tone: "checking" | "clean" | "conflicts" | "failed";
  text: string;
}

const KIND_NOTES: Record<ConflictKind, string> = {
  content: "",
  add_add: "added on both sides",
  modify_delete: "changed on one side, deleted on the other",
  rename: "renamed",
  binary: "binary",
  submodule: "submodule",
  other: "",
};

export function kindNote(kind: ConflictKind): string {
  return KIND_NOTES[kind] ?? "";
}

const files = (n: number) => `${n} file${n === 1 ? "" : "s"}`;

// "a.txt, b.png (binary), c.txt" — the first few, then how many more.
export function conflictList(conflicts: readonly PredictedConflict[], shown = 5): string {
  const names = conflicts.slice(0, shown).map((c) => (kindNote(c.kind) ? `${c.path} (${kindNote(c.kind)})` : c.path));
  const more = conflicts.length - shown;
  return names.join(", ") + (more > 0 ? `, and ${more} more` : "");
}

export function predictionLine(p: Prediction): PredictionLine {
  switch (p.state) {
    case "checking":
      return { tone: "checking", text: "Checking for conflicts…" };
    case "failed":
      return { tone: "failed", text: `Could not check for conflicts: ${p.message}` };
    case "merge": {
      const { conflicts } = p.preview;
      if (p.preview.clean) return { tone: "clean", text: "Merges cleanly" };
      return { tone: "conflicts", text: `Conflicts in ${files(conflicts.length)}: ${conflictList(conflicts)}` };
    }
    case "replay": {
      const { stops_at: stop, commits } = p.preview;
      if (!stop) {
        if (commits === 0) return { tone: "clean", text: "Nothing to replay: already up to date" };
        const what = `${commits} commit${commits === 1 ? "" : "s"}`;
        return { tone: "clean", text: p.verb === "rebase" ? `Rebases cleanly (${what})` : `Applies cleanly (${what})` };
      }
      const at = `Stops at commit ${stop.number} of ${commits}, ‘${stop.subject}’`;
      if (!stop.conflicts.length) return { tone: "conflicts", text: `${at}: its changes are already there, so it has nothing to commit` };
      return { tone: "conflicts", text: `${at}, in ${files(stop.conflicts.length)}: ${conflictList(stop.conflicts)}` };
    }
  }
}
