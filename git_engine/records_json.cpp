/*
 * Turns the engine's records into JSON and reads two kinds of request JSON back into records. The
 * bulky records are written straight into one string: a to_json_text overload reserves an
 * estimated size, then calls the append_ helpers, which add to the end of that string and share no
 * other state. The order of the calls is therefore the order of the keys, and the braces and most
 * commas are placed by hand between them. For those records to_json parses the finished text, so
 * both forms come from one writer; small records build their Json value directly.
 */
#include "records.hpp"
#include "log_records.hpp"
#include "text.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// The first byte at or after `i` that a JSON string cannot hold as it is, eight bytes at a
// time: graph pages and diffs are tens of megabytes of text that almost never needs escaping.
size_t next_to_escape(std::string_view text, size_t i) {
  // Multiplying kOnes by a byte value copies that byte into all eight lanes of the word, so one
  // subtraction tests eight characters at once.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
  // Nonzero when some byte of the word equals `byte`. The XOR turns a matching byte into zero, and
  // subtracting one from a zero byte borrows and sets its high bit, while `~x` discards bytes
  // whose high bit was set already. A borrow can also mark the byte above a true match, so the
  // result answers whether there is a match, not where.
  auto has_byte = [](uint64_t word, uint64_t byte) {
    const uint64_t x = word ^ (kOnes * byte);
    return (x - kOnes) & ~x & kHighBits;
  };
  // Whole words only: a tail of fewer than eight bytes is left to the caller, as loading it would
  // read past the end of the text.
  while (i + 8 <= text.size()) {
    uint64_t word;
    // The copy allows a load from any alignment. Byte order does not matter, since the tests below
    // ask only whether some byte matches.
    std::memcpy(&word, text.data() + i, 8);
    // A byte below 0x20 (a control character), a quote or a backslash.
    if (((word - kOnes * 0x20) & ~word & kHighBits) || has_byte(word, '"') || has_byte(word, '\\')) break;
    // Reached only when all eight bytes can be copied as they are.
    i += 8;
  }
  // This is the start of the word that holds the byte, or of the short tail, not necessarily the
  // byte itself. Everything between the starting point and here needs no escaping; from here on
  // the caller has to look at each byte.
  return i;
}

// A JSON string literal: quotes, backslashes and control characters escaped the way the JSON
// library escapes them; every other character (UTF-8 already) copied as it is.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the stretch not yet copied. Plain characters are not appended one by one: they wait
  // until an escape or the end of the text flushes the whole stretch.
  size_t run = 0;
  // For the four characters ab"c the scan starts at 0, the quote at 2 flushes `ab` and writes its
  // escape, `run` becomes 3, and the append after the loop adds `c`.
  for (size_t i = next_to_escape(text, 0); i < text.size(); ++i) {
    // The cast matters where char is signed: a UTF-8 byte of 0x80 or more would be negative there
    // and would pass for a control character.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    // Set past the escaped character before its escape is written, so that the raw character is
    // never copied as part of the next stretch.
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
    // Jumps over the next plain words. The loop's own ++i follows, hence the minus one; when the
    // escaped character was the last one, this gives size - 1 and the loop ends.
    i = next_to_escape(text, i + 1) - 1;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

// A name as git stores it: the text, with U+FFFD for bytes that are not UTF-8 (the JSON text
// must stay valid; the name's bytes travel on their own, see append_path_bytes).
void append_name(std::string& out, std::string_view name) {
  // Valid names, the usual case, are written without making a decoded copy.
  if (is_valid_utf8(name)) append_string(out, name);
  else append_string(out, decode_utf8(name));
}

// A member's name and its colon in one append (with `comma`, the comma before it too): the
// names are literals, and a page of the graph writes ten of them per commit.
template <size_t N>
void append_key(std::string& out, const char (&key)[N], bool comma = false) {
  // N counts the literal's closing zero, so the text is N - 1 long and the comma, two quotes and
  // colon bring the most to N + 3. For "sha" N is 4, and `,"sha":` fills all 7 bytes.
  char text[N + 3];
  char* at = text;
  if (comma) *at++ = ',';
  *at++ = '"';
  // The key is copied without escaping, so it must not contain a quote, a backslash or a control
  // character.
  std::memcpy(at, key, N - 1);
  at += N - 1;
  *at++ = '"';
  *at++ = ':';
  out.append(text, static_cast<size_t>(at - text));
}


// `,"path_bytes":"<base64>"` for a name that is not valid UTF-8, so the page can name it back.
void append_path_bytes(std::string& out, std::string_view path) {
  // Writes nothing for a valid path. Otherwise it begins with its own comma, so it must be called
  // after at least one member of an open object and without a comma before it.
  if (is_valid_utf8(path)) return;
  append_key(out, "path_bytes", true);
  append_string(out, base64_encode(path));
}

void append_number(std::string& out, int64_t value) {
  // The longest int64_t, the most negative one, takes 20 characters with its sign, so to_chars
  // cannot run out of room. It writes no closing zero, which is why the append goes by `end`.
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// Takes any container with size() and an index whose items convert to string_view, so the parents
// of both CommitEntry and CommitView fit. An empty list gives [].
template <class Strings>
void append_strings(std::string& out, const Strings& items) {
  out.push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    append_string(out, items[i]);
  }
  out.push_back(']');
}

// A list of records with two text members, such as the side panel's stashes and submodules.
template <class Item, size_t N1, size_t N2>
void append_two_string_objects(std::string& out, const std::vector<Item>& items, const char (&first)[N1],
                               std::string Item::*first_member, const char (&second)[N2],
                               std::string Item::*second_member) {
  // The member pointers choose which two fields of Item are written, so the field passed first
  // belongs to the key passed first; swapping them would compile and mislabel the values.
  out.push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back('{');
    append_key(out, first); append_string(out, items[i].*first_member);
    append_key(out, second, true); append_string(out, items[i].*second_member);
    out.push_back('}');
  }
  out.push_back(']');
}

