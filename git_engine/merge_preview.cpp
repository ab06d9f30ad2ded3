// Predicting a merge, rebase or cherry-pick with `git merge-tree --write-tree` (git 2.38+), which
// merges in the object store only: it writes blobs and trees, and nothing else in the repository
// changes. A rebase or cherry-pick is replayed commit by commit the way the sequencer does it,
// each commit merged onto the tree so far with its parent as the merge base. git 2.39 has no
// --merge-base for merge-tree, so the tree so far is given that parent by a commit object of its
// own (`git commit-tree`: an unreferenced loose object, no ref or reflog), whose merge base with
// the commit is then exactly the parent.
//
// The kind of each conflict comes from the stages merge-tree would write to the index and from
// the conflict types of its -z messages, which are git's stable, untranslated names
// ("CONFLICT (binary)", "CONFLICT (rename/delete)"…); the free-form message text is never read.

#include "merge_preview.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "git_engine.hpp"
#include "nul_separated.hpp"
#include "picked_commits.hpp"

namespace {

struct Stage {
  std::string mode;
  int number = 0;
};

struct MergeTreeMessage {
  std::vector<std::string> paths;
  std::string type;
};

// One merge-tree run read: the tree it wrote, the conflicted paths in git's order with their
// stages, and the typed messages.
struct MergeTreeAnswer {
  std::string tree;
  std::vector<std::string> paths;
  std::map<std::string, std::vector<Stage>> stages;
  std::vector<MergeTreeMessage> messages;
};

bool is_object_id(const std::string& s) {
  return (s.size() == 40 || s.size() == 64) &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\0', start);
    if (end == std::string::npos) {
      fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// `<tree> NUL (<mode> <oid> <stage> TAB <path> NUL)* NUL (<n> NUL <path>{n} <type> NUL <text> NUL)*`.
std::optional<MergeTreeAnswer> parse_merge_tree(const std::string& out) {
  const std::vector<std::string> f = split_nul(out);
  if (f.empty() || !is_object_id(f[0])) return std::nullopt;
  MergeTreeAnswer a;
  a.tree = f[0];
  size_t i = 1;
  for (; i < f.size() && !f[i].empty(); ++i) {
    const size_t tab = f[i].find('\t');
    if (tab == std::string::npos) return std::nullopt;
    const std::string head = f[i].substr(0, tab), path = f[i].substr(tab + 1);
    const size_t sp1 = head.find(' '), sp2 = head.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return std::nullopt;
    if (!a.stages.count(path)) a.paths.push_back(path);
    a.stages[path].push_back({head.substr(0, sp1), std::atoi(head.c_str() + sp2 + 1)});
  }
  ++i;  // the empty field that starts the messages
  while (i < f.size()) {
    const int count = std::atoi(f[i].c_str());
    const size_t type_at = i + 1 + static_cast<size_t>(std::max(count, 0));
    if (count < 0 || type_at >= f.size()) break;
    MergeTreeMessage m;
    for (int k = 0; k < count; ++k) m.paths.push_back(f[i + 1 + k]);
    m.type = f[type_at];
    a.messages.push_back(std::move(m));
    i = type_at + 2;  // past the free-form text
  }
  return a;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string kind_of(const std::string& path, const std::vector<Stage>& stages,
                    const std::vector<MergeTreeMessage>& messages) {
  std::set<std::string> types;
  for (const auto& m : messages)
    if (std::find(m.paths.begin(), m.paths.end(), path) != m.paths.end()) types.insert(m.type);
  bool base = false, ours = false, theirs = false, gitlink = false, link = false;
  for (const auto& s : stages) {
    base |= s.number == 1;
    ours |= s.number == 2;
    theirs |= s.number == 3;
    gitlink |= s.mode == "160000";
    link |= s.mode == "120000";
  }
  const auto any_type = [&](auto&& test) { return std::any_of(types.begin(), types.end(), test); };
  if (gitlink || any_type([](const std::string& t) { return starts_with(t, "CONFLICT (submodule"); }))
    return "submodule";
  if (types.count("CONFLICT (binary)")) return "binary";
  if (any_type([](const std::string& t) { return starts_with(t, "CONFLICT") && t.find("rename") != std::string::npos; }))
    return "rename";
  if (types.count("CONFLICT (file/directory)") || types.count("CONFLICT (distinct modes)") || link) return "other";
  if (base && ours != theirs) return "modify_delete";
  if (!base && ours && theirs) return "add_add";
  if (base && ours && theirs) return "content";
  return "other";
}

std::vector<PredictedConflict> conflicts_of(const MergeTreeAnswer& a) {
  std::vector<PredictedConflict> conflicts;
  for (const auto& path : a.paths) conflicts.push_back({path, kind_of(path, a.stages.at(path), a.messages)});
  // A conflict git records without higher stages (a directory rename it could not settle) still
  // stops the operation; it is named by the message's first path.
  if (conflicts.empty())
    for (const auto& m : a.messages)
      if (starts_with(m.type, "CONFLICT") && !m.paths.empty() &&
          std::none_of(conflicts.begin(), conflicts.end(), [&](const auto& c) { return c.path == m.paths[0]; }))
        conflicts.push_back({m.paths[0], "other"});
  return conflicts;
}

struct MergeRun {
  bool failed = false;
  OpResult failure;
  bool clean = false;
  MergeTreeAnswer answer;
};

MergeRun merge_tree(const std::string& path, const std::string& ours, const std::string& theirs,
                    bool unrelated = false) {
  std::vector<std::string> args = {"merge-tree", "--write-tree", "-z", "--messages"};
  if (unrelated) args.push_back("--allow-unrelated-histories");
  args.insert(args.end(), {"--end-of-options", ours, theirs});
  const RunResult r = run_git_nul_separated(args, path);
  MergeRun run;
  std::optional<MergeTreeAnswer> parsed;
  // 0: clean, 1: conflicts; git 2.39 also answers 1 for a name it cannot resolve, but then
  // without a tree.
  if (r.exit_code == 0 || r.exit_code == 1) parsed = parse_merge_tree(r.out);
  if (!parsed) {
    run.failed = true;
    run.failure = current_operation_cancelled() ? OpResult{false, kCancelledMessage}
                                                : OpResult{false, read_failure_text(path, r, "predict the merge")};
    return run;
  }
  run.clean = r.exit_code == 0;
  run.answer = std::move(*parsed);
  return run;
}

struct ReplayCommit {
  std::string sha, tree, parent, subject;
};

// The tree so far as a commit whose only parent is `parent` (none for a root commit): its merge
// base with a commit of that parent is that parent, as the sequencer's merge has it. A fixed
// identity and date give the same object for the same tree and parent, so a preview run again
// writes nothing new; signing is off, it is never kept.
std::optional<std::string> stand_in_commit(const std::string& path, const std::string& tree, const std::string& parent,
                                           OpResult& failure) {
  std::vector<std::string> args = {"commit-tree", "--no-gpg-sign", "-m", "preview"};
  if (!parent.empty()) args.insert(args.end(), {"-p", parent});
  args.push_back(tree);
  static const std::vector<EnvOverride> identity = {
      {"GIT_AUTHOR_NAME", "Quorvel"},         {"GIT_AUTHOR_EMAIL", "preview@quorvel.invalid"},
      {"GIT_AUTHOR_DATE", "@0 +0000"},        {"GIT_COMMITTER_NAME", "Quorvel"},
      {"GIT_COMMITTER_EMAIL", "preview@quorvel.invalid"}, {"GIT_COMMITTER_DATE", "@0 +0000"}};
  const RunResult r = run_git_with_env(args, path, std::nullopt, identity);
  const std::string sha = trim(r.out);
  if (!r.success || !is_object_id(sha)) {
    failure = current_operation_cancelled() ? OpResult{false, kCancelledMessage}
                                            : OpResult{false, read_failure_text(path, r, "predict the result")};
    return std::nullopt;
  }
  return sha;
}

// Replays `commits` onto `onto` (a commit), stopping at the first that conflicts. A cherry-pick
// also stops, without conflicts, at a commit that would change nothing (git's "now empty"); a
// rebase drops such a commit and goes on.
Result<ReplayPreview> replay(const std::string& path, const std::string& onto, const std::string& onto_tree,
                             const std::vector<ReplayCommit>& commits, bool stop_when_empty) {
  ReplayPreview preview;
  preview.commits = static_cast<int64_t>(commits.size());
  std::string tree = onto_tree;
  std::string same_as = onto;  // a commit whose tree is `tree`, while one is known
  for (size_t i = 0; i < commits.size(); ++i) {
    if (current_operation_cancelled()) return OpResult{false, kCancelledMessage};
    const ReplayCommit& c = commits[i];
    const auto stop_empty = [&](const std::string& result) {
      if (!stop_when_empty || result != tree) return false;
      preview.clean = false;
      preview.stops_at = ReplayStop{c.sha, c.subject, {}, static_cast<int64_t>(i + 1)};
      return true;
    };
    if (!same_as.empty() && c.parent == same_as) {
      // Its parent is the tree so far, so the commit's own tree is the result (the sequencer
      // fast-forwards over it).
      if (stop_empty(c.tree)) return preview;
      tree = c.tree;
      same_as = c.sha;
      continue;
    }
    OpResult failure;
    const std::optional<std::string> ours = stand_in_commit(path, tree, c.parent, failure);
    if (!ours) return failure;
    MergeRun run = merge_tree(path, *ours, c.sha, c.parent.empty());
    if (run.failed) return run.failure;
    if (!run.clean) {
      preview.clean = false;
      preview.stops_at = ReplayStop{c.sha, c.subject, conflicts_of(run.answer), static_cast<int64_t>(i + 1)};
      return preview;
    }
    if (stop_empty(run.answer.tree)) return preview;
    tree = run.answer.tree;
    same_as.clear();
  }
  return preview;
}

// Hash, tree, first parent and subject of each commit `git log` lists with `args`, in its order.
Result<std::vector<ReplayCommit>> replay_commits(const std::string& path, std::vector<std::string> args) {
  args.insert(args.begin(), {"log", "--no-color", "--format=%H%x1f%T%x1f%P%x1f%s"});
  const RunResult r = run_git(args, path);
  if (!r.success) return OpResult{false, read_failure_text(path, r, "list the commits to replay")};
  std::vector<ReplayCommit> commits;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> f;
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
      const size_t sep = line.find('\x1f', at);
      if (sep == std::string::npos) break;
      f.push_back(line.substr(at, sep - at));
      at = sep + 1;
    }
    if (f.size() != 3) continue;
    const std::string parent = f[2].substr(0, f[2].find(' '));
    commits.push_back({f[0], f[1], parent, line.substr(at)});
  }
  return commits;
}

std::optional<std::string> resolved(const std::string& path, const std::string& rev) {
  if (rev.empty() || rev.front() == '-') return std::nullopt;
  const RunResult r = run_git({"rev-parse", "--verify", "--quiet", "--end-of-options", rev}, path);
  if (!r.success) return std::nullopt;
  return trim(r.out);
}

// A failure's sentence, unless the request was cancelled: then every git run failed for that.
OpResult failed(std::string why) {
  if (current_operation_cancelled()) return {false, kCancelledMessage};
  return {false, std::move(why)};
}

Json conflicts_json(const std::vector<PredictedConflict>& conflicts) {
  Json list = Json::array();
  for (const auto& c : conflicts) {
    Json j = Json::object();
    j["path"] = c.path;
    j["kind"] = c.kind;
    list.push_back(std::move(j));
  }
  return list;
}

}  // namespace

Result<MergePreview> preview_merge(const std::string& path, const std::string& source,
                                   const std::optional<std::string>& target) {
  const std::string ours = target.value_or("HEAD");
  for (const std::string* rev : {&source, &ours})
    if (rev->empty() || rev->front() == '-') return failed("There is no branch or commit '" + *rev + "'.");
  MergeRun run = merge_tree(path, ours, source);
  if (run.failed) return run.failure;
  MergePreview preview;
  preview.clean = run.clean;
  if (!run.clean) preview.conflicts = conflicts_of(run.answer);
  return preview;
}

Result<ReplayPreview> preview_rebase(const std::string& path, const std::string& upstream) {
  const std::optional<std::string> onto = resolved(path, upstream + "^{commit}");
  if (!onto) return failed("There is no branch or commit '" + upstream + "' to rebase onto.");
  const std::optional<std::string> head = resolved(path, "HEAD^{commit}");
  if (!head) return failed("The current branch has no commits to rebase.");
  // A branch that already contains the upstream is up to date: git replays nothing.
  const RunResult base = run_git({"merge-base", *onto, *head}, path);
  if (base.success && trim(base.out) == *onto) return ReplayPreview{};
  // The commits `git rebase` lists: only the branch's, no merges, none whose change the upstream
  // already has, parents first.
  Result<std::vector<ReplayCommit>> commits = replay_commits(
      path, {"--reverse", "--topo-order", "--no-merges", "--right-only", "--cherry-pick", *onto + "..." + *head});
  if (!commits) return failed(commits.error());
  const std::optional<std::string> onto_tree = resolved(path, *onto + "^{tree}");
  if (!onto_tree) return failed("Could not read the commit " + upstream + ".");
  return replay(path, *onto, *onto_tree, commits.value(), false);
}

Result<ReplayPreview> preview_cherry_pick(const std::string& path, const std::vector<std::string>& shas) {
  Result<std::vector<ResolvedCommit>> picked = commits_to_pick(path, shas);
  if (!picked) return failed(picked.error());
  const std::optional<std::string> head = resolved(path, "HEAD^{commit}");
  if (!head) return failed("The current branch has no commits to pick onto.");
  std::vector<std::string> args = {"--no-walk=unsorted"};
  for (const auto& c : picked.value()) args.push_back(c.sha);
  Result<std::vector<ReplayCommit>> commits = replay_commits(path, args);
  if (!commits) return failed(commits.error());
  const std::optional<std::string> head_tree = resolved(path, *head + "^{tree}");
  if (!head_tree) return failed("Could not read the current commit.");
  return replay(path, *head, *head_tree, commits.value(), true);
}

std::optional<std::string> stopped_conflict_kind(const std::string& path, const std::string& file_path) {
  MergeRun run;
  if (const auto merging = resolved(path, "MERGE_HEAD")) {
    run = merge_tree(path, "HEAD", *merging);
  } else {
    std::optional<std::string> picking = resolved(path, "CHERRY_PICK_HEAD");
    if (!picking) picking = resolved(path, "REBASE_HEAD");
    const std::optional<std::string> tree = resolved(path, "HEAD^{tree}");
    if (!picking || !tree) return std::nullopt;
    const std::optional<std::string> parent = resolved(path, *picking + "^1");
    OpResult failure;
    const std::optional<std::string> ours = stand_in_commit(path, *tree, parent.value_or(""), failure);
    if (!ours) return std::nullopt;
    run = merge_tree(path, *ours, *picking, !parent);
  }
  if (run.failed || run.clean) return std::nullopt;
  for (const auto& c : conflicts_of(run.answer))
    if (c.path == file_path) return c.kind;
  return std::nullopt;
}

Json to_json(const MergePreview& r) {
  Json j = Json::object();
  j["clean"] = r.clean;
  j["conflicts"] = conflicts_json(r.conflicts);
  return j;
}

Json to_json(const ReplayPreview& r) {
  Json j = Json::object();
  j["clean"] = r.clean;
  if (r.stops_at) {
    Json stop = Json::object();
    stop["sha"] = r.stops_at->sha;
    stop["subject"] = r.stops_at->subject;
    stop["conflicts"] = conflicts_json(r.stops_at->conflicts);
    stop["number"] = r.stops_at->number;
    j["stops_at"] = std::move(stop);
  } else {
    j["stops_at"] = nullptr;
  }
  j["commits"] = r.commits;
  return j;
}
