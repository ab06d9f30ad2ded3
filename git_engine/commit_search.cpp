// Searching the history of every reference for commits: by message, author, hash or revision
// name, added or removed text, or a path they touch. The query is always literal text: git
// never reads it as an option, a pattern or a revision search.

#include "git_engine.hpp"
#include "log_records.hpp"

namespace {

bool is_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return !text.empty();
}

std::vector<CommitEntry> log_entries(const std::string& path, const std::vector<std::string>& selection,
                                     int64_t limit) {
  std::vector<std::string> args = {"--literal-pathspecs", "log", "--max-count=" + std::to_string(limit)};
  const std::vector<std::string> graph = graph_log_arguments();
  args.insert(args.end(), graph.begin(), graph.end());
  args.insert(args.end(), selection.begin(), selection.end());
  return parse_log(run_git(args, path), true);
}

// Hashes of the commits whose id starts with the hex digits of `prefix` (git wants at least
// four); an ambiguous prefix names several.
std::vector<std::string> commits_with_prefix(const std::string& path, const std::string& prefix) {
  if (prefix.size() < 4 || !is_hex(prefix)) return {};
  RunResult objects = run_git({"rev-parse", "--disambiguate=" + to_lower_ascii(prefix)}, path);
  if (!objects.success || trim_view(objects.out).empty()) return {};
  RunResult kinds = run_git({"cat-file", "--batch-check=%(objecttype) %(objectname)"}, path, objects.out);
  std::vector<std::string> commits;
  for (std::string_view line : split_lines(kinds.out))
    if (line.starts_with("commit ")) commits.emplace_back(line.substr(7));
  return commits;
}

// The commits a hash prefix or a revision name (branch, tag, HEAD~2, ...) stands for. Revision
// syntax that searches messages by pattern (":/text", "rev^{/text}") is not a name.
std::vector<std::string> commits_named(const std::string& path, const std::string& query) {
  if (query.find(":/") != std::string::npos || query.find("{/") != std::string::npos) return {};
  RunResult named = run_git({"rev-parse", "--verify", "--quiet", "--end-of-options", query + "^{commit}"}, path);
  const std::string hash = trim(named.out);
  if (named.success && is_hex(hash)) return {hash};
  return commits_with_prefix(path, query);
}

}  // namespace

std::vector<CommitEntry> GitEngine::search_commits(const std::string& path, const std::string& query,
                                                   const std::string& field, int64_t limit) {
  // git matches patterns line by line: text with a line break can match no line.
  if (trim_view(query).empty() || query.find('\n') != std::string::npos) return {};
  if (field == "sha") {
    std::vector<std::string> commits = commits_named(path, query);
    if (commits.empty()) return {};
    std::vector<std::string> selection = {"--no-walk=sorted"};
    selection.insert(selection.end(), commits.begin(), commits.end());  // hashes: never options
    return log_entries(path, selection, limit);
  }
  // Each value is attached to its option, so a query that starts with a dash stays a value.
  if (field == "message")
    return log_entries(path, {"--all", "--fixed-strings", "--regexp-ignore-case", "--grep=" + query}, limit);
  if (field == "author")
    return log_entries(path, {"--all", "--fixed-strings", "--regexp-ignore-case", "--author=" + query}, limit);
  if (field == "content") return log_entries(path, {"--all", "-S" + query}, limit);
  if (field == "path") return log_entries(path, {"--all", "--", query}, limit);
  return {};
}