// A commit's members without the closing brace, from a CommitEntry or a CommitView: one
// writer, so an answer written from git's text directly has exactly the records' shape.
template <class Parents, class Refs>
void append_commit_members(std::string& out, std::string_view sha, std::string_view short_sha, const Parents& parents,
                           std::string_view author_name, std::string_view author_email, int64_t timestamp,
                           std::string_view subject, const Refs* refs) {
  // The brace opened here stays open on return. Each caller must close it, after adding further
  // members if it has them.
  out.push_back('{');
  append_key(out, "sha"); append_string(out, sha);
  append_key(out, "short_sha", true); append_string(out, short_sha);
  append_key(out, "parents", true); append_strings(out, parents);
  append_key(out, "author_name", true); append_string(out, author_name);
  append_key(out, "author_email", true); append_string(out, author_email);
  append_key(out, "timestamp", true); append_number(out, timestamp);
  append_key(out, "subject", true); append_string(out, subject);
  // A null pointer leaves the `refs` key out altogether, while an empty list still writes
  // "refs":[]; readers can tell the two apart.
  if (refs) {
    append_key(out, "refs", true);
    out.push_back('[');
    for (size_t i = 0; i < refs->size(); ++i) {
      if (i) out.push_back(',');
      out.push_back('{');
      append_key(out, "name"); append_string(out, (*refs)[i].name);
      append_key(out, "type", true); append_string(out, (*refs)[i].type);
      out.push_back('}');
    }
    out.push_back(']');
  }
}

// A commit's members without the closing brace, so that records built on it can add theirs.
void append_commit_open(std::string& out, const CommitEntry& c) {
  append_commit_members(out, c.sha, c.short_sha, c.parents, c.author_name, c.author_email, c.timestamp, c.subject,
                        c.refs ? &*c.refs : nullptr);
}

// This two-argument form, which also closes the object, is what parsed() needs as its writer.
void append_commit(std::string& out, const CommitEntry& c) {
  append_commit_open(out, c);
  out.push_back('}');
}

