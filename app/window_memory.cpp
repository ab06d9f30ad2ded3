/*
 * Turns the saved "window" settings into a placement and back, and picks zoom steps and the theme
 * name. Reading starts from the caller's default size and replaces a field when its stored value
 * passes a type check and, for numbers, a range check, so one bad entry does not discard the
 * others. The load and save wrappers turn exceptions into defaults, false or an empty string, so
 * bad settings cannot stop the window from opening or closing.
 */
#include "window_memory.hpp"

#include <array>
#include <cmath>

#include "settings.hpp"

namespace {

// Must stay in ascending order: the ends serve as the zoom limits, and the step search takes the
// first match.
constexpr std::array<double, 13> kZoomSteps = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

// The range is checked on the double, before the cast, because converting an out-of-range double
// to int is undefined. Fractions are cut off: 900.7 gives 900.
std::optional<int> int_member(const Json& object, const char* key, int low, int high) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

WindowPlacement window_placement_from_settings(const Json& settings, int default_width, int default_height) {
  WindowPlacement placement;
  placement.width = default_width;
  placement.height = default_height;
  if (!settings.is_object()) return placement;
  auto it = settings.find("window");
  if (it == settings.end() || !it->is_object()) return placement;
  const Json& w = *it;
  // A window smaller than the page's minimum, or larger than any screen, is a damaged value.
  if (auto width = int_member(w, "width", 400, 16384)) placement.width = *width;
  if (auto height = int_member(w, "height", 300, 16384)) placement.height = *height;
  auto x = int_member(w, "x", -16384, 16384);
  auto y = int_member(w, "y", -16384, 16384);
  // A position counts as a pair; one valid coordinate alone is dropped.
  if (x && y) {
    placement.x = x;
    placement.y = y;
  }
  if (auto m = w.find("maximized"); m != w.end() && m->is_boolean()) placement.maximized = m->get<bool>();
  if (auto z = w.find("zoom"); z != w.end() && z->is_number()) {
    const double zoom = z->get<double>();
    if (std::isfinite(zoom) && zoom >= kZoomSteps.front() && zoom <= kZoomSteps.back()) placement.zoom = zoom;
  }
  return placement;
}

// Replaces the whole "window" object and leaves the other keys of the settings as they were.
Json settings_with_window_placement(Json settings, const WindowPlacement& placement) {
  if (!settings.is_object()) settings = Json::object();
  Json window = Json::object();
  window["width"] = placement.width;
  window["height"] = placement.height;
  if (placement.x && placement.y) {
    window["x"] = *placement.x;
    window["y"] = *placement.y;
  }
  window["maximized"] = placement.maximized;
  window["zoom"] = placement.zoom;
  settings["window"] = std::move(window);
  return settings;
}

WindowPlacement load_window_placement(int default_width, int default_height) {
  try {
    const Result<Json> settings = SettingsManager::load_settings();
    return window_placement_from_settings(settings ? settings.value() : Json(), default_width, default_height);
  } catch (...) {
    WindowPlacement placement;
    placement.width = default_width;
    placement.height = default_height;
    return placement;
  }
}

// Loads the settings afresh so that saving keeps their other keys; a failed load returns before
// anything is written.
bool remember_window_placement(const WindowPlacement& placement) {
  try {
    const Result<Json> settings = SettingsManager::load_settings();
    if (!settings) return false;  // no settings folder: the window still closes
    return SettingsManager::save_settings(settings_with_window_placement(settings.value(), placement)).ok;
  } catch (...) {
    return false;  // a window that cannot remember its size still closes
  }
}

std::string theme_from_settings() {
  try {
    const Result<Json> loaded = SettingsManager::load_settings();
    if (!loaded || !loaded->is_object()) return "";
    const Json& settings = loaded.value();
    auto it = settings.find("theme");
    return it != settings.end() && it->is_string() ? it->get<std::string>() : "";
  } catch (...) {
    return "";
  }
}

// The 1e-6 margin keeps a rounding error from returning the current step again. From 1.05, up
// gives 1.1 and down gives 1.0; at 3.0, up stays at 3.0. A direction of zero counts as down.
double next_zoom_level(double current, int direction) {
  if (direction > 0) {
    for (double step : kZoomSteps)
      if (step > current + 1e-6) return step;
    return kZoomSteps.back();
  }
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
    if (*it < current - 1e-6) return *it;
  return kZoomSteps.front();
}
