#pragma once
// Checkouts that the work tree's changes stand in the way of: telling that apart when a checkout
// fails, and the two ways past it the page offers. Declared here rather than on GitEngine so
// that only the files that use them are rebuilt when they change.

#include <string>

#include "records.hpp"
#include "run_git.hpp"

// Where HEAD is: the branch it names ("" when detached) and its commit.
struct CheckoutPosition {
  std::string ref, sha;
  bool operator==(const CheckoutPosition& o) const { return ref == o.ref && sha == o.sha; }
};
CheckoutPosition checkout_position(const std::string& path);

// The answer of a checkout of `name` that ran as `r` from `before`: git's text with the outcome of
// a failure, which is "local_changes" when nothing moved, the target is a commit and the work
// tree has changes (git refuses nothing else there once a held lock is ruled out).
OpResult checkout_answer(const std::string& path, const std::string& name, const RunResult& r,
                         const CheckoutPosition& before);

// Stashes the changes (untracked files too), checks out `branch_name` and applies them there,
// dropping the entry; when applying conflicts the answer says so and the entry stays.
OpResult stash_and_checkout(const std::string& path, const std::string& branch_name);

// git's "checkout --merge": the changes are merged into the other branch's files. When that
// leaves conflicts, the changes as they were are stored in the stash first.
OpResult checkout_bringing_changes(const std::string& path, const std::string& branch_name);
