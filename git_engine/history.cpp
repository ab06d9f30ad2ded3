// Commit history: the graph over all references and the commits a rebase would replay.
// Both read one record per commit, fields split by _SEP and records ended by _RECORD_SEP.

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "commit_graph_cache.hpp"
#include "git_engine.hpp"
#include "log_records.hpp"
#include "repository_state.hpp"

const std::vector<std::string> kLogOptions = {"--no-color", "--no-show-signature", "--encoding=UTF-8"};

std::string commit_fields_format(const char* time_placeholder, bool with_decorations) {
  return "%H" + _SEP + "%P" + _SEP + "%an" + _SEP + "%ae" + _SEP + time_placeholder + _SEP + "%s" +
         (with_decorations ? _SEP + "%D" : "");
}

namespace {

std::string record_format(const char* time_placeholder) {
  return "--format=" + commit_fields_format(time_placeholder, true) + _RECORD_SEP;
}

constexpr std::string_view kHeads = "refs/heads/";
constexpr std::string_view kRemotes = "refs/remotes/";
constexpr std::string_view kTags = "refs/tags/";

// The short name git itself shows for a full ref name.
std::string short_ref_name(std::string_view ref) {
  for (std::string_view prefix : {kHeads, kTags, kRemotes})
    if (ref.starts_with(prefix)) return std::string(ref.substr(prefix.size()));
  return std::string(ref);
}

RefLabel classify_decoration(std::string_view item) {
  if (item.starts_with("HEAD -> ")) return {short_ref_name(item.substr(8)), "head"};
  if (item == "HEAD") return {"HEAD", "head_detached"};
  if (item.starts_with("tag: ")) return {short_ref_name(item.substr(5)), "tag"};
  if (item.starts_with(kHeads)) return {short_ref_name(item), "local"};
  if (item.starts_with(kRemotes)) return {short_ref_name(item), "remote"};
  if (item.starts_with(kTags)) return {short_ref_name(item), "tag"};
  // Anything else (refs/stash, refs/notes/..., "grafted") keeps the shape-based rule.
  return {std::string(item), item.find('/') != std::string_view::npos ? "remote" : "local"};
}

// Items are separated by ", "; a ref name may hold a comma but never a blank.
std::vector<RefLabel> parse_decorations(std::string_view text) {
  std::vector<RefLabel> labels;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(", ", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = trim_view(text.substr(start, end - start));
    if (!item.empty()) labels.push_back(classify_decoration(item));
    start = end + 2;
  }
  return labels;
}

// A field of only the digits 0-9 as a number; anything else (or too large a number) is 0.
int64_t digits_value(std::string_view text) {
  int64_t value = 0;
  if (!is_all_digits(text)) return 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

bool parse_commit_fields(std::string_view record, bool with_refs, CommitEntry& c) {
  std::array<std::string_view, 7> fields;
  size_t count = 0, pos = 0;
  while (count < fields.size()) {
    size_t sep = record.find(_SEP, pos);
    if (sep == std::string_view::npos || count + 1 == fields.size()) {
      fields[count++] = record.substr(pos);
      break;
    }
    fields[count++] = record.substr(pos, sep - pos);
    pos = sep + 1;
  }
  if (count < 6) return false;

  c.sha = std::string(fields[0]);
  c.short_sha = c.sha.substr(0, 7);
  c.parents.clear();
  for (std::string_view parent : split_whitespace(fields[1])) c.parents.emplace_back(parent);
  c.author_name = std::string(fields[2]);
  c.author_email = std::string(fields[3]);
  c.timestamp = digits_value(fields[4]);
  c.subject = std::string(fields[5]);
  if (with_refs) c.refs = count > 6 ? parse_decorations(fields[6]) : std::vector<RefLabel>{};
  else c.refs.reset();
  return true;
}

std::vector<CommitEntry> parse_log(const RunResult& r, bool with_refs) {
  std::vector<CommitEntry> commits;
  if (!r.success || r.out.empty()) return commits;
  const std::string_view out = r.out;
  commits.reserve(static_cast<size_t>(std::count(out.begin(), out.end(), _RECORD_SEP[0])));
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find(_RECORD_SEP, start);
    if (end == std::string_view::npos) end = out.size();
    const std::string_view record = trim_view(out.substr(start, end - start));
    start = end + 1;
    if (record.empty()) continue;
    CommitEntry c;
    if (parse_commit_fields(record, with_refs, c)) commits.push_back(std::move(c));
  }
  return commits;
}

std::vector<std::string> graph_log_arguments() {
  std::vector<std::string> args = {"--decorate=full"};
  args.insert(args.end(), kLogOptions.begin(), kLogOptions.end());
  args.push_back(record_format("%at"));
  return args;
}

namespace {

std::vector<std::string> commit_graph_command(GraphOrder order) {
  // Every reference but the backup history (backups.cpp), which only a restore offers.
  std::vector<std::string> args = {"log", "--exclude=refs/quorvel/*", "--all", "--decorate-refs-exclude=refs/quorvel/*"};
  if (order == GraphOrder::Topological) args.push_back("--topo-order");
  return args;
}

Result<std::vector<CommitEntry>> run_commit_graph(const std::string& path, std::vector<std::string> args) {
  const std::vector<std::string> graph = graph_log_arguments();
  args.insert(args.end(), graph.begin(), graph.end());
  RunResult r = run_git(args, path);
  if (!r.success) return OpResult{false, read_failure_text(path, r, "read the history")};
  return parse_log(r, true);
}

// The whole graph of one repository in git's words, split into records, with the references it
// was read at. Scrolling through a large history asks for page after page; each page from a
// fresh git run would walk (and without a commit-graph file sort) everything before it again.
struct FullWalk {
  std::string stamp;
  std::string out;
  std::vector<std::pair<size_t, size_t>> records;  // offset and length in out
};

struct WalkSlot {
  std::mutex mutex;  // one walk at a time per repository; later pages wait for it
  std::shared_ptr<const FullWalk> walk;
};

std::mutex slots_mutex;
std::map<std::string, std::shared_ptr<WalkSlot>> slots;

std::shared_ptr<WalkSlot> slot_for(const std::string& path) {
  std::lock_guard lock(slots_mutex);
  std::shared_ptr<WalkSlot>& slot = slots[path];
  if (!slot) slot = std::make_shared<WalkSlot>();
  return slot;
}

// Keeps the walk of the repository scrolled last only: a walk of 200,000 commits holds about
// 50 MB of text.
void forget_other_walks(const std::string& path) {
  std::lock_guard lock(slots_mutex);
  for (auto& [other, slot] : slots) {
    if (other == path) continue;
    std::unique_lock held(slot->mutex, std::try_to_lock);
    if (held) slot->walk.reset();
  }
}

Result<std::shared_ptr<const FullWalk>> full_walk(const std::string& path) {
  std::shared_ptr<WalkSlot> slot = slot_for(path);
  std::lock_guard lock(slot->mutex);
  // Read before the walk: a reference that moves during the walk makes the next page walk again.
  const std::string stamp = references_stamp(path);
  if (slot->walk && !stamp.empty() && slot->walk->stamp == stamp) return std::shared_ptr<const FullWalk>(slot->walk);
  slot->walk.reset();
  std::vector<std::string> args = commit_graph_command(GraphOrder::Topological);
  const std::vector<std::string> graph = graph_log_arguments();
  args.insert(args.end(), graph.begin(), graph.end());
  RunResult r = run_git(args, path);
  if (!r.success) return OpResult{false, read_failure_text(path, r, "read the history")};
  auto walk = std::make_shared<FullWalk>();
  walk->stamp = stamp;
  walk->out = std::move(r.out);
  const std::string_view out = walk->out;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find(_RECORD_SEP, start);
    if (end == std::string_view::npos) end = out.size();
    if (!trim_view(out.substr(start, end - start)).empty()) walk->records.emplace_back(start, end - start);
    start = end + 1;
  }
  slot->walk = walk;
  forget_other_walks(path);
  return std::shared_ptr<const FullWalk>(std::move(walk));
}

}  // namespace

