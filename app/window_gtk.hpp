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
  // Every GL device is Mesa's software renderer (only_software_gl()): the page is drawn without
  // accelerated compositing.
  bool software_gl_only = false;
};

// True when EGL lists graphics devices and every one is Mesa's software renderer. Loads no GL
// driver.
bool only_software_gl();
// For a machine where only_software_gl() holds: keeps GTK and WebKit from loading the software
// GL driver into this process. Call before GTK opens the display, while the program has one
// thread; call forget_gdk_gl_choice() once GTK has opened it.
void keep_software_gl_out_of_window_process();
void forget_gdk_gl_choice();
// Keeps the script engine's compilers out of this process. Call before WebKit starts.
void compile_no_page_script_in_window_process();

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
  OpResult hand_to_desktop(const std::string& full_path, bool show_in_folder) override;  // desktop_launch_gtk.cpp

  struct State;

 private:
  std::unique_ptr<State> state_;
};
