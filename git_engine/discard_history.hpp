#pragma once
// What discards removed, kept so that it can be put back.
//
// Before a discard, the working files it is about to change (tracked files' contents and
// untracked files) are copied into the repository's own git folder, one folder per discard
// with a small manifest. Nothing there is a ref or an object, so no branch, stash or graph
// shows it and gc never prunes it; it survives restarts and is pruned after 30 days. Links are
// kept as links and never followed, on the way in or out.

#include <filesystem>
#include <string>
#include <vector>

#include "records.hpp"

class DiscardBackup {
 public:
  // Copies every changed or untracked file at or under the listed paths (repository-relative;
  // a folder covers what is inside it) before they are discarded.
  // `in_use`: an entry of the history that the history's limits must not remove meanwhile (the
  // one a restore is reading from).
  static DiscardBackup keep(const std::string& path, const std::vector<std::string>& files,
                            const std::filesystem::path& in_use = {});

  DiscardBackup(DiscardBackup&& other) noexcept;
  DiscardBackup(const DiscardBackup&) = delete;
  DiscardBackup& operator=(const DiscardBackup&) = delete;
  DiscardBackup& operator=(DiscardBackup&&) = delete;
  // Notes what the discard left of each file, so that a restore can tell whether the user has
  // changed one since.
  ~DiscardBackup();

  // false: the copies could not be made, nothing may be discarded, error() says why.
  bool kept() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  DiscardBackup() = default;
  std::string error_;
  std::filesystem::path top_;    // the work tree
  std::filesystem::path entry_;  // this discard's folder; empty when nothing needed keeping
  Json manifest_;
};
