#include "bridge_client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace bridge_client {

std::vector<Json> exchange(const std::vector<Json>& requests, const std::vector<EnvOverride>& env) {
  std::string input;
  for (const auto& r : requests) input += r.dump() + "\n";
  ProcessOutput p = run_process({QUORVEL_BRIDGE_PATH}, std::nullopt, input, env);
  EXPECT_TRUE(p.started) << p.error;
  EXPECT_EQ(p.exit_code, 0) << p.err;
  std::vector<Json> answers;
  for (std::string_view line : split_lines(p.out)) answers.push_back(Json::parse(line));
  return answers;
}

Json call(const std::string& op, const Json& args, const std::vector<EnvOverride>& env) {
  auto answers = exchange({Json{{"id", 1}, {"op", op}, {"args", args}}}, env);
  return answers.empty() ? Json() : answers.front();
}

std::string bridge_for_another_user() {
  static const std::string copy = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path() / ("quorvel-bridge-for-others-" + std::to_string(::getpid()));
    fs::create_directories(folder, ec);
    const fs::path bridge = folder / "quorvel-bridge";
    fs::copy_file(QUORVEL_BRIDGE_PATH, bridge, fs::copy_options::overwrite_existing, ec);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec, ec);
    fs::permissions(bridge, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec, ec);
    if (ec) return std::string(QUORVEL_BRIDGE_PATH);
    static const fs::path made = folder;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(made, ignored);
    });
    return bridge.string();
  }();
  return copy;
}

}  // namespace bridge_client
