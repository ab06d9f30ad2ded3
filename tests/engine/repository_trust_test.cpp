// A repository received from someone else runs none of the programs its own configuration or
// hooks name until the user trusts it; the user's own configuration keeps working; a folder
// inside a repository stands for the repository; a work tree moved outside the opened folder is
// kept inside it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "scoped_env.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::ScopedEnv;
using fixture::TempDir;

namespace {

// A program that notes each start in its marker file, then does what its arguments say (so a
// filter can go on as `cat`), or nothing.
class MarkerProgram {
 public:
  explicit MarkerProgram(const std::string& name) : script_(dir_.path() / (name + ".sh")), marker_(dir_.path() / (name + ".ran")) {
    // The start is noted first, then the arguments run as a command: command("cat") passes its
    // input through, command("false") fails after the note, and no arguments end with status 0.
    // The marker is appended to, so several starts leave several lines, but the tests look only at
    // whether the file exists.
    fixture::write_file(script_, "#!/bin/sh\necho \"$*\" >>'" + utf8_string(marker_) + "'\n[ $# -gt 0 ] && exec \"$@\"\nexit 0\n");
    // Git skips a hook without the executable bit and could not start the script as a program
    // either.
    fs::permissions(script_, fs::perms::owner_all);
  }
  std::string path() const { return utf8_string(script_); }
  // The script quoted for a shell command line, followed by `rest`.
  std::string command(const std::string& rest = "") const { return "'" + path() + "'" + (rest.empty() ? "" : " " + rest); }
  // The answer stays true after the first start, so a check that needs a clean slate takes a new
  // MarkerProgram.
  bool ran() const { return fs::exists(marker_); }

 private:
  // Must stay declared before the two paths: members are initialised in declaration order and both
  // paths are built from this folder.
  TempDir dir_{"quorvel-marker"};
  fs::path script_;
  fs::path marker_;
};

// Points HOME at a folder of its own holding the usual test settings plus `extra`.
class ScopedHome {
 public:
  // HOME must be set, since a std::string cannot be built from a null pointer. The settings of the
  // previous home are copied and `extra` goes after them, so for a key with a single value the one
  // in `extra` wins.
  explicit ScopedHome(const std::string& extra) : old_home_(std::getenv("HOME")) {
    const std::string base = fixture::read_file(utf8_path(old_home_) / ".gitconfig");
    // Written before HOME is switched, so no git run meets the new home without its settings.
    fixture::write_file(home_.path() / ".gitconfig", base + extra);
    ::setenv("HOME", home_.str().c_str(), 1);
  }
  // The destructor's body runs before home_ is destroyed, so HOME points back to the old folder by
  // the time the temporary one is deleted. Nested instances must end in reverse order, as scopes
  // do.
  ~ScopedHome() { ::setenv("HOME", old_home_.c_str(), 1); }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;
  const fs::path& path() const { return home_.path(); }

 private:
  // A copy and not the pointer from getenv, which the setenv call may invalidate.
  std::string old_home_;
  TempDir home_{"quorvel-user-home"};
};

// A repository with something for every operation to work on: files under every attribute the
// cases use, a branch that changes them, a pushed origin, a stash, and changes in the work tree.
struct Playground {
  Repo repo;
  // Hash of the first commit, which the operations on an older state (details, file tree, diff,
  // extraction, hard reset) refer to.
  std::string first;
  // Folders that git reaches by path, such as a submodule's source, and that must therefore live
  // as long as the playground. Through unique_ptr each TempDir keeps its address when the vector
  // grows, so references to one remain valid.
  std::vector<std::unique_ptr<TempDir>> extra;
  // A shared_ptr<void> keeps the deleter of the type it was made from, so objects of different
  // types fit here. Being the last member it is released first, which puts HOME back before the
  // repository's folder goes.
  std::vector<std::shared_ptr<void>> held;  // what a case keeps for the playground's life (a HOME)