// Status lists order a file's keys path, status, name; commit details status, path, name.
void append_files(std::string& out, const std::vector<FileEntry>& files, bool status_first) {
  out.push_back('[');
  for (size_t i = 0; i < files.size(); ++i) {
    const FileEntry& f = files[i];
    if (i) out.push_back(',');
    out.push_back('{');
    // Both branches end with a comma because `name` follows in either case. Key order is a
    // property of the text, so the flag must stay the same for a given list if its text is to stay
    // the same.
    if (status_first) {
      append_key(out, "status"); append_string(out, f.status); out.push_back(',');
      append_key(out, "path"); append_name(out, f.path); out.push_back(',');
    } else {
      append_key(out, "path"); append_name(out, f.path); out.push_back(',');
      append_key(out, "status"); append_string(out, f.status); out.push_back(',');
    }
    append_key(out, "name"); append_name(out, f.name);
    // From here on the members are written only when set, so each brings its comma before it; a
    // missing key means an empty old path or an entry that is not untracked.
    if (!f.old_path.empty()) {
      out.push_back(',');
      append_key(out, "old_path"); append_name(out, f.old_path);
    }
    if (f.untracked) {
      out.push_back(',');
      append_key(out, "untracked"); out += "true";
    }
    // No comma is pushed here because append_path_bytes writes one itself when it has something to
    // add.
    append_path_bytes(out, f.path);
    out.push_back('}');
  }
  out.push_back(']');
}

// An absent value becomes null and a present but empty one becomes "", so the difference survives
// in the text.
void append_optional_string(std::string& out, const std::optional<std::string>& value) {
  if (value) append_string(out, *value);
  else out += "null";
}

void append_optional_number(std::string& out, const std::optional<int64_t>& value) {
  if (value) append_number(out, *value);
  else out += "null";
}

// Both line number keys are present for every line; a side without a number shows as null instead
// of dropping its key.
void append_diff_line(std::string& out, const DiffLine& l) {
  out.push_back('{');
  append_key(out, "type"); append_string(out, l.type); out.push_back(',');
  append_key(out, "old_line"); append_optional_number(out, l.old_line); out.push_back(',');
  append_key(out, "new_line"); append_optional_number(out, l.new_line); out.push_back(',');
  append_key(out, "content"); append_string(out, l.content);
  out.push_back('}');
}

// Runs a text writer on one record and parses what it wrote, so a Json value cannot drift from the
// text form. The writer must produce one complete JSON value: append_commit fits,
// append_commit_open would leave the brace open and make the parse fail.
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
  // append_files writes a list, so the single entry is wrapped in a list of one and taken out
  // again. The result is returned by value, copied before the temporary list is gone.
  return parsed(std::vector<FileEntry>{r}, [](std::string& out, const auto& files) { append_files(out, files, false); })[0];
}
Json to_json(const DiffLine& r) { return parsed(r, append_diff_line); }

std::string to_json_text(const std::vector<CommitEntry>& r) {
  std::string out;
  // An estimate to spare regrowth, not a limit: longer commits only make the string grow.
  out.reserve(r.size() * 256 + 2);
  out.push_back('[');
  for (size_t i = 0; i < r.size(); ++i) {
    if (i) out.push_back(',');
    append_commit(out, r[i]);
  }
  out.push_back(']');
  return out;
}

