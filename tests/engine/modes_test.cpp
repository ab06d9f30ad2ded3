// Modes are enums: an engine caller cannot hand git an option of its own, and the names the
// bridge accepts are exactly the enums' values.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

#include "git_engine.hpp"

// What the compiler refuses: a mode given as text, the way git's flags used to be passed.
static_assert(!std::is_invocable_v<decltype(&GitEngine::reset_branch), const std::string&, const std::string&,
                                   std::string>);
static_assert(!std::is_invocable_v<decltype(&GitEngine::reset_branch), const std::string&, const std::string&,
                                   const char*>);
static_assert(std::is_invocable_v<decltype(&GitEngine::reset_branch), const std::string&, const std::string&, ResetMode>);
static_assert(!std::is_invocable_v<decltype(&GitEngine::merge_branch), const std::string&, const std::string&,
                                   const char*, bool>);
static_assert(std::is_invocable_v<decltype(&GitEngine::merge_branch), const std::string&, const std::string&,
                                  MergeOption, bool>);
static_assert(!std::is_invocable_v<decltype(&GitEngine::pull_with), const std::string&, const char*, bool>);
static_assert(std::is_invocable_v<decltype(&GitEngine::pull_with), const std::string&, PullMode, bool>);
static_assert(!std::is_invocable_v<decltype(&GitEngine::search_commits), const std::string&, const std::string&,
                                   const char*, int64_t>);
static_assert(std::is_invocable_v<decltype(&GitEngine::search_commits), const std::string&, const std::string&,
                                  SearchField, int64_t>);
// Nor is an integer a mode: enum classes do not convert.
static_assert(!std::is_convertible_v<int, ResetMode>);
static_assert(NamedMode<ResetMode> && NamedMode<MergeOption> && NamedMode<PullMode> && NamedMode<GraphOrder> &&
              NamedMode<SearchField> && NamedMode<ZoomChange>);

namespace {

template <NamedMode E>
void expect_names_round_trip(const char* what) {
  std::set<std::string_view> seen;
  for (const auto& [mode, name] : Modes<E>::names) {
    EXPECT_TRUE(seen.insert(name).second) << what << ": " << name << " names two modes";
    EXPECT_EQ(mode_named<E>(name), mode) << what << ": " << name;
    EXPECT_EQ(mode_name(mode), name) << what;
  }
  EXPECT_EQ(mode_named<E>("--upload-pack=x"), std::nullopt) << what;
  EXPECT_EQ(mode_named<E>("-c core.pager=x"), std::nullopt) << what;
}

}  // namespace

TEST(Modes, EachNameIsOneModeAndNothingElseIsOne) {
  expect_names_round_trip<ResetMode>("reset");
  expect_names_round_trip<MergeOption>("merge");
  expect_names_round_trip<PullMode>("pull");
  expect_names_round_trip<GraphOrder>("graph order");
  expect_names_round_trip<SearchField>("search field");
  expect_names_round_trip<ZoomChange>("zoom");
}
