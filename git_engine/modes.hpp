#pragma once
// The named modes an operation takes (how to reset, how to merge, how to pull, ...). Engine
// functions take these enums, never a git flag as text, so no caller can hand git an option of
// its own; each enum becomes git's flags in exactly one switch, in the file of its operation.
//
// `Modes<E>::names` is each value's name on the bridge: the page sends it, the bridge accepts
// nothing else, and `--describe` lists them. Some keep the names the first version gave them
// (reset's "--soft", merge's "--squash"); that is their spelling on the wire, not an option.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

template <class E>
struct Modes;  // specialised for each mode enum below

// The enums that have bridge names.
template <class E>
concept NamedMode = requires { Modes<E>::names; };

template <NamedMode E>
constexpr std::string_view mode_name(E value) {
  for (const auto& [mode, name] : Modes<E>::names)
    if (mode == value) return name;
  return {};
}

template <NamedMode E>
constexpr std::optional<E> mode_named(std::string_view name) {
  for (const auto& [mode, mode_text] : Modes<E>::names)
    if (mode_text == name) return mode;
  return std::nullopt;
}

// reset_branch: what besides the branch goes back (branches.cpp maps it to git's flag).
enum class ResetMode { Soft, Mixed, Hard, Keep, Merge };
template <>
struct Modes<ResetMode> {
  static constexpr std::array<std::pair<ResetMode, std::string_view>, 5> names{{{ResetMode::Soft, "--soft"},
                                                                               {ResetMode::Mixed, "--mixed"},
                                                                               {ResetMode::Hard, "--hard"},
                                                                               {ResetMode::Keep, "--keep"},
                                                                               {ResetMode::Merge, "--merge"}}};
};

// merge_branch: git's default (a fast-forward where it can), always a merge commit, only a
// fast-forward, or the changes squashed into the index.
enum class MergeOption { Default, NoFastForward, FastForwardOnly, Squash };
template <>
struct Modes<MergeOption> {
  static constexpr std::array<std::pair<MergeOption, std::string_view>, 4> names{{{MergeOption::Default, ""},
                                                                                 {MergeOption::NoFastForward, "--no-ff"},
                                                                                 {MergeOption::FastForwardOnly, "--ff-only"},
                                                                                 {MergeOption::Squash, "--squash"}}};
};

// pull_with: merge the upstream in, rebase onto it, or only move ahead to it (remotes.cpp).
enum class PullMode { Merge, Rebase, FastForwardOnly };
template <>
struct Modes<PullMode> {
  static constexpr std::array<std::pair<PullMode, std::string_view>, 3> names{
      {{PullMode::Merge, "merge"}, {PullMode::Rebase, "rebase"}, {PullMode::FastForwardOnly, "ff-only"}}};
};

// get_commit_graph: children before parents everywhere, or git's date order streamed at once.
enum class GraphOrder { Topological, Quick };
template <>
struct Modes<GraphOrder> {
  static constexpr std::array<std::pair<GraphOrder, std::string_view>, 2> names{
      {{GraphOrder::Topological, "topo"}, {GraphOrder::Quick, "quick"}}};
};

// search_commits: what the query is matched against (commit_search.cpp).
enum class SearchField { Message, Author, Sha, Content, Path };
template <>
struct Modes<SearchField> {
  static constexpr std::array<std::pair<SearchField, std::string_view>, 5> names{{{SearchField::Message, "message"},
                                                                                 {SearchField::Author, "author"},
                                                                                 {SearchField::Sha, "sha"},
                                                                                 {SearchField::Content, "content"},
                                                                                 {SearchField::Path, "path"}}};
};

// zoom_page: one step in or out, or back to 100 %.
enum class ZoomChange { In, Out, Reset };
template <>
struct Modes<ZoomChange> {
  static constexpr std::array<std::pair<ZoomChange, std::string_view>, 3> names{
      {{ZoomChange::In, "in"}, {ZoomChange::Out, "out"}, {ZoomChange::Reset, "reset"}}};
};

// resolve_conflict_with: the whole file as one side has it, or deleted.
// bisect_mark: the commit checked out has the fault, has it not, or cannot be tested.
enum class BisectVerdict { Good, Bad, Skip };
template <>
struct Modes<BisectVerdict> {
  static constexpr std::array<std::pair<BisectVerdict, std::string_view>, 3> names{
      {{BisectVerdict::Good, "good"}, {BisectVerdict::Bad, "bad"}, {BisectVerdict::Skip, "skip"}}};
};

// apply_patch: as commits (git am), or as changes to the files, staged or not (git apply).
enum class PatchMode { Commit, WorkTree, Index };
template <>
struct Modes<PatchMode> {
  static constexpr std::array<std::pair<PatchMode, std::string_view>, 3> names{
      {{PatchMode::Commit, "commit"}, {PatchMode::WorkTree, "work_tree"}, {PatchMode::Index, "index"}}};
};

enum class ConflictChoice { Ours, Theirs, Delete };
template <>
struct Modes<ConflictChoice> {
  static constexpr std::array<std::pair<ConflictChoice, std::string_view>, 3> names{
      {{ConflictChoice::Ours, "ours"}, {ConflictChoice::Theirs, "theirs"}, {ConflictChoice::Delete, "delete"}}};
};
