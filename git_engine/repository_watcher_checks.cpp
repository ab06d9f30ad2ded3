// Where no system watcher is wired in yet (Windows, macOS): the checks on a timer; the page
// also reads the repository again whenever its window is shown.

#include "repository_watcher.hpp"

std::unique_ptr<RepositoryWatcher> start_repository_watcher(const std::string& top, const WatchOptions& options) {
  return start_checking_watcher(top, options, "");
}
