#pragma once
// Pull, merge and rebase on a work tree with changes: telling from the repository that git
// refused because of them, and putting them aside around the operation.

#include <functional>
#include <string>

#include "records.hpp"

// What an operation would move the work tree to, for the check of what stands in its way.
enum class ChangesCheck {
  Overlap,  // a merge or fast-forward: local changes to files that differ from the target
  AnyTracked,  // a rebase: any change to a tracked file (and untracked files the target has)
};

// Whether the work tree holds changes that `kind` of operation towards `target` (a revision git
// gave or the page named, checked before use) would overwrite or refuses to run over. Decided
// from the files, never from git's text.
bool local_changes_in_the_way(const std::string& path, ChangesCheck kind, const std::string& target);

// Stashes the work tree's changes (untracked files too), runs `run`, and applies the changes
// again. When nothing moved the changes come straight back; when the operation stopped on
// conflicts or the changes do not apply cleanly afterwards, the entry stays in the stash and the
// answer names it (outcome autostash_conflicts for the second). `what` names the operation in
// the entry's message ("pull", "merge of topic").
OpResult with_autostash(const std::string& path, const std::string& what, const std::function<OpResult()>& run);
