#pragma once
// The window's size, position, maximised state and zoom, remembered in the settings file under
// the member "window" (every other member of the file is kept as it is).

#include <optional>
#include <string>

#include "records.hpp"

struct WindowPlacement {
  int width = 1280;
  int height = 800;
  std::optional<int> x;  // absent until the desktop told us where the window is
  std::optional<int> y;
  bool maximized = false;
  double zoom = 1.0;
};

// The placement a settings value describes; members that are missing or out of range take the
// defaults given.
WindowPlacement window_placement_from_settings(const Json& settings, int default_width, int default_height);
// `settings` with its "window" member set to `placement`; other members untouched, in place.
Json settings_with_window_placement(Json settings, const WindowPlacement& placement);

// Reads the settings file (defaults when it has no usable member) / writes the member into the
// file as it is now on disk, so that members the page saved meanwhile are kept. Never throws.
WindowPlacement load_window_placement(int default_width, int default_height);
bool remember_window_placement(const WindowPlacement& placement);

// The theme the page keeps in the settings file ("light", "dark", "system"), or "" when the
// file has none or cannot be read. Never throws.
std::string theme_from_settings();

// The next zoom step up (direction > 0) or down from `current`, between 50 % and 300 %.
double next_zoom_level(double current, int direction);
