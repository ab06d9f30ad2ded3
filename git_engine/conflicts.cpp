// A stopped operation's conflicted files: read one with git's markers and each side as the
// index holds it, save its resolution, or settle the whole file with one side's version.

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "discard_history.hpp"
#include "git_engine.hpp"
#include "image_bytes.hpp"
#include "merge_preview.hpp"
#include "nul_separated.hpp"
#include "work_tree_files.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kLineEnd = "\r\n";
#else
const char* const kLineEnd = "\n";
#endif

// The file a page-supplied repository-relative path names, or nothing when it would lie outside
// the repository: an absolute path, ".." that climbs out, or a link that points elsewhere.
std::optional<fs::path> file_inside(const std::string& repo, const std::string& file_path) {
  const fs::path relative = utf8_path(file_path);
  if (relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(utf8_path(repo), ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::weakly_canonical(root / relative, ec);
  if (ec) return std::nullopt;
  const fs::path inside = file.lexically_relative(root);
  if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
  return root / relative;
}

// What the last failed open, read or write said, as a sentence for the page.
std::string file_error(const std::string& what, const fs::path& file) {
  const int code = errno;
  std::string text = what + " " + utf8_string(file);
  if (code != 0) text += ": " + std::generic_category().message(code);
  return text;
}

ConflictContent failed_read(std::string why) {
  ConflictContent c;
  c.error = std::move(why);
  return c;
}

std::string outside_error(const std::string& file_path) {
  return "The file path '" + file_path + "' is outside the repository.";
}

}  // namespace

namespace {

struct IndexStage {
  std::string mode, oid;
};

// The unmerged entries of one file: stages 1 (base), 2 (ours) and 3 (theirs), each absent where
// that side has no file. Nothing when git could not say.
std::optional<std::array<std::optional<IndexStage>, 3>> unmerged_stages(const std::string& path,
                                                                        const std::string& file_path) {
  const RunResult r = run_git_nul_separated({"--literal-pathspecs", "ls-files", "-u", "-z", "--", file_path}, path);
  if (!r.success) return std::nullopt;
  std::array<std::optional<IndexStage>, 3> stages;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\0', start);
    if (end == std::string::npos) end = r.out.size();
    const std::string entry = r.out.substr(start, end - start);
    start = end + 1;
    const size_t tab = entry.find('\t');
    if (tab == std::string::npos || tab < 2 || entry.substr(tab + 1) != file_path) continue;
    const int stage = entry[tab - 1] - '0';
    const size_t sp = entry.find(' ');
    if (stage < 1 || stage > 3 || sp == std::string::npos) continue;
    stages[stage - 1] = IndexStage{entry.substr(0, sp), entry.substr(sp + 1, entry.find(' ', sp + 1) - sp - 1)};
  }
  return stages;
}

struct SideRead {
  std::optional<std::string> text;
  std::optional<std::string> bytes;  // a binary side small enough to read
  std::optional<uint64_t> size;
  bool binary = false;
};

SideRead read_side(const std::string& path, const IndexStage& stage) {
  SideRead side;
  if (stage.mode == "160000") {  // a submodule's side is the commit it points at, as git's diff shows it
    side.text = "Subproject commit " + stage.oid + "\n";
    return side;
  }
  const RunResult size = run_git({"cat-file", "-s", stage.oid}, path);
  if (!size.success) return side;
  side.size = std::strtoull(trim(size.out).c_str(), nullptr, 10);
  if (*side.size > kMaxShownFileBytes) return side;
  RunResult blob = run_git_bytes({"cat-file", "blob", stage.oid}, path);
  if (!blob.success) return side;
  if (looks_binary(blob.out)) {
    side.binary = true;
    side.bytes = std::move(blob.out);
  } else {
    side.text = normalise_line_ends(decode_utf8(std::move(blob.out)));
  }
  return side;
}

// The kind the index alone shows; a rename looks like a deletion there.
std::string kind_from_index(const std::array<std::optional<IndexStage>, 3>& stages, bool binary) {
  const bool base = stages[0].has_value(), ours = stages[1].has_value(), theirs = stages[2].has_value();
  if (std::any_of(stages.begin(), stages.end(), [](const auto& s) { return s && s->mode == "160000"; }))
    return "submodule";
  if (base && ours != theirs) return "modify_delete";
  if (binary) return "binary";
  if (!base && ours && theirs) return "add_add";
  if (base && ours && theirs) return "content";
  return "other";
}

}  // namespace

