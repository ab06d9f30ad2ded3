#pragma once
// The one reading of git log's commit records, shared by the graph, a file's history and the
// commit search: each commit is the fields of a CommitEntry separated by _SEP.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"
#include "run_git.hpp"

// Options that keep the user's log settings (colour, signatures, output encoding,
// abbreviated or short decorations) out of what we parse.
extern const std::vector<std::string> kLogOptions;

// The format placeholders of one commit's fields (hash, parents, author name and e-mail, the
// given time placeholder, subject, and decorations if asked for), without a record separator.
// Leaving decorations out spares git reading every reference.
std::string commit_fields_format(const char* time_placeholder, bool with_decorations);

// The options after which `git log` prints graph entries: full decoration names (a branch is
// told from a remote-tracking branch by its kind, not its shape), author time, and a
// _RECORD_SEP after each commit. parse_log(..., true) reads what they produce.
std::vector<std::string> graph_log_arguments();

// A reference as the page names it, viewed in git's decoration text.
struct RefLabelView {
  std::string_view name;
  std::string_view type;  // as RefLabel::type
};

// One commit's fields viewed in git's output: what a CommitEntry holds, without a copy of each
// text. The vectors are refilled by each parse, so one view read record after record allocates
// nothing once they have grown.
struct CommitView {
  std::string_view sha;
  std::vector<std::string_view> parents;
  std::string_view author_name;
  std::string_view author_email;
  int64_t timestamp = 0;
  std::string_view subject;
  std::vector<RefLabelView> refs;  // read only with_refs
};

// Reads one commit's fields into c; false when the record has too few fields. Decorations
// are read only with_refs (c.refs stays empty otherwise).
bool parse_commit_view(std::string_view record, bool with_refs, CommitView& c);
bool parse_commit_fields(std::string_view record, bool with_refs, CommitEntry& c);

// The JSON array to_json_text(parse_log(...)) gives for these records (with decorations),
// written from git's text directly: a graph of 100,000 commits would otherwise build and free
// 100,000 records of several strings each on the way to the same text.
std::string graph_entries_json_text(const std::vector<std::string_view>& records);

// Every _RECORD_SEP-ended commit of a successful run; nothing for a failed one.
std::vector<CommitEntry> parse_log(const RunResult& r, bool with_refs);
