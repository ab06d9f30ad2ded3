// The programs' command lines and the remembered window: parsed and stored without a display.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "command_line.hpp"
#include "repo_fixture.hpp"
#include "window_memory.hpp"

namespace fs = std::filesystem;

TEST(CommandLine, FoldersAreResolvedCheckedAndOptionsRefused) {
  fixture::TempDir dir;
  const std::string base = dir.str();
  fs::create_directories(fs::path(base) / "repo" / "sub");
  fs::create_directories(fs::path(base) / "-dash");
  std::ofstream(fs::path(base) / "file.txt") << "x";

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> folders;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, {}, ""},
      {{"repo"}, {base + "/repo"}, ""},
      {{"repo/sub/..", base + "/repo/sub/"}, {base + "/repo", base + "/repo/sub"}, ""},
      {{"repo", "./repo"}, {base + "/repo"}, ""},
      {{"--", "-dash"}, {base + "/-dash"}, ""},
      {{"-dash"}, {}, "Unknown option '-dash'. Try --help."},
      {{"--frobnicate"}, {}, "Unknown option '--frobnicate'. Try --help."},
      {{"missing"}, {}, "No such folder: missing"},
      {{"file.txt"}, {}, "Not a folder: file.txt"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.args, {}, true, base);
    EXPECT_EQ(line.error, c.error) << testing::PrintToString(c.args);
    EXPECT_EQ(line.folders, c.folders) << testing::PrintToString(c.args);
  }
  EXPECT_TRUE(parse_command_line({"--help"}, {}, true, base).show_help);
  EXPECT_TRUE(parse_command_line({"--version"}, {}, false, base).show_version);
  EXPECT_EQ(parse_command_line({"repo"}, {}, false, base).error, "Unexpected argument 'repo'. Try --help.");
  EXPECT_EQ(parse_command_line({"--events"}, {"--events"}, false, base).flags, std::vector<std::string>{"--events"});
}

TEST(WindowMemory, KeepsOtherMembersAndRejectsDamagedValues) {
  Json settings = Json::parse(R"({"open_tabs": ["/a"], "active_tab": "/a", "other": {"k": 1}})");
  WindowPlacement placement;
  placement.width = 1500;
  placement.height = 900;
  placement.x = 20;
  placement.y = -5;
  placement.maximized = true;
  placement.zoom = 1.25;
  const Json saved = settings_with_window_placement(settings, placement);
  EXPECT_EQ(saved["open_tabs"], settings["open_tabs"]);
  EXPECT_EQ(saved["other"], settings["other"]);
  const WindowPlacement back = window_placement_from_settings(saved, 1280, 800);
  EXPECT_EQ(back.width, 1500);
  EXPECT_EQ(back.height, 900);
  EXPECT_EQ(back.x, 20);
  EXPECT_EQ(back.y, -5);
  EXPECT_TRUE(back.maximized);
  EXPECT_DOUBLE_EQ(back.zoom, 1.25);

  const WindowPlacement damaged = window_placement_from_settings(
      Json::parse(R"({"window": {"width": 5, "height": "tall", "x": 10, "zoom": 40, "maximized": 1}})"), 1280, 800);
  EXPECT_EQ(damaged.width, 1280);
  EXPECT_EQ(damaged.height, 800);
  EXPECT_FALSE(damaged.x.has_value());  // a position needs both coordinates
  EXPECT_DOUBLE_EQ(damaged.zoom, 1.0);
  EXPECT_FALSE(damaged.maximized);
  EXPECT_EQ(window_placement_from_settings(Json::array(), 1000, 700).width, 1000);
}

TEST(WindowMemory, ZoomStepsStayWithinBounds) {
  EXPECT_DOUBLE_EQ(next_zoom_level(1.0, +1), 1.1);
  EXPECT_DOUBLE_EQ(next_zoom_level(1.0, -1), 0.9);
  EXPECT_DOUBLE_EQ(next_zoom_level(1.05, -1), 1.0);  // a level between steps goes to the nearest one that way
  EXPECT_DOUBLE_EQ(next_zoom_level(3.0, +1), 3.0);
  EXPECT_DOUBLE_EQ(next_zoom_level(0.5, -1), 0.5);
}
