#pragma once
// The Linux window: GTK 3 with a WebKitGTK web view showing the local page.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app.hpp"

struct WindowParameters {
  std::string title = "Quorvel - Git GUI";
  std::string page_path;  // absolute path of web/index.html
  int width = 1280;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  std::string background = "#161618";
  bool resizable = true;
  bool developer_tools = false;
};

// The application id: the desktop entry's name and the single-instance name on the session bus.
inline constexpr const char* kApplicationId = "org.quorvel.Quorvel";

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(GtkApplication* application, WindowParameters params);
  ~GtkWebWindow() override;

  // Serves the registered bridge operations to the page through `api`.
  void register_operations(const QuorvelApi& api);
  // Shows the window with its remembered size, position and zoom, and loads the page. The
  // application's main loop runs it; closing the window ends the application.
  void show();
  // Folders to open as tabs (from this or a later command line): queued for the page, which is
  // told to take them, and the window comes to the front.
  void open_folders(const std::vector<std::string>& folders);
  void present();

  std::optional<std::string> select_folder() override;
  std::vector<std::string> take_requested_folders() override;
  double zoom_page(const std::string& change) override;

  struct State;

 private:
  std::unique_ptr<State> state_;
};
