// The interactive rebase plan the page builds: the commits to replay, oldest first, each with
// an action, in the order the user wants. git applies the plan from its first line to its last.

import type { CommitEntry, RebaseAction, RebaseActionName } from "../bridge";

export const ACTIONS: RebaseActionName[] = ["pick", "reword", "edit", "squash", "fixup", "drop"];

export const ACTION_HELP: Record<RebaseActionName, string> = {
  pick: "keep the commit as it is",
  reword: "keep the commit with a new subject",
  edit: "stop after this commit so you can amend it, then Continue",
  squash: "melt into the commit above, keeping both messages",
  fixup: "melt into the commit above, keeping only that commit's message",
  drop: "remove the commit",
};

export interface PlanItem {
  sha: string;
  shortSha: string;
  subject: string;
  author: string;
  action: RebaseActionName;
  newSubject?: string; // for reword: the subject to give the commit
}

export interface Plan {
  items: PlanItem[];
  skippedMerges: CommitEntry[]; // merge commits in the range: an interactive rebase makes history linear
}

// get_commits_for_rebase lists the newest commit first; the plan starts with the oldest.
export function planFromCommits(commits: CommitEntry[]): Plan {
  const items: PlanItem[] = [];
  const skippedMerges: CommitEntry[] = [];
  for (let i = commits.length - 1; i >= 0; i--) {
    const c = commits[i];
    if (c.parents.length > 1) {
      skippedMerges.push(c);
      continue;
    }
    items.push({ sha: c.sha, shortSha: c.short_sha, subject: c.subject, author: c.author_name, action: "pick" });
  }
  return { items, skippedMerges };
}

export function setAction(items: PlanItem[], index: number, action: RebaseActionName): PlanItem[] {
  if (index < 0 || index >= items.length) return items;
  return items.map((it, i) => (i === index ? { ...it, action } : it));
}

// Moves the item at `from` so that it ends up at index `to`.
export function moveItem(items: PlanItem[], from: number, to: number): PlanItem[] {
  if (from === to || from < 0 || from >= items.length) return items;
  const target = Math.max(0, Math.min(items.length - 1, to));
  const next = [...items];
  const [moved] = next.splice(from, 1);
  next.splice(target, 0, moved);
  return next;
}

export function isReordered(items: PlanItem[], original: PlanItem[]): boolean {
  return items.some((it, i) => it.sha !== original[i]?.sha);
}

// Problems that stop the plan from being started; empty when it can run.
export function planProblems(items: PlanItem[]): string[] {
  const problems: string[] = [];
  if (items.length === 0) problems.push("There are no commits to rebase.");
  const firstKept = items.find((it) => it.action !== "drop");
  for (const it of items) {
    if (it.action === "reword" && !(it.newSubject ?? it.subject).trim()) problems.push(`The new subject of ${it.shortSha} is empty.`);
  }
  if (firstKept && (firstKept.action === "squash" || firstKept.action === "fixup")) {
    problems.push(`"${firstKept.subject}" cannot be melted (${firstKept.action}) into a commit above it: it is the first commit kept. Pick it, or move it down.`);
  }
  return problems;
}

// What the plan will do, in sentences, for the summary beside the Start button.
export function planSummary(items: PlanItem[], original: PlanItem[], target: string): string[] {
  const lines: string[] = [];
  const count = (a: RebaseActionName) => items.filter((it) => it.action === a).length;
  const kept = items.length - count("drop");
  const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
  lines.push(`Replays ${plural(kept, "commit")} of ${items.length} on top of ${target}.`);
  if (isReordered(items, original)) lines.push("Changes the order of the commits.");
  const dropped = count("drop");
  if (dropped) lines.push(`Drops ${plural(dropped, "commit")}.`);
  const melted = count("squash") + count("fixup");
  if (melted) lines.push(`Melts ${plural(melted, "commit")} into the commit above ${melted === 1 ? "it" : "them"}.`);
  const edits = count("edit");
  if (edits) lines.push(`Stops at ${plural(edits, "commit")} for you to amend; Continue goes on.`);
  const reworded = items.filter((it) => it.action === "reword" && rewordChanges(it)).length;
  if (reworded) lines.push(`Gives ${plural(reworded, "commit")} a new subject.`);
  if (kept === 0) lines.push("Every commit is dropped: the branch will point at " + target + ".");
  if (lines.length === 1 && !melted) lines.push("Nothing changes except that the commits are replayed.");
  return lines;
}

export function rewordChanges(it: PlanItem): boolean {
  return it.newSubject !== undefined && it.newSubject.trim() !== "" && it.newSubject.trim() !== it.subject;
}

export interface Reword {
  sha: string;
  subject: string; // the subject it has now
  newSubject: string;
}

// The message a reworded commit gets: the subject typed in the planner, then the body the
// commit has now.
export function rewordMessage(newSubject: string, body: string): string {
  const rest = body.trim();
  return rest ? `${newSubject.trim()}\n\n${rest}\n` : `${newSubject.trim()}\n`;
}

// The plan for execute_interactive_rebase: every item, oldest first, drops written out. A reword
// with a new subject carries its whole message (bodies: the current body of each reworded
// commit, by hash), which git takes in the same run; one whose subject stays is a plain pick.
export function planActions(items: PlanItem[], bodies: Record<string, string> = {}): RebaseAction[] {
  return items.map((it): RebaseAction => {
    if (it.action !== "reword") return { action: it.action, sha: it.sha };
    if (!rewordChanges(it)) return { action: "pick", sha: it.sha };
    return { action: "reword", sha: it.sha, message: rewordMessage(it.newSubject!, bodies[it.sha] ?? "") };
  });
}

export function planRewords(items: PlanItem[]): Reword[] {
  return items.filter((it) => it.action === "reword" && rewordChanges(it))
    .map((it) => ({ sha: it.sha, subject: it.subject, newSubject: it.newSubject!.trim() }));
}

export function setNewSubject(items: PlanItem[], index: number, subject: string): PlanItem[] {
  if (index < 0 || index >= items.length) return items;
  return items.map((it, i) => (i === index ? { ...it, newSubject: subject } : it));
}
