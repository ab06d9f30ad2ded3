// Who last changed each line of a file: the working file (lines not yet committed carry a hash
// of zeros) or the file as it is in a commit. Reads git's porcelain output in one pass, so a
// file of many thousand lines costs little more than git's own work.

#include <charconv>
#include <unordered_map>

#include "git_engine.hpp"
#include "nul_separated.hpp"

namespace {

bool is_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return !text.empty();
}

int64_t number_at(std::string_view text) {
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// File names in blame's key lines are quoted the way git quotes names in C style when they hold
// a double quote, a backslash or a control character; anything else arrives as it is.
std::string unquote_c_style(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  text = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'v': out.push_back('\v'); break;
      case 'f': out.push_back('\f'); break;
      case 'r': out.push_back('\r'); break;
      default:
        if (c >= '0' && c <= '3' && i + 2 < text.size()) {
          out.push_back(static_cast<char>(((c - '0') << 6) | ((text[i + 1] - '0') << 3) | (text[i + 2] - '0')));
          i += 2;
        } else {
          out.push_back(c);  // \" and \\ stand for themselves
        }
    }
  }
  return out;
}

// The porcelain output is a run of groups: a header "<hash> <original line> <final line>
// [<count>]", the commit's details the first time it appears (and its file name whenever it
// may differ), then the line itself after a tab.
Blame parse_porcelain(std::string_view out) {
  Blame blame;
  std::unordered_map<std::string, size_t> index;  // hash -> position in blame.commits
  std::vector<std::string> last_path;             // per commit: the name its lines were found under
  size_t current = 0;
  BlameLine pending;
  bool have_header = false;

  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string_view::npos) end = out.size();
    std::string_view line = out.substr(start, end - start);
    start = end + 1;

    if (line.starts_with('\t')) {
      if (!have_header) continue;
      line.remove_prefix(1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      pending.content = std::string(line);
      pending.original_path = last_path[current];
      blame.lines.push_back(std::move(pending));
      pending = BlameLine{};
      have_header = false;
      continue;
    }
    const size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);

    if (key.size() >= 40 && is_hex(key)) {
      auto [it, added] = index.try_emplace(std::string(key), blame.commits.size());
      if (added) {
        blame.commits.push_back(BlameCommit{});
        blame.commits.back().sha = it->first;
        last_path.emplace_back();
      }
      current = it->second;
      pending.sha = it->first;
      const auto numbers = split_whitespace(value);
      pending.original_line = numbers.size() > 0 ? number_at(numbers[0]) : 0;
      pending.line = numbers.size() > 1 ? number_at(numbers[1]) : 0;
      have_header = true;
      continue;
    }
    if (blame.commits.empty()) continue;
    BlameCommit& commit = blame.commits[current];
    if (key == "author") {
      commit.author_name = std::string(value);
    } else if (key == "author-mail") {
      std::string_view mail = value;
      if (mail.starts_with('<') && mail.ends_with('>')) mail = mail.substr(1, mail.size() - 2);
      commit.author_email = std::string(mail);
    } else if (key == "author-time") {
      commit.timestamp = number_at(value);
    } else if (key == "summary") {
      commit.subject = std::string(value);
    } else if (key == "previous") {
      const size_t gap = value.find(' ');
      if (gap != std::string_view::npos) {
        commit.previous_sha = std::string(value.substr(0, gap));
        commit.previous_path = unquote_c_style(value.substr(gap + 1));
      }
    } else if (key == "filename") {
      last_path[current] = unquote_c_style(value);
    }
  }
  return blame;
}

}  // namespace

Blame GitEngine::get_blame(const std::string& path, const std::string& file_path,
                           const std::optional<std::string>& sha) {
  // blame takes no --end-of-options: a commit named by the page is first turned into its hash,
  // which cannot be read as an option.
  std::string commit;
  if (sha && !sha->empty()) {
    if (is_hex(*sha)) {
      commit = *sha;
    } else {
      RunResult resolved = run_git({"rev-parse", "--verify", "--quiet", "--end-of-options", *sha + "^{commit}"}, path);
      const std::string hash = trim(resolved.out);
      if (!resolved.success || !is_hex(hash)) return Blame{{}, {}, "There is no commit named \"" + *sha + "\"."};
      commit = hash;
    }
  }
  std::vector<std::string> args = {"blame", "--porcelain"};
  if (!commit.empty()) args.push_back(commit);
  args.insert(args.end(), {"--", file_path});
  // Standard output as it is: a carriage return inside a line must not end it.
  RunResult r = run_git_nul_separated(args, path);
  if (!r.success) return Blame{{}, {}, "Cannot blame \"" + file_path + "\": " + trim(r.err)};
  return parse_porcelain(r.out);
}
