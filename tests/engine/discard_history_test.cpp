// Discards keep what they remove; a restore puts it back unless the user changed a file since.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "discard_history.hpp"
#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

std::string history_listing(const Repo& repo) {
  return repo.git({"branch", "-a"}).out + repo.git({"stash", "list"}).out + repo.git({"log", "--all", "--oneline"}).out +
         repo.git({"for-each-ref"}).out;
}

fs::path history_folder(const Repo& repo) { return repo.path() / ".git" / "quorvel" / "discarded"; }

}  // namespace

TEST(DiscardHistory, DiscardAllKeepsEveryRemovedFileAndRestoresIt) {
  Repo repo;
  repo.commit("first", {{"mod.txt", "orig\n"}, {"gone.txt", "g\n"}, {"tool.sh", "#!/bin/sh\n"}});
  const std::string listing = history_listing(repo);
  repo.write("mod.txt", "my edit\n");
  fs::remove(repo.path() / "gone.txt");
  repo.write("tool.sh", "#!/bin/sh\necho changed\n");
  fs::permissions(repo.path() / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
  repo.write("new dir/ünï.txt", "untracked\n");
  fs::create_symlink("mod.txt", repo.path() / "link");

  const StatusLists lists = GitEngine::get_status_files(repo.str()).value();
  std::vector<std::string> all;
  for (const auto& f : lists.unstaged) all.push_back(f.path);
  ASSERT_TRUE(GitEngine::discard_files(repo.str(), all).ok);
  ASSERT_TRUE(GitEngine::get_status_files(repo.str()).value().unstaged.empty());
  EXPECT_EQ(history_listing(repo), listing);  // no branch, stash, commit or ref shows it

  const std::vector<DiscardedEntry> entries = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(entries.size(), 1u);
  std::vector<std::string> files = entries[0].files;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"gone.txt", "link", "mod.txt", "new dir/ünï.txt", "tool.sh"}));

  const OpResult restored = GitEngine::restore_discarded(repo.str(), entries[0].id);
  ASSERT_TRUE(restored.ok) << restored.message;
  EXPECT_EQ(repo.read("mod.txt"), "my edit\n");
  EXPECT_FALSE(fs::exists(repo.path() / "gone.txt"));
  EXPECT_EQ(repo.read("tool.sh"), "#!/bin/sh\necho changed\n");
  EXPECT_NE(fs::status(repo.path() / "tool.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(repo.read("new dir/ünï.txt"), "untracked\n");
  ASSERT_TRUE(fs::is_symlink(repo.path() / "link"));
  EXPECT_EQ(fs::read_symlink(repo.path() / "link"), "mod.txt");
  EXPECT_TRUE(GitEngine::get_discarded(repo.str()).empty());  // a restored entry is done
}

TEST(DiscardHistory, NewestFirstAndEachDiscardItsOwnEntry) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  repo.write("a.txt", "A\n");
  ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"a.txt"}).ok);
  repo.write("b.txt", "B\n");
  ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"b.txt"}).ok);
  ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"a.txt"}).ok);  // nothing to keep, no entry

  const std::vector<DiscardedEntry> entries = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_GE(entries[0].timestamp, entries[1].timestamp);
  // Restoring the older one does not touch the newer one's file.
  const DiscardedEntry& a = entries[0].files[0] == "a.txt" ? entries[0] : entries[1];
  ASSERT_TRUE(GitEngine::restore_discarded(repo.str(), a.id).ok);
  EXPECT_EQ(repo.read("a.txt"), "A\n");
  EXPECT_EQ(repo.read("b.txt"), "b\n");
}

