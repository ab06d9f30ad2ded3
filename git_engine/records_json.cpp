#include "records.hpp"

namespace {

// A JSON string literal: quotes, backslashes and control characters escaped the way the JSON
// library escapes them; every other character (UTF-8 already) copied as it is.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void append_key(std::string& out, std::string_view key) {
  out.push_back('"');
  out.append(key);
  out += "\":";
}


void append_number(std::string& out, int64_t value) { out += std::to_string(value); }

void append_strings(std::string& out, const std::vector<std::string>& items) {
  out.push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    append_string(out, items[i]);
  }
  out.push_back(']');
}

void append_commit(std::string& out, const CommitEntry& c) {
  out.push_back('{');
  append_key(out, "sha"); append_string(out, c.sha); out.push_back(',');
  append_key(out, "short_sha"); append_string(out, c.short_sha); out.push_back(',');
  append_key(out, "parents"); append_strings(out, c.parents); out.push_back(',');
  append_key(out, "author_name"); append_string(out, c.author_name); out.push_back(',');
  append_key(out, "author_email"); append_string(out, c.author_email); out.push_back(',');
  append_key(out, "timestamp"); append_number(out, c.timestamp); out.push_back(',');
  append_key(out, "subject"); append_string(out, c.subject);
  if (c.refs) {
    out.push_back(',');
    append_key(out, "refs");
    out.push_back('[');
    for (size_t i = 0; i < c.refs->size(); ++i) {
      if (i) out.push_back(',');
      out.push_back('{');
      append_key(out, "name"); append_string(out, (*c.refs)[i].name); out.push_back(',');
      append_key(out, "type"); append_string(out, (*c.refs)[i].type);
      out.push_back('}');
    }
    out.push_back(']');
  }
  out.push_back('}');
}

// Status lists order a file's keys path, status, name; commit details status, path, name.
void append_files(std::string& out, const std::vector<FileEntry>& files, bool status_first) {
  out.push_back('[');
  for (size_t i = 0; i < files.size(); ++i) {
    const FileEntry& f = files[i];
    if (i) out.push_back(',');
    out.push_back('{');
    if (status_first) {
      append_key(out, "status"); append_string(out, f.status); out.push_back(',');
      append_key(out, "path"); append_string(out, f.path); out.push_back(',');
    } else {
      append_key(out, "path"); append_string(out, f.path); out.push_back(',');
      append_key(out, "status"); append_string(out, f.status); out.push_back(',');
    }
    append_key(out, "name"); append_string(out, f.name);
    out.push_back('}');
  }
  out.push_back(']');
}

void append_optional_number(std::string& out, const std::optional<int64_t>& value) {
  if (value) append_number(out, *value);
  else out += "null";
}

void append_diff_line(std::string& out, const DiffLine& l) {
  out.push_back('{');
  append_key(out, "type"); append_string(out, l.type); out.push_back(',');
  append_key(out, "old_line"); append_optional_number(out, l.old_line); out.push_back(',');
  append_key(out, "new_line"); append_optional_number(out, l.new_line); out.push_back(',');
  append_key(out, "content"); append_string(out, l.content);
  out.push_back('}');
}

template <class Record, class Writer>
Json parsed(const Record& record, Writer write) {
  std::string text;
  write(text, record);
  return Json::parse(text);
}

}  // namespace

Json to_json(const RefLabel& r) { return Json{{"name", r.name}, {"type", r.type}}; }
Json to_json(const CommitEntry& r) { return parsed(r, append_commit); }
Json to_json(const FileEntry& r) {
  return parsed(std::vector<FileEntry>{r}, [](std::string& out, const auto& files) { append_files(out, files, false); })[0];
}
Json to_json(const DiffLine& r) { return parsed(r, append_diff_line); }

std::string to_json_text(const std::vector<CommitEntry>& r) {
  std::string out;
  out.reserve(r.size() * 256 + 2);
  out.push_back('[');
  for (size_t i = 0; i < r.size(); ++i) {
    if (i) out.push_back(',');
    append_commit(out, r[i]);
  }
  out.push_back(']');
  return out;
}

std::string to_json_text(const StatusLists& r) {
  std::string out;
  out.reserve((r.unstaged.size() + r.staged.size()) * 96 + 32);
  out.push_back('{');
  append_key(out, "unstaged"); append_files(out, r.unstaged, false); out.push_back(',');
  append_key(out, "staged"); append_files(out, r.staged, false);
  out.push_back('}');
  return out;
}

