// Recently discarded changes: keeping them before a discard, listing them, restoring them.
//
// <git folder>/quorvel/discarded/<id>/manifest.json names the files; the copies beside it are
// named by their position in the manifest, never by a path from the repository. Each file is
// recorded twice: what it was (the copy, or a link's target, or that it did not exist) and
// what the discard left (kind, size and a checksum). A restore puts back only files that still
// look as the discard left them, so it never overwrites work done since.

#include "discard_history.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "durable_files.hpp"
#include "git_engine.hpp"
#include "relative_paths.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kKeptSeconds = 30 * 24 * 60 * 60;
// Beyond its 30 days, the history keeps at most this many discards and this many bytes of
// copies, the oldest going first; the discard just made is always kept, whatever its size.
// The page's list says so.
constexpr size_t kKeptEntries = 50;
constexpr uintmax_t kKeptBytes = uintmax_t{512} << 20;
constexpr const char* kDamaged = ".damaged";
constexpr const char* kManifest = "manifest.json";

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// "<unix seconds>-<16 hex digits>"; anything else in the folder is not ours to read.
bool is_entry_id(std::string_view id) {
  const size_t dash = id.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 12 || id.size() - dash - 1 != 16) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool ok = i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!ok) return false;
  }
  return true;
}

int64_t entry_time(std::string_view id) { return std::stoll(std::string(id.substr(0, id.find('-')))); }

// The microseconds lead the suffix, so two discards within one second still sort newest first.
std::string new_entry_id() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since - seconds).count();
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%05llx%011llx", static_cast<unsigned long long>(micros),
                static_cast<unsigned long long>(random() & 0xfffffffffffull));
  return std::to_string(seconds.count()) + "-" + suffix;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// 64-bit FNV-1a: tells whether the user changed a file since a discard, not a defence
// against someone forging contents.
struct Checksum {
  uint64_t value = 14695981039346656037ull;
  void add(std::string_view bytes) {
    for (const char c : bytes) value = (value ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  std::string hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
  }
};

// How a path looks, without following a link: kind "none", "file", "link" or "other".
Json state_of(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  if (ec || status.type() == fs::file_type::not_found) return Json{{"kind", "none"}};
  Checksum sum;
  if (fs::is_symlink(status)) {
    sum.add(utf8_string(fs::read_symlink(file, ec)));
    return Json{{"kind", "link"}, {"hash", sum.hex()}};
  }
  if (!fs::is_regular_file(status)) return Json{{"kind", "other"}};
  std::ifstream in(file, std::ios::binary);
  char buffer[1 << 16];
  uint64_t size = 0;
  while (in) {
    in.read(buffer, sizeof buffer);
    sum.add(std::string_view(buffer, static_cast<size_t>(in.gcount())));
    size += static_cast<uint64_t>(in.gcount());
  }
  if (in.bad() || !in.eof()) return Json{{"kind", "other"}};
  return Json{{"kind", "file"}, {"size", size}, {"hash", sum.hex()}};
}

// What a kept file was, in the terms of state_of.
Json kept_state(const fs::path& entry, size_t index, const Json& file) {
  const std::string kind = file.value("kind", "");
  if (kind == "file") return state_of(entry / std::to_string(index));
  if (kind != "link") return Json{{"kind", kind}};
  Checksum sum;
  sum.add(file.value("link", ""));
  return Json{{"kind", "link"}, {"hash", sum.hex()}};
}

// The manifest is forced to disk before it replaces the one before, and the folder after: a
// crash leaves the old manifest or the new one, never one that names copies not yet on disk.
bool write_manifest(const fs::path& folder, const Json& manifest) {
  const fs::path temporary = folder / "manifest.json.new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << manifest.dump(1, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
    if (!out) return false;
  }
  if (!sync_to_disk(temporary).empty()) return false;
  std::error_code ec;
  fs::rename(temporary, folder / kManifest, ec);
  if (ec) return false;
  sync_to_disk(folder);
  return true;
}

// A manifest comes from the repository's folder like any file there: a received repository's
// may be anything. Past these limits, or without the shape Quorvel writes, it is not used.
constexpr uintmax_t kMaxManifestBytes = 64u << 20;
constexpr int kMaxManifestNesting = 8;

bool is_state(const Json& s) {
  return s.is_object() && s.contains("kind") && s["kind"].is_string() && (!s.contains("hash") || s["hash"].is_string()) &&
         (!s.contains("size") || s["size"].is_number_unsigned());
}