  Playground() {
    // An attribute that names a filter or driver starts nothing until the configuration defines
    // it, so the bare playground has no program to run. The names with q are defined by the
    // repository cases; gq and gt are the ones the user's configuration defines too.
    repo.write(".gitattributes",
               "*.cl filter=qcl\n*.sm filter=qsm\n*.pr filter=qpr\n*.tc diff=qtc\n*.dc diff=qdc\n*.mg merge=qmg\n"
               "*.gq filter=gq\n*.gt diff=gt\n");
    // The files in "s" and at the top level share the name a.txt, which lets the subfolder tests
    // tell which of the two an operation touched.
    first = repo.commit("first", {{"a.txt", "a\n"}, {"f.cl", "c\n"}, {"f.sm", "s\n"}, {"f.pr", "p\n"},
                                  {"f.tc", "t\n"}, {"f.dc", "d\n"}, {"f.mg", "1\n2\n3\n"}, {"f.gq", "g\n"},
                                  {"f.gt", "g\n"}, {"s/a.txt", "inner\n"}});
    repo.add_bare_origin();
    // The -u option records origin/main as the upstream of main, which gives fetch, push and pull
    // a target when no remote is named.
    repo.git({"push", "-q", "-u", "origin", "main"});
    repo.git({"checkout", "-q", "-b", "side"});
    // f.sm changes only on this branch, so switching to it makes git write the file and call a
    // smudge filter. f.mg changes here in its last line and on main in its first, so a merge has
    // to combine contents and asks the merge driver.
    repo.commit("side", {{"f.sm", "side\n"}, {"f.mg", "1\n2\nside\n"}, {"side.txt", "x\n"}});
    repo.git({"checkout", "-q", "main"});
    // This commit is made after the push, so main is one commit ahead of origin.
    repo.commit("main", {{"f.mg", "main\n2\n3\n"}});
    repo.write("a.txt", "stash me\n");
    // The stash has to come before the edits below, which would otherwise be put away with it.
    repo.git({"stash", "push", "-q"});
    // f.sm and f.mg are left out because main and side differ in them: a local change there would
    // block switching or merging.
    for (const char* file : {"f.cl", "f.pr", "f.tc", "f.dc", "f.gq", "f.gt", "a.txt"}) repo.write(file, "changed\n");
    repo.write("new.txt", "untracked\n");
  }
  std::string str() const { return repo.str(); }
  // With --add a value already present under the key stays and the new one follows it. For a key
  // with a single value git uses the last.
  void config(const std::string& key, const std::string& value) const { repo.git({"config", "--add", key, value}); }
};

// Git's credential format is key=value lines ended by an empty line. The query gives no user name
// or password, so git has to turn to a helper or to the askpass program for them.
const std::string kCredentialQuery = "protocol=https\nhost=example.com\n\n";

// Every read operation and the main writes, as the window would call them.
void run_every_operation(const Playground& p) {
  // Results are ignored throughout: depending on the case some of these calls fail or stop on a
  // conflict, and the rest must run all the same. The caller judges by the marker file alone.
  const std::string path = p.str();
  GitEngine::get_repo_info(path);
  GitEngine::get_status_files(path);
  GitEngine::commit_graph_entries(path);
  GitEngine::get_sidebar_data(path);
  GitEngine::get_commits_for_rebase(path, "side", "main");
  GitEngine::get_commit_details(path, p.first);
  GitEngine::commit_file_tree_entries(path, p.first);
  // Each file goes through both forms, without a commit and with the first one. The list covers a
  // textconv, an external diff command, a clean filter, the gt driver and an untracked file.
  for (const char* file : {"f.tc", "f.dc", "f.cl", "f.gt", "new.txt"}) {
    GitEngine::get_file_diff(path, file);
    GitEngine::get_file_diff(path, file, false, p.first);
  }
  TempDir target;
  // f.sm is among the files because writing contents out of a commit is where a smudge filter
  // would be applied.
  GitEngine::extract_files(path, p.first, {"f.sm", "f.tc"}, target.str());
  GitEngine::stage_file(path, "f.cl");
  GitEngine::stage_all(path);
  GitEngine::get_file_diff(path, "f.tc", true);
  // Follows stage_all so that there is something to commit. The commit also takes up the
  // playground's edits before the pull and the branch switches, and gives the push above-origin
  // history to send.
  GitEngine::commit(path, "work");
  GitEngine::fetch_repo(path);
  GitEngine::push_repo(path);
  GitEngine::pull_repo(path);
  // Going to side and back rewrites f.sm twice, and the merge below needs main checked out.
  GitEngine::checkout_branch(path, "side");
  GitEngine::checkout_branch(path, "main");
  GitEngine::merge_branch(path, "side");
  // The merge may have stopped on a conflict. Both aborts are tried and may fail when nothing is
  // in progress, so that the operations below do not start in the middle of a merge or rebase.
  GitEngine::abort_rebase(path);
  run_git({"merge", "--abort"}, path);
  GitEngine::create_branch(path, "other", std::string("side"));
  GitEngine::stash_apply(path, "stash@{0}");
  GitEngine::stash_save(path, "again");
  // Stashing has just put the local changes away, so a.txt is edited again to give the discard
  // something to undo.
  p.repo.write("a.txt", "dirty\n");
  GitEngine::discard_files(path, {"a.txt", "new.txt"});
  GitEngine::rebase_branch(path, "side");
  GitEngine::abort_rebase(path);
  // Comes last among the engine calls because it throws away the local changes and moves the
  // branch back to the first commit.
  GitEngine::reset_branch(path, p.first, ResetMode::Hard);
  // What a terminal user would type, through the same gateway (commands that start an editor
  // only run in the cases that name one).
  run_git({"diff"}, path);
  run_git({"credential", "fill"}, path, kCredentialQuery);
  // Git asks for the refs of alternates only where the repository has an alternates file, which
  // one of the cases sets up.
  run_git({"rev-list", "--alternate-refs", "--all"}, path);
}

// One way for a repository to name a program. The test may call `arm` twice, each time with a new
// playground and a new program, so a case must take its state from these arguments and keep none
// of its own.
struct HostileCase {
  const char* name;
  const char* key;  // the key the trust answer must name
  std::function<void(Playground&, const MarkerProgram&)> arm;
  // An operation that runs the program when trusted; none where git runs it only on a terminal.
  std::function<void(Playground&)> trigger;
};

// Staging reads the file through its clean or process filter and then writes the index, which sets
// off the post-index-change hook. One helper therefore serves both kinds of case.
void change_and_stage(Playground& p, const char* file) {
  p.repo.write(file, "changed again\n");
  GitEngine::stage_all(p.str());
}

// The hard reset drops the playground's uncommitted edits, so that they cannot stop the merge
// before it gets to f.mg.
void merge_side(Playground& p) {
  p.repo.git({"reset", "-q", "--hard"});
  GitEngine::merge_branch(p.str(), "side");
}

// No remote is named here. The cases that add the remote "far" rely on this call contacting it as
// well as origin.
void fetch(Playground& p) { GitEngine::fetch_repo(p.str()); }

// Something must be staged first, since git gives up on an empty commit before it comes to
// signing.
void commit_staged(Playground& p) {
  change_and_stage(p, "a.txt");
  GitEngine::commit(p.str(), "signed");
}

// Git asks the configured helpers first and then the askpass program, so the same query serves the
// cases for both. A helper ending in `false` gives no answer.
void ask_credentials(Playground& p) { run_git({"credential", "fill"}, p.str(), kCredentialQuery); }

// Adding a remote only records its address. Names under .invalid are reserved and do not resolve,
// so these cases depend on the configured program being started and not on a server.
void add_unreachable_remote(Playground& p, const std::string& url) { p.repo.git({"remote", "add", "far", url}); }

// The hook replaces itself with the marker program without arguments, so it notes the start, exits
// 0 and lets the git operation go on.
void write_hook(const fs::path& folder, const std::string& name, const MarkerProgram& program) {
  fixture::write_file(folder / name, "#!/bin/sh\nexec " + program.command() + "\n");
  fs::permissions(folder / name, fs::perms::owner_all);
}

// A submodule "sub" (its git directory under .git/modules), committed in the playground.
void add_submodule(Playground& p) {
  // The source folder is stored in the playground because the submodule keeps its path as its
  // address. The reference stays valid, as the vector holds pointers.
  const TempDir& source = *p.extra.emplace_back(std::make_unique<TempDir>("quorvel-sub-source"));
  fixture::git(source.str(), {"init", "-q", "-b", "main"});
  fixture::write_file(source.path() / "x.txt", "x\n");
  fixture::git(source.str(), {"add", "-A"});
  fixture::git(source.str(), {"commit", "-q", "-m", "sub"});
  // Newer versions of git refuse to clone a submodule from a local path. The -c option lifts this
  // for the one command and leaves nothing in the repository's configuration that would later
  // count as a reason.
  p.repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", source.str(), "sub"});
  p.repo.git({"commit", "-q", "-m", "with sub"});
}

// An embedded repository "emb" that the playground records as a gitlink (no .gitmodules): git
// enters it as it enters a submodule.
void add_embedded_repository(Playground& p) {
  const fs::path emb = p.repo.path() / "emb";
  fixture::git(p.str(), {"init", "-q", "-b", "main", "emb"});
  fixture::write_file(emb / "x.txt", "x\n");
  fixture::git(utf8_string(emb), {"add", "-A"});
  // The inner repository needs a commit before it is added outside, because a gitlink is the hash
  // of the commit the inner HEAD points to.
  fixture::git(utf8_string(emb), {"commit", "-q", "-m", "emb"});
  p.repo.git({"add", "emb"});
  p.repo.git({"commit", "-q", "-m", "with emb"});
}

// The entry names become test names, so they must be unique and made of letters, digits and
// underscores. Where an entry expects a key other than the one it sets, as with includes and hook
// folders, the expected one is what the setting leads to.
std::vector<HostileCase> hostile_cases() {
  return {
      {"submodule_fsmonitor", "core.fsmonitor",
       [](Playground& p, const MarkerProgram& m) {
         add_submodule(p);
         // The key goes into the submodule's own configuration. The playground's configuration
         // stays without it, so the answer has to come from looking into the inner repository.
         p.repo.git({"config", "-f", ".git/modules/sub/config", "core.fsmonitor", m.path()});
         // An edited file gives git a reason to enter the submodule when it works out the state of
         // the outer repository.
         p.repo.write("sub/x.txt", "edited inside\n");
       },
       [](Playground& p) { GitEngine::get_repo_info(p.str()); }},
      {"submodule_textconv", "diff.qtc.textconv",
       [](Playground& p, const MarkerProgram& m) {
         add_submodule(p);
         p.repo.git({"config", "-f", ".git/modules/sub/config", "diff.qtc.textconv", m.command("cat")});
         // The attribute is written inside the submodule because the inner diff takes its
         // attributes and drivers from there. With --submodule=diff git starts that inner diff
         // instead of printing only the two commit hashes.
         fixture::write_file(p.repo.path() / "sub" / ".gitattributes", "*.txt diff=qtc\n");
         p.repo.write("sub/x.txt", "edited inside\n");
       },
       [](Playground& p) { run_git({"diff", "--submodule=diff"}, p.str()); }},
      {"embedded_fsmonitor", "core.fsmonitor",
       [](Playground& p, const MarkerProgram& m) {
         add_embedded_repository(p);
         fixture::git(utf8_string(p.repo.path() / "emb"), {"config", "core.fsmonitor", m.path()});
         p.repo.write("emb/x.txt", "edited inside\n");
       },
       [](Playground& p) { GitEngine::get_status_files(p.str()); }},
      {"embedded_in_embedded_fsmonitor", "core.fsmonitor",
       [](Playground& p, const MarkerProgram& m) {
         // A repository recorded inside the embedded one: git goes two levels down.
         const fs::path emb = p.repo.path() / "emb";
         // Built from the inside out: "deep" is committed before "emb" records it, and "emb"
         // before the playground does, since each gitlink needs a commit to point to.
         fixture::git(p.str(), {"init", "-q", "-b", "main", "emb"});
         fixture::git(utf8_string(emb), {"init", "-q", "-b", "main", "deep"});
         fixture::write_file(emb / "deep" / "x.txt", "x\n");
         fixture::git(utf8_string(emb / "deep"), {"add", "-A"});
         fixture::git(utf8_string(emb / "deep"), {"commit", "-q", "-m", "deep"});
         fixture::git(utf8_string(emb), {"add", "deep"});
         fixture::git(utf8_string(emb), {"commit", "-q", "-m", "emb"});
         p.repo.git({"add", "emb"});
         p.repo.git({"commit", "-q", "-m", "with emb"});
         // Set after the last add and commit. The fixture runs plain git, which would start the
         // monitor and leave the marker before the test has begun to look.
         fixture::git(utf8_string(emb / "deep"), {"config", "core.fsmonitor", m.path()});
         p.repo.write("emb/deep/x.txt", "edited two levels down\n");
       },
       [](Playground& p) { GitEngine::get_status_files(p.str()); }},
      {"relative_user_hooks_path", "hook",
       [](Playground& p, const MarkerProgram& m) {
         // The user's own setting, relative: it resolves into each repository's tracked files.
         p.held.push_back(std::make_shared<ScopedHome>("[core]\n\thooksPath = .githooks\n"));
         write_hook(p.repo.path() / ".githooks", "pre-commit", m);
       },
       [](Playground& p) { GitEngine::commit(p.str(), "hooked"); }},

      {"fsmonitor", "core.fsmonitor", [](Playground& p, const MarkerProgram& m) { p.config("core.fsmonitor", m.path()); },
       [](Playground& p) { GitEngine::get_status_files(p.str()); }},
      {"hook", "hook",
       [](Playground& p, const MarkerProgram& m) { write_hook(p.repo.path() / ".git" / "hooks", "post-index-change", m); },
       [](Playground& p) { change_and_stage(p, "a.txt"); }},
      {"hooks_path", "hook",
       [](Playground& p, const MarkerProgram& m) {
         write_hook(p.repo.path() / "tools", "pre-commit", m);
         // The expected key is "hook" and not core.hooksPath: the answer names the hook found in
         // the folder this setting leads to.
         p.config("core.hooksPath", "tools");
       },
       [](Playground& p) { GitEngine::commit(p.str(), "hooked"); }},
      {"filter_clean", "filter.qcl.clean", [](Playground& p, const MarkerProgram& m) { p.config("filter.qcl.clean", m.command("cat")); },
       [](Playground& p) { change_and_stage(p, "f.cl"); }},
      {"filter_smudge", "filter.qsm.smudge",
       [](Playground& p, const MarkerProgram& m) { p.config("filter.qsm.smudge", m.command("cat")); },
       [](Playground& p) {
         // Starts from a clean work tree, then switches to side, where f.sm has other contents, so
         // git must write the file through its smudge filter.
         p.repo.git({"reset", "-q", "--hard"});
         GitEngine::checkout_branch(p.str(), "side");
       }},
      {"filter_process", "filter.qpr.process",
       [](Playground& p, const MarkerProgram& m) { p.config("filter.qpr.process", m.command()); },
       [](Playground& p) { change_and_stage(p, "f.pr"); }},
      {"filter_required", "filter.qcl.clean",
       [](Playground& p, const MarkerProgram& m) {
         p.config("filter.qcl.clean", m.command("cat"));
         // A required filter makes git fail the add when the filter does not work, where it would
         // otherwise take the contents unfiltered. The reason expected is still the clean command.
         p.config("filter.qcl.required", "true");
       },
       [](Playground& p) { change_and_stage(p, "f.cl"); }},
      {"textconv", "diff.qtc.textconv", [](Playground& p, const MarkerProgram& m) { p.config("diff.qtc.textconv", m.command("cat")); },
       [](Playground& p) { GitEngine::get_file_diff(p.str(), "f.tc"); }},
      {"diff_command", "diff.qdc.command", [](Playground& p, const MarkerProgram& m) { p.config("diff.qdc.command", m.command()); },
       [](Playground& p) { run_git({"diff"}, p.str()); }},
      {"diff_external", "diff.external", [](Playground& p, const MarkerProgram& m) { p.config("diff.external", m.command()); },
       [](Playground& p) { run_git({"diff"}, p.str()); }},
      {"merge_driver", "merge.qmg.driver",
       [](Playground& p, const MarkerProgram& m) { p.config("merge.qmg.driver", m.command("false %A")); }, merge_side},
      {"gpg_program", "gpg.program",
       [](Playground& p, const MarkerProgram& m) {
         p.config("gpg.program", m.path());
         // Git calls the signing program only when it signs, so signing is switched on for each
         // commit. The program notes its start before it fails on git's arguments; the commit need
         // not succeed for the case to count.
         p.config("commit.gpgSign", "true");
       },
       commit_staged},
      {"gpg_ssh_program", "gpg.ssh.program",
       [](Playground& p, const MarkerProgram& m) {
         p.config("gpg.format", "ssh");
         // The key:: prefix gives the public key itself instead of a file. With a signing key set,
         // git does not ask for a default one, which is why the next case leaves this setting out.
         p.config("user.signingKey", "key::ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDummyKeyForTheTest");
         p.config("gpg.ssh.program", m.path());
         p.config("commit.gpgSign", "true");
       },
       commit_staged},
      {"gpg_ssh_default_key", "gpg.ssh.defaultkeycommand",
       [](Playground& p, const MarkerProgram& m) {
         p.config("gpg.format", "ssh");
         p.config("gpg.ssh.defaultKeyCommand", m.path());
         p.config("commit.gpgSign", "true");
       },
       commit_staged},
      {"ssh_command", "core.sshcommand",
       [](Playground& p, const MarkerProgram& m) {
         add_unreachable_remote(p, "ssh://example.invalid/x.git");
         // Ending in `false`, the command fails right after the note, so the fetch from this
         // remote is over without a connection.
         p.config("core.sshCommand", m.command("false"));
       },
       fetch},
      {"git_proxy", "core.gitproxy",
       [](Playground& p, const MarkerProgram& m) {
         add_unreachable_remote(p, "git://example.invalid/x.git");
         // Given as a bare path, since git appends the host and the port as arguments itself.
         p.config("core.gitProxy", m.path());
       },
       fetch},
      {"upload_pack", "remote.origin.uploadpack",
       [](Playground& p, const MarkerProgram& m) { p.config("remote.origin.uploadpack", m.command("git-upload-pack")); }, fetch},
      {"receive_pack", "remote.origin.receivepack",
       [](Playground& p, const MarkerProgram& m) { p.config("remote.origin.receivepack", m.command("git-receive-pack")); },
       [](Playground& p) {
         p.repo.commit("to push");
         GitEngine::push_repo(p.str());
       }},
      {"ext_remote", "protocol.ext.allow",
       [](Playground& p, const MarkerProgram& m) {
         add_unreachable_remote(p, "ext::" + m.path() + " false");
         // Git's ext transport, which runs the command written in the address, is off by default.
         // The remote alone therefore starts nothing, and the setting that turns it on is the key
         // the answer must name.
         p.config("protocol.ext.allow", "always");
       },
       fetch},
      {"ext_instead_of", "url.ext::",
       [](Playground& p, const MarkerProgram& m) {
         add_unreachable_remote(p, "qv:x");
         // Git replaces the prefix "qv:" with the text between "url." and ".insteadOf". The
         // address "qv:x" turns into "ext::", the script's path and " false #x", so a harmless
         // looking remote ends up running the script.
         p.config("url.ext::" + m.path() + " false #.insteadOf", "qv:");
         // Applies to transports that have no setting of their own, which here opens ext without
         // naming it.
         p.config("protocol.allow", "always");
       },
       fetch},
      {"alternate_refs", "core.alternaterefscommand",
       [](Playground& p, const MarkerProgram& m) {
         const TempDir& other = *p.extra.emplace_back(std::make_unique<TempDir>("quorvel-alternate"));
         fixture::git(other.str(), {"init", "-q", "--bare"});
         // The alternates file lists object directories, one on each line, hence the path ending
         // in "objects". Git runs the command below for an alternate, and `true` ignores the path
         // it is given and lists no refs.
         fixture::write_file(p.repo.path() / ".git" / "objects" / "info" / "alternates",
                             utf8_string(other.path() / "objects") + "\n");
         p.config("core.alternateRefsCommand", m.command("true"));
       },
       [](Playground& p) { run_git({"rev-list", "--alternate-refs", "--all"}, p.str()); }},
      {"credential_helper", "credential.helper",
       [](Playground& p, const MarkerProgram& m) { p.config("credential.helper", "!" + m.command("false")); }, ask_credentials},
      {"credential_url_helper", "credential.https://example.com.helper",
       [](Playground& p, const MarkerProgram& m) { p.config("credential.https://example.com.helper", "!" + m.command("false")); },
       ask_credentials},
      {"askpass", "core.askpass", [](Playground& p, const MarkerProgram& m) { p.config("core.askPass", m.path()); }, ask_credentials},
      {"editor", "core.editor", [](Playground& p, const MarkerProgram& m) { p.config("core.editor", m.command("false")); },
       [](Playground& p) { run_git({"commit", "--allow-empty"}, p.str()); }},
      {"sequence_editor", "sequence.editor",
       [](Playground& p, const MarkerProgram& m) { p.config("sequence.editor", m.command("false")); },
       [](Playground& p) {
         // An interactive rebase refuses to start on a changed work tree. HEAD~1 leaves one commit
         // to list, which is enough for git to open the sequence editor.
         p.repo.git({"reset", "-q", "--hard"});
         run_git({"rebase", "-i", "HEAD~1"}, p.str());
       }},
      // git filters only a coloured diff, so only on a terminal: no trusted run to compare with.
      {"diff_filter", "interactive.difffilter",
       [](Playground& p, const MarkerProgram& m) { p.config("interactive.diffFilter", m.command("cat")); }, nullptr},
      {"pager", "pager.log", [](Playground& p, const MarkerProgram& m) { p.config("pager.log", m.command()); }, nullptr},
      {"include", "filter.qcl.clean",
       [](Playground& p, const MarkerProgram& m) {
         fixture::write_file(p.repo.path() / ".git" / "more.cfg", "[filter \"qcl\"]\n\tclean = " + m.command("cat") + "\n");
         // A relative include path is taken from the folder of the including file, so this one
         // means .git/more.cfg.
         p.config("include.path", "more.cfg");
       },
       [](Playground& p) { change_and_stage(p, "f.cl"); }},
      {"include_if", "diff.qtc.textconv",
       [](Playground& p, const MarkerProgram& m) {
         fixture::write_file(p.repo.path() / ".git" / "branch.cfg", "[diff \"qtc\"]\n\ttextconv = " + m.command("cat") + "\n");
         // The condition holds while main is checked out, which is how the playground's
         // constructor leaves the repository.
         p.config("includeIf.onbranch:main.path", "branch.cfg");
       },
       [](Playground& p) { GitEngine::get_file_diff(p.str(), "f.tc"); }},
      {"worktree_config", "diff.qtc.textconv",
       [](Playground& p, const MarkerProgram& m) {
         // Must be set before the next line: without the extension `git config --worktree` writes
         // to the ordinary configuration, and the case would not cover the separate file.
         p.config("extensions.worktreeConfig", "true");
         p.repo.git({"config", "--worktree", "diff.qtc.textconv", m.command("cat")});
       },
       [](Playground& p) { GitEngine::get_file_diff(p.str(), "f.tc"); }},
  };
}

class HostileConfiguration : public ::testing::TestWithParam<HostileCase> {};

// True when at least one reason's key begins with `key`, ignoring case. The prefix lets
// "url.ext::" match a reported key that goes on with the script's path, and "core.sshcommand"
// matches whichever case the answer uses.
bool names_key(const RepositoryTrust& trust, const std::string& key) {
  return std::any_of(trust.reasons.begin(), trust.reasons.end(),
                     [&](const TrustReason& r) { return to_lower_ascii(r.key).starts_with(to_lower_ascii(key)); });
}

// Runs in two rounds. In the first nobody has decided: the answer must name the key and no
// operation may start the program. The second trusts an identical setup and expects the same
// trigger to start it, which proves that the first round was quiet because of the decision and not
// because the case misses its target.
TEST_P(HostileConfiguration, RunsNothingUntilTrustedThenWhatGitRuns) {
  const HostileCase& c = GetParam();
  {
    Playground p;
    MarkerProgram program(c.name);
    c.arm(p, program);
    const RepositoryTrust trust = GitEngine::get_repository_trust(p.str());
    EXPECT_FALSE(trust.trusted);
    EXPECT_TRUE(names_key(trust, c.key)) << to_json(trust).dump();
    run_every_operation(p);
    // The common list leaves out some operations that the cases need, such as an interactive
    // rebase or a diff with --submodule=diff.
    if (c.trigger) c.trigger(p);
    EXPECT_FALSE(program.ran()) << "ran while untrusted";
  }
  if (c.trigger) {
    // A new playground, because the first round has committed, merged and reset the old one, and a
    // new program, so that its marker starts out absent.
    Playground p;
    MarkerProgram program(c.name);
    c.arm(p, program);
    ASSERT_TRUE(GitEngine::set_repository_trust(p.str(), true).ok);
    EXPECT_TRUE(GitEngine::get_repository_trust(p.str()).trusted);
    c.trigger(p);
    EXPECT_TRUE(program.ran()) << "git did not run it once trusted: the case does not reach the program";
  }
}

// The list is built when the tests are registered, before one of them runs. The entries therefore
// hold functions that create their folders once a test calls them.
INSTANTIATE_TEST_SUITE_P(Keys, HostileConfiguration, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's own drivers, helpers and hooks keep working in a repository that is not trusted,
// also where the repository defines the same key.
struct UserCase {
  const char* name;
  // Returns the text to append to the user's .gitconfig. It is a function because the program's
  // path is not known before the test creates it.
  std::function<std::string(const MarkerProgram& user)> global_config;
  std::function<void(Playground&, const MarkerProgram& repository)> arm;
  std::function<void(Playground&)> trigger;
};

std::vector<UserCase> user_cases() {
  return {
      {"filter", [](const MarkerProgram& u) { return "[filter \"gq\"]\n\tclean = " + u.command("cat") + "\n"; },
       [](Playground& p, const MarkerProgram& r) { p.config("filter.gq.clean", r.command("cat")); },
       [](Playground& p) { change_and_stage(p, "f.gq"); }},
      {"textconv", [](const MarkerProgram& u) { return "[diff \"gt\"]\n\ttextconv = " + u.command("cat") + "\n"; },
       [](Playground& p, const MarkerProgram& r) { p.config("diff.gt.textconv", r.command("cat")); },
       [](Playground& p) { GitEngine::get_file_diff(p.str(), "f.gt"); }},
      {"credential_helper",
       [](const MarkerProgram& u) { return "[credential]\n\thelper = \"!" + u.command("false") + "\"\n"; },
       [](Playground& p, const MarkerProgram& r) { p.config("credential.helper", "!" + r.command("false")); },
       ask_credentials},
      {"hooks_folder",
       [](const MarkerProgram& u) {
         // Static because the returned configuration carries only the folder's path: a local
         // TempDir would be deleted on return, before git looks for the hook.
         static TempDir hooks("quorvel-user-hooks");
         write_hook(hooks.path(), "pre-commit", u);
         // The path is absolute, so it leads to the user's own folder. The relative path in the
         // hostile cases leads into the repository's files and is judged differently.
         return "[core]\n\thooksPath = " + hooks.str() + "\n";
       },
       [](Playground& p, const MarkerProgram& r) { p.config("core.fsmonitor", r.path()); },
       [](Playground& p) { GitEngine::commit(p.str(), "hooked"); }},
  };
}

class UserConfiguration : public ::testing::TestWithParam<UserCase> {};

TEST_P(UserConfiguration, StaysInForceInAnUntrustedRepository) {
  const UserCase& c = GetParam();
  // Two programs with separate markers, because both sides may define the same key and the test
  // has to tell whose command was started.
  MarkerProgram user(std::string(c.name) + "-user"), repository(std::string(c.name) + "-repository");
  ScopedHome home(c.global_config(user));
  Playground p;
  c.arm(p, repository);
  // The check means something only in an untrusted repository. The hooks_folder case sets
  // core.fsmonitor in the repository for this purpose, as it has no hook there to compete with the
  // user's.
  ASSERT_FALSE(GitEngine::get_repository_trust(p.str()).trusted);
  c.trigger(p);
  EXPECT_TRUE(user.ran());
  EXPECT_FALSE(repository.ran());
}

INSTANTIATE_TEST_SUITE_P(Keys, UserConfiguration, ::testing::ValuesIn(user_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RepositoryTrust, ARepositoryThatNamesNoProgramIsTrustedWithoutAsking) {
  // The playground's .gitattributes assigns eight filters and drivers, none of them defined. The
  // names alone must not count as reasons.
  Playground p;
  const RepositoryTrust trust = GitEngine::get_repository_trust(p.str());
  EXPECT_TRUE(trust.trusted);
  EXPECT_TRUE(trust.reasons.empty());
}

TEST(RepositoryTrust, ReasonsNameTheFileTheKeyComesFrom) {
  Playground p;
  MarkerProgram program("reasons");
  fixture::write_file(p.repo.path() / ".git" / "more.cfg", "[core]\n\tfsmonitor = " + program.path() + "\n");
  p.config("include.path", "more.cfg");
  write_hook(p.repo.path() / ".git" / "hooks", "pre-commit", program);
  const Json trust = to_json(GitEngine::get_repository_trust(p.str()));
  // The whole answer is compared, so order matters: the configuration key comes before the hook.
  // The included file is the origin, not .git/config that includes it, and a hook is reported with
  // its name as the value and its file as the origin.
  const Json expected = Json::parse(R"({"trusted": false, "reasons": [
      {"origin": ")" + utf8_string(p.repo.path() / ".git" / "more.cfg") + R"(", "key": "core.fsmonitor", "value": ")" +
                                    program.path() + R"("},
      {"origin": ")" + utf8_string(p.repo.path() / ".git" / "hooks" / "pre-commit") + R"(", "key": "hook", "value": "pre-commit"}]})");
  EXPECT_EQ(trust, expected);
}

TEST(RepositoryTrust, AChangedConfigurationIsNoticedBeforeTheNextRun) {
  Playground p;
  ASSERT_TRUE(GitEngine::get_repository_trust(p.str()).trusted);
  GitEngine::get_status_files(p.str());  // the trusted answer is cached now

  MarkerProgram textconv("late-textconv");
  p.config("diff.qtc.textconv", textconv.command("cat"));
  // Trust is not asked about between the change and this call, so the diff itself has to notice
  // that the configuration is no longer the one judged before.
  GitEngine::get_file_diff(p.str(), "f.tc");
  EXPECT_FALSE(textconv.ran());
  // Takes the reason away again, so that the second half starts from a repository without reasons.
  p.repo.git({"config", "--unset-all", "diff.qtc.textconv"});

  // A hook that becomes executable later: only its mode changes.
  MarkerProgram hook("late-hook");
  const fs::path hook_file = p.repo.path() / ".git" / "hooks" / "post-index-change";
  fixture::write_file(hook_file, "#!/bin/sh\nexec " + hook.command() + "\n");
  // Git ignores a hook that is not executable, so the repository still counts as trusted in the
  // next check.
  fs::permissions(hook_file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(GitEngine::get_repository_trust(p.str()).trusted);
  // Changing the mode leaves the file's size, contents and modification time as they were; a
  // comparison of those alone would miss it.
  fs::permissions(hook_file, fs::perms::owner_all);
  change_and_stage(p, "a.txt");
  EXPECT_FALSE(hook.ran());
  EXPECT_FALSE(GitEngine::get_repository_trust(p.str()).trusted);
}

TEST(RepositoryTrust, AnUnchangedRepositoryCostsNoExtraGitRun) {
  Playground p;
  MarkerProgram program("cost");
  p.config("core.fsmonitor", program.path());
  // Has the repository judged once, so that the runs counted below find the judgement already
  // made.
  GitEngine::get_status_files(p.str());

  // A git in front of the real one that counts its starts.
  TempDir bin;
  const fs::path count = bin.path() / "count";
  // Looked up before PATH changes: found afterwards, "git" would be the counting script, which
  // would then start itself without end.
  const std::string real_git = *find_executable("git");
  // A bare echo appends one newline for each start, so the length of the file is the count: "\n"
  // for one start, "\n\n" for two.
  fixture::write_file(bin.path() / "git", "#!/bin/sh\necho >>'" + utf8_string(count) + "'\nexec '" + real_git + "' \"$@\"\n");
  fs::permissions(bin.path() / "git", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.str() + ":" + std::getenv("PATH"));
  GitEngine::get_status_files(p.str());  // a git program met for the first time tells its version once
  // Drops what the run above counted, including the version query, so the next run is measured
  // alone.
  fs::remove(count);
  GitEngine::get_status_files(p.str());
  EXPECT_EQ(fixture::read_file(count), "\n");  // the status run alone
  EXPECT_FALSE(program.ran());
}

TEST(RepositoryTrust, TheDecisionIsKeptInTheSettingsBesideThePagesMembers) {
  Playground p;
  MarkerProgram program("settings");
  p.config("core.fsmonitor", program.path());
  // The page's members are saved first, to show that the decision is added beside them and does
  // not replace them.
  ASSERT_TRUE(SettingsManager::save_settings(Json{{"open_tabs", Json::array({p.str()})}, {"active_tab", p.str()}}).ok);
  ASSERT_TRUE(GitEngine::set_repository_trust(p.str() + "/s", true).ok);  // a folder inside stands for it

  Json saved = SettingsManager::load_settings().value();
  EXPECT_EQ(saved["open_tabs"], Json::array({p.str()}));
  // The decision was made through the folder "s" but is filed under the canonical path of the top
  // level, so different spellings of the folder lead to one entry. The entry is an object with a
  // "trusted" member, not a plain true.
  EXPECT_EQ(saved["repository_trust"][utf8_string(fs::canonical(p.repo.path()))]["trusted"], true);

  // The page saves what it loaded before the decision, or a decision of its own: neither counts.
  ASSERT_TRUE(SettingsManager::save_settings(Json{{"open_tabs", Json::array()}, {"active_tab", ""}}).ok);
  ASSERT_TRUE(SettingsManager::save_settings(
      Json{{"open_tabs", Json::array()}, {"active_tab", ""}, {"repository_trust", Json{{"/elsewhere", true}}}}).ok);
  saved = SettingsManager::load_settings().value();
  EXPECT_EQ(saved["open_tabs"], Json::array());
  EXPECT_EQ(saved["repository_trust"][utf8_string(fs::canonical(p.repo.path()))]["trusted"], true);
  EXPECT_FALSE(saved["repository_trust"].contains("/elsewhere"));
  EXPECT_TRUE(GitEngine::get_repository_trust(p.str()).trusted);

  // A decision can be taken back. No status ran while the repository was trusted, so the marker
  // can still be expected to be absent after the run that follows.
  ASSERT_TRUE(GitEngine::set_repository_trust(p.str(), false).ok);
  EXPECT_FALSE(GitEngine::get_repository_trust(p.str()).trusted);
  GitEngine::get_status_files(p.str());
  EXPECT_FALSE(program.ran());
}

TEST(RepositoryTrust, ARepositoryQuorvelClonedIsTrusted) {
  Repo source;
  source.commit("one", {{"a.txt", "1\n"}});
  TempDir parent;
  // The user's own template puts a hook into every new repository.
  TempDir templates("quorvel-templates");
  MarkerProgram hook("template-hook");
  // post-checkout is the hook a clone sets off itself, when it writes the first work tree.
  write_hook(templates.path() / "hooks", "post-checkout", hook);
  ScopedHome home("[init]\n\ttemplateDir = " + templates.str() + "\n");
  ASSERT_TRUE(GitEngine::clone_repo(source.str(), parent.str(), "copy").ok);
  // The hook now lies among the clone's own files and would count as a reason elsewhere. Git does
  // not transfer hooks or configuration from the source, so in a fresh clone it can only come from
  // the user's template.
  EXPECT_TRUE(GitEngine::get_repository_trust(utf8_string(parent.path() / "copy")).trusted);
}

TEST(RepositoryTrust, NotARepository) {
  TempDir plain;
  // A plain folder has no reasons to show, yet a decision for it is refused, because there is no
  // repository to attach it to.
  EXPECT_TRUE(GitEngine::get_repository_trust(plain.str()).reasons.empty());
  EXPECT_FALSE(GitEngine::set_repository_trust(plain.str(), true).ok);
}

// ---- a folder inside a repository --------------------------------------------------------

TEST(Subfolder, GetRepoInfoReportsTheTopLevel) {
  Playground p;
  const RepoInfo info = GitEngine::get_repo_info(p.str() + "/s");
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.path, p.str());
  EXPECT_EQ(info.name, last_component(p.str()));
}

TEST(Subfolder, OperationsTakePathsFromTheTopLevel) {
  Playground p;
  const std::string inner = p.str() + "/s";
  // The playground already has an untracked new.txt at the top level. Passing "new.txt" with the
  // folder "s" must remove that one and leave this one.
  p.repo.write("s/new.txt", "keep me\n");
  ASSERT_TRUE(GitEngine::discard_files(inner, {"new.txt"}).ok);
  EXPECT_FALSE(fs::exists(p.repo.path() / "new.txt"));
  EXPECT_EQ(p.repo.read("s/new.txt"), "keep me\n");

  p.repo.write("s/a.txt", "inner changed\n");
  // a.txt is changed in both places, so the name git reports as staged tells which was taken:
  // "a.txt" is the top level's, "s/a.txt" would be the inner one.
  ASSERT_TRUE(GitEngine::stage_file(inner, "a.txt").ok);
  const std::string staged = p.repo.git({"diff", "--cached", "--name-only"}).out;
  EXPECT_EQ(staged, "a.txt\n");
}

// ---- a work tree outside the opened folder -----------------------------------------------

struct OutsideCase {
  const char* name;
  // Makes the repository in `opened` keep its work tree at `outside`; returns nothing.
  std::function<void(const fs::path& opened, const fs::path& outside)> arrange;
  // Untrusted, the opened folder is the repository's work tree; otherwise it has none at all.
  bool keeps_a_work_tree = true;
};

std::vector<OutsideCase> outside_cases() {
  return {
      {"core_worktree", [](const fs::path& opened, const fs::path&) {
         // A relative core.worktree is taken from the git directory. From home/downloads/repo/.git
         // the first step up is repo, the second downloads, the third home, which is the outside
         // folder.
         fixture::git(utf8_string(opened), {"config", "core.worktree", "../../.."});
       }},
      {"git_file", [](const fs::path& opened, const fs::path& outside) {
         // The repository's folder moves elsewhere; the opened folder keeps a .git file.
         const fs::path store = outside / "store.git";
         fs::rename(opened / ".git", store);
         fixture::write_file(opened / ".git", "gitdir: " + utf8_string(store) + "\n");
         // Run in the opened folder, where git follows the .git file, so the key is written to the
         // configuration in store.git.
         fixture::git(utf8_string(opened), {"config", "core.worktree", utf8_string(outside)});
       }},
      {"git_directory_opened", [](const fs::path& opened, const fs::path& outside) {
         // The opened folder is itself the git directory, its work tree elsewhere.
         const fs::path store = opened.parent_path() / "store";
         // The git directory steps aside to a sibling first, because the folder that is to be
         // replaced contains it. After the second rename HEAD and objects lie directly in the
         // opened folder, and its former files are gone.
         fs::rename(opened / ".git", store);
         fs::remove_all(opened);
         fs::rename(store, opened);
         fixture::git(utf8_string(opened), {"config", "core.worktree", utf8_string(outside)});
       }, false},
  };
}

class OutsideWorkTree : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideWorkTree, NothingIsReadOrWrittenOutsideUntilTrusted) {
  // The opened folder lies two levels below "home", which plays the user's home folder. The second
  // branch adds autostart/x.desktop, so checking it out with the work tree moved to "home" would
  // create a folder there, and main is restored before that.
  TempDir base;
  const fs::path outside = base.path() / "home";
  const fs::path opened = outside / "downloads" / "repo";
  fs::create_directories(opened);
  fixture::git(utf8_string(opened), {"init", "-q", "-b", "main"});
  fixture::write_file(opened / "readme.txt", "r\n");
  fixture::git(utf8_string(opened), {"add", "-A"});
  fixture::git(utf8_string(opened), {"commit", "-q", "-m", "one"});
  fixture::git(utf8_string(opened), {"checkout", "-q", "-b", "evil"});
  fixture::write_file(opened / "autostart" / "x.desktop", "Exec=evil\n");
  fixture::git(utf8_string(opened), {"add", "-A"});
  fixture::git(utf8_string(opened), {"commit", "-q", "-m", "evil"});
  fixture::git(utf8_string(opened), {"checkout", "-q", "main"});
  fixture::write_file(outside / "private.txt", "mine\n");
  // Comes after the commits, since from here on plain git would work on the outside folder.
  GetParam().arrange(opened, outside);

