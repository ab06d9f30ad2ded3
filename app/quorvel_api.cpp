// The two facade operations that need the process or the window itself.

#include <filesystem>

#include "app.hpp"

std::string QuorvelApi::get_current_cwd() const {
  std::error_code ec;
  return utf8_string(std::filesystem::current_path(ec));
}

std::optional<std::string> QuorvelApi::select_folder_dialog() const {
  if (!window) return std::nullopt;  // headless: nobody to ask
  return window->select_folder();
}

std::vector<std::string> QuorvelApi::take_requested_folders() const {
  if (!window) return {};  // headless: no command line of folders
  return window->take_requested_folders();
}

double QuorvelApi::zoom_page(const std::string& change) const {
  if (!window) return 1.0;  // headless: nothing is shown
  return window->zoom_page(change);
}