bool is_manifest(const Json& manifest) {
  if (!manifest.is_object() || !manifest.contains("files") || !manifest["files"].is_array()) return false;
  for (const Json& file : manifest["files"]) {
    if (!file.is_object() || !file.contains("path") || !file["path"].is_string() || !file.contains("kind") ||
        !file["kind"].is_string())
      return false;
    for (const char* text : {"bytes", "link"})
      if (file.contains(text) && !file[text].is_string()) return false;
    if (file.contains("executable") && !file["executable"].is_boolean()) return false;
    if (file.contains("after") && !is_state(file["after"])) return false;
  }
  return true;
}

enum class ManifestRead { Ok, Missing, Damaged };

ManifestRead read_manifest(const fs::path& folder, Json& manifest) {
  const fs::path file = folder / kManifest;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  if (ec || status.type() == fs::file_type::not_found) return ManifestRead::Missing;
  if (!fs::is_regular_file(status) || fs::file_size(file, ec) > kMaxManifestBytes || ec) return ManifestRead::Damaged;
  std::ifstream in(file, std::ios::binary);
  if (!in) return ManifestRead::Damaged;
  bool too_deep = false;
  const Json::parser_callback_t limit_nesting = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::array_start || event == Json::parse_event_t::object_start) &&
        depth >= kMaxManifestNesting)
      too_deep = true;
    return !too_deep;
  };
  try {
    manifest = Json::parse(in, limit_nesting);
  } catch (const std::exception&) {
    return ManifestRead::Damaged;
  }
  return !too_deep && is_manifest(manifest) ? ManifestRead::Ok : ManifestRead::Damaged;
}

std::optional<Json> read_manifest(const fs::path& folder) {
  Json manifest;
  if (read_manifest(folder, manifest) != ManifestRead::Ok) return std::nullopt;
  return manifest;
}

struct Places {
  fs::path git_dir;
  fs::path top;
};

// The repository's git folder (a linked work tree has its own) and the top of its work tree.
std::optional<Places> places_of(const std::string& path, std::string& error) {
  RunResult p = run_git_bytes({"rev-parse", "--absolute-git-dir", "--show-toplevel"}, path);
  if (!p.success) {
    error = "\"" + path + "\" is not the work tree of a git repository.";
    return std::nullopt;
  }
  const size_t first = p.out.find('\n');
  if (first == std::string::npos || p.out.empty() || p.out.back() != '\n' ||
      p.out.find('\n', first + 1) != p.out.size() - 1) {
    error = "Could not find the git folder of \"" + path + "\".";
    return std::nullopt;
  }
  return Places{utf8_path(p.out.substr(0, first)), utf8_path(p.out.substr(first + 1, p.out.size() - first - 2))};
}

fs::path history_folder(const fs::path& git_dir) { return git_dir / "quorvel" / "discarded"; }

// The bytes an entry's copies take.
uintmax_t entry_bytes(const fs::path& entry) {
  uintmax_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored)) total += it->file_size(ignored);
  }
  return total;
}

// Removes entries older than 30 days, leftovers of keeping that never finished, and the oldest
// entries past the history's limits (never `kept`, the entry just made, nor `in_use`).
void prune(const fs::path& folder, const fs::path& kept = {}, const fs::path& in_use = {}) {
  std::error_code ec;
  const int64_t now = now_seconds();
  std::vector<fs::path> complete;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = utf8_string(it->path().filename());
    const bool partial = name.ends_with(".partial");
    const bool damaged = name.ends_with(kDamaged);
    if (partial) name.resize(name.size() - 8);
    if (damaged) name.resize(name.size() - std::string_view(kDamaged).size());
    if (!is_entry_id(name)) continue;
    const int64_t age = now - entry_time(name);
    if (it->path() == in_use) continue;
    if (age > kKeptSeconds || (partial && age > 24 * 60 * 60)) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    } else if (!partial && !damaged) {
      complete.push_back(it->path());
    }
  }
  // Ids sort by time: newest first.
  std::sort(complete.begin(), complete.end(), [](const fs::path& a, const fs::path& b) { return a > b; });
  uintmax_t bytes = 0;
  for (size_t i = 0; i < complete.size(); ++i) {
    if (complete[i] == kept || complete[i] == in_use) continue;
    bytes += entry_bytes(complete[i]);
    if (i >= kKeptEntries || bytes > kKeptBytes) {
      std::error_code ignored;
      fs::remove_all(complete[i], ignored);
    }
  }
}