ConflictContent GitEngine::get_conflict_file_content(const std::string& path, const std::string& file_path) {
  if (!file_inside(path, file_path)) return failed_read(outside_error(file_path));
  ConflictContent answer;
  const auto stages = unmerged_stages(path, file_path);
  const bool conflicted = stages && std::any_of(stages->begin(), stages->end(), [](const auto& s) { return s.has_value(); });
  if (conflicted) {
    SideRead sides[3];
    for (int i = 0; i < 3; ++i)
      if ((*stages)[i]) sides[i] = read_side(path, *(*stages)[i]);
    answer.base = sides[0].text, answer.ours = sides[1].text, answer.theirs = sides[2].text;
    answer.base_size = sides[0].size, answer.ours_size = sides[1].size, answer.theirs_size = sides[2].size;
    answer.binary = sides[0].binary || sides[1].binary || sides[2].binary;
    answer.kind = stopped_conflict_kind(path, file_path).value_or(kind_from_index(*stages, answer.binary));
    if (answer.binary) {
      const std::string type = image_type_of(file_path);
      const auto image = [&](const SideRead& side) -> std::optional<std::string> {
        if (side.bytes && starts_like(*side.bytes, type)) return base64(*side.bytes);
        return std::nullopt;
      };
      if (!type.empty()) {
        answer.image_type = type;
        answer.ours_image = image(sides[1]);
        answer.theirs_image = image(sides[2]);
      }
    }
  }
  WorkTreeFile file = read_work_tree_file(path, file_path, kMaxShownFileBytes);
  using Kind = WorkTreeFile::Kind;
  // A conflicted file is answered with its sides even when the work tree has no text of it
  // (deleted there, or binary): the page offers the whole-file choices then.
  const auto no_text = [&](std::string why) {
    if (conflicted) return answer;
    return failed_read(std::move(why));
  };
  switch (file.kind) {
    case Kind::Regular:
      if (looks_binary(file.bytes)) {
        answer.binary = true;
        return no_text(file_path + " is a binary file; it cannot be edited as text here.");
      }
      answer.content = normalise_line_ends(decode_utf8(std::move(file.bytes)));
      return answer;
    case Kind::Missing: return no_text("File not found");
    case Kind::Folder: return no_text("Could not read " + file_path + ": it is a folder");
    case Kind::Link:
      return no_text(file_path + " is a symbolic link; it is not followed, so there is no text to edit here.");
    case Kind::Special:
      return no_text(file_path + " is not a regular file (it is a FIFO, a device or a socket), so it is not read.");
    case Kind::TooLarge:
      return no_text(file_path + " is too large to edit here (" + std::to_string(file.size) + " bytes).");
    case Kind::Outside: return failed_read(outside_error(file_path));
    case Kind::Failed: return no_text(file.error);
  }
  return no_text(file.error);
}