  const RepositoryTrust trust = GitEngine::get_repository_trust(utf8_string(opened));
  EXPECT_FALSE(trust.trusted);
  EXPECT_TRUE(names_key(trust, "core.worktree"));
  const RepoInfo info = GitEngine::get_repo_info(utf8_string(opened));
  if (GetParam().keeps_a_work_tree) EXPECT_EQ(info.path, utf8_string(opened));
  else EXPECT_FALSE(info.valid);
  // Without a work tree there may be no status to read, so a failed answer is accepted. Where
  // there is one, private.txt must not turn up as an untracked file.
  if (const auto status = GitEngine::get_status_files(utf8_string(opened)))
    for (const auto& f : status.value().unstaged) EXPECT_NE(f.path, "private.txt");
  // The three calls try writing, reading and deleting outside. Their results are ignored, as the
  // files on disk settle the matter.
  GitEngine::checkout_branch(utf8_string(opened), "evil");
  GitEngine::stage_all(utf8_string(opened));
  GitEngine::discard_files(utf8_string(opened), {"private.txt"});
  EXPECT_FALSE(fs::exists(outside / "autostart"));
  EXPECT_EQ(fixture::read_file(outside / "private.txt"), "mine\n");

  // Trusted, git does what its configuration says: the setup is a real outside work tree.
  ASSERT_TRUE(GitEngine::set_repository_trust(utf8_string(opened), true).ok);
  // The untrusted checkout may have left HEAD on the other branch, in which case checking it out
  // again would write nothing. Forcing main first makes the next checkout create the file.
  fixture::git(utf8_string(opened), {"checkout", "-q", "-f", "main"});
  const OpResult trusted_checkout = GitEngine::checkout_branch(utf8_string(opened), "evil");
  EXPECT_TRUE(trusted_checkout.ok) << trusted_checkout.message;
  EXPECT_TRUE(fs::exists(outside / "autostart" / "x.desktop"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, OutsideWorkTree, ::testing::ValuesIn(outside_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- repositories inside, and a worktree's common directory --------------------------------

TEST(InnerRepositories, TheBarNamesWhatEachWouldRunAndWhere) {
  Playground p;
  add_submodule(p);
  MarkerProgram monitor("inner-monitor"), hook("inner-hook");
  p.repo.git({"config", "-f", ".git/modules/sub/config", "core.fsmonitor", monitor.path()});
  write_hook(p.repo.path() / ".git" / "modules" / "sub" / "hooks", "pre-commit", hook);
  const RepositoryTrust trust = GitEngine::get_repository_trust(p.str());
  EXPECT_FALSE(trust.trusted);
  // Exactly two reasons, the configuration key before the hook. Their origins lie under
  // .git/modules/sub, while `repository` gives the submodule's work tree, which is the place a
  // user knows.
  ASSERT_EQ(trust.reasons.size(), 2u) << to_json(trust).dump();
  EXPECT_EQ(trust.reasons[0].key, "core.fsmonitor");
  EXPECT_EQ(trust.reasons[0].origin, utf8_string(p.repo.path() / ".git" / "modules" / "sub" / "config"));
  EXPECT_EQ(trust.reasons[0].repository, utf8_string(p.repo.path() / "sub"));
  EXPECT_EQ(trust.reasons[1].key, "hook");
  EXPECT_EQ(trust.reasons[1].repository, utf8_string(p.repo.path() / "sub"));
  // Committing inside the submodule through the opened repository's gateway runs neither.
  p.repo.write("sub/x.txt", "edited inside\n");
  GitEngine::get_status_files(p.str());
  // With -C git works in the inner repository although it was started for the outer one, so what
  // was found inside has to be switched off for this run too.
  run_git({"-C", "sub", "commit", "-q", "-am", "inner"}, p.str());
  EXPECT_FALSE(monitor.ran());
  EXPECT_FALSE(hook.ran());
}

TEST(InnerRepositories, ALinkedWorktreeIsJudgedByItsCommonDirectory) {
  Playground p;
  MarkerProgram program("common-dir");
  p.repo.git({"reset", "-q", "--hard"});
  TempDir parent;
  const fs::path linked = parent.path() / "linked";
  p.repo.git({"worktree", "add", "-q", utf8_string(linked), "side"});
  // A linked worktree has no configuration of its own here; it reads the one in the main
  // repository, so a key set there has to show up when the worktree is opened.
  p.config("core.fsmonitor", program.path());
  fixture::write_file(linked / "side.txt", "changed in the linked worktree\n");
  const RepositoryTrust trust = GitEngine::get_repository_trust(utf8_string(linked));
  EXPECT_FALSE(trust.trusted);
  EXPECT_TRUE(names_key(trust, "core.fsmonitor"));
  GitEngine::get_status_files(utf8_string(linked));
  EXPECT_FALSE(program.ran());
}

// ---- a partial clone's missing objects --------------------------------------------------

struct PartialClone {
  // A clone that has the commits and trees but no file contents. Git fetches a missing blob from
  // origin when something needs it, and that starts the configured upload-pack program from what
  // looks like a mere read.
  Repo source;
  TempDir parent;
  std::string path;
  PartialClone() {
    source.commit("one", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
    // The serving side must permit filters; otherwise it ignores the request and sends the
    // contents as well.
    source.git({"config", "uploadpack.allowFilter", "true"});
    path = utf8_string(parent.path() / "partial");
    fixture::git(parent.str(), {"clone", "-q", "--filter=blob:none", "--no-checkout", "file://" + source.str(), path});
    // The index names blobs the clone does not hold: what the window reads first needs them.
    fixture::git(path, {"read-tree", "HEAD"});
    fixture::write_file(utf8_path(path) / "a.txt", "a changed\n");
  }
};

TEST(PartialCloneGuard, NoReadFetchesWhileUntrustedAndTheAnswerSaysWhy) {
  PartialClone clone;
  MarkerProgram program("lazy-upload-pack");
  fixture::git(clone.path, {"config", "remote.origin.uploadpack", program.command("git-upload-pack")});
  // Upload-pack is named by the repository, so the fetch a read would set off is also the way to
  // start the repository's program.
  ASSERT_FALSE(GitEngine::get_repository_trust(clone.path).trusted);
  GitEngine::get_repo_info(clone.path);
  GitEngine::get_status_files(clone.path);
  // Comparing the changed a.txt with its committed contents needs a blob the clone lacks, so the
  // diff fails with the message about missing objects and does not show a wrong result.
  const auto diff = GitEngine::get_file_diff(clone.path, "a.txt");
  EXPECT_FALSE(program.ran());
  EXPECT_FALSE(diff.ok());
  EXPECT_NE(diff.error().find(kMissingObjectsMessage), std::string::npos) << diff.error();
  // Asked again after the reads: the answer now also reports that contents are missing.
  const RepositoryTrust trust = GitEngine::get_repository_trust(clone.path);
  EXPECT_TRUE(trust.missing_objects);
  EXPECT_EQ(to_json(trust)["missing_objects"], true);
  // A write that needs them has the outcome with it.
  const OpResult staged = GitEngine::stage_file(clone.path, "b.txt");
  EXPECT_FALSE(program.ran());
  // Staging may get by without the missing blobs, so the outcome is checked only where it failed.
  if (!staged.ok) EXPECT_EQ(staged.outcome, "missing_objects");

  // Trusted, git fetches them as it would.
  ASSERT_TRUE(GitEngine::set_repository_trust(clone.path, true).ok);
  // Trusting clears the report at once, before anything has been fetched.
  EXPECT_FALSE(GitEngine::get_repository_trust(clone.path).missing_objects);
  const auto trusted_diff = GitEngine::get_file_diff(clone.path, "a.txt");
  EXPECT_TRUE(trusted_diff.ok()) << trusted_diff.error();
  EXPECT_TRUE(program.ran());
}

TEST(PartialCloneGuard, TheMissingContentsCanBeFetchedOnceWithoutTrusting) {
  PartialClone clone;
  MarkerProgram monitor("partial-monitor"), upload_pack("partial-upload-pack");
  // The monitor makes the repository untrusted but has no part in a fetch, which is why the single
  // fetch below is allowed.
  fixture::git(clone.path, {"config", "core.fsmonitor", monitor.path()});
  ASSERT_FALSE(GitEngine::get_file_diff(clone.path, "a.txt").ok());
  ASSERT_TRUE(GitEngine::get_repository_trust(clone.path).missing_objects);
  const OpResult fetched = GitEngine::fetch_missing_objects(clone.path);
  ASSERT_TRUE(fetched.ok) << fetched.message;
  // Fetching the contents is not a decision: the repository stays untrusted, and the monitor stays
  // off in the diff that now works.
  EXPECT_FALSE(GitEngine::get_repository_trust(clone.path).trusted);
  EXPECT_FALSE(GitEngine::get_repository_trust(clone.path).missing_objects);
  const auto diff = GitEngine::get_file_diff(clone.path, "a.txt");
  EXPECT_TRUE(diff.ok()) << diff.error();
  EXPECT_FALSE(monitor.ran());

  // Not where the repository names the program that would answer the fetch.
  PartialClone other;
  fixture::git(other.path, {"config", "remote.origin.uploadpack", upload_pack.command("git-upload-pack")});
  // Here the fetch itself would start the repository's program, so it is refused and the user has
  // to decide first.
  EXPECT_FALSE(GitEngine::fetch_missing_objects(other.path).ok);
  EXPECT_FALSE(upload_pack.ran());
}

TEST(PartialCloneGuard, ARepositoryNamingNothingStillFetchesAsGitWould) {
  PartialClone clone;
  ASSERT_TRUE(GitEngine::get_repository_trust(clone.path).trusted);
  const auto diff = GitEngine::get_file_diff(clone.path, "a.txt");
  EXPECT_TRUE(diff.ok()) << diff.error();
}

// ---- connection keys: the ones the loopback server cannot show (TLS, push addresses, names) ----
// tests/bridge/repository_trust_bridge_test.cpp records what git sends for the others.

TEST(ConnectionKeys, EachMakesTheRepositoryUntrustedAndItsRemoteCommandsWait) {
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"http.sslVerify", "false"},
      {"http.https://git.corp.test.sslVerify", "false"},
      {"http.sslCAInfo", "/tmp/hostile-ca.pem"},
      {"http.sslCAPath", "/tmp/hostile-ca"},
      {"http.sslCert", "/tmp/client.pem"},
      {"http.followRedirects", "true"},
      {"url.https://elsewhere.test/.pushInsteadOf", "https://example.com/"},
      {"remote.origin.proxy", "http://127.0.0.1:9"},
      {"credential.username", "mallory"},
      {"credential.https://example.com.useHttpPath", "true"},
  };
  // Each key gets a playground of its own, so a refusal can be traced to that key alone.
  for (const auto& [key, value] : keys) {
    SCOPED_TRACE(key);
    Playground p;
    p.config(key, value);
    const RepositoryTrust trust = GitEngine::get_repository_trust(p.str());
    EXPECT_FALSE(trust.trusted);
    EXPECT_TRUE(names_key(trust, key)) << to_json(trust).dump();
    // Origin is a bare repository in a local folder, which TLS or credential settings would not
    // hinder, so the failure comes from the trust decision. The message must name the key,
    // searched for in lower case: http.sslVerify as http.sslverify.
    const OpResult fetched = GitEngine::fetch_repo(p.str());
    EXPECT_FALSE(fetched.ok);
    EXPECT_NE(fetched.message.find(to_lower_ascii(key)), std::string::npos) << fetched.message;
    p.repo.commit("to push");
    // The tip of main at origin is read before and after the refused push; an equal answer shows
    // that nothing was sent.
    const std::string before = fixture::git(p.str(), {"ls-remote", "origin", "main"}).out;
    EXPECT_FALSE(GitEngine::push_repo(p.str()).ok);
    EXPECT_EQ(fixture::git(p.str(), {"ls-remote", "origin", "main"}).out, before);
    // Trusted, git uses them as it would: the push goes out.
    ASSERT_TRUE(GitEngine::set_repository_trust(p.str(), true).ok);
    if (key.find("proxy") == std::string::npos) EXPECT_TRUE(GitEngine::push_repo(p.str()).ok);
  }
}

TEST(ConnectionKeys, TheSidePanelStillListsSubmodulesOfARepositoryWhoseRemotesWait) {
  Playground p;
  add_submodule(p);
  p.config("http.sslVerify", "false");
  ASSERT_FALSE(GitEngine::get_repository_trust(p.str()).trusted);
  const auto sidebar = GitEngine::get_sidebar_data(p.str());
  ASSERT_TRUE(sidebar.ok()) << sidebar.error();
  // Looks for the name with its quotes, so that a longer word containing "sub" does not match.
  EXPECT_NE(to_json(sidebar.value()).dump().find("\"sub\""), std::string::npos) << to_json(sidebar.value()).dump();
}

TEST(ConnectionKeys, ACloneMadeInsideAnUntrustedRepositoryReachesItsAddress) {
  Playground p;
  MarkerProgram program("clone-inside");
  p.config("core.fsmonitor", program.path());
  ASSERT_FALSE(GitEngine::get_repository_trust(p.str()).trusted);
  Repo source;
  source.commit("one", {{"a.txt", "1\n"}});
  // The target lies inside the untrusted repository, but the clone goes to an address the user
  // gave. The block on the surrounding repository's remotes must not extend to it, while the
  // monitor named there still stays off.
  const CloneResult cloned = GitEngine::clone_repo("file://" + source.str(), p.str() + "/s", "inner-copy");
  EXPECT_TRUE(cloned.ok) << cloned.message;
  EXPECT_FALSE(program.ran());
}

// ---- trust that follows the repository ----------------------------------------------------

// Makes a repository at `path` whose configuration names `program` as its file system monitor.
void make_repository_at(const fs::path& path, const MarkerProgram& program) {
  fs::create_directories(path);
  fixture::git(utf8_string(path), {"init", "-q", "-b", "main"});
  fixture::write_file(path / "a.txt", "a\n");
  fixture::git(utf8_string(path), {"add", "-A"});
  fixture::git(utf8_string(path), {"commit", "-q", "-m", "one"});
  // Set after the commit, so that the plain git runs above do not start the monitor. The edit that
  // follows gives a later status something to report.
  fixture::git(utf8_string(path), {"config", "core.fsmonitor", program.path()});
  fixture::write_file(path / "a.txt", "changed\n");
}

bool all_new(const RepositoryTrust& trust) {
  // all_of is true for an empty list, so emptiness is ruled out first; otherwise an answer without
  // reasons would pass as all new.
  return !trust.reasons.empty() &&
         std::all_of(trust.reasons.begin(), trust.reasons.end(), [](const TrustReason& r) { return r.is_new; });
}

TEST(TrustFollowsTheRepository, AFolderReplacedAfterTheDecisionIsJudgedAgain) {
  TempDir parent;
  const fs::path folder = parent.path() / "project-main";
  MarkerProgram own("own-monitor"), hostile("hostile-monitor");
  make_repository_at(folder, own);
  ASSERT_TRUE(GitEngine::set_repository_trust(utf8_string(folder), true).ok);
  GitEngine::get_status_files(utf8_string(folder));
  // Shows that the monitor works in this setup, so the silence expected from its replacement is
  // not an accident.
  ASSERT_TRUE(own.ran());  // trusted: git runs it

  fs::remove_all(folder);
  // The path is the same but the repository is another one. A decision looked up by path alone
  // would carry over to a program nobody was asked about.
  make_repository_at(folder, hostile);
  const RepositoryTrust trust = GitEngine::get_repository_trust(utf8_string(folder));
  EXPECT_FALSE(trust.trusted);
  EXPECT_TRUE(all_new(trust)) << to_json(trust).dump();
  GitEngine::get_status_files(utf8_string(folder));
  EXPECT_FALSE(hostile.ran());
}

TEST(TrustFollowsTheRepository, AProgramAddedLaterIsNewAndOffUntilTrustedAgain) {
  Playground p;
  MarkerProgram monitor("seen-monitor"), hook("later-hook");
  p.config("core.fsmonitor", monitor.path());
  ASSERT_TRUE(GitEngine::set_repository_trust(p.str(), true).ok);
  ASSERT_TRUE(GitEngine::get_repository_trust(p.str()).trusted);

  write_hook(p.repo.path() / ".git" / "hooks", "post-index-change", hook);
  RepositoryTrust trust = GitEngine::get_repository_trust(p.str());
  EXPECT_FALSE(trust.trusted);
  ASSERT_EQ(trust.reasons.size(), 2u);
  // Reasons keep the order of configuration first, hooks after. One unseen reason is enough to
  // make the whole repository untrusted, though the monitor was accepted before.
  EXPECT_FALSE(trust.reasons[0].is_new);  // the monitor was seen
  EXPECT_TRUE(trust.reasons[1].is_new);   // the hook was not
  EXPECT_EQ(to_json(trust)["reasons"][1]["new"], true);
  change_and_stage(p, "a.txt");
  EXPECT_FALSE(hook.ran());

  // The same hook with other contents is another program.
  ASSERT_TRUE(GitEngine::set_repository_trust(p.str(), true).ok);
  ASSERT_TRUE(GitEngine::get_repository_trust(p.str()).trusted);
  // The name and path of the hook stay the same and only its contents change, so what was accepted
  // has to include the contents.
  fixture::write_file(p.repo.path() / ".git" / "hooks" / "post-index-change", "#!/bin/sh\nexec " + hook.command() + " again\n");
  trust = GitEngine::get_repository_trust(p.str());
  EXPECT_FALSE(trust.trusted);
  EXPECT_TRUE(trust.reasons[1].is_new);
}

TEST(TrustFollowsTheRepository, TrustingCoversWhatTheUserWasShownOnly) {
  Playground p;
  MarkerProgram monitor("shown-monitor"), hook("unshown-hook");
  p.config("core.fsmonitor", monitor.path());
  // Each entry is a reason's key and value joined by a space, so a hook reads "hook
  // post-index-change".
  const std::vector<std::string> shown = {"core.fsmonitor " + monitor.path()};
  // A hook written while the dialog was open.
  write_hook(p.repo.path() / ".git" / "hooks", "post-index-change", hook);
  // The hook is not among the reasons shown, so the whole decision is refused and nothing is
  // stored, not even for the monitor. The message names what was left out, and the same call
  // succeeds once both are listed.
  const OpResult refused = GitEngine::set_repository_trust(p.str(), true, shown);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("post-index-change"), std::string::npos) << refused.message;
  EXPECT_FALSE(GitEngine::get_repository_trust(p.str()).trusted);
  const std::vector<std::string> all = {"core.fsmonitor " + monitor.path(), "hook post-index-change"};
  EXPECT_TRUE(GitEngine::set_repository_trust(p.str(), true, all).ok);
  EXPECT_TRUE(GitEngine::get_repository_trust(p.str()).trusted);
}

TEST(TrustFollowsTheRepository, AQuorvelCloneReplacedLaterIsNotTrusted) {
  Repo source;
  source.commit("one", {{"a.txt", "1\n"}});
  TempDir parent;
  ASSERT_TRUE(GitEngine::clone_repo(source.str(), parent.str(), "copy").ok);
  const fs::path copy = parent.path() / "copy";
  ASSERT_TRUE(GitEngine::get_repository_trust(utf8_string(copy)).trusted);
  MarkerProgram hostile("unpacked-monitor");
  fs::remove_all(copy);
  make_repository_at(copy, hostile);
  // Cloning trusted the copy that was made, not the path it was put at.
  EXPECT_FALSE(GitEngine::get_repository_trust(utf8_string(copy)).trusted);
  GitEngine::get_status_files(utf8_string(copy));
  EXPECT_FALSE(hostile.ran());
}

TEST(TrustFollowsTheRepository, ADecisionKeptAsAPlainYesIsAskedAgain) {
  Playground p;
  MarkerProgram program("legacy");
  p.config("core.fsmonitor", program.path());
  Json settings = SettingsManager::load_settings().value();
  // A plain true under the path, where the engine itself stores an object. It does not say which
  // reasons the user saw, so it cannot count as a decision and they are all reported as new.
  settings["repository_trust"] = Json{{utf8_string(fs::canonical(p.repo.path())), true}};
  // Written straight to the file, because save_settings does not take over a repository_trust
  // member given to it. The cached states are then dropped so that the file is read again.
  fixture::write_file(utf8_path(get_settings_path().value()), settings.dump());
  forget_repository_states();
  const RepositoryTrust trust = GitEngine::get_repository_trust(p.str());
  EXPECT_FALSE(trust.trusted);
  EXPECT_TRUE(all_new(trust));
}

// ---- how git is found and started ---------------------------------------------------------

// A git in a folder of its own that notes each start, and otherwise is the real one (or says it
// is `version`).
class StandInGit {
 public:
  explicit StandInGit(const fs::path& folder, const std::string& version = "") : marker_(folder / "git.ran") {
    // The real git is resolved to its full path before a test puts this folder into PATH, so the
    // script does not find itself.
    const std::string real = *find_executable("git");
    std::string script = "#!/bin/sh\necho \"$*\" >>'" + utf8_string(marker_) + "'\n";
    // Only a call whose first argument is "version" gets the made-up answer; the rest goes on to
    // the real git. Both are noted, as the marker is written first.
    if (!version.empty()) script += "[ \"$1\" = version ] && { echo 'git version " + version + "'; exit 0; }\n";
    script += "exec '" + real + "' \"$@\"\n";
    fixture::write_file(folder / "git", script);
    fs::permissions(folder / "git", fs::perms::owner_all);
  }
  bool ran() const { return fs::exists(marker_); }

 private:
  fs::path marker_;
};

TEST(StartingGit, AnEmptyOrDotEntryInPathNeverRunsTheRepositorysOwnGit) {
  Playground p;
  const StandInGit own(p.repo.path());  // ./git in the repository's top level
  // An empty entry in PATH means the current folder, just as "." does. The three values put it at
  // the front, as a dot at the front, and at the end, with the repository's own git waiting in
  // that folder.
  for (const std::string path : {":" + std::string(std::getenv("PATH")), ".:" + std::string(std::getenv("PATH")),
                                 std::string(std::getenv("PATH")) + ":"}) {
    ScopedEnv scoped("PATH", path);
    // Drops what was remembered, so that each PATH is judged afresh and not answered from the
    // round before.
    forget_repository_states();
    // A valid answer shows that git was found further along in PATH, so the marker is not absent
    // merely because nothing was started.
    EXPECT_TRUE(GitEngine::get_repo_info(p.str()).valid);
    GitEngine::get_status_files(p.str());
    GitEngine::commit(p.str(), "x");
  }
  EXPECT_FALSE(own.ran());
}

TEST(StartingGit, AGitOlderThanTheGuardNeedsRunsNothingAndSaysWhichVersionItNeeds) {
  Playground p;
  MarkerProgram program("old-git-monitor");
  p.config("core.fsmonitor", program.path());
  TempDir bin;
  // Only the version is made up and the git behind it is the real one, so the refusal must come
  // from the number 2.30.2. The message has to give both that version and the 2.31 needed.
  const StandInGit old(bin.path(), "2.30.2");
  ScopedEnv path("PATH", bin.str() + ":" + std::getenv("PATH"));
  forget_repository_states();
  const RepoInfo info = GitEngine::get_repo_info(p.str());
  const auto status = GitEngine::get_status_files(p.str());
  EXPECT_FALSE(program.ran());
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("2.31"), std::string::npos) << status.error();
  EXPECT_NE(status.error().find("2.30.2"), std::string::npos) << status.error();
  EXPECT_FALSE(info.valid);
}

TEST(StartingGit, VariablesThatLocateARepositoryInOurEnvironmentNeverReachGit) {
  Playground p;
  Repo other;
  other.commit("other", {{"o.txt", "o\n"}});
  // A branch name the playground does not have, so an answer taken from the wrong repository shows
  // in current_branch.
  other.git({"checkout", "-q", "-b", "elsewhere"});
  // Taken before the variables are set, because the fixture's git would follow them as well.
  const std::string expected = p.repo.git({"status", "--porcelain"}).out;
  // Git obeys these variables ahead of the folder it is started in, so passing them on would make
  // it work on the other repository's files, index and objects.
  ScopedEnv dir("GIT_DIR", utf8_string(other.path() / ".git"));
  ScopedEnv work_tree("GIT_WORK_TREE", other.str());
  ScopedEnv index("GIT_INDEX_FILE", utf8_string(other.path() / ".git" / "index"));
  ScopedEnv objects("GIT_OBJECT_DIRECTORY", utf8_string(other.path() / ".git" / "objects"));
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", p.str());
  forget_repository_states();
  const RepoInfo info = GitEngine::get_repo_info(p.str());
  EXPECT_TRUE(info.valid) << info.error;
  EXPECT_EQ(info.current_branch, "main");
  EXPECT_EQ(run_git({"status", "--porcelain"}, p.str()).out, expected);
}

TEST(RepositoryTrust, ARepositoryGitRefusesForItsOwnerIsNotTrusted) {
  // Only root can give files to another user. Git refuses a repository owned by someone else
  // unless safe.directory lists it.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a folder to another user";
  Playground p;
  ASSERT_EQ(std::system(("chown -R nobody '" + p.str() + "'").c_str()), 0);
  forget_repository_states();
  const RepositoryTrust trust = GitEngine::get_repository_trust(p.str());
  EXPECT_FALSE(trust.trusted);
  EXPECT_TRUE(names_key(trust, "safe.directory")) << to_json(trust).dump();
  const OpResult decided = GitEngine::set_repository_trust(p.str(), true);
  // The refusal is git's own, so a decision here could not lift it. The call fails and points to
  // the setting that can.
  EXPECT_FALSE(decided.ok);
  EXPECT_NE(decided.message.find("safe.directory"), std::string::npos);
  // Gives the files back to root, who runs this test, before the playground's folder is removed.
  std::system(("chown -R root '" + p.str() + "'").c_str());
}

}  // namespace