TEST(DiscardHistory, RestoreRefusesToOverwriteWorkDoneSinceAndNamesTheFiles) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  repo.write("a.txt", "discarded a\n");
  repo.write("b.txt", "discarded b\n");
  repo.write("c.txt", "discarded c\n");
  ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"a.txt", "b.txt", "c.txt"}).ok);
  repo.write("b.txt", "new work\n");
  repo.write("c.txt", "new file, same name\n");

  const std::string id = GitEngine::get_discarded(repo.str()).at(0).id;
  const OpResult refused = GitEngine::restore_discarded(repo.str(), id);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("b.txt"), std::string::npos) << refused.message;
  EXPECT_NE(refused.message.find("c.txt"), std::string::npos) << refused.message;
  EXPECT_EQ(refused.message.find("a.txt"), std::string::npos) << refused.message;
  EXPECT_EQ(repo.read("a.txt"), "a\n");  // nothing restored, not even the unchanged file
  EXPECT_EQ(repo.read("b.txt"), "new work\n");
  EXPECT_EQ(GitEngine::get_discarded(repo.str()).size(), 1u);

  // Once the work is back where the discard left it, the restore goes ahead.
  repo.write("b.txt", "b\n");
  fs::remove(repo.path() / "c.txt");
  ASSERT_TRUE(GitEngine::restore_discarded(repo.str(), id).ok);
  EXPECT_EQ(repo.read("c.txt"), "discarded c\n");
}

TEST(DiscardHistory, RestoreNeverWritesThroughALinkOrOutsideTheRepository) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  repo.write("dir/f.txt", "kept\n");
  ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"dir"}).ok);
  TempDir outside;
  fs::create_directory_symlink(outside.path(), repo.path() / "dir");  // the folder became a link

  const std::string id = GitEngine::get_discarded(repo.str()).at(0).id;
  const OpResult r = GitEngine::restore_discarded(repo.str(), id);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("dir/f.txt"), std::string::npos) << r.message;
  EXPECT_FALSE(fs::exists(outside.path() / "f.txt"));

  // A manifest edited to point outside is refused the same way.
  fs::remove(repo.path() / "dir");
  const fs::path manifest = history_folder(repo) / id / "manifest.json";
  std::string text = fixture::read_file(manifest);
  text.replace(text.find("dir/f.txt"), 9, "../escape");
  fixture::write_file(manifest, text);
  EXPECT_FALSE(GitEngine::restore_discarded(repo.str(), id).ok);
  EXPECT_FALSE(fs::exists(repo.path().parent_path() / "escape"));
  EXPECT_FALSE(GitEngine::restore_discarded(repo.str(), "../../x").ok);
}

TEST(DiscardHistory, EntriesOlderThanThirtyDaysArePruned) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  repo.write("a.txt", "A\n");
  ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"a.txt"}).ok);
  repo.write("b.txt", "B\n");
  ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"b.txt"}).ok);

  // Age the two entries: one 31 days, one 29 days.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const std::vector<DiscardedEntry> entries = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(entries.size(), 2u);
  const int64_t ages[] = {31, 29};
  for (size_t i = 0; i < 2; ++i) {
    const std::string& id = entries[i].id;
    const std::string aged = std::to_string(now - ages[i] * 24 * 3600) + id.substr(id.find('-'));
    fs::rename(history_folder(repo) / id, history_folder(repo) / aged);
  }
  const std::vector<DiscardedEntry> left = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].files, entries[1].files);
  EXPECT_EQ(std::distance(fs::directory_iterator(history_folder(repo)), fs::directory_iterator()), 1);
}

// What a kill leaves when it lands after the copies were kept and before the discard noted what
// it left: a manifest without that note, and files of each kind (reached by the discard, not
// reached, changed by the user since). The restore brings every kept file back and keeps what
// it overwrites first, as a discard of its own.
TEST(DiscardHistory, AnInterruptedDiscardRestoresAndKeepsWhatItOverwrites) {
  Repo repo;
  repo.commit("first", {{"reached.txt", "committed\n"}, {"not reached.txt", "committed\n"}, {"typed.txt", "committed\n"}});
  repo.write("reached.txt", "my edit 1\n");
  repo.write("not reached.txt", "my edit 2\n");
  repo.write("typed.txt", "my edit 3\n");
  repo.write("new.txt", "untracked\n");
  std::string as_killed;
  {
    const DiscardBackup backup = DiscardBackup::keep(repo.str(), {"reached.txt", "not reached.txt", "typed.txt", "new.txt"});
    ASSERT_TRUE(backup.kept()) << backup.error();
    as_killed = fixture::read_file(fs::directory_iterator(history_folder(repo))->path() / "manifest.json");
    repo.git({"restore", "--", "reached.txt", "typed.txt"});
    fs::remove(repo.path() / "new.txt");
  }
  const std::vector<DiscardedEntry> entries = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(entries.size(), 1u);
  fixture::write_file(history_folder(repo) / entries[0].id / "manifest.json", as_killed);
  repo.write("typed.txt", "typed after the crash\n");

  const OpResult r = GitEngine::restore_discarded(repo.str(), entries[0].id);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_NE(r.message.find("interrupted"), std::string::npos) << r.message;
  EXPECT_EQ(repo.read("reached.txt"), "my edit 1\n");
  EXPECT_EQ(repo.read("not reached.txt"), "my edit 2\n");
  EXPECT_EQ(repo.read("typed.txt"), "my edit 3\n");
  EXPECT_EQ(repo.read("new.txt"), "untracked\n");

  // What the restore overwrote is its own entry, and comes back in turn.
  const std::vector<DiscardedEntry> kept = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].id, entries[0].id);
  ASSERT_TRUE(GitEngine::restore_discarded(repo.str(), kept[0].id).ok);
  EXPECT_EQ(repo.read("typed.txt"), "typed after the crash\n");
}