std::string to_json_text(const CommitDetails& r) {
  if (!r.found) return "{}";
  std::string out;
  out.reserve(r.files.size() * 96 + r.body.size() + 512);
  out.push_back('{');
  append_key(out, "sha"); append_string(out, r.sha); out.push_back(',');
  append_key(out, "short_sha"); append_string(out, r.short_sha); out.push_back(',');
  append_key(out, "parents"); append_strings(out, r.parents); out.push_back(',');
  append_key(out, "author_name"); append_string(out, r.author_name); out.push_back(',');
  append_key(out, "author_email"); append_string(out, r.author_email); out.push_back(',');
  append_key(out, "committer_name"); append_string(out, r.committer_name); out.push_back(',');
  append_key(out, "committer_email"); append_string(out, r.committer_email); out.push_back(',');
  append_key(out, "timestamp"); append_number(out, r.timestamp); out.push_back(',');
  append_key(out, "subject"); append_string(out, r.subject); out.push_back(',');
  append_key(out, "body"); append_string(out, r.body); out.push_back(',');
  append_key(out, "files"); append_files(out, r.files, true);
  out.push_back('}');
  return out;
}

std::string to_json_text(const FileDiff& r) {
  std::string out;
  size_t content = 0;
  for (const auto& l : r.lines) content += l.content.size();
  out.reserve(content + r.lines.size() * 64 + r.file_path.size() + 32);
  out.push_back('{');
  append_key(out, "file_path"); append_string(out, r.file_path); out.push_back(',');
  append_key(out, "lines");
  out.push_back('[');
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (i) out.push_back(',');
    append_diff_line(out, r.lines[i]);
  }
  out.push_back(']');
  out.push_back('}');
  return out;
}

std::string to_json_text(const std::vector<std::string>& r) {
  std::string out;
  size_t total = 0;
  for (const auto& s : r) total += s.size() + 3;
  out.reserve(total + 2);
  append_strings(out, r);
  return out;
}

Json to_json(const std::vector<CommitEntry>& r) { return Json::parse(to_json_text(r)); }
Json to_json(const StatusLists& r) { return Json::parse(to_json_text(r)); }
Json to_json(const CommitDetails& r) { return Json::parse(to_json_text(r)); }
Json to_json(const FileDiff& r) { return Json::parse(to_json_text(r)); }
Json to_json(const std::vector<std::string>& r) { return Json::parse(to_json_text(r)); }

Json to_json(const OpResult& r) {
  Json j = Json::array({r.ok, r.message});
  if (!r.outcome.empty()) j.push_back(r.outcome);
  return j;
}

Json to_json(const std::vector<BackupEntry>& r) {
  Json list = Json::array();
  for (const auto& b : r)
    list.push_back(Json{{"ref", b.ref}, {"sha", b.sha}, {"timestamp", b.timestamp}, {"subject", b.subject}});
  return list;
}

Json to_json(const RepoInfo& r) {
  Json j = Json::object();
  j["valid"] = r.valid;
  if (!r.valid) {
    j["name"] = r.name;
    return j;
  }
  j["path"] = r.path;
  j["name"] = r.name;
  j["current_branch"] = r.current_branch;
  j["unstaged_count"] = r.unstaged_count;
  j["staged_count"] = r.staged_count;
  j["is_rebasing"] = r.is_rebasing;
  j["operation"] = r.operation.empty() ? Json(nullptr) : Json(r.operation);
  j["conflicted_count"] = r.conflicted_count;
  return j;
}

Json to_json(const SidebarData& r) {
  Json branches = Json::array();
  for (const auto& b : r.branches) branches.push_back(Json{{"name", b.name}, {"is_current", b.is_current}});
  Json stashes = Json::array();
  for (const auto& s : r.stashes) stashes.push_back(Json{{"ref", s.ref}, {"msg", s.msg}});
  Json submodules = Json::array();
  for (const auto& s : r.submodules) submodules.push_back(Json{{"path", s.path}, {"name", s.name}});
  Json j = Json::object();
  j["branches"] = std::move(branches);
  j["remotes"] = r.remotes;
  j["tags"] = r.tags;
  j["stashes"] = std::move(stashes);
  j["submodules"] = std::move(submodules);
  return j;
}

Json to_json(const CloneResult& r) { return Json::array({r.ok, r.message, r.cloned_path}); }

Json to_json(const ConflictContent& r) {
  Json j = Json::object();
  if (r.content) j["content"] = *r.content;
  else j["error"] = r.error.value_or("");
  return j;
}

std::vector<RebaseAction> rebase_actions_from_json(const Json& items) {
  std::vector<RebaseAction> actions;
  if (!items.is_array()) return actions;
  for (const auto& item : items) {
    RebaseAction a;
    if (item.is_object()) {
      if (auto it = item.find("action"); it != item.end() && it->is_string()) a.action = it->get<std::string>();
      if (auto it = item.find("sha"); it != item.end() && it->is_string()) a.sha = it->get<std::string>();
      if (auto it = item.find("message"); it != item.end() && it->is_string()) a.message = it->get<std::string>();
    }
    actions.push_back(std::move(a));
  }
  return actions;
}