Result<std::vector<CommitEntry>> GitEngine::get_commit_graph(const std::string& path, int64_t limit,
                                                             GraphOrder order, int64_t skip) {
  // Without git's commit-graph file every topological log reads the whole history first. The
  // quick order needs no file: the exact read the page makes beside it starts the write.
  if (order == GraphOrder::Topological) start_commit_graph_write_if_missing(path);
  if (skip <= 0 || order == GraphOrder::Quick) {
    std::vector<std::string> args = commit_graph_command(order);
    args.push_back("--max-count=" + std::to_string(limit));
    if (skip > 0) args.push_back("--skip=" + std::to_string(skip));
    return run_commit_graph(path, std::move(args));
  }
  const Result<std::shared_ptr<const FullWalk>> read = full_walk(path);
  if (!read) return read.failure();
  const std::shared_ptr<const FullWalk>& walk = read.value();
  std::vector<CommitEntry> commits;
  const size_t first = std::min(static_cast<size_t>(skip), walk->records.size());
  const size_t last = limit < 0 ? walk->records.size() : std::min(walk->records.size(), first + static_cast<size_t>(limit));
  commits.reserve(last - first);
  const std::string_view out = walk->out;
  for (size_t i = first; i < last; ++i) {
    const auto [offset, length] = walk->records[i];
    CommitEntry c;
    if (parse_commit_fields(trim_view(out.substr(offset, length)), true, c)) commits.push_back(std::move(c));
  }
  return commits;
}

Result<std::vector<CommitEntry>> GitEngine::get_commits_for_rebase(const std::string& path,
                                                                   const std::string& source,
                                                                   const std::string& target) {
  // A plan replays commits with one parent; merge commits are left out, as git's own rebase
  // leaves them out of the commits it replays.
  std::vector<std::string> args = {"log", "--topo-order", "--no-merges"};
  args.insert(args.end(), kLogOptions.begin(), kLogOptions.end());
  args.push_back(record_format("%ct"));
  // The range comes from the page: never let git read it as an option or a path.
  args.insert(args.end(), {"--end-of-options", target + ".." + source, "--"});
  RunResult r = run_git(args, path);
  // An unknown branch or commit is a failure too: an empty plan would look like "nothing to do".
  if (!r.success) return OpResult{false, read_failure_text(path, r, "list the commits of " + target + ".." + source)};
  return parse_log(r, false);
}