// A record in the history folder is input like any file of the repository: one that cannot be
// read is set aside with its copies and listed as damaged, never restored, never a crash.
TEST(DiscardHistory, ADamagedRecordIsSetAsideAndListed) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> plant;
  };
  const std::vector<Case> cases = {
      {"100,000 nested arrays", [](const fs::path& m) { fixture::write_file(m, std::string(100000, '[') + std::string(100000, ']')); }},
      {"not JSON", [](const fs::path& m) { fixture::write_file(m, "{\"files\": ["); }},
      {"members of the wrong type", [](const fs::path& m) { fixture::write_file(m, R"({"files": [{"path": 7, "kind": []}]})"); }},
      {"no record at all", [](const fs::path& m) { fs::remove(m); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    repo.commit("first", {{"a.txt", "a\n"}});
    repo.write("a.txt", "mine\n");
    ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"a.txt"}).ok);
    const std::string id = GitEngine::get_discarded(repo.str()).at(0).id;
    c.plant(history_folder(repo) / id / "manifest.json");

    const std::vector<DiscardedEntry> listed = GitEngine::get_discarded(repo.str());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].damaged);
    EXPECT_EQ(listed[0].id, id + ".damaged");
    EXPECT_TRUE(fs::exists(history_folder(repo) / (id + ".damaged") / "0")) << "the copy is kept";
    EXPECT_FALSE(GitEngine::restore_discarded(repo.str(), listed[0].id).ok);
    EXPECT_FALSE(GitEngine::restore_discarded(repo.str(), id).ok);
    EXPECT_EQ(repo.read("a.txt"), "a\n");
    EXPECT_EQ(GitEngine::get_discarded(repo.str()).size(), 1u) << "still listed, until it is 30 days old";
  }
}

// Beyond 30 days, the history keeps the newest 50 discards; the one just made always stays.
TEST(DiscardHistory, TheHistoryKeepsTheNewestFifty) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  for (int i = 0; i < 53; ++i) {
    repo.write("a.txt", "edit " + std::to_string(i) + "\n");
    ASSERT_TRUE(GitEngine::discard_files(repo.str(), {"a.txt"}).ok);
  }
  const std::vector<DiscardedEntry> entries = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(entries.size(), 50u);
  ASSERT_TRUE(GitEngine::restore_discarded(repo.str(), entries[0].id).ok);
  EXPECT_EQ(repo.read("a.txt"), "edit 52\n");
}

// A changed path the discard does not copy (a folder where a tracked file was) before a file it
// does: each copy is still read back as its own file's.
TEST(DiscardHistory, ACopyIsRestoredToItsOwnFileWhenAPathBeforeItWasNotCopied) {
  Repo repo;
  repo.commit("first", {{"a", "a\n"}, {"b.txt", "b\n"}});
  fs::remove(repo.path() / "a");
  repo.write("a/inside.txt", "x\n");
  repo.write("b.txt", "my edit\n");
  {
    const DiscardBackup backup = DiscardBackup::keep(repo.str(), {"a", "b.txt"});
    ASSERT_TRUE(backup.kept()) << backup.error();
    repo.git({"restore", "--", "b.txt"});
  }
  const std::vector<DiscardedEntry> entries = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(entries.size(), 1u);
  const OpResult r = GitEngine::restore_discarded(repo.str(), entries[0].id);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(repo.read("b.txt"), "my edit\n");
}
