// Creating and deleting tags, here and on a remote.
//
// Tag and remote names come from the page. A name is checked as a tag name by git itself before
// it is used, so it can never be read as an option, and pushes name the full "refs/tags/..." ref
// so that a name can never become a branch, a pattern or a forced push of another ref.

#include "git_engine.hpp"
#include "remote_tags.hpp"

namespace {

// The window has no terminal to answer a credential prompt on (see remotes.cpp).
const std::vector<EnvOverride> kNoTerminalPrompt = {{"GIT_TERMINAL_PROMPT", "0"}};

bool looks_like_option(const std::string& name) { return !name.empty() && name.front() == '-'; }

// Empty when `name` is a valid tag name, otherwise the sentence that says why not.
std::string tag_name_problem(const std::string& path, const std::string& name) {
  if (name.empty()) return "A tag needs a name.";
  // check-ref-format answers by exit code alone; "refs/tags/" makes the name a full ref, so a
  // leading "-" or a ":" or "*" is judged as part of a ref name, never as an option or pattern.
  if (looks_like_option(name) || !run_git({"check-ref-format", "refs/tags/" + name}, path).success)
    return "'" + name + "' is not a valid tag name.";
  return "";
}

std::string remote_name_problem(const std::string& remote) {
  if (remote.empty() || looks_like_option(remote)) return "'" + remote + "' is not a valid remote name.";
  return "";
}

RunResult push_tag_ref(const std::string& path, const std::string& remote, const std::string& source_and_target) {
  std::vector<std::string> args;
  // A remote set up as a mirror would make git refuse any named ref; only the tag is meant.
  if (remote.find_first_of("=\n") == std::string::npos) args = {"-c", "remote." + remote + ".mirror=false"};
  args.insert(args.end(), {"push", "--end-of-options", remote, source_and_target});
  return run_git_with_env(args, path, std::nullopt, kNoTerminalPrompt);
}

}  // namespace

OpResult GitEngine::create_tag(const std::string& path, const std::string& name, const std::string& sha,
                               const std::string& message) {
  if (auto problem = tag_name_problem(path, name); !problem.empty()) return {false, problem};
  if (sha.empty() || looks_like_option(sha)) return {false, "'" + sha + "' is not a valid commit."};
  RunResult target = run_git({"rev-parse", "--verify", "--quiet", "--end-of-options", sha + "^{commit}"}, path);
  if (!target.success) return {false, "There is no commit '" + sha + "' to tag."};
  const std::string commit = trim(target.out);
  if (message.empty()) return op_result_explained(run_git({"tag", "--end-of-options", name, commit}, path));
  // The message goes through standard input, so no text of it is ever an argument; "whitespace"
  // keeps lines that begin with "#", which the default clean-up would drop.
  return op_result_explained(
      run_git({"tag", "-a", "--cleanup=whitespace", "-F", "-", "--end-of-options", name, commit}, path, message));
}

OpResult GitEngine::delete_tag(const std::string& path, const std::string& name) {
  if (auto problem = tag_name_problem(path, name); !problem.empty()) return {false, problem};
  return op_result_explained(run_git({"tag", "-d", "--end-of-options", name}, path));
}

OpResult GitEngine::push_tag(const std::string& path, const std::string& remote, const std::string& name) {
  if (auto problem = remote_name_problem(remote); !problem.empty()) return {false, problem};
  if (auto problem = tag_name_problem(path, name); !problem.empty()) return {false, problem};
  const std::string ref = "refs/tags/" + name;
  if (!run_git({"rev-parse", "--verify", "--quiet", ref}, path).success)
    return {false, "There is no tag '" + name + "' here to push."};
  return op_result_explained(push_tag_ref(path, remote, ref + ":" + ref));
}

OpResult GitEngine::delete_remote_tag(const std::string& path, const std::string& remote, const std::string& name) {
  if (auto problem = remote_name_problem(remote); !problem.empty()) return {false, problem};
  if (auto problem = tag_name_problem(path, name); !problem.empty()) return {false, problem};
  return op_result_explained(push_tag_ref(path, remote, ":refs/tags/" + name));
}

Json list_remote_tags(const std::string& path, const std::string& remote) {
  Json answer = {{"remote", remote}, {"known", false}, {"tags", Json::array()}};
  if (auto problem = remote_name_problem(remote); !problem.empty()) {
    answer["error"] = problem;
    return answer;
  }
  // --refs leaves out the "^{}" lines of annotated tags; each line is "<hash>\t<ref>".
  RunResult r = run_git_with_env({"ls-remote", "--tags", "--refs", "--end-of-options", remote}, path, std::nullopt,
                                 kNoTerminalPrompt);
  if (!r.success) {
    answer["error"] = r.err;
    return answer;
  }
  const std::string prefix = "refs/tags/";
  for (std::string_view line : split_lines(r.out)) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view ref = line.substr(tab + 1);
    if (ref.starts_with(prefix)) answer["tags"].push_back(std::string(ref.substr(prefix.size())));
  }
  answer["known"] = true;
  return answer;
}