OpResult GitEngine::resolve_conflict(const std::string& path, const std::string& file_path,
                                     const std::string& resolved_content) {
  const std::optional<fs::path> file = file_inside(path, file_path);
  if (!file) return {false, outside_error(file_path)};
  // Writing through a link would change its target; opening a FIFO would wait for a reader.
  const fs::path normal = utf8_path(file_path).lexically_normal();
  if (const std::string why = why_not_writable_inside(path, utf8_string(normal)); !why.empty())
    return {false, "Cannot save " + file_path + ": " + why};
  std::string text;
  text.reserve(resolved_content.size());
  for (char c : resolved_content) {
    if (c == '\n') text += kLineEnd;
    else text += c;
  }
  errno = 0;
  std::ofstream out(utf8_path(path) / normal, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return {false, file_error("Could not write", *file)};
  // Only this file is staged, even when its name looks like a pattern that matches others.
  RunResult r = run_git({"--literal-pathspecs", "add", "--", file_path}, path);
  if (!r.success) return {false, r.err, outcome_after_failure(path)};
  return {true, ""};
}

OpResult GitEngine::resolve_conflict_with(const std::string& path, const std::string& file_path,
                                          const std::string& choice) {
  if (choice != "ours" && choice != "theirs" && choice != "delete")
    return {false, "Choose ours, theirs or delete for " + file_path + "."};
  if (!file_inside(path, file_path)) return {false, outside_error(file_path)};
  const auto stages = unmerged_stages(path, file_path);
  if (!stages) return {false, "Could not read the conflict in " + file_path + "."};
  if (std::none_of(stages->begin(), stages->end(), [](const auto& s) { return s.has_value(); }))
    return {false, file_path + " has no conflict to resolve."};
  // What the work tree holds of the file now (markers, edits made so far) can be put back.
  DiscardBackup kept = DiscardBackup::keep(path, {file_path});
  if (!kept.kept()) return {false, "Nothing was changed: " + kept.error()};
  const std::optional<IndexStage>& side = choice == "ours" ? (*stages)[1] : choice == "theirs" ? (*stages)[2] : std::nullopt;
  if (!side) {
    // Deleting, or taking the side that deleted the file.
    RunResult r = run_git({"--literal-pathspecs", "rm", "-q", "-f", "--", file_path}, path);
    if (!r.success) return {false, r.err, outcome_after_failure(path)};
    return {true, ""};
  }
  // The side's entry becomes the resolved one, and the work tree gets its content.
  RunResult staged = run_git({"update-index", "-z", "--index-info"}, path,
                             side->mode + " " + side->oid + " 0\t" + file_path + std::string(1, '\0'));
  if (!staged.success) return {false, staged.err, outcome_after_failure(path)};
  if (side->mode != "160000") {
    RunResult written = run_git({"--literal-pathspecs", "checkout", "--", file_path}, path);
    if (!written.success) return {false, written.err, outcome_after_failure(path)};
  }
  return {true, ""};
}

OpResult GitEngine::open_merge_tool(const std::string& path, const std::string& file_path) {
  if (!file_inside(path, file_path)) return {false, outside_error(file_path)};
  const auto stages = unmerged_stages(path, file_path);
  if (!stages || std::none_of(stages->begin(), stages->end(), [](const auto& s) { return s.has_value(); }))
    return {false, file_path + " has no conflict to resolve."};
  // Without merge.tool git would guess a tool, and could pick one that needs a terminal.
  const RunResult tool = run_git({"config", "--get", "merge.tool"}, path);
  if (trim(tool.out).empty())
    return {false, "No merge tool is set: choose one in your git configuration (git config --global merge.tool <name>)."};
  // The guard keeps an untrusted repository's own tool commands from running (they are then
  // "not available"). Standard input is closed: git must not wait for an answer nobody can give.
  RunResult r = run_git({"--literal-pathspecs", "mergetool", "--no-prompt", "--", file_path}, path, std::string());
  const auto after = unmerged_stages(path, file_path);
  const bool resolved = after && std::none_of(after->begin(), after->end(), [](const auto& s) { return s.has_value(); });
  if (!r.success || !resolved) {
    std::string said = trim(r.err).empty() ? trim(r.out) : trim(r.err);
    return {false, "The merge tool did not resolve " + file_path + "." + (said.empty() ? "" : "\n" + said),
            outcome_after_failure(path)};
  }
  return {true, ""};
}