std::string graph_entries_json_text(const std::vector<std::string_view>& records) {
  // The output repeats most of the records' text, so their total length is the base of the
  // reservation.
  size_t text_size = 0;
  for (std::string_view record : records) text_size += record.size();
  std::string out;
  // The members' names and punctuation come to about 150 bytes a commit.
  out.reserve(text_size + records.size() * 192 + 2);
  out.push_back('[');
  // One view is reused for all the records, so each is written out before the next is parsed into
  // it.
  CommitView c;
  // The loop index cannot decide about commas here, because a skipped record may be the first one.
  // If record 0 fails to parse and records 1 and 2 succeed, the comma goes only before record 2.
  bool first = true;
  for (std::string_view record : records) {
    // A record that does not parse is dropped without an error, so the list can be shorter than
    // `records`.
    if (!parse_commit_view(record, true, c)) continue;
    if (!first) out.push_back(',');
    first = false;
    // The short form is cut from the sha itself; substr from 0 is fine even when fewer than seven
    // characters are there. The refs pointer is never null here, so each commit has a `refs` list,
    // if only an empty one.
    append_commit_members(out, c.sha, c.sha.substr(0, 7), c.parents, c.author_name, c.author_email, c.timestamp,
                          c.subject, &c.refs);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

// Both lists are written even when empty, so a reader can count on the two keys.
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
  // A commit that was not found is an object without members; no other field of the record is
  // read.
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
  // Status comes first here, unlike in StatusLists, through the flag to append_files.
  append_key(out, "files"); append_files(out, r.files, true); out.push_back(',');
  // The signature object is written for every found commit, with whatever strings the record
  // holds.
  append_key(out, "signature");
  out.push_back('{');
  append_key(out, "status"); append_string(out, r.signature.status); out.push_back(',');
  append_key(out, "signer"); append_string(out, r.signature.signer); out.push_back(',');
  append_key(out, "key"); append_string(out, r.signature.key);
  out.push_back('}');
  out.push_back('}');
  return out;
}

std::string to_json_text(const FileDiff& r) {
  std::string out;
  size_t content = 0;
  // File content and images make up nearly all of a large diff, so their sizes are added up first;
  // growing such a string step by step would copy it again and again. Escapes are not counted and
  // may still make it grow.
  for (const auto& l : r.lines) content += l.content.size();
  out.reserve(content + r.lines.size() * 64 + r.file_path.size() + 32 + (r.old_image ? r.old_image->size() : 0) +
              (r.new_image ? r.new_image->size() : 0));
  out.push_back('{');
  append_key(out, "file_path"); append_name(out, r.file_path); out.push_back(',');
  // `lines` is present even when empty. The members after it depend on the record and bring their
  // own leading comma, which is valid because file_path and lines always come before them.
  append_key(out, "lines");
  out.push_back('[');
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (i) out.push_back(',');
    append_diff_line(out, r.lines[i]);
  }
  out.push_back(']');
  // The comma inside "true," separates the flag from `size`, so the two keys appear together or
  // not at all.
  if (r.too_large) {
    out.push_back(',');
    append_key(out, "too_large"); out += "true,";
    append_key(out, "size"); append_number(out, static_cast<int64_t>(r.size));
  }
  if (r.binary) {
    out.push_back(',');
    append_key(out, "binary"); out += "true";
  }
  if (!r.old_path.empty()) {
    out.push_back(',');
    append_key(out, "old_path"); append_name(out, r.old_path);
  }
  if (!r.hunks.empty()) {
    out.push_back(',');
    append_key(out, "hunks");
    out.push_back('[');
    for (size_t i = 0; i < r.hunks.size(); ++i) {
      const DiffHunk& h = r.hunks[i];
      if (i) out.push_back(',');
      out.push_back('{');
      append_key(out, "line"); append_number(out, h.line); out.push_back(',');
      append_key(out, "header"); append_string(out, h.header); out.push_back(',');
      append_key(out, "section"); append_string(out, h.section);
      out.push_back('}');
    }
    out.push_back(']');
  }
  // With has_sides set, both size keys are written and null stands for a side without a size;
  // without it neither key appears.
  if (r.has_sides) {
    auto size = [](const std::optional<uint64_t>& s) {
      return s ? std::optional<int64_t>(static_cast<int64_t>(*s)) : std::nullopt;
    };
    out.push_back(',');
    append_key(out, "old_size"); append_optional_number(out, size(r.old_size)); out.push_back(',');
    append_key(out, "new_size"); append_optional_number(out, size(r.new_size));
    // Image members depend on has_sides as well as on a type: an image_type in a record without
    // sides is not written.
    if (!r.image_type.empty()) {
      out.push_back(',');
      append_key(out, "image_type"); append_string(out, r.image_type); out.push_back(',');
      append_key(out, "old_image"); append_optional_string(out, r.old_image); out.push_back(',');
      append_key(out, "new_image"); append_optional_string(out, r.new_image);
    }
  }
  // Either sha may be null, whereas `commits` is a list in every case, possibly empty.
  if (r.submodule) {
    out.push_back(',');
    append_key(out, "submodule");
    out.push_back('{');
    append_key(out, "old_sha"); append_optional_string(out, r.submodule->old_sha); out.push_back(',');
    append_key(out, "new_sha"); append_optional_string(out, r.submodule->new_sha); out.push_back(',');
    append_key(out, "commits");
    out.push_back('[');
    for (size_t i = 0; i < r.submodule->commits.size(); ++i) {
      if (i) out.push_back(',');
      out.push_back('{');
      append_key(out, "sha"); append_string(out, r.submodule->commits[i].sha); out.push_back(',');
      append_key(out, "subject"); append_string(out, r.submodule->commits[i].subject);
      out.push_back('}');
    }
    // Closes the list of commits and the submodule object together.
    out += "]}";
  }
  // The old type alone decides whether the pair is written; type_change_to is then copied even if
  // empty.
  if (!r.type_change_from.empty()) {
    out.push_back(',');
    append_key(out, "type_change");
    out.push_back('{');
    append_key(out, "from"); append_string(out, r.type_change_from); out.push_back(',');
    append_key(out, "to"); append_string(out, r.type_change_to);
    out.push_back('}');
  }
  if (r.whitespace_only) {
    out.push_back(',');
    append_key(out, "whitespace_only"); out += "true";
  }
  if (!r.diff_hash.empty()) {
    out.push_back(',');
    append_key(out, "diff_hash"); append_string(out, r.diff_hash);
  }
  out.push_back('}');
  return out;
}

