// One commit in detail: metadata and changed files, its whole file tree, and extraction of
// chosen files into a folder.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "git_engine.hpp"
#include "name_status.hpp"
#include "nul_separated.hpp"
#include "relative_paths.hpp"
#include "work_tree_files.hpp"

namespace fs = std::filesystem;

namespace {

std::string details_format() {
  std::string format = "--format=";
  const char* fields[] = {"%H", "%P", "%an", "%ae", "%cn", "%ce", "%at", "%s", "%b"};
  for (size_t i = 0; i < std::size(fields); ++i) format += (i ? _SEP : "") + fields[i];
  return format;
}

int64_t digits_value(std::string_view text) {
  if (!is_all_digits(text)) return 0;
  try {
    return std::stoll(std::string(text));
  } catch (const std::exception&) {
    return 0;
  }
}

// git's own verification (gpg, gpgsm or ssh-keygen with the user's allowed-signers file; an
// untrusted repository's own gpg programs are switched off by the guard). %G? is one letter:
// G good, B bad, U good from a key of unknown validity, E not checkable (the key is missing),
// X / Y expired signature or key, R revoked key, N none.
CommitDetails::Signature commit_signature(const std::string& path, const std::string& sha) {
  CommitDetails::Signature signature;
  RunResult r = run_git({"log", "-1", "--no-walk", "--format=%G?%x00%GS%x00%GK", "--end-of-options", sha, "--"}, path);
  if (!r.success || r.out.empty()) return signature;
  std::vector<std::string_view> fields = split(r.out, std::string_view("\0", 1));
  const char letter = fields[0].empty() ? 'N' : fields[0].front();
  switch (letter) {
    case 'G': signature.status = "good"; break;
    case 'B': signature.status = "bad"; break;
    case 'U':
    case 'E': signature.status = "unknown_key"; break;
    case 'X':
    case 'Y': signature.status = "expired"; break;
    case 'R': signature.status = "revoked"; break;
    default: signature.status = "none"; break;
  }
  if (signature.status != "none") {
    if (fields.size() > 1) signature.signer = trim(fields[1]);
    if (fields.size() > 2) signature.key = trim(fields[2]);
  }
  return signature;
}

}  // namespace

CommitDetails GitEngine::get_commit_details(const std::string& path, const std::string& sha,
                                            const std::optional<int64_t>& parent) {
  CommitDetails details;
  // Explicit options keep signatures, colours and the user's output encoding out of the fields.
  RunResult r = run_git_keeping_cr({"show", "--no-patch", "--no-color", "--no-show-signature", "--encoding=UTF-8",
                         details_format(), "--end-of-options", sha, "--"},
                        path);
  if (!r.success || r.out.empty()) return details;
  std::vector<std::string_view> parts = split(r.out, _SEP);
  if (parts.size() < 8) return details;

  details.found = true;
  details.sha = std::string(parts[0]);
  details.short_sha = details.sha.substr(0, 7);
  for (std::string_view parent : split_whitespace(parts[1])) details.parents.emplace_back(parent);
  details.author_name = std::string(parts[2]);
  details.author_email = std::string(parts[3]);
  details.committer_name = std::string(parts[4]);
  details.committer_email = std::string(parts[5]);
  details.timestamp = digits_value(parts[6]);
  details.subject = std::string(parts[7]);
  details.body = parts.size() > 8 ? trim(parts[8]) : "";
  details.signature = commit_signature(path, details.sha);

  // A merge lists what it changed against one parent, as peers show it: the first unless
  // another is asked for (`show` alone lists nothing for a merge without conflicts).
  // -M: renames are found, copies are not, whatever the user's diff.renames says.
  std::vector<std::string> list = {"--no-color", "--no-ext-diff", "--no-relative", "-M", "--name-status", "-z"};
  const int64_t parent_number = parent.value_or(1);
  if (parent_number < 1 || (parent_number > 1 && static_cast<size_t>(parent_number) > details.parents.size())) {
    return details;
  }
  if (parent_number == 1) {
    list.insert(list.begin(), "show");
    list.insert(list.end(), {"--no-show-signature", "--format=", "-m", "--first-parent", "--end-of-options",
                             details.sha, "--"});
  } else {
    list.insert(list.begin(), "diff");
    list.insert(list.end(), {"--end-of-options", details.parents[parent_number - 1], details.sha, "--"});
  }
  RunResult files = run_git_bytes(list, path);
  details.files = parse_name_status(files.out);
  return details;
}

namespace {

Result<std::string> list_commit_files(const std::string& path, const std::string& sha) {
  RunResult r =
      run_git_bytes({"ls-tree", "-r", "--name-only", "-z", "--full-tree", "--end-of-options", sha}, path);
  if (!r.success) return OpResult{false, read_failure_text(path, r, "list the files of " + sha)};
  return std::move(r.out);
}

}  // namespace

// Written from git's list directly: a tree of 100,000 files would otherwise be 100,000 strings
// made and freed for one answer.
Result<std::string> GitEngine::get_commit_file_tree(const std::string& path, const std::string& sha) {
  Result<std::string> listed = list_commit_files(path, sha);
  if (!listed) return listed;
  return names_json_text(listed.value());
}

Result<std::vector<std::string>> GitEngine::commit_file_tree_entries(const std::string& path, const std::string& sha) {
  Result<std::string> listed = list_commit_files(path, sha);
  if (!listed) return OpResult{false, listed.error()};
  const std::string& out = listed.value();
  std::vector<std::string> files;
  if (out.empty()) return files;
  for (std::string_view name : split(out, std::string_view("\0", 1)))
    if (!name.empty()) files.emplace_back(name);
  return files;
}

OpResult GitEngine::extract_files(const std::string& path, const std::string& sha,
                                  const std::vector<std::string>& files, const std::string& target_dir) {
  try {
    std::error_code ec;
    const fs::path target = utf8_path(target_dir);
    if (!fs::exists(target, ec)) return {false, "Target directory does not exist: " + target_dir};
    // The names come from the page: each must land inside the target, so none is written
    // unless all of them do.
    for (const auto& file : files)
      if (file.empty() || !stays_inside_folder(file))
        return {false, "Cannot extract \"" + file + "\": the path would lead outside the target directory."};
    // A link already in the target (keys/ -> elsewhere) would carry a write out of it.
    for (const auto& file : files)
      if (const std::string why = why_not_writable_inside(target_dir, file); !why.empty())
        return {false, "Cannot extract \"" + file + "\": " + why};

    for (const auto& file : files) {
      RunResult p = run_git_bytes({"show", "--end-of-options", sha + ":" + file}, path);
      if (p.exit_code < 0) return {false, p.err};
      if (!p.success) return {false, "Failed to extract " + file + ": " + p.err};

      const fs::path destination = target / utf8_path(file);
      fs::create_directories(destination.parent_path(), ec);
      if (ec) return {false, "Cannot create " + utf8_string(destination.parent_path()) + ": " + ec.message()};
      std::ofstream out(destination, std::ios::binary | std::ios::trunc);
      if (out) out.write(p.out.data(), static_cast<std::streamsize>(p.out.size()));
      out.close();
      if (!out) return {false, "Cannot write " + utf8_string(destination) + ": " + std::strerror(errno)};
    }
    return {true, ""};
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
}
