#pragma once
// The editors git gets while a rebase runs or goes on, so that no window ever opens and every
// message the page chose is used.
//
// Both are shell lines that git runs with ' "$@"' appended (the file to edit as $1). No path of
// ours appears in them: the plan and the messages travel in environment variables, so no folder
// name (blanks, quotes, "$") can change what the shell does. They work unchanged with Git for
// Windows, whose editors run in its own POSIX shell.
//
// The page's messages are copied into the rebase's own state folder when the rebase starts, as
// files named by plan line (1 for the first); git removes that folder when the rebase ends or is
// aborted. When git asks for a message, the number of lines in the folder's "done" list is the
// plan line being carried out (the last line of a squash chain for its combined message): a
// message file of that number replaces git's text, otherwise the text stays as git prepared it.

#include <optional>
#include <string>
#include <vector>

#include "run_git.hpp"

inline const char* const kRebasePlanVariable = "QUORVEL_REBASE_PLAN";
inline const char* const kRebaseMessagesVariable = "QUORVEL_REBASE_MESSAGES";

// Replaces git's plan with ours (stripspace leaves plan lines as they are: they hold no comments,
// blank lines or trailing blanks) and brings the messages into the state folder.
inline const char* const kRebaseSequenceEditor =
    "git stripspace <\"$QUORVEL_REBASE_PLAN\" >\"$1\" && "
    "{ [ -z \"$QUORVEL_REBASE_MESSAGES\" ] || "
    "cp -R \"$QUORVEL_REBASE_MESSAGES\" \"$(git rev-parse --git-path rebase-merge)/quorvel-messages\"; } && :";

inline const char* const kRebaseMessageEditor =
    "d=$(git rev-parse --git-path rebase-merge 2>/dev/null); "
    "m=\"$d/quorvel-messages/$(grep -c '' \"$d/done\" 2>/dev/null)\"; "
    "if [ -f \"$m\" ]; then cat \"$m\" >\"$1\" || exit 1; fi; :";

// The environment of a rebase run or "rebase --continue": git lets these variables win over any
// configured editor; VISUAL and EDITOR go so that nothing of the user's can open.
inline std::vector<EnvOverride> rebase_editor_env() {
  return {{"GIT_EDITOR", kRebaseMessageEditor}, {"VISUAL", std::nullopt}, {"EDITOR", std::nullopt}};
}