// Forces every copy to disk before anything is removed. One after the other, each costs a
// commit of the file system's journal (1,500 files took 2.2 s here); side by side, the file
// system commits them together (0.2 s; 24,000 copies about 2 s). One sync of the whole file
// system instead waits for every other program's writes too.
std::string sync_all(const std::vector<fs::path>& files) {
  std::atomic<size_t> next{0};
  std::mutex failed;
  std::string first_error;
  auto work = [&] {
    for (size_t i; (i = next++) < files.size();)
      if (const std::string why = sync_to_disk(files[i]); !why.empty()) {
        std::lock_guard<std::mutex> lock(failed);
        if (first_error.empty()) first_error = why;
      }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(8, files.size() / 32);
  for (size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one does the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return first_error;
}

// A status entry's path is covered when it, or one of its folders, is listed.
bool is_covered(std::string_view path, const std::set<std::string, std::less<>>& listed) {
  for (size_t end = path.size(); end != 0 && end != std::string_view::npos; end = path.rfind('/', end - 1))
    if (listed.contains(path.substr(0, end))) return true;
  return false;
}

// Every existing component above `relative` must be a real folder, not a link.
bool has_plain_folders(const fs::path& top, const fs::path& relative) {
  fs::path at = top;
  for (const fs::path& part : relative.parent_path()) {
    at /= part;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (ec || !fs::is_directory(status)) return false;
  }
  return true;
}

std::string join_names(const std::vector<std::string>& names) {
  std::string text;
  const size_t shown = std::min<size_t>(names.size(), 10);
  for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

std::string temporary_name(const fs::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return "." + utf8_string(target.filename()) + ".restore-" + suffix;
}

// Puts one kept file back: written beside its place, then renamed over it, so a link that
// stands there is replaced, never followed.
bool put_back(const fs::path& entry, size_t index, const Json& file, const fs::path& target, std::string& error) {
  std::error_code ec;
  const std::string kind = file.value("kind", "");
  if (kind == "none") {
    fs::remove(target, ec);
    if (ec) error = ec.message();
    return !ec;
  }
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  const fs::path temporary = target.parent_path() / temporary_name(target);
  if (kind == "link") {
    fs::create_symlink(utf8_path(file.value("link", "")), temporary, ec);
  } else {
    fs::copy_file(entry / std::to_string(index), temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec && file.value("executable", false))
      fs::permissions(temporary, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                      fs::perm_options::add, ec);
  }
  if (!ec) fs::rename(temporary, target, ec);
  if (ec) {
    error = ec.message();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace

DiscardBackup DiscardBackup::keep(const std::string& path, const std::vector<std::string>& files,
                                  const fs::path& in_use) {
  DiscardBackup backup;
  std::string error;
  const std::optional<Places> places = places_of(path, error);
  if (!places) {
    backup.error_ = error;
    return backup;
  }

  // Which files the discard can change: every changed or untracked file under the listed
  // paths, read raw so that any name goes back to the file system exactly.
  std::set<std::string, std::less<>> listed;
  for (std::string name : files) {
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    listed.insert(std::move(name));
  }
  std::vector<std::string> args = {"--literal-pathspecs", "status", "--porcelain=v1", "-z", "-uall", "--no-renames"};
  // A name shown with U+FFFD stands for bytes git would not match: then the whole status is read.
  const bool approximate = std::any_of(files.begin(), files.end(), [](const std::string& name) {
    return name.find("\xEF\xBF\xBD") != std::string::npos;
  });
  if (files.size() <= 64 && !approximate) {
    args.push_back("--");
    args.insert(args.end(), files.begin(), files.end());
  }
  RunResult status = run_git_bytes(args, path);
  if (!status.success) {
    backup.error_ = "Could not list the changes to keep before discarding them, so nothing was discarded.";
    return backup;
  }
  std::vector<std::string> raw_paths;
  for (size_t pos = 0; pos < status.out.size();) {
    size_t end = status.out.find('\0', pos);
    if (end == std::string::npos) end = status.out.size();
    const std::string_view field = std::string_view(status.out).substr(pos, end - pos);
    pos = end + 1;
    if (field.size() < 4 || field.back() == '/') continue;  // a folder git does not go into
    const std::string_view raw = field.substr(3);
    if (is_covered(raw, listed) || is_covered(decode_utf8(raw), listed)) raw_paths.emplace_back(raw);
  }
  backup.top_ = places->top;
  if (raw_paths.empty()) return backup;

  const fs::path folder = history_folder(places->git_dir);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string id = new_entry_id();
  const fs::path partial = folder / (id + ".partial");
  fs::create_directory(partial, ec);

  Json listed_files = Json::array();
  std::vector<fs::path> copies;
  std::string failed;
  for (size_t i = 0; i < raw_paths.size() && failed.empty() && !ec; ++i) {
    const std::string& raw = raw_paths[i];
    const fs::path file = places->top / utf8_path(raw);
    Json record{{"path", decode_utf8(raw)}};
    if (record["path"].get<std::string>() != raw) record["bytes"] = to_hex(raw);
    const fs::file_status st = fs::symlink_status(file, ec);
    if (st.type() == fs::file_type::not_found) {
      ec.clear();
      record["kind"] = "none";
    } else if (fs::is_symlink(st)) {
      record["kind"] = "link";
      record["link"] = utf8_string(fs::read_symlink(file, ec));
    } else if (fs::is_regular_file(st)) {
      record["kind"] = "file";
      record["executable"] = (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
      // Copies are named by their place in the manifest, which a restore reads them by.
      copies.push_back(partial / std::to_string(listed_files.size()));
      fs::copy_file(file, copies.back(), ec);
    } else {
      continue;  // a folder (a nested repository) or a special file: git's discard leaves it
    }
    if (ec) failed = record["path"].get<std::string>();
    listed_files.push_back(std::move(record));
  }

  // The copies and the manifest that names them are on disk before the entry is complete, and
  // the entry is complete before anything is discarded: a crash or a kill at any point leaves
  // either no entry (nothing was discarded yet) or one that can be restored.
  std::string unsynced;
  if (!ec) unsynced = sync_all(copies);
  if (!unsynced.empty()) ec = std::make_error_code(std::errc::io_error);
  backup.manifest_ = Json{{"id", id}, {"timestamp", entry_time(id)}, {"files", std::move(listed_files)}};
  if (ec || !write_manifest(partial, backup.manifest_)) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    backup.error_ = "Could not keep a copy of " + (failed.empty() ? "the changes" : "\"" + failed + "\"") +
                    " before discarding (" + (!unsynced.empty() ? unsynced : ec ? ec.message() : "the manifest could not be written") +
                    "), so nothing was discarded.";
    return backup;
  }
  fs::rename(partial, folder / id, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    backup.error_ = "Could not keep a copy of the changes before discarding (" + ec.message() +
                    "), so nothing was discarded.";
    return backup;
  }
  if (const std::string why = sync_to_disk(folder); !why.empty()) {
    std::error_code ignored;
    fs::remove_all(folder / id, ignored);
    backup.error_ = "Could not keep a copy of the changes before discarding (" + why + "), so nothing was discarded.";
    return backup;
  }
  backup.entry_ = folder / id;
  prune(folder, backup.entry_, in_use);
  return backup;
}

DiscardBackup::DiscardBackup(DiscardBackup&& other) noexcept
    : error_(std::move(other.error_)), top_(std::move(other.top_)), entry_(std::move(other.entry_)),
      manifest_(std::move(other.manifest_)) {
  other.entry_.clear();
}

DiscardBackup::~DiscardBackup() {
  if (entry_.empty()) return;
  try {
    for (Json& file : manifest_["files"]) {
      const std::string raw = file.contains("bytes") ? from_hex(file["bytes"].get<std::string>()).value_or("")
                                                     : file["path"].get<std::string>();
      file["after"] = state_of(top_ / utf8_path(raw));
    }
    write_manifest(entry_, manifest_);
  } catch (...) {
    // Without what the discard left, a restore of this entry asks for unchanged files.
  }
}

std::vector<DiscardedEntry> GitEngine::get_discarded(const std::string& path) {
  std::vector<DiscardedEntry> entries;
  std::string error;
  const std::optional<Places> places = places_of(path, error);
  if (!places) return entries;
  const fs::path folder = history_folder(places->git_dir);
  prune(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string id = utf8_string(it->path().filename());
    if (id.ends_with(kDamaged) && is_entry_id(std::string_view(id).substr(0, id.size() - std::string_view(kDamaged).size()))) {
      entries.push_back({id, entry_time(id), {}, true});
      continue;
    }
    if (!is_entry_id(id)) continue;
    Json manifest;
    if (read_manifest(it->path(), manifest) != ManifestRead::Ok) {
      // Set aside, copies and all, under a name no restore takes; listed so the user knows.
      std::error_code ignored;
      fs::rename(it->path(), folder / (id + kDamaged), ignored);
      entries.push_back({id + kDamaged, entry_time(id), {}, true});
      continue;
    }
    DiscardedEntry entry{id, entry_time(id), {}};
    for (const Json& file : manifest["files"]) entry.files.push_back(file["path"].get<std::string>());
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const DiscardedEntry& a, const DiscardedEntry& b) {
    return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.id > b.id;
  });
  return entries;
}

OpResult GitEngine::restore_discarded(const std::string& path, const std::string& id) {
  if (!is_entry_id(id)) return {false, "There is no discarded change \"" + id + "\"."};
  std::string error;
  const std::optional<Places> places = places_of(path, error);
  if (!places) return {false, error};
  const fs::path entry = history_folder(places->git_dir) / id;
  const std::optional<Json> manifest = read_manifest(entry);
  if (!manifest) return {false, "There is no discarded change \"" + id + "\" (it may have been pruned after 30 days)."};

  // Everything is checked before anything is written.
  struct Planned {
    size_t index;
    const Json* file;
    fs::path target;
  };
  std::vector<Planned> planned;
  std::vector<std::string> changed, unsafe, overwritten;
  const Json& files = (*manifest)["files"];
  // A discard stopped between keeping its copies and noting what it left (the program was
  // killed, the machine went down) has no record of what it left: each file is then as it
  // was, as the discard left it, or changed since, and which of the last two cannot be told.
  const bool interrupted = std::any_of(files.begin(), files.end(), [](const Json& f) { return !f.contains("after"); });
  for (size_t i = 0; i < files.size(); ++i) {
    const Json& file = files[i];
    if (!file.is_object() || !file.contains("path") || !file["path"].is_string()) continue;
    const std::string shown = file["path"].get<std::string>();
    const std::optional<std::string> raw =
        file.contains("bytes") && file["bytes"].is_string() ? from_hex(file["bytes"].get<std::string>()) : shown;
    const std::string kind = file.value("kind", "");
    if (!raw || raw->empty() || raw->find('\0') != std::string::npos || !stays_inside_folder(*raw) ||
        (kind != "file" && kind != "link" && kind != "none") || !has_plain_folders(places->top, utf8_path(*raw))) {
      unsafe.push_back(shown);
      continue;
    }
    const fs::path target = places->top / utf8_path(*raw);
    const Json now = state_of(target);
    if (interrupted) {
      // What the file holds now is kept first, as a discard of its own, before the copy goes
      // over it: so whichever it is, nothing is lost.
      if (now == kept_state(entry, i, file)) continue;
      overwritten.push_back(*raw);
    } else if (now != file["after"]) {
      changed.push_back(shown);
    }
    planned.push_back({i, &file, target});
  }
  if (!unsafe.empty())
    return {false, "Nothing was restored: " + join_names(unsafe) + " cannot be put back safely (the path " +
                       "leads outside the repository or through a link)."};
  if (!changed.empty())
    return {false, "Nothing was restored: " + join_names(changed) +
                       (changed.size() == 1 ? " has" : " have") +
                       " changed since the discard and would be overwritten."};

  std::optional<DiscardBackup> kept_first;
  if (!overwritten.empty()) {
    kept_first.emplace(DiscardBackup::keep(path, overwritten, entry));
    if (!kept_first->kept())
      return {false, "Nothing was restored: the discard had been interrupted, and what the files hold now could "
                     "not be kept first (" + kept_first->error() + ")."};
  }
  std::vector<std::string> restored;
  for (const Planned& p : planned) {
    if (!put_back(entry, p.index, *p.file, p.target, error)) {
      const std::string name = (*p.file)["path"].get<std::string>();
      return {false, "Could not restore \"" + name + "\" (" + error + ")" +
                         (restored.empty() ? "; nothing was restored." : "; restored before it: " + join_names(restored) + ".")};
    }
    restored.push_back((*p.file)["path"].get<std::string>());
  }
  std::error_code ignored;
  fs::remove_all(entry, ignored);
  if (!interrupted) return {true, ""};
  OpResult done{true, ""};
  done.sentence = overwritten.empty()
      ? "The discard had been interrupted; the files it had not reached were already as they were."
      : "The discard had been interrupted; what " + join_names(restored) +
            " held before the restore was kept first, under Recently discarded.";
  done.message = done.sentence;
  return done;
}
