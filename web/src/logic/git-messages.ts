// Every place where the page still decides an outcome from the words of git's English messages.
// They are gathered here, unchanged, so that they can be replaced in one step by what the
// engine reports from exit codes and repository state.

// A merge, rebase, stash apply or continue that stopped because files are in conflict.
export const stoppedOnConflicts = (message: string) => /conflict/i.test(message);

// The interactive rebase's own failure text starts with "conflict" when it stopped on one.
export const planStoppedOnConflict = (message: string) => message.startsWith("conflict");

// `branch -d` refused because the branch has commits no other branch contains.
export const notFullyMerged = (message: string) => /not fully merged/i.test(message);

// The titles of the page's own messages about a stop on conflicts, dismissed once it is over.
export const isConflictStopTitle = (title: string) => /stopped on (a )?conflict|applied with conflicts/i.test(title);

// The upstream a first push set up, when git said so.
export function upstreamSetByPush(message: string): string | null {
  const track = /set up to track '?([^'\s]+)'?/i.exec(message);
  return track ? track[1] : null;
}
