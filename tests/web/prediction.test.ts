import { test } from "node:test";
import assert from "node:assert/strict";
import { predictionLine } from "../../web/src/logic/prediction";
import type { PredictedConflict } from "../../web/src/bridge";

const conflict = (path: string, kind: PredictedConflict["kind"] = "content"): PredictedConflict => ({ path, kind });

test("each prediction is said in one line, as the dialogs show it", () => {
  const cases: [Parameters<typeof predictionLine>[0], string, string][] = [
    [{ state: "checking" }, "checking", "Checking for conflicts…"],
    [{ state: "merge", preview: { clean: true, conflicts: [] } }, "clean", "Merges cleanly"],
    [{ state: "merge", preview: { clean: false, conflicts: [conflict("a.txt"), conflict("b.png", "binary"), conflict("c.txt", "modify_delete")] } },
      "conflicts", "Conflicts in 3 files: a.txt, b.png (binary), c.txt (changed on one side, deleted on the other)"],
    [{ state: "merge", preview: { clean: false, conflicts: ["1", "2", "3", "4", "5", "6", "7"].map((n) => conflict(`${n}.txt`)) } },
      "conflicts", "Conflicts in 7 files: 1.txt, 2.txt, 3.txt, 4.txt, 5.txt, and 2 more"],
    [{ state: "replay", verb: "rebase", preview: { clean: false, commits: 9,
      stops_at: { sha: "abc", subject: "Subject", number: 4, conflicts: [conflict("x"), conflict("y", "add_add")] } } },
      "conflicts", "Stops at commit 4 of 9, ‘Subject’, in 2 files: x, y (added on both sides)"],
    [{ state: "replay", verb: "cherry-pick", preview: { clean: false, commits: 1, stops_at: { sha: "abc", subject: "Same", number: 1, conflicts: [] } } },
      "conflicts", "Stops at commit 1 of 1, ‘Same’: its changes are already there, so it has nothing to commit"],
    [{ state: "replay", verb: "rebase", preview: { clean: true, commits: 0, stops_at: null } }, "clean", "Nothing to replay: already up to date"],
    [{ state: "replay", verb: "rebase", preview: { clean: true, commits: 1, stops_at: null } }, "clean", "Rebases cleanly (1 commit)"],
    [{ state: "replay", verb: "cherry-pick", preview: { clean: true, commits: 3, stops_at: null } }, "clean", "Applies cleanly (3 commits)"],
    [{ state: "failed", message: "no such branch" }, "failed", "Could not check for conflicts: no such branch"],
  ];
  for (const [prediction, tone, text] of cases) assert.deepEqual(predictionLine(prediction), { tone, text });
});
