// Program entry: the command line, then one window per user session. A second `quorvel` hands
// its folders to the running window over the session bus (GTK's single-instance application)
// and exits.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app.hpp"
#include "command_line.hpp"
#include "window_gtk.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: quorvel [FOLDER...]\n"
    "\n"
    "Opens each FOLDER (a Git repository, or a folder inside one) as a tab of the Quorvel\n"
    "window. A running Quorvel window takes the folders and comes to the front. Without a\n"
    "folder, the tabs of the last session are restored.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

struct Program {
  bool software_gl_only = false;
  std::unique_ptr<GtkWebWindow> window;
  std::unique_ptr<QuorvelApi> api;
};

GtkWebWindow& ensure_window(GtkApplication* application, Program& program) {
  if (!program.window) {
    WindowParameters params;
    params.software_gl_only = program.software_gl_only;
    params.page_path = utf8_string(
        std::filesystem::absolute(utf8_path(get_resource_path("web/index.html"))).lexically_normal());
    program.window = std::make_unique<GtkWebWindow>(application, params);
    program.api = std::make_unique<QuorvelApi>(program.window.get());
    program.window->register_operations(*program.api);
    program.window->show();
  }
  return *program.window;
}

// GTK has opened the display by now (its own start-up handler runs first).
void on_startup(GApplication*, gpointer) { forget_gdk_gl_choice(); }

void on_activate(GtkApplication* application, gpointer data) {
  ensure_window(application, *static_cast<Program*>(data)).present();
}

void on_open(GtkApplication* application, GFile** files, gint count, const gchar*, gpointer data) {
  std::vector<std::string> folders;
  for (gint i = 0; i < count; ++i) {
    if (gchar* path = g_file_get_path(files[i])) {
      folders.emplace_back(path);
      g_free(path);
    }
  }
  ensure_window(application, *static_cast<Program*>(data)).open_folders(folders);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::error_code ec;
  const CommandLine line =
      parse_command_line(arguments, {}, true, utf8_string(std::filesystem::current_path(ec)));
  if (!line.error.empty()) {
    std::fprintf(stderr, "quorvel: %s\n", line.error.c_str());
    return 2;
  }
  if (line.show_help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (line.show_version) {
    std::printf("quorvel %s\n", quorvel_version());
    return 0;
  }

  g_set_prgname("quorvel");
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  // Windows driven by tests stand alone, so that one test's window never takes another's folders.
  const char* automation = std::getenv("QUORVEL_AUTOMATION");
  const char* unique = std::getenv("QUORVEL_SINGLE_INSTANCE");
  if (automation && std::string(automation) == "1" && !(unique && std::string(unique) == "1"))
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  Program program;
  program.software_gl_only = only_software_gl();
  if (program.software_gl_only) keep_software_gl_out_of_window_process();
  compile_no_page_script_in_window_process();
  GtkApplication* application = gtk_application_new(kApplicationId, flags);
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &program);
  g_signal_connect(application, "open", G_CALLBACK(on_open), &program);

  // The folders are already checked and absolute; GApplication turns them into files here and,
  // when another Quorvel runs, sends them there.
  std::vector<char*> gapp_argv = {argv[0]};
  for (const std::string& folder : line.folders) gapp_argv.push_back(const_cast<char*>(folder.c_str()));
  const int status = g_application_run(G_APPLICATION(application), static_cast<int>(gapp_argv.size()), gapp_argv.data());
  program.window.reset();
  g_object_unref(application);
  return status;
}
