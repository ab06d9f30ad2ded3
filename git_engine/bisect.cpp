// Finding the commit that brought a fault in: git's bisect, started from a bad and a good
// commit, marked step by step, stopped back where it began. The state is read from what git
// keeps (BISECT_START, BISECT_TERMS and refs/bisect/), so a bisect begun in a terminal shows
// the same way; the estimate of what is left is git's own (rev-list --bisect-vars).

#include <fstream>

#include "git_engine.hpp"
#include "picked_commits.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

struct Terms {
  std::string bad = "bad";
  std::string good = "good";
};

std::optional<fs::path> bisect_dir(const std::string& path) {
  std::optional<fs::path> dir = git_dir_of(path);
  std::error_code ec;
  if (!dir || !fs::exists(*dir / "BISECT_START", ec)) return std::nullopt;
  return dir;
}

// A bisect started with other words for bad and good (--term-new, old/new) names its refs so.
Terms terms_of(const fs::path& git_dir) {
  Terms terms;
  std::ifstream in(git_dir / "BISECT_TERMS");
  std::string bad, good;
  if (in && std::getline(in, bad) && std::getline(in, good) && !bad.empty() && !good.empty()) {
    terms.bad = bad;
    terms.good = good;
  }
  return terms;
}

std::string sha_of(const std::string& path, const std::string& ref) {
  RunResult r = run_git({"rev-parse", "--verify", "--quiet", "--end-of-options", ref}, path);
  return r.success ? trim(r.out) : "";
}

std::vector<std::string> refs_under(const std::string& path, const std::string& prefix) {
  std::vector<std::string> shas;
  RunResult r = run_git({"for-each-ref", "--format=%(objectname)", "--end-of-options", prefix}, path);
  if (!r.success) return shas;
  for (const auto& line : split_lines(r.out))
    if (const std::string sha = trim(std::string(line)); !sha.empty()) shas.push_back(sha);
  return shas;
}

const char* verdict_word(BisectVerdict verdict) {
  switch (verdict) {
    case BisectVerdict::Good: return "good";
    case BisectVerdict::Bad: return "bad";
    case BisectVerdict::Skip: return "skip";
  }
  return "skip";
}

}  // namespace

OpResult GitEngine::bisect_start(const std::string& path, const std::string& bad, const std::string& good) {
  if (!git_dir_of(path)) return {false, "\"" + path + "\" is not a Git repository."};
  if (bisect_dir(path)) return {false, "A bisect is already running. Stop it before starting another."};
  if (const std::string stopped = stopped_operation(path); !stopped.empty())
    return {false, "A " + stopped + " is stopped half-way: continue or abort it first."};
  const std::optional<ResolvedCommit> bad_commit = resolve_commit(path, bad);
  if (!bad_commit) return {false, "There is no commit '" + bad + "' to mark as bad."};
  const std::optional<ResolvedCommit> good_commit = resolve_commit(path, good);
  if (!good_commit) return {false, "There is no commit '" + good + "' to mark as good."};
  if (bad_commit->sha == good_commit->sha) return {false, "The bad and the good commit must differ."};
  // The good commit must come before the bad one, or git has nothing between them to search.
  if (!run_git({"merge-base", "--is-ancestor", good_commit->sha, bad_commit->sha}, path).success)
    return {false, "The good commit must be an ancestor of the bad one."};
  RunResult r = run_git({"bisect", "start", bad_commit->sha, good_commit->sha, "--"}, path);
  // A checkout that failed (local changes in the way) leaves the bisect's files: take them back.
  if (!r.success && bisect_dir(path)) run_git({"bisect", "reset"}, path);
  return op_result_of(r);
}

OpResult GitEngine::bisect_mark(const std::string& path, BisectVerdict verdict) {
  const std::optional<fs::path> dir = bisect_dir(path);
  if (!dir) return {false, "No bisect is running."};
  const Terms terms = terms_of(*dir);
  const std::string word = verdict == BisectVerdict::Good  ? terms.good
                           : verdict == BisectVerdict::Bad ? terms.bad
                                                           : std::string(verdict_word(verdict));
  return op_result_explained(run_git({"bisect", word}, path));
}

OpResult GitEngine::bisect_reset(const std::string& path) {
  if (!bisect_dir(path)) return {false, "No bisect is running."};
  return op_result_explained(run_git({"bisect", "reset"}, path));
}

Result<Json> GitEngine::get_bisect_state(const std::string& path) {
  const std::optional<fs::path> dir = bisect_dir(path);
  if (!dir) {
    if (!git_dir_of(path)) return OpResult{false, "\"" + path + "\" is not a Git repository."};
    return Json(nullptr);
  }
  const Terms terms = terms_of(*dir);
  const std::string bad = sha_of(path, "refs/bisect/" + terms.bad);
  const std::vector<std::string> good = refs_under(path, "refs/bisect/" + terms.good + "-*");
  Json state = {{"bad", bad.empty() ? Json(nullptr) : Json(bad)},
                {"good", good},
                {"current", sha_of(path, "HEAD")},
                {"remaining", nullptr},
                {"first_bad", nullptr}};
  if (bad.empty() || good.empty()) return state;  // marks still missing: git has not begun to search
  // What is left: the bad commit and what it reaches that no good commit does.
  std::vector<std::string> args = {"rev-list", "--bisect-vars", bad, "--not"};
  args.insert(args.end(), good.begin(), good.end());
  RunResult vars = run_git(args, path);
  if (!vars.success) return OpResult{false, read_failure_text(path, vars, "read the bisect's state")};
  int64_t all = 0;
  for (const std::string_view view : split_lines(vars.out)) {
    const std::string line(view);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    std::string value = trim(line.substr(eq + 1));
    if (!value.empty() && value.front() == '\'') value = value.substr(1, value.size() - 2);
    try {
      if (key == "bisect_nr") state["remaining"] = std::stoll(value);
      if (key == "bisect_steps") state["steps"] = std::stoll(value);
      if (key == "bisect_all") all = std::stoll(value);
    } catch (const std::exception&) {
    }
  }
  // Found once the bad commit is all that is left between the good ones and it.
  if (all == 1) {
    state["first_bad"] = bad;
    state["remaining"] = 0;
    state["steps"] = 0;
  }
  return state;
}
