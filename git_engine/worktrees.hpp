#pragma once
// Branches that are checked out in another worktree of the same repository.

#include <optional>
#include <string>

#include "records.hpp"

// The other worktree (its folder) that has `branch` checked out, or nothing.
std::optional<std::string> worktree_holding(const std::string& path, const std::string& branch);

// The refusal of checking out here a branch another worktree has checked out, naming it.
std::optional<OpResult> refuse_branch_of_another_worktree(const std::string& path, const std::string& branch);

// Whether two folders are the same one (through links and "..").
bool same_folder(const std::string& a, const std::string& b);
