// Searching the history of every reference for commits: by message, author, hash or revision
// name, added or removed text, or a path they touch. The query is always literal text: git
// never reads it as an option, a pattern or a revision search.

#include "git_engine.hpp"
#include "log_records.hpp"
#include "operation.hpp"
#include "text.hpp"

namespace {

bool is_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return !text.empty();
}

// Letters, digits and . _ / - without "..": a hash prefix or a reference name, nothing a
// revision parser reads as a range, a step or a search.
bool is_plain_name(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
          c == '/' || c == '-'))
      return false;
  return !text.empty() && text.find("..") == std::string_view::npos;
}

// The commits the graph shows: those every reference reaches but the backups (history.cpp).
const std::vector<std::string> kGraphReferences = {"--exclude=refs/quorvel/*", "--all"};

std::vector<std::string> over_graph(std::vector<std::string> selection) {
  selection.insert(selection.begin(), kGraphReferences.begin(), kGraphReferences.end());
  return selection;
}

using Commits = Result<std::vector<CommitEntry>>;
using Hashes = Result<std::vector<std::string>>;

OpResult search_failure(const std::string& path, const RunResult& r) {
  return {false, read_failure_text(path, r, "search the history")};
}

// The commits git has written so far, sent to the running request as {"matches": [...]}
// events, so a search over a long history shows its first finds while git walks on. Whole
// records only: the text after the last record separator waits for the next piece.
class MatchStream {
 public:
  explicit MatchStream(const Operation& op) : op_(op) {}
  void feed(std::string_view piece) {
    pending_.append(piece);
    const size_t end = pending_.rfind(_RECORD_SEP);
    if (end == std::string::npos) return;
    RunResult whole;
    whole.success = true;
    whole.out = decode_utf8(std::string_view(pending_).substr(0, end + 1));
    crlf_to_lf_in_place(whole.out);
    pending_.erase(0, end + 1);
    const std::vector<CommitEntry> found = parse_log(whole, true);
    if (!found.empty()) op_.send_event("matches", to_json_text(found));
  }

 private:
  const Operation& op_;
  std::string pending_;
};

Commits log_entries(const std::string& path, const std::vector<std::string>& selection, int64_t limit,
                    bool streamed = false) {
  std::vector<std::string> args = {"--literal-pathspecs", "log", "--max-count=" + std::to_string(limit)};
  const std::vector<std::string> graph = graph_log_arguments();
  args.insert(args.end(), graph.begin(), graph.end());
  args.insert(args.end(), selection.begin(), selection.end());
  const Operation* op = current_operation();
  RunResult r;
  if (streamed && op && op->can_send_events()) {
    MatchStream stream(*op);
    r = run_git_keeping_cr_streaming(args, path, [&](std::string_view piece) { stream.feed(piece); });
  } else {
    r = run_git_keeping_cr(args, path);
  }
  if (!r.success) return search_failure(path, r);
  // The answer is read from git's whole output, as without the events: the same commits the
  // events gave, in git's order.
  return parse_log(r, true);
}

// Hashes of the commits whose id starts with the hex digits of `prefix` (git wants at least
// four); an ambiguous prefix names several.
Hashes commits_with_prefix(const std::string& path, const std::string& prefix) {
  if (prefix.size() < 4 || !is_hex(prefix)) return std::vector<std::string>{};
  RunResult objects = run_git({"rev-parse", "--disambiguate=" + to_lower_ascii(prefix)}, path);
  if (!objects.success) return search_failure(path, objects);
  if (trim_view(objects.out).empty()) return std::vector<std::string>{};
  RunResult kinds = run_git({"cat-file", "--batch-check=%(objecttype) %(objectname)"}, path, objects.out);
  if (!kinds.success) return search_failure(path, kinds);
  std::vector<std::string> commits;
  for (std::string_view line : split_lines(kinds.out))
    if (line.starts_with("commit ")) commits.emplace_back(line.substr(7));
  return commits;
}

