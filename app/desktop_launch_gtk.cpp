// The window's hand-offs to the desktop: GIO's launcher for a file (the program the desktop
// associates with its type; inside a sandbox GTK goes through the OpenURI portal), and the file
// manager's own interface for "show in folder", which opens the folder with the file selected.
// xdg-open stays the headless bridge's way (git_engine/desktop_open_posix.cpp), since it needs
// no display, but it is only a Recommends of the package and may be missing.
//
// Quorvel never hands a path to itself: a folder's default program may be Quorvel (an older
// package claimed folders, or the user chose it), and the window would then open a tab of the
// folder instead of the file manager the user asked for.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <string>

#include "desktop_open.hpp"
#include "window_gtk.hpp"

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using Owned = std::unique_ptr<T, GObjectUnref>;

bool is_quorvel(GAppInfo* app) {
  const char* id = app ? g_app_info_get_id(app) : nullptr;
  return id && std::string(id) == std::string(kApplicationId) + ".desktop";
}

// The program for a content type that is not Quorvel: the desktop's default, else the first
// other program that says it handles the type.
Owned<GAppInfo> program_for(const char* content_type) {
  Owned<GAppInfo> chosen(g_app_info_get_default_for_type(content_type, FALSE));
  if (chosen && !is_quorvel(chosen.get())) return chosen;
  chosen.reset();
  GList* all = g_app_info_get_recommended_for_type(content_type);
  if (!all) all = g_app_info_get_all_for_type(content_type);
  for (GList* item = all; item; item = item->next) {
    GAppInfo* app = G_APP_INFO(item->data);
    if (!chosen && !is_quorvel(app)) chosen.reset(G_APP_INFO(g_object_ref(app)));
  }
  g_list_free_full(all, g_object_unref);
  return chosen;
}

std::string content_type_of(GFile* file) {
  Owned<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                          nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  return type ? type : "application/octet-stream";
}

OpResult launch_with(GAppInfo* app, GFile* file) {
  GList files{file, nullptr, nullptr};
  Owned<GdkAppLaunchContext> context(gdk_display_get_app_launch_context(gdk_display_get_default()));
  GError* error = nullptr;
  if (g_app_info_launch(app, &files, G_APP_LAUNCH_CONTEXT(context.get()), &error)) return {true, ""};
  std::string reason = error ? error->message : "the program did not start";
  g_clear_error(&error);
  return {false, std::string("Could not start ") + g_app_info_get_name(app) + ": " + reason + "."};
}

// org.freedesktop.FileManager1: Nautilus, Dolphin, Nemo, Caja, Thunar and others answer it and
// select the item in its folder. False when no file manager on the session bus offers it.
bool show_in_file_manager(GFile* item, bool is_folder) {
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  char* uri = g_file_get_uri(item);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      is_folder ? "ShowFolders" : "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &error);
  g_clear_error(&error);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

OpResult launch_on_main_thread(const std::string& full_path, bool show_in_folder) {
  Owned<GFile> file(g_file_new_for_path(full_path.c_str()));
  const bool is_folder = g_file_query_file_type(file.get(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY;
  if (show_in_folder && show_in_file_manager(file.get(), is_folder)) return {true, ""};
  // Without a file manager's interface: the folder itself, opened with the folder program.
  Owned<GFile> target(show_in_folder && !is_folder ? g_file_get_parent(file.get())
                                                   : G_FILE(g_object_ref(file.get())));
  if (!target) target.reset(G_FILE(g_object_ref(file.get())));
  const std::string type = show_in_folder || is_folder ? "inode/directory" : content_type_of(target.get());
  Owned<GAppInfo> app = program_for(type.c_str());
  if (!app) {
    // Nothing registered for the type (a bare desktop): xdg-open may still know a way.
    char* path = g_file_get_path(target.get());
    OpResult opened = open_with_desktop(path ? path : full_path);
    g_free(path);
    return opened;
  }
  return launch_with(app.get(), target.get());
}

}  // namespace

OpResult GtkWebWindow::hand_to_desktop(const std::string& full_path, bool show_in_folder) {
  // GIO's launcher and the session bus call belong to the main loop; operations run on workers.
  struct Job {
    std::string path;
    bool show_in_folder;
    std::promise<OpResult> done;
  } job{full_path, show_in_folder, {}};
  std::future<OpResult> result = job.done.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        j->done.set_value(launch_on_main_thread(j->path, j->show_in_folder));
        return G_SOURCE_REMOVE;
      },
      &job);
  return result.get();
}
