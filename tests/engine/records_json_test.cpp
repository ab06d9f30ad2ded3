#include <gtest/gtest.h>

#include "records.hpp"

// The large answers are written as text directly; they must read back as the same values, in
// the same key order, as the JSON library would give, whatever characters the strings hold.
TEST(RecordsJson, DirectTextReadsBackExactly) {
  const std::vector<std::string> awkward = {
      "", "plain", "quote \" and backslash \\", "tab\tline\nfeed\rcr", std::string("nul\0byte", 8),
      "\x01\x1f\x7f controls", "caf\xC3\xA9 \xF0\x9F\x98\x80", "</script><img src=x onerror=alert(1)>",
      // Long runs, read eight bytes at a time, with characters to escape at different offsets.
      std::string(37, 'x') + "\"" + std::string(20, 'y') + "\\" + std::string(9, 'z') + "\x1f\x1e" + "tail",
      "caf\xC3\xA9 past the first words \xC3\xA9\xC3\xA9 then a line end\n and more text after it\t!"};
  for (const std::string& s : awkward) {
    CommitEntry c{std::string(40, 'a'), "aaaaaaa", {"p1", "p2"}, s, s, 42, s, std::vector<RefLabel>{{s, "local"}}};
    Json parsed = Json::parse(to_json_text(std::vector<CommitEntry>{c}));
    Json expected = Json::array({Json{{"sha", c.sha}, {"short_sha", "aaaaaaa"}, {"parents", {"p1", "p2"}},
                                      {"author_name", s}, {"author_email", s}, {"timestamp", 42},
                                      {"subject", s}, {"refs", Json::array({Json{{"name", s}, {"type", "local"}}})}}});
    EXPECT_EQ(parsed, expected) << s;
    EXPECT_EQ(parsed.dump(), expected.dump());  // same key order

    FileDiff diff{s, {{"add", std::nullopt, 1, s}, {"delete", 3, std::nullopt, s}}};
    EXPECT_EQ(Json::parse(to_json_text(diff)).dump(),
              (Json{{"file_path", s},
                    {"lines", Json::array({Json{{"type", "add"}, {"old_line", nullptr}, {"new_line", 1}, {"content", s}},
                                           Json{{"type", "delete"}, {"old_line", 3}, {"new_line", nullptr}, {"content", s}}})}})
                  .dump());
    EXPECT_EQ(Json::parse(to_json_text(std::vector<std::string>{s, s})), Json::array({s, s}));
    if (!s.empty() && s.find('\0') == std::string::npos)
      EXPECT_EQ(names_json_text(s + std::string(1, '\0') + std::string(1, '\0') + s), to_json_text(std::vector<std::string>{s, s}));

    SidebarData sidebar{{{s, true, s, 2, 3}, {s, false, std::nullopt, 0, 0}}, {s}, {s, s}, {{s, s}}, {{s, s}}};
    const Json branch = {{"name", s}, {"is_current", true}, {"upstream", s}, {"ahead", 2}, {"behind", 3}};
    const Json other = {{"name", s}, {"is_current", false}, {"upstream", nullptr}, {"ahead", 0}, {"behind", 0}};
    EXPECT_EQ(Json::parse(to_json_text(sidebar)).dump(),
              (Json{{"branches", Json::array({branch, other})}, {"remotes", Json::array({s})}, {"tags", Json::array({s, s})},
                    {"stashes", Json::array({Json{{"ref", s}, {"msg", s}}})},
                    {"submodules", Json::array({Json{{"path", s}, {"name", s}}})}})
                  .dump());
  }
  EXPECT_EQ(names_json_text(""), "[]");
  EXPECT_EQ(to_json_text(SidebarData{}), R"({"branches":[],"remotes":[],"tags":[],"stashes":[],"submodules":[]})");
}

TEST(RecordsJson, FileKeyOrderDiffersBetweenStatusAndCommitDetails) {
  StatusLists lists{{{"a b.txt", "M", "a b.txt"}}, {}};
  EXPECT_EQ(to_json_text(lists), R"({"unstaged":[{"path":"a b.txt","status":"M","name":"a b.txt"}],"staged":[]})");
  CommitDetails details;
  EXPECT_EQ(to_json_text(details), "{}");
  details.found = true;
  details.files = {{"x/y.txt", "A", "y.txt"}};
  Json j = Json::parse(to_json_text(details));
  EXPECT_EQ(j["files"][0].dump(), R"({"status":"A","path":"x/y.txt","name":"y.txt"})");
  EXPECT_EQ(j.begin().key(), "sha");
  // The signature comes after every member the details had before it.
  EXPECT_EQ((--j.end()).key(), "signature");
  EXPECT_EQ((----j.end()).key(), "files");
  EXPECT_EQ(j["signature"].dump(), R"({"status":"none","signer":"","key":""})");
}
