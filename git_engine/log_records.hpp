#pragma once
// The one reading of git log's commit records, shared by the graph, a file's history and the
// commit search: each commit is the fields of a CommitEntry separated by _SEP.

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

// Reads one commit's fields into c; false when the record has too few fields. Decorations
// are read only with_refs (c.refs stays empty otherwise).
bool parse_commit_fields(std::string_view record, bool with_refs, CommitEntry& c);

// Every _RECORD_SEP-ended commit of a successful run; nothing for a failed one.
std::vector<CommitEntry> parse_log(const RunResult& r, bool with_refs);