std::string to_json_text(const std::vector<std::string>& r) {
  std::string out;
  size_t total = 0;
  // Three bytes per string cover two quotes and a comma. For "a" and "bc" the reservation is 4 + 5
  // + 2 = 11, and ["a","bc"] takes 10.
  for (const auto& s : r) total += s.size() + 3;
  out.reserve(total + 2);
  append_strings(out, r);
  return out;
}

std::string to_json_text(const SidebarData& r) {
  size_t text = 0;
  // The 80 covers a branch's key names, punctuation and numbers; like the other estimates it may
  // be exceeded without harm.
  for (const auto& b : r.branches) text += b.name.size() + (b.upstream ? b.upstream->size() : 0) + 80;
  for (const auto& name : r.remotes) text += name.size() + 3;
  for (const auto& name : r.tags) text += name.size() + 3;
  std::string out;
  out.reserve(text + 96);
  out += "{\"branches\":[";
  for (size_t i = 0; i < r.branches.size(); ++i) {
    const BranchEntry& b = r.branches[i];
    if (i) out.push_back(',');
    out.push_back('{');
    append_key(out, "name"); append_string(out, b.name); out.push_back(',');
    append_key(out, "is_current"); out += b.is_current ? "true" : "false"; out.push_back(',');
    append_key(out, "upstream"); append_optional_string(out, b.upstream); out.push_back(',');
    append_key(out, "ahead"); append_number(out, b.ahead); out.push_back(',');
    append_key(out, "behind"); append_number(out, b.behind);
    // `worktree` appears only when there is one, unlike `upstream`, which is written as null when
    // absent.
    if (b.worktree) {
      out.push_back(',');
      append_key(out, "worktree"); append_string(out, *b.worktree);
    }
    out.push_back('}');
  }
  out += "],";
  append_key(out, "remotes"); append_strings(out, r.remotes); out.push_back(',');
  append_key(out, "tags"); append_strings(out, r.tags); out.push_back(',');
  append_key(out, "stashes");
  append_two_string_objects(out, r.stashes, "ref", &StashEntry::ref, "msg", &StashEntry::msg);
  out.push_back(',');
  append_key(out, "submodules");
  append_two_string_objects(out, r.submodules, "path", &SubmoduleEntry::path, "name", &SubmoduleEntry::name);
  out.push_back('}');
  return out;
}

// Splits on zero bytes and writes a list whose entries are strings or, for names that are not
// UTF-8, objects, so a reader must accept both. "a", two zero bytes and "b" give ["a","b"]: the
// empty piece between the zeros is skipped.
std::string names_json_text(std::string_view nul_separated) {
  std::string out;
  out.reserve(nul_separated.size() + nul_separated.size() / 8 + 2);
  out.push_back('[');
  bool first = true;
  size_t start = 0;
  while (start < nul_separated.size()) {
    size_t end = nul_separated.find('\0', start);
    // The last name counts even without a zero byte after it.
    if (end == std::string_view::npos) end = nul_separated.size();
    if (end > start) {
      // Commas follow the names actually written, since empty pieces are skipped and the first
      // piece may be one of them.
      if (!first) out.push_back(',');
      first = false;
      const std::string_view name = nul_separated.substr(start, end - start);
      // A name that is not UTF-8 is the one entry that is no plain string: its text with its bytes.
      if (is_valid_utf8(name)) {
        append_string(out, name);
      } else {
        out.push_back('{');
        append_key(out, "path"); append_name(out, name);
        append_path_bytes(out, name);
        out.push_back('}');
      }
    }
    // Steps over the separator. After a last name without one this lands past the size, which ends
    // the loop.
    start = end + 1;
  }
  out.push_back(']');
  return out;
}

