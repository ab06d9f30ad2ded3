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
std::string_view short_ref_name(std::string_view ref) {
  for (std::string_view prefix : {kHeads, kTags, kRemotes})
    if (ref.starts_with(prefix)) return ref.substr(prefix.size());
  return ref;
}

RefLabelView classify_decoration(std::string_view item) {
  if (item.starts_with("HEAD -> ")) return {short_ref_name(item.substr(8)), "head"};
  if (item == "HEAD") return {"HEAD", "head_detached"};
  if (item.starts_with("tag: ")) return {short_ref_name(item.substr(5)), "tag"};
  if (item.starts_with(kHeads)) return {short_ref_name(item), "local"};
  if (item.starts_with(kRemotes)) return {short_ref_name(item), "remote"};
  if (item.starts_with(kTags)) return {short_ref_name(item), "tag"};
  // Any other ref (refs/stash, refs/notes/...) keeps the shape-based rule.
  return {item, item.find('/') != std::string_view::npos ? "remote" : "local"};
}

// With full names every reference git decorates with starts "refs/" or is HEAD; anything else
// is a mark of git's own, such as "grafted" on a shallow clone's boundary, and no label.
bool names_a_reference(std::string_view item) {
  return item.starts_with("refs/") || item.starts_with("HEAD") || item.starts_with("tag: ");
}

// Items are separated by ", "; a ref name may hold a comma but never a blank.
void parse_decorations(std::string_view text, std::vector<RefLabelView>& labels) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(", ", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = trim_view(text.substr(start, end - start));
    if (!item.empty() && names_a_reference(item)) labels.push_back(classify_decoration(item));
    start = end + 2;
  }
}

// A field of only the digits 0-9 as a number; anything else (or too large a number) is 0.
int64_t digits_value(std::string_view text) {
  int64_t value = 0;
  if (!is_all_digits(text)) return 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

bool parse_commit_view(std::string_view record, bool with_refs, CommitView& c) {
  std::array<std::string_view, 7> fields;
  size_t count = 0, pos = 0;
  while (count < fields.size()) {
    size_t sep = record.find(_SEP[0], pos);
    if (sep == std::string_view::npos || count + 1 == fields.size()) {
      fields[count++] = record.substr(pos);
      break;
    }
    fields[count++] = record.substr(pos, sep - pos);
    pos = sep + 1;
  }
  if (count < 6) return false;

  c.sha = fields[0];
  split_whitespace_into(fields[1], c.parents);
  c.author_name = fields[2];
  c.author_email = fields[3];
  c.timestamp = digits_value(fields[4]);
  c.subject = fields[5];
  c.refs.clear();
  if (with_refs && count > 6) parse_decorations(fields[6], c.refs);
  return true;
}

bool parse_commit_fields(std::string_view record, bool with_refs, CommitEntry& c) {
  thread_local CommitView view;
  if (!parse_commit_view(record, with_refs, view)) return false;
  c.sha = std::string(view.sha);
  c.short_sha = c.sha.substr(0, 7);
  c.parents.assign(view.parents.begin(), view.parents.end());
  c.author_name = std::string(view.author_name);
  c.author_email = std::string(view.author_email);
  c.timestamp = view.timestamp;
  c.subject = std::string(view.subject);
  if (with_refs) {
    std::vector<RefLabel> refs;
    refs.reserve(view.refs.size());
    for (const RefLabelView& label : view.refs) refs.push_back({std::string(label.name), std::string(label.type)});
    c.refs = std::move(refs);
  } else {
    c.refs.reset();
  }
  return true;
}

namespace {

// The non-empty records of git's output, without the white space around them.
std::vector<std::string_view> log_records(std::string_view out) {
  std::vector<std::string_view> records;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find(_RECORD_SEP[0], start);
    if (end == std::string_view::npos) end = out.size();
    const std::string_view record = trim_view(out.substr(start, end - start));
    start = end + 1;
    if (!record.empty()) records.push_back(record);
  }
  return records;
}

std::vector<CommitEntry> commit_entries(const std::vector<std::string_view>& records, bool with_refs) {
  std::vector<CommitEntry> commits;
  commits.reserve(records.size());
  for (std::string_view record : records) {
    CommitEntry c;
    if (parse_commit_fields(record, with_refs, c)) commits.push_back(std::move(c));
  }
  return commits;
}

}  // namespace