// The commits a hash prefix or a revision name (branch, tag, HEAD~2, ...) stands for. Revision
// syntax that searches messages by pattern (":/text", "rev^{/text}") is not a name.
Hashes commits_named(const std::string& path, const std::string& query) {
  if (query.find(":/") != std::string::npos || query.find("{/") != std::string::npos)
    return std::vector<std::string>{};
  RunResult named = run_git({"rev-parse", "--verify", "--quiet", "--end-of-options", query + "^{commit}"}, path);
  const std::string hash = trim(named.out);
  if (named.success && is_hex(hash)) return std::vector<std::string>{hash};
  // --verify --quiet answers 1 for a name that names no commit; more when git could not look.
  if (!named.success && named.exit_code != 1) return search_failure(path, named);
  return commits_with_prefix(path, query);
}

// Whether the graph shows the commit: a reference other than a backup, or a detached HEAD,
// reaches it. A commit only a backup, the reflog or nothing at all reaches (the one before an
// amend) is not offered: the graph could not show where it is.
Result<bool> in_graph(const std::string& path, const std::string& hash) {
  RunResult refs = run_git({"for-each-ref", "--format=%(refname)", "--contains", hash}, path);
  if (!refs.success) return search_failure(path, refs);
  for (std::string_view ref : split_lines(refs.out))
    if (!ref.empty() && !ref.starts_with("refs/quorvel/")) return true;
  RunResult head = run_git({"merge-base", "--is-ancestor", hash, "HEAD"}, path);
  if (head.exit_code == 0) return true;
  // 1: not an ancestor; more: no HEAD yet (a repository without commits) or git could not look.
  if (head.exit_code == 1 || !run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).success) return false;
  return search_failure(path, head);
}

Commits only_in_graph(const std::string& path, Commits found) {
  if (!found) return found;
  std::vector<CommitEntry> shown;
  for (CommitEntry& commit : found.value()) {
    const Result<bool> in = in_graph(path, commit.sha);
    if (!in) return in.failure();
    if (in.value()) shown.push_back(std::move(commit));
  }
  return shown;
}

}  // namespace

Result<std::vector<CommitEntry>> GitEngine::search_commits(const std::string& path, const std::string& query,
                                                           SearchField field, int64_t limit) {
  const std::vector<CommitEntry> none;
  // git matches patterns line by line: text with a line break can match no line.
  if (trim_view(query).empty() || query.find('\n') != std::string::npos) return none;
  switch (field) {
    case SearchField::Sha: break;  // below
    // Each value is attached to its option, so a query that starts with a dash stays a value.
    case SearchField::Message:
      return log_entries(path, over_graph({"--fixed-strings", "--regexp-ignore-case", "--grep=" + query}), limit, true);
    case SearchField::Author:
      return log_entries(path, over_graph({"--fixed-strings", "--regexp-ignore-case", "--author=" + query}), limit, true);
    // A merge's own change is its difference from its first parent: text that only its conflict
    // resolution brought in is found there.
    case SearchField::Content:
      return log_entries(path, over_graph({"--diff-merges=first-parent", "--no-patch", "-S" + query}), limit, true);
    case SearchField::Path: return log_entries(path, over_graph({"--", query}), limit);
  }
  // A hash prefix or a plain reference name is first given to log itself, which resolves it
  // exactly as rev-parse would: one git run instead of two when it names a commit. Only text
  // that cannot be revision syntax goes this way (no range, no ^ or ~ steps, no @{...}).
  if (is_plain_name(query)) {
    const Commits named = log_entries(path, {"--no-walk=sorted", "--end-of-options", query + "^{commit}", "--"}, limit);
    if (named) return only_in_graph(path, named);
  }
  const Hashes commits = commits_named(path, query);
  if (!commits) return commits.failure();
  if (commits->empty()) return none;
  std::vector<std::string> selection = {"--no-walk=sorted"};
  selection.insert(selection.end(), commits->begin(), commits->end());  // hashes: never options
  return only_in_graph(path, log_entries(path, selection, limit));
}