std::string to_json_text(const std::vector<FileHistoryEntry>& r) {
  std::string out;
  out.reserve(r.size() * 300 + 2);
  out.push_back('[');
  for (size_t i = 0; i < r.size(); ++i) {
    if (i) out.push_back(',');
    // The commit's object is still open after this, so path, status and the optional path bytes
    // become members beside the commit's own.
    append_commit_open(out, r[i].commit);
    out.push_back(',');
    append_key(out, "path"); append_name(out, r[i].path); out.push_back(',');
    append_key(out, "status"); append_string(out, r[i].status);
    append_path_bytes(out, r[i].path);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

std::string to_json_text(const Blame& r) {
  std::string out;
  size_t content = 0;
  for (const auto& l : r.lines) content += l.content.size() + l.original_path.size();
  out.reserve(content + r.lines.size() * 80 + r.commits.size() * 200 + 64);
  // Commits form an object keyed by sha and each line names only its sha, so a commit's author and
  // subject are written once however many lines it has. Each sha should therefore occur once in
  // `commits`, or the object gets a duplicate key.
  out += "{\"commits\":{";
  for (size_t i = 0; i < r.commits.size(); ++i) {
    const BlameCommit& c = r.commits[i];
    if (i) out.push_back(',');
    append_string(out, c.sha);
    out += ":{";
    append_key(out, "author_name"); append_string(out, c.author_name); out.push_back(',');
    append_key(out, "author_email"); append_string(out, c.author_email); out.push_back(',');
    append_key(out, "timestamp"); append_number(out, c.timestamp); out.push_back(',');
    append_key(out, "subject"); append_string(out, c.subject); out.push_back(',');
    append_key(out, "previous_sha"); append_optional_string(out, c.previous_sha); out.push_back(',');
    append_key(out, "previous_path");
    // The null case is handled here because append_optional_string would copy the path's bytes
    // without replacing those that are not UTF-8.
    if (c.previous_path) append_name(out, *c.previous_path);
    else out += "null";
    out.push_back('}');
  }
  out += "},\"lines\":[";
  for (size_t i = 0; i < r.lines.size(); ++i) {
    const BlameLine& l = r.lines[i];
    if (i) out.push_back(',');
    out.push_back('{');
    append_key(out, "sha"); append_string(out, l.sha); out.push_back(',');
    append_key(out, "line"); append_number(out, l.line); out.push_back(',');
    append_key(out, "original_line"); append_number(out, l.original_line); out.push_back(',');
    append_key(out, "original_path"); append_name(out, l.original_path); out.push_back(',');
    append_key(out, "content"); append_string(out, l.content);
    out.push_back('}');
  }
  out.push_back(']');
  // An error is added beside `commits` and `lines`, which are written in any case.
  if (r.error) {
    out.push_back(',');
    append_key(out, "error"); append_string(out, *r.error);
  }
  out.push_back('}');
  return out;
}

std::string to_json_text(const ChangedFiles& r) {
  std::string out;
  out.reserve(r.files.size() * 96 + 2);
  // The whole answer is the bare list, without an object around it.
  append_files(out, r.files, true);
  return out;
}

// These overloads write the full text and then parse it, which costs both steps; a caller that
// needs only text is better served by to_json_text. A new member belongs in the text writer, from
// where it reaches both forms.
Json to_json(const std::vector<CommitEntry>& r) { return Json::parse(to_json_text(r)); }
Json to_json(const std::vector<FileHistoryEntry>& r) { return Json::parse(to_json_text(r)); }
Json to_json(const Blame& r) { return Json::parse(to_json_text(r)); }
Json to_json(const ChangedFiles& r) { return Json::parse(to_json_text(r)); }
Json to_json(const StatusLists& r) { return Json::parse(to_json_text(r)); }
Json to_json(const CommitDetails& r) { return Json::parse(to_json_text(r)); }
Json to_json(const FileDiff& r) { return Json::parse(to_json_text(r)); }
Json to_json(const std::vector<std::string>& r) { return Json::parse(to_json_text(r)); }

// Exactly two members: the outcome code and the engine's sentence travel beside the value.
Json to_json(const OpResult& r) { return Json::array({r.ok, r.message}); }

Json to_json(const std::vector<BackupEntry>& r) {
  Json list = Json::array();
  for (const auto& b : r)
    list.push_back(Json{{"ref", b.ref}, {"sha", b.sha}, {"timestamp", b.timestamp}, {"subject", b.subject}});
  return list;
}

Json to_json(const UserIdentity& r) {
  // Both keys are present, with null for a part that is not set, which keeps it apart from an
  // empty string.
  return Json{{"name", r.name ? Json(*r.name) : Json(nullptr)}, {"email", r.email ? Json(*r.email) : Json(nullptr)}};
}

Json to_json(const std::vector<WorktreeEntry>& r) {
  Json list = Json::array();
  for (const auto& w : r)
    list.push_back(Json{{"path", w.path}, {"branch", w.branch ? Json(*w.branch) : Json(nullptr)}, {"head", w.head},
                        {"is_main", w.is_main}, {"is_current", w.is_current}, {"locked", w.locked},
                        {"prunable", w.prunable}});
  return list;
}

Json to_json(const std::vector<SubmoduleStatus>& r) {
  Json list = Json::array();
  for (const auto& m : r)
    list.push_back(Json{{"path", m.path}, {"name", m.name}, {"url", m.url}, {"recorded_sha", m.recorded_sha},
                        {"checked_out_sha", m.checked_out_sha ? Json(*m.checked_out_sha) : Json(nullptr)},
                        {"state", m.state}});
  return list;
}

Json to_json(const RepoInfo& r) {
  Json j = Json::object();
  j["valid"] = r.valid;
  // An invalid repository gets a short object and none of the counts, so a reader must check
  // `valid` before using the other keys.
  if (!r.valid) {
    j["name"] = r.name;
    if (!r.error.empty()) j["error"] = r.error;
    if (r.git_missing) j["git_missing"] = true;
    return j;
  }
  j["path"] = r.path;
  j["name"] = r.name;
  j["current_branch"] = r.current_branch;
  j["unstaged_count"] = r.unstaged_count;
  j["staged_count"] = r.staged_count;
  j["is_rebasing"] = r.is_rebasing;
  // The record marks "no operation" with an empty string; the JSON shows it as null.
  j["operation"] = r.operation.empty() ? Json(nullptr) : Json(r.operation);
  j["conflicted_count"] = r.conflicted_count;
  j["upstream"] = r.upstream ? Json(*r.upstream) : Json(nullptr);
  j["ahead"] = r.ahead;
  j["behind"] = r.behind;
  j["refs_stamp"] = r.refs_stamp;
  if (r.can_skip) j["can_skip"] = true;  // only when set, as git_missing
  // The folder's bytes when its name is not UTF-8: the page names the repository by them.
  if (!is_valid_utf8(r.path)) j["path_bytes"] = base64_encode(r.path);
  return j;
}

Json to_json(const SidebarData& r) { return Json::parse(to_json_text(r)); }

// A list read by position, so the order is part of the format: the first two places match
// OpResult, and the path comes third.
Json to_json(const CloneResult& r) { return Json::array({r.ok, r.message, r.cloned_path}); }

Json to_json(const ConflictContent& r) {
  Json j = Json::object();
  // With an error the object holds that one key, so a reader must look for it before expecting
  // content.
  if (r.error) {
    j["error"] = *r.error;
    return j;
  }
  // Null means that side does not exist, while "" is a side that exists and is empty; a conflict
  // view needs to tell these apart.
  const auto text = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  const auto size = [](const std::optional<uint64_t>& n) { return n ? Json(*n) : Json(nullptr); };
  j["content"] = text(r.content);
  j["base"] = text(r.base);
  j["ours"] = text(r.ours);
  j["theirs"] = text(r.theirs);
  j["kind"] = r.kind.empty() ? Json(nullptr) : Json(r.kind);
  j["binary"] = r.binary;
  j["sizes"] = Json{{"base", size(r.base_size)}, {"ours", size(r.ours_size)}, {"theirs", size(r.theirs_size)}};
  // `images` is left out when there is no image type; when it is there, either picture may still
  // be null.
  if (!r.image_type.empty())
    j["images"] = Json{{"type", r.image_type}, {"ours", text(r.ours_image)}, {"theirs", text(r.theirs_image)}};
  return j;
}

Json to_json(const RepositoryTrust& r) {
  Json reasons = Json::array();
  for (const auto& reason : r.reasons) {
    Json item{{"origin", reason.origin}, {"key", reason.key}, {"value", reason.value}};
    // `new` and `repository` are written only when they apply, so a missing key reads as false or
    // as no repository.
    if (reason.is_new) item["new"] = true;
    if (!reason.repository.empty()) item["repository"] = reason.repository;
    reasons.push_back(std::move(item));
  }
  Json j = Json::object();
  j["trusted"] = r.trusted;
  j["reasons"] = std::move(reasons);
  if (r.missing_objects) j["missing_objects"] = true;
  return j;
}

// Lenient by design of its checks: anything but a list gives an empty result, and a member that is
// missing or not a string keeps the RebaseAction default. No error is reported, so judging
// incomplete actions is left to the caller.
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
    // Outside the object check, so each item yields one action and positions match the input: an
    // object followed by the number 5 gives two actions, the second with its defaults.
    actions.push_back(std::move(a));
  }
  return actions;
}