std::vector<CommitEntry> parse_log(const RunResult& r, bool with_refs) {
  if (!r.success || r.out.empty()) return {};
  return commit_entries(log_records(r.out), with_refs);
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

// The whole graph of one repository in git's words, split into records, with the references it
// was read at. Scrolling through a large history asks for page after page; each page from a
// fresh git run would walk (and without a commit-graph file sort) everything before it again.
struct FullWalk {
  std::string stamp;
  std::string out;
  std::vector<std::string_view> records;  // in out, or in rewritten
  std::vector<std::unique_ptr<std::string>> rewritten;
};

// A stash entry is a commit with its index (and untracked files) as commits of their own, its
// second and third parents: the graph shows it as one row, on the commit it was made on. The
// stash commit is the record decorated with refs/stash, so no git run is needed to find them.
// Applied alike to a whole walk and to its first page, so a page's skip (rows already shown)
// counts the same rows in both.
void one_row_per_stash(std::vector<std::string_view>& records, std::vector<std::unique_ptr<std::string>>& rewritten) {
  std::vector<std::string> helpers;
  for (std::string_view& record : records) {
    const size_t parents_start = record.find(_SEP);
    if (parents_start == std::string_view::npos) continue;
    const size_t decorations = record.rfind(_SEP);
    const std::string_view refs = record.substr(decorations + _SEP.size());
    bool is_stash = false;
    size_t start = 0;
    while (start <= refs.size() && !is_stash) {
      size_t end = refs.find(", ", start);
      if (end == std::string_view::npos) end = refs.size();
      is_stash = trim_view(refs.substr(start, end - start)) == "refs/stash";
      start = end + 2;
    }
    if (!is_stash) continue;
    const size_t parents_end = record.find(_SEP, parents_start + _SEP.size());
    const std::string_view parents = record.substr(parents_start + _SEP.size(), parents_end - parents_start - _SEP.size());
    const std::vector<std::string_view> list = split_whitespace(parents);
    if (list.size() < 2) break;
    for (size_t i = 1; i < list.size(); ++i) helpers.emplace_back(list[i]);
    auto text = std::make_unique<std::string>(record.substr(0, parents_start + _SEP.size()));
    *text += list[0];
    *text += record.substr(parents_end);
    record = *text;
    rewritten.push_back(std::move(text));
    break;
  }
  if (helpers.empty()) return;
  std::erase_if(records, [&](std::string_view record) {
    const std::string_view sha = trim_view(record.substr(0, record.find(_SEP)));
    return std::find(helpers.begin(), helpers.end(), sha) != helpers.end();
  });
}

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
  RunResult r = run_git_keeping_cr(args, path);
  if (!r.success) return OpResult{false, read_failure_text(path, r, "read the history")};
  auto walk = std::make_shared<FullWalk>();
  walk->stamp = stamp;
  walk->out = std::move(r.out);
  walk->records = log_records(walk->out);
  one_row_per_stash(walk->records, walk->rewritten);
  slot->walk = walk;
  forget_other_walks(path);
  return std::shared_ptr<const FullWalk>(std::move(walk));
}

// Graph records in git's words and what keeps their text alive.
struct GraphRecords {
  std::shared_ptr<const void> text;
  std::vector<std::string_view> records;
};

Result<GraphRecords> read_graph(const std::string& path, int64_t limit, GraphOrder order, int64_t skip) {
  // Without git's commit-graph file every topological log reads the whole history first. The
  // quick order needs no file: the exact read the page makes beside it starts the write, and
  // waits for it to end, while the quick order shows, rather than walk the whole history
  // beside it (each of the two takes about 1 GB on 1,000,000 commits); with the file the walk
  // is quick.
  if (order == GraphOrder::Topological) {
    start_commit_graph_write_if_missing(path);
    wait_for_commit_graph_write(path);
  }
  if (skip <= 0 || order == GraphOrder::Quick) {
    std::vector<std::string> args = commit_graph_command(order);
    args.push_back("--max-count=" + std::to_string(limit));
    if (skip > 0) args.push_back("--skip=" + std::to_string(skip));
    const std::vector<std::string> graph = graph_log_arguments();
    args.insert(args.end(), graph.begin(), graph.end());
    RunResult r = run_git_keeping_cr(args, path);
    if (!r.success) return OpResult{false, read_failure_text(path, r, "read the history")};
    auto kept = std::make_shared<FullWalk>();
    kept->out = std::move(r.out);
    std::vector<std::string_view> records = log_records(kept->out);
    one_row_per_stash(records, kept->rewritten);
    return GraphRecords{std::move(kept), std::move(records)};
  }
  Result<std::shared_ptr<const FullWalk>> read = full_walk(path);
  if (!read) return read.failure();
  std::shared_ptr<const FullWalk> walk = std::move(read).value();
  const size_t first = std::min(static_cast<size_t>(skip), walk->records.size());
  const size_t last = limit < 0 ? walk->records.size() : std::min(walk->records.size(), first + static_cast<size_t>(limit));
  std::vector<std::string_view> page(walk->records.begin() + static_cast<ptrdiff_t>(first),
                                     walk->records.begin() + static_cast<ptrdiff_t>(last));
  return GraphRecords{std::move(walk), std::move(page)};
}

}  // namespace

Result<std::vector<CommitEntry>> GitEngine::commit_graph_entries(const std::string& path, int64_t limit,
                                                             GraphOrder order, int64_t skip) {
  const Result<GraphRecords> read = read_graph(path, limit, order, skip);
  if (!read) return read.failure();
  return commit_entries(read->records, true);
}

Result<std::string> GitEngine::get_commit_graph(const std::string& path, int64_t limit, GraphOrder order,
                                                     int64_t skip) {
  const Result<GraphRecords> read = read_graph(path, limit, order, skip);
  if (!read) return read.failure();
  return graph_entries_json_text(read->records);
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
  RunResult r = run_git_keeping_cr(args, path);
  // An unknown branch or commit is a failure too: an empty plan would look like "nothing to do".
  if (!r.success) return OpResult{false, read_failure_text(path, r, "list the commits of " + target + ".." + source)};
  return parse_log(r, false);
}
