#pragma once
// git's commit-graph file lets `log --topo-order` over all references stream its first commits
// without reading the whole history first (on 200,000 commits: 40 ms instead of 1.5 s). Git's
// own housekeeping (gc, maintenance) writes it, but many repositories, fresh clones included,
// have none. The engine has git write it in the background the first time it reads the graph
// of such a repository.

#include <chrono>
#include <string>

// What the look at a repository decided: whether a write was started, and if not, why not.
enum class CommitGraphWrite {
  Started,       // git commit-graph write runs detached
  AlreadySeen,   // this path was looked at before in this process
  NoRepository,  // no object folder found
  Present,       // the file (or a chain) is there, with changed-path filters or as a chain
  AddingFilters, // a single file without changed-path filters: rewritten with them, detached
  NotWritable,   // the object folder cannot be written
  TurnedOff,     // core.commitGraph or gc.writeCommitGraph is false
  NotStarted,    // the system could not start git
};

// Starts `git commit-graph write --reachable` detached in `path` when the repository has no
// commit-graph file, its object folder is writable and its configuration does not turn the
// file off (core.commitGraph or gc.writeCommitGraph false). Never waits for the write: the
// file is a cache that changes no answer of git, and the decision is only for tests and the
// curious. Each repository path is looked at once per process (the process's one set of seen
// paths; forget_seen_repositories empties it).
//
// A single commit-graph file without changed-path filters (ours from an earlier start, or one
// git's housekeeping wrote) is rewritten with them (`--changed-paths`), also detached and at
// idle priority: git's file history and path searches then skip most commits without reading
// their trees (a quarter of the time or less). The first write leaves them out because they
// cost about ten times as much to compute, and the first write is what the exact order waits
// for. git keeps the filters in every later write of the file.
CommitGraphWrite start_commit_graph_write_if_missing(const std::string& path);

// Waits while the first write this process started for `path` (CommitGraphWrite::Started)
// still runs: the exact order waits for it rather than walk the whole history beside it, two
// large git processes at once (on 1,000,000 commits, about 1 GB each), while the quick order
// shows. Returns at once when no write of ours runs; gives up when the calling request is
// cancelled, or after `limit` (an idle-priority write can starve on a busy machine, and the
// exact order would then never show). True when it waited for a write that has ended.
bool wait_for_commit_graph_write(const std::string& path,
                                 std::chrono::milliseconds limit = std::chrono::seconds(60));

namespace commit_graph_cache_detail {
// The folder that holds (or would hold) the commit-graph file of the repository at `path`,
// found from the file system when possible, else by asking git. Empty when there is none.
std::string objects_info_dir(const std::string& path);
// Whether that folder holds a single commit-graph file or a chain of them.
bool has_commit_graph(const std::string& objects_info);
// Whether the single commit-graph file in that folder carries changed-path filters (its chunk
// table lists the Bloom index); false for a missing or unreadable file.
bool commit_graph_has_changed_paths(const std::string& objects_info);
// Forgets which repositories were already looked at (for tests).
void forget_seen_repositories();
}  // namespace commit_graph_cache_detail