Json to_json(const DiscardedEntry& r) {
  Json entry{{"id", r.id}, {"timestamp", r.timestamp}, {"files", r.files}};
  // Written only for damaged entries; a missing key means the entry is not marked so.
  if (r.damaged) entry["damaged"] = true;
  return entry;
}

Json to_json(const std::vector<DiscardedEntry>& r) {
  Json out = Json::array();
  for (const auto& entry : r) out.push_back(to_json(entry));
  return out;
}

// All or nothing: one bad item gives nullopt with a sentence in `error`, and the lines gathered so
// far are dropped. An empty list is valid and gives an empty vector; `error` is left untouched on
// success.
std::optional<std::vector<ChangedLine>> changed_lines_from_json(const Json& items, std::string& error) {
  std::vector<ChangedLine> lines;
  if (!items.is_array()) {
    error = "The chosen lines must be a list of [old_line, null] or [null, new_line] pairs.";
    return std::nullopt;
  }
  // Accepts positive whole numbers, also when they arrive as floating point: 12.0 gives 12, while
  // 12.5, 0 and -3 give nothing.
  auto number = [](const Json& value) -> std::optional<int64_t> {
    if (value.is_number_integer() && value.get<int64_t>() > 0) return value.get<int64_t>();
    if (value.is_number_float()) {
      const double d = value.get<double>();
      // The range is tested before the cast, because converting a double that does not fit int64_t
      // is undefined. Below 9e15 a double still holds whole numbers exactly, so casting there and
      // back changes the value only if it had a fraction. NaN fails the first comparison.
      if (d >= 1 && d < 9e15 && d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
    }
    return std::nullopt;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const Json& item = items[i];
    std::optional<int64_t> old_line, new_line;
    // The size is checked before item[0] and item[1] are read.
    const bool pair = item.is_array() && item.size() == 2;
    if (pair) {
      old_line = number(item[0]);
      new_line = number(item[1]);
    }
    // Exactly one side must be a line number and the other an explicit null: [3, null] and [null,
    // 7] pass, [3, 4], [null, null] and [3, "x"] do not.
    const bool valid = pair && ((old_line && item[1].is_null()) || (new_line && item[0].is_null()));
    if (!valid) {
      error = "Chosen line " + std::to_string(i + 1) + " is not a pair [old_line, null] or [null, new_line] " +
              "of positive line numbers.";
      return std::nullopt;
    }
    lines.push_back({old_line, new_line});
  }
  return lines;
}

Json to_json(const std::vector<UndoEntry>& r) {
  Json list = Json::array();
  // Each inner brace pair is a key and its value, which is what makes the entry an object and not
  // a list of lists; a bare value among them would change that.
  for (const auto& e : r)
    list.push_back({{"id", e.id}, {"timestamp", e.timestamp}, {"action", e.action}, {"description", e.description},
                    {"undoable", e.undoable}, {"undone", e.undone}, {"received", e.received}});
  return list;
}
