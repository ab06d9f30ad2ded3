// The bridge's operation table, in registration order. The window and quorvel-bridge both
// serve exactly this table, so the two transports cannot drift apart.

#include <algorithm>
#include <filesystem>
#include <limits>

#include "app.hpp"
#include "checkout_with_changes.hpp"
#include "merge_preview.hpp"
#include "operation_declaration.hpp"
#include "repository_state.hpp"
#include "remote_tags.hpp"
#include "repository_watcher.hpp"
#include "repository_state.hpp"
#include "undo_journal.hpp"

namespace {

using Args = std::vector<Json>;

const std::string& str(const Json& j) { return j.get_ref<const std::string&>(); }

std::optional<std::string> opt_str(const Json& j) {
  if (j.is_null()) return std::nullopt;
  return j.get<std::string>();
}

std::vector<std::string> str_list(const Json& j) {
  if (j.is_null()) return {};
  return j.get<std::vector<std::string>>();
}

std::optional<int64_t> opt_int(const Json& j) {
  if (j.is_null()) return std::nullopt;
  return j.get<int64_t>();
}

std::optional<std::vector<std::string>> opt_str_list(const Json& j) {
  if (j.is_null()) return std::nullopt;
  return j.get<std::vector<std::string>>();
}

std::string text_of(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The answer of an operation as JSON text: records that can be large have a direct writer.
template <class Record>
std::string answer(const Record& record) {
  if constexpr (requires { to_json_text(record); }) return to_json_text(record);
  else return text_of(to_json(record));
}
std::string answer(const Json& value) { return text_of(value); }
// A read's value, or its failure as an error answer.
template <class T>
std::string answer(const Result<T>& result) {
  if (!result) throw BridgeError(result.error());
  return answer(result.value());
}
// [ok, message], with the outcome code and the engine's sentence beside it.
BridgeAnswer answer(const OpResult& result) { return {text_of(to_json(result)), result.outcome, result.sentence}; }
// The operations whose answer has always been a bare boolean: why one failed is its sentence.
BridgeAnswer answer_ok(const OpResult& result) {
  return {answer(Json(result.ok)), result.outcome,
          result.sentence.empty() && !result.ok ? trim(result.message) : result.sentence};
}
// The operations that answer null, or an error that says why not.
std::string answer_null(const OpResult& result) {
  if (!result.ok) throw BridgeError(result.message);
  return answer(Json(nullptr));
}

// Beside the declarations' own (operation_declaration.hpp), until every operation is declared.
using ::optional;
using ::required;
BridgeParam required(std::string name, ArgKind kind) { return {std::move(name), kind, std::nullopt, {}}; }
BridgeParam optional(std::string name, ArgKind kind, Json value) { return {std::move(name), kind, std::move(value), {}}; }
// A string that names one of a few modes; anything else is refused before git runs.
BridgeParam one_of(std::string name, std::vector<std::string> allowed, std::string value) {
  return {std::move(name), ArgKind::String, Json(std::move(value)), std::move(allowed)};
}

const BridgeParam kPath = required("path", ArgKind::Path);

using OperationCall = std::function<BridgeAnswer(const QuorvelApi&, const Args&)>;

bool answer_is_success(const BridgeAnswer& answer) {
  const Json value = Json::parse(answer.result, nullptr, false);
  if (value.is_boolean()) return value.get<bool>();
  return value.is_array() && !value.empty() && value[0].is_boolean() && value[0].get<bool>();
}

// An answer [ok, message, ...] with a note after its message; other shapes cannot carry one.
std::string with_note(const std::string& text, const std::string& note) {
  Json value = Json::parse(text, nullptr, false);
  if (note.empty() || !value.is_array() || value.size() < 2 || !value[1].is_string()) return text;
  const std::string message = trim(value[1].get<std::string>());
  value[1] = message.empty() ? note : message + "\n" + note;
  return text_of(value);
}

// A failed change's answer as the repository's state explains it (a folder gone, a read-only
// repository, a held index.lock), whatever the operation concluded on the way: its outcome and
// sentence, and the message of an [ok, message] answer.
BridgeAnswer explained_failure(const std::string& path, BridgeAnswer answer) {
  if (answer_is_success(answer)) return answer;
  Json value = Json::parse(answer.result, nullptr, false);
  const bool pair = value.is_array() && value.size() == 2 && value[1].is_string();
  if (!pair && !value.is_boolean()) return answer;
  OpResult result{false, pair ? value[1].get<std::string>() : answer.sentence, answer.outcome, answer.sentence};
  explain_failed_change(path, result);
  if (pair) answer.result = text_of(Json::array({false, result.message}));
  answer.outcome = result.outcome;
  answer.sentence = pair ? result.sentence : (result.sentence.empty() ? result.message : result.sentence);
  return answer;
}

// The lists kept in a repository's git folder (undo history, discarded changes, backups) are
// empty only when the repository has none: a folder that is gone or holds no repository is an
// error answer.
const std::string& listed_repository(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(utf8_path(path), ec)) throw BridgeError("The folder " + path + " no longer exists.");
  if (repository_dirs(path).git_dir.empty()) throw BridgeError("\"" + path + "\" is not inside a Git repository.");
  return path;
}

// A folder the user picked or named: its text, or {"bytes": base64} when its name is not UTF-8,
// so the page can open it (the kind of argument a path takes).
Json folder_answer(const std::string& folder) {
  if (is_valid_utf8(folder)) return Json(folder);
  return Json{{"bytes", base64_encode(folder)}};
}

// The same call, with the change it makes written to the repository's undo journal: every
// operation that changes a repository is recorded here, none has to do it itself. A change
// the journal could not keep keeps its outcome, and its message says undo will not know it.
OperationCall recorded(const std::string& name, const std::vector<BridgeParam>& params, OperationCall call) {
  return [name, params, call = std::move(call)](const QuorvelApi& api, const Args& a) {
    Json args = Json::object();
    for (size_t i = 0; i < params.size() && i < a.size(); ++i) args[params[i].name] = a[i];
    // The watchers of this repository leave what this change does to the page's own refresh.
    const OwnChange own(str(a[0]));
    const ChangeRecording recording = begin_change(str(a[0]), name, args);
    BridgeAnswer answer = explained_failure(str(a[0]), call(api, a));
    answer.result = with_note(answer.result, finish_change(recording, answer_is_success(answer)));
    return answer;
  };
}

// stage_lines, unstage_lines and discard_lines: the lines as get_file_diff numbered them.
using LineOperation = OpResult (*)(const std::string&, const std::string&, const std::vector<ChangedLine>&,
                                   const std::optional<std::string>&);
template <class Lines>
OpResult lines_operation(LineOperation operation, const Lines& a) {
  std::string error;
  const auto lines = changed_lines_from_json(a.lines, error);
  return lines ? operation(a.path, a.file_path, *lines, a.diff_hash) : OpResult{false, error};
}

// A declared operation's value as its answer, by the kind it declares.
BridgeAnswer answer_as(ResultKind, BridgeAnswer value) { return value; }
// Text a call wrote as the answer's JSON itself (a graph page, a file tree).
BridgeAnswer answer_as(ResultKind, std::string json_text) { return BridgeAnswer(std::move(json_text)); }
BridgeAnswer answer_as(ResultKind kind, const OpResult& result) {
  switch (kind) {
    case ResultKind::Flag: return answer_ok(result);
    case ResultKind::Null: return answer_null(result);
    default: return answer(result);
  }
}
template <class T>
BridgeAnswer answer_as(ResultKind, const T& value) {
  return answer(value);
}
template <class T>
BridgeAnswer answer_as(ResultKind kind, const Result<T>& result) {
  if (!result) throw BridgeError(result.error());
  return answer_as(kind, result.value());
}

// The table's entry of one declared operation: its parameters bound into the struct, its
// answer by its result kind, and, for a change, its journal entry in its own words.
template <class A, class Call>
BridgeOperation declared(Declaration<A> d, Call call) {
  std::vector<BridgeParam> params;
  for (const Field<A>& f : d.params) params.push_back(f.param);
  auto fields = std::make_shared<const std::vector<Field<A>>>(std::move(d.params));
  auto bind = [fields](const Args& a) {
    A args{};
    for (size_t i = 0; i < fields->size() && i < a.size(); ++i) (*fields)[i].set(args, a[i]);
    return args;
  };
  const ResultKind kind = d.result;
  OperationCall run = [bind, call, kind](const QuorvelApi& api, const Args& a) -> BridgeAnswer {
    const A args = bind(a);
    if constexpr (std::is_invocable_v<Call, const QuorvelApi&, const A&>) return answer_as(kind, call(api, args));
    else return answer_as(kind, call(args));
  };
  BridgeOperation op{d.name, std::move(params), d.needs_ui_thread, std::move(run)};
  op.result = result_kind_id(kind);
  op.outcomes = std::move(d.outcomes);
  op.recorded = d.undo.recorded;
  op.undo = d.undo.meaning;
  op.code = std::move(d.code);
  // The journal keeps the arguments by their names; undo.cpp says how each change is taken back.
  if (op.recorded) op.call = recorded(op.name, op.params, std::move(op.call));
  return op;
}

std::vector<BridgeOperation> build_operations() {
  using K = ArgKind;
  std::vector<BridgeOperation> ops;
  // The older way (a name, its parameters and a call that reads them by position), kept for
  // work begun before the declarations; every operation here is declared, and a new one is too.
  auto add = [&](std::string name, std::vector<BridgeParam> params,
                 OperationCall call, bool ui = false) {
    ops.push_back({std::move(name), std::move(params), ui, std::move(call)});
  };
  // One declared operation (operation_declaration.hpp).
  auto declare = [&]<class A>(Declaration<A> declaration, auto call) {
    ops.push_back(declared(std::move(declaration), std::move(call)));
  };

  struct Nothing {
  };
  declare(Declaration<Nothing>{.name = "get_current_cwd",
              .params = {},
              .result = ResultKind::Text,
              .undo = no_change(),
              .code = "app/quorvel_api.cpp"},
          [](const QuorvelApi& api, const Nothing&) { return Json(api.get_current_cwd()); });
  declare(Declaration<Nothing>{.name = "select_folder_dialog",
              .params = {},
              .result = ResultKind::OptionalText,
              .undo = no_change(),
              .code = "app/quorvel_api.cpp",
              .needs_ui_thread = true},
          [](const QuorvelApi& api, const Nothing&) { return [&] { auto folder = api.select_folder_dialog(); return folder ? folder_answer(*folder) : Json(nullptr); }(); });
  struct OpenFile {
    std::string path;
    std::string filepath;  // the first version's name for it
  };
  declare(Declaration<OpenFile>{.name = "open_file",
                                .params = {path("path", &OpenFile::path), path("filepath", &OpenFile::filepath)},
                                .result = ResultKind::Null,
                                .undo = no_change(),
                                .code = "app/desktop_handoffs.cpp"},
          [](const QuorvelApi& api, const OpenFile& a) { return api.open_file(a.path, a.filepath); });
  declare(Declaration<OpenFile>{.name = "show_in_explorer",
                                .params = {path("path", &OpenFile::path), path("filepath", &OpenFile::filepath)},
                                .result = ResultKind::Null,
                                .undo = no_change(),
                                .code = "app/desktop_handoffs.cpp"},
          [](const QuorvelApi& api, const OpenFile& a) { return api.show_in_explorer(a.path, a.filepath); });
  struct Folder {
    std::string path;
  };
  declare(Declaration<Folder>{.name = "open_terminal",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::Null,
              .undo = no_change(),
              .code = "app/desktop_handoffs.cpp"},
          [](const QuorvelApi& api, const Folder& a) { return api.open_terminal(a.path); });
  struct RepoInfoRead {
    std::string path;
    bool with_counts = true;
  };
  declare(Declaration<RepoInfoRead>{.name = "get_repo_info",
              .params = {path("path", &RepoInfoRead::path), optional("with_counts", &RepoInfoRead::with_counts)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/repo_info.cpp"},
          [](const RepoInfoRead& a) { return GitEngine::get_repo_info(a.path, a.with_counts); });
  struct GetCommitGraph {
    std::string path;
    int64_t limit = 300;
    GraphOrder order = GraphOrder::Topological;
    int64_t skip = 0;
  };
  declare(Declaration<GetCommitGraph>{
              .name = "get_commit_graph",
              .params = {path("path", &GetCommitGraph::path), optional("limit", &GetCommitGraph::limit),
                         optional("order", &GetCommitGraph::order), optional("skip", &GetCommitGraph::skip)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/history.cpp"},
          // Written as JSON text straight from git's records: no record per commit.
          [](const GetCommitGraph& a) { return GitEngine::get_commit_graph(a.path, a.limit, a.order, a.skip); });
  declare(Declaration<Folder>{.name = "get_sidebar_data",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/sidebar.cpp"},
          [](const Folder& a) { return GitEngine::get_sidebar_data(a.path); });
  declare(Declaration<Folder>{.name = "get_status_files",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/changes.cpp"},
          [](const Folder& a) { return GitEngine::get_status_files(a.path); });
  struct CommitRead {
    std::string path;
    std::string sha;
    std::optional<int64_t> parent;
  };
  declare(Declaration<CommitRead>{.name = "get_commit_details",
              .params = {path("path", &CommitRead::path), required("sha", &CommitRead::sha), optional("parent", &CommitRead::parent)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/commit_inspection.cpp"},
          [](const CommitRead& a) { return GitEngine::get_commit_details(a.path, a.sha, a.parent); });
  struct ExtractFiles {
    std::string path;
    std::string sha;
    std::vector<std::string> files;
    std::string target_dir;
  };
  declare(Declaration<ExtractFiles>{.name = "extract_files",
              .params = {path("path", &ExtractFiles::path), required("sha", &ExtractFiles::sha), path("files", &ExtractFiles::files), path("target_dir", &ExtractFiles::target_dir)},
              .undo = no_change(),
              .code = "git_engine/commit_inspection.cpp"},
          [](const ExtractFiles& a) { return GitEngine::extract_files(a.path, a.sha, a.files, a.target_dir); });
  struct CommitsForRebase {
    std::string path;
    std::string source;
    std::string target;
  };
  declare(Declaration<CommitsForRebase>{.name = "get_commits_for_rebase",
              .params = {path("path", &CommitsForRebase::path), required("source", &CommitsForRebase::source), required("target", &CommitsForRebase::target)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/history.cpp"},
          [](const CommitsForRebase& a) { return GitEngine::get_commits_for_rebase(a.path, a.source, a.target); });
  struct CommitSha {
    std::string path;
    std::string sha;
  };
  declare(Declaration<CommitSha>{.name = "get_commit_file_tree",
              .params = {path("path", &CommitSha::path), required("sha", &CommitSha::sha)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/commit_inspection.cpp"},
          [](const CommitSha& a) { return GitEngine::get_commit_file_tree(a.path, a.sha); });
  struct FileDiffRead {
    std::string path;
    std::string file_path;
    bool staged = false;
    std::optional<std::string> sha;
    bool ignore_whitespace = false;
    std::optional<std::string> base;
    std::optional<int64_t> parent;
  };
  declare(Declaration<FileDiffRead>{.name = "get_file_diff",
              .params = {path("path", &FileDiffRead::path), path("file_path", &FileDiffRead::file_path), optional("staged", &FileDiffRead::staged), optional("sha", &FileDiffRead::sha), optional("ignore_whitespace", &FileDiffRead::ignore_whitespace), optional("base", &FileDiffRead::base), optional("parent", &FileDiffRead::parent)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/diff.cpp"},
          [](const FileDiffRead& a) { return GitEngine::get_file_diff(a.path, a.file_path, a.staged, a.sha, a.ignore_whitespace, a.base, a.parent); });
  struct FileInRepo {
    std::string path;
    std::string file_path;
  };
  declare(Declaration<FileInRepo>{.name = "stage_file",
              .params = {path("path", &FileInRepo::path), path("file_path", &FileInRepo::file_path)},
              .result = ResultKind::Flag,
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/changes.cpp"},
          [](const FileInRepo& a) { return GitEngine::stage_file(a.path, a.file_path); });
  declare(Declaration<FileInRepo>{.name = "unstage_file",
              .params = {path("path", &FileInRepo::path), path("file_path", &FileInRepo::file_path)},
              .result = ResultKind::Flag,
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/changes.cpp"},
          [](const FileInRepo& a) { return GitEngine::unstage_file(a.path, a.file_path); });
  declare(Declaration<Folder>{.name = "stage_all",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::Flag,
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/changes.cpp"},
          [](const Folder& a) { return GitEngine::stage_all(a.path); });
  declare(Declaration<Folder>{.name = "unstage_all",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::Flag,
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/changes.cpp"},
          [](const Folder& a) { return GitEngine::unstage_all(a.path); });
  struct CommitMessage {
    std::string path;
    std::string subject;
    std::string description;
    bool amend = false;
  };
  declare(Declaration<CommitMessage>{.name = "commit",
              .params = {path("path", &CommitMessage::path), required("subject", &CommitMessage::subject), optional("description", &CommitMessage::description), optional("amend", &CommitMessage::amend)},
              .outcomes = {outcome::kNothingToCommit, outcome::kBackupFailed, outcome::kLocked},
              .undo = recorded_change("the branch goes back to before the commit; the index and files keep its changes"),
              .code = "git_engine/committing.cpp"},
          [](const CommitMessage& a) { return GitEngine::commit(a.path, a.subject, a.description, a.amend); });
  declare(Declaration<CommitMessage>{.name = "commit_and_push",
              .params = {path("path", &CommitMessage::path), required("subject", &CommitMessage::subject), optional("description", &CommitMessage::description), optional("amend", &CommitMessage::amend)},
              .outcomes = {outcome::kNothingToCommit, outcome::kBackupFailed, outcome::kLocked, outcome::kNoUpstream, outcome::kPushRejected, outcome::kRemoteAhead},
              .undo = recorded_change("listed in the undo history; undo does not take it back: the commit reached the remote"),
              .code = "git_engine/committing.cpp"},
          [](const CommitMessage& a) { return GitEngine::commit_and_push(a.path, a.subject, a.description, a.amend); });
  struct BranchName {
    std::string path;
    std::string branch_name;
  };
  declare(Declaration<BranchName>{
              .name = "checkout_branch",
              .params = {path("path", &BranchName::path), required("branch_name", &BranchName::branch_name)},
              .outcomes = {outcome::kLocalChanges, outcome::kConflicts, outcome::kLocked},
              .undo = recorded_change("HEAD goes back to the branch or commit it was on"),
              .code = "git_engine/branches.cpp"},
          [](const BranchName& a) { return GitEngine::checkout_branch(a.path, a.branch_name); });
  struct CreateBranch {
    std::string path;
    std::string branch_name;
    std::optional<std::string> start_point;
  };
  declare(Declaration<CreateBranch>{
              .name = "create_branch",
              .params = {path("path", &CreateBranch::path), required("branch_name", &CreateBranch::branch_name),
                         optional("start_point", &CreateBranch::start_point)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("the branch is deleted again"),
              .code = "git_engine/branches.cpp"},
          [](const CreateBranch& a) { return GitEngine::create_branch(a.path, a.branch_name, a.start_point); });
  struct DeleteBranch {
    std::string path;
    std::string branch_name;
    bool force = false;
  };
  declare(Declaration<DeleteBranch>{
              .name = "delete_branch",
              .params = {path("path", &DeleteBranch::path), required("branch_name", &DeleteBranch::branch_name),
                         optional("force", &DeleteBranch::force)},
              .outcomes = {outcome::kNotFullyMerged, outcome::kLocked},
              .undo = recorded_change("the branch is created again where it pointed, with its upstream"),
              .code = "git_engine/branches.cpp"},
          [](const DeleteBranch& a) { return GitEngine::delete_branch(a.path, a.branch_name, a.force); });
  struct MergeBranch {
    std::string path;
    std::string source_branch;
    MergeOption option = MergeOption::Default;
    bool autostash = false;
  };
  declare(Declaration<MergeBranch>{
              .name = "merge_branch",
              .params = {path("path", &MergeBranch::path), required("source_branch", &MergeBranch::source_branch),
                         optional("option", &MergeBranch::option), optional("autostash", &MergeBranch::autostash)},
              .outcomes = {outcome::kConflicts, outcome::kBackupFailed, outcome::kLocked, outcome::kLocalChanges,
                           outcome::kAutostashConflicts},
              .undo = recorded_change("the branch, index and files go back to before the merge; a squash merge "
                                      "committed nothing and is not undone"),
              .code = "git_engine/branches.cpp"},
          [](const MergeBranch& a) { return GitEngine::merge_branch(a.path, a.source_branch, a.option, a.autostash); });
  struct ResetBranch {
    std::string path;
    std::string target_sha;
    ResetMode reset_type = ResetMode::Mixed;
  };
  declare(Declaration<ResetBranch>{
              .name = "reset_branch",
              .params = {path("path", &ResetBranch::path), required("target_sha", &ResetBranch::target_sha),
                         optional("reset_type", &ResetBranch::reset_type)},
              .outcomes = {outcome::kBackupFailed, outcome::kLocked},
              .undo = recorded_change("the branch goes back where it was: soft keeps the index and files, mixed "
                                      "the files, the others bring both back"),
              .code = "git_engine/branches.cpp"},
          [](const ResetBranch& a) { return GitEngine::reset_branch(a.path, a.target_sha, a.reset_type); });
  struct RebaseOnto {
    std::string path;
    std::string upstream;
    bool autostash = false;
  };
  declare(Declaration<RebaseOnto>{.name = "rebase_branch",
              .params = {path("path", &RebaseOnto::path), required("upstream", &RebaseOnto::upstream), optional("autostash", &RebaseOnto::autostash)},
              .outcomes = {outcome::kConflicts, outcome::kBackupFailed, outcome::kLocked, outcome::kLocalChanges, outcome::kAutostashConflicts},
              .undo = recorded_change("the branch, index and files go back to before it"),
              .code = "git_engine/rebase.cpp"},
          [](const RebaseOnto& a) { return GitEngine::rebase_branch(a.path, a.upstream, a.autostash); });
  struct InteractiveRebase {
    std::string path;
    std::string target;
    Json commit_actions;
  };
  declare(Declaration<InteractiveRebase>{.name = "execute_interactive_rebase",
              .params = {path("path", &InteractiveRebase::path), required("target", &InteractiveRebase::target), objects("commit_actions", &InteractiveRebase::commit_actions)},
              .outcomes = {outcome::kConflicts, outcome::kBackupFailed, outcome::kLocked},
              .undo = recorded_change("the branch, index and files go back to before it"),
              .code = "git_engine/interactive_rebase.cpp"},
          [](const InteractiveRebase& a) { return GitEngine::execute_interactive_rebase(a.path, a.target, rebase_actions_from_json(a.commit_actions)); });
  declare(Declaration<Folder>{.name = "abort_rebase",
              .params = {path("path", &Folder::path)},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/rebase.cpp"},
          [](const Folder& a) { return GitEngine::abort_rebase(a.path); });
  declare(Declaration<Folder>{.name = "continue_rebase",
              .params = {path("path", &Folder::path)},
              .outcomes = {outcome::kConflicts, outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/rebase.cpp"},
          [](const Folder& a) { return GitEngine::continue_rebase(a.path); });
  declare(Declaration<FileInRepo>{.name = "get_conflict_file_content",
              .params = {path("path", &FileInRepo::path), path("file_path", &FileInRepo::file_path)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/conflicts.cpp"},
          [](const FileInRepo& a) { return GitEngine::get_conflict_file_content(a.path, a.file_path); });
  struct ResolveConflict {
    std::string path;
    std::string file_path;
    std::string resolved_content;
  };
  declare(Declaration<ResolveConflict>{.name = "resolve_conflict",
              .params = {path("path", &ResolveConflict::path), path("file_path", &ResolveConflict::file_path), content("resolved_content", &ResolveConflict::resolved_content)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/conflicts.cpp"},
          [](const ResolveConflict& a) { return GitEngine::resolve_conflict(a.path, a.file_path, a.resolved_content); });
  declare(Declaration<Folder>{.name = "fetch",
              .params = {path("path", &Folder::path)},
              .undo = recorded_change("listed when it removed remote-tracking branches; undo does not take it back"),
              .code = "git_engine/remotes.cpp"},
          [](const Folder& a) { return GitEngine::fetch_repo(a.path); });
  declare(Declaration<Folder>{.name = "pull",
              .params = {path("path", &Folder::path)},
              .outcomes = {outcome::kConflicts, outcome::kBackupFailed, outcome::kLocked, outcome::kNoUpstream, outcome::kLocalChanges},
              .undo = recorded_change("the branch, index and files go back to before it"),
              .code = "git_engine/remotes.cpp"},
          [](const Folder& a) { return GitEngine::pull_repo(a.path); });
  struct PushCurrent {
    std::string path;
    bool force = false;
  };
  declare(Declaration<PushCurrent>{.name = "push",
              .params = {path("path", &PushCurrent::path), optional("force", &PushCurrent::force)},
              .outcomes = {outcome::kNoUpstream, outcome::kPushRejected, outcome::kRemoteAhead, outcome::kUpstreamSet},
              .undo = recorded_change("listed in the undo history; undo does not take it back: it changed the remote"),
              .code = "git_engine/remotes.cpp"},
          [](const PushCurrent& a) { return GitEngine::push_repo(a.path, a.force); });
  struct Stash {
    std::string path;
    std::string message;
    std::optional<std::vector<std::string>> files;  // none: every change
    bool include_untracked = false;
  };
  declare(Declaration<Stash>{.name = "stash",
                             .params = {path("path", &Stash::path), optional("message", &Stash::message),
                                        path("files", &Stash::files, true),
                                        optional("include_untracked", &Stash::include_untracked)},
                             .outcomes = {outcome::kLocked, outcome::kNothingToStash},
                             .undo = recorded_change("the stashed changes come back into the files and the entry "
                                                     "is dropped; a stash that saved nothing is not listed"),
                             .code = "git_engine/stash.cpp"},
          [](const Stash& a) { return GitEngine::stash_save(a.path, a.message, a.files, a.include_untracked); });
  struct StashApply {
    std::string path;
    std::string ref;
    bool delete_after = false;
  };
  declare(Declaration<StashApply>{
              .name = "stash_apply",
              .params = {path("path", &StashApply::path), required("ref", &StashApply::ref),
                         optional("delete", &StashApply::delete_after)},
              .outcomes = {outcome::kConflicts, outcome::kStagedChanges, outcome::kLocked},
              .undo = recorded_change("the applied changes come out of the files again (only when there were "
                                      "none before) and a dropped entry is stored again"),
              .code = "git_engine/stash.cpp"},
          [](const StashApply& a) { return GitEngine::stash_apply(a.path, a.ref, a.delete_after); });
  struct StashRef {
    std::string path;
    std::string ref;
  };
  declare(Declaration<StashRef>{.name = "stash_drop",
                                .params = {path("path", &StashRef::path), required("ref", &StashRef::ref)},
                                .outcomes = {outcome::kLocked},
                                .undo = recorded_change("the entry is stored in the stash again"),
                                .code = "git_engine/stash.cpp"},
          [](const StashRef& a) { return GitEngine::stash_drop(a.path, a.ref); });
  struct DiscardFiles {
    std::string path;
    std::optional<std::vector<std::string>> files;
  };
  declare(Declaration<DiscardFiles>{.name = "discard_files",
              .params = {path("path", &DiscardFiles::path), path("files", &DiscardFiles::files, true)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; what it removed is restored from its kept copies (restore_discarded)"),
              .code = "git_engine/changes.cpp"},
          [](const DiscardFiles& a) { return GitEngine::discard_files(a.path, a.files.value_or(std::vector<std::string>{})); });
  struct CloneRepo {
    std::string url;
    std::string parent_folder;
    std::string name;
  };
  declare(Declaration<CloneRepo>{.name = "clone_repo",
              .params = {required("url", &CloneRepo::url), path("parent_folder", &CloneRepo::parent_folder), required("name", &CloneRepo::name)},
              .result = ResultKind::Clone,
              .undo = no_change(),
              .code = "git_engine/remotes.cpp"},
          [](const CloneRepo& a) { return GitEngine::clone_repo(a.url, a.parent_folder, a.name); });
  struct Url {
    std::string url;
  };
  declare(Declaration<Url>{.name = "test_connection",
              .params = {required("url", &Url::url)},
              .undo = no_change(),
              .code = "git_engine/remotes.cpp"},
          [](const Url& a) { return GitEngine::test_connection(a.url); });
  declare(Declaration<Nothing>{.name = "load_settings",
              .params = {},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/settings.cpp"},
          [](const Nothing&) { return SettingsManager::load_settings(); });
  // true when written; a failure is an error answer that names the file and what went wrong.
  struct SaveSettings {
    Json settings;
  };
  declare(Declaration<SaveSettings>{.name = "save_settings",
              .params = {required("settings", &SaveSettings::settings)},
              .result = ResultKind::Boolean,
              .undo = no_change(),
              .code = "git_engine/settings.cpp"},
          [](const SaveSettings& a) { return [&] { const OpResult saved = SettingsManager::save_settings(a.settings); if (!saved.ok) throw BridgeError(saved.message); return Json(true); }(); });
  declare(Declaration<Nothing>{.name = "take_requested_folders",
              .params = {},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "app/quorvel_api.cpp"},
          [](const QuorvelApi& api, const Nothing&) { return [&] { Json folders = Json::array(); for (const std::string& folder : api.take_requested_folders()) folders.push_back(folder_answer(folder)); return folders; }(); });
  struct ZoomPage {
    ZoomChange change = ZoomChange::Reset;
  };
  declare(Declaration<ZoomPage>{.name = "zoom_page",
                                .params = {required("change", &ZoomPage::change)},
                                .result = ResultKind::Number,
                                .undo = no_change(),
                                .code = "app/quorvel_api.cpp",
                                .needs_ui_thread = true},
          [](const QuorvelApi& api, const ZoomPage& a) {
            return Json(api.zoom_page(std::string(mode_name(a.change))));
          });
  // Remote work: the chosen way to pull, the list of remotes, and a running request's cancel and
  // sign-in answers.
  struct PullWith {
    std::string path;
    PullMode mode = PullMode::Merge;
    bool autostash = false;
  };
  declare(Declaration<PullWith>{
              .name = "pull_with",
              .params = {path("path", &PullWith::path), required("mode", &PullWith::mode),
                         optional("autostash", &PullWith::autostash)},
              .outcomes = {outcome::kConflicts, outcome::kBackupFailed, outcome::kLocked, outcome::kLocalChanges,
                           outcome::kAutostashConflicts},
              .undo = recorded_change("the branch, index and files go back to before the pull"),
              .code = "git_engine/remotes.cpp"},
          [](const PullWith& a) { return GitEngine::pull_with(a.path, a.mode, a.autostash); });
  declare(Declaration<Folder>{.name = "get_pull_default",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::OptionalText,
              .undo = no_change(),
              .code = "git_engine/remotes.cpp"},
          [](const Folder& a) { return [&] { auto mode = GitEngine::get_pull_default(a.path); return mode ? Json(*mode) : Json(nullptr); }(); });
  struct AddRemote {
    std::string path;
    std::string name;
    std::string url;
  };
  declare(Declaration<AddRemote>{.name = "add_remote",
              .params = {path("path", &AddRemote::path), required("name", &AddRemote::name), required("url", &AddRemote::url)},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/remotes.cpp"},
          [](const AddRemote& a) { return GitEngine::add_remote(a.path, a.name, a.url); });
  struct Named {
    std::string path;
    std::string name;
  };
  declare(Declaration<Named>{.name = "remove_remote",
              .params = {path("path", &Named::path), required("name", &Named::name)},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/remotes.cpp"},
          [](const Named& a) { return GitEngine::remove_remote(a.path, a.name); });
  struct RenameRemote {
    std::string path;
    std::string old_name;
    std::string new_name;
  };
  declare(Declaration<RenameRemote>{.name = "rename_remote",
              .params = {path("path", &RenameRemote::path), required("old_name", &RenameRemote::old_name), required("new_name", &RenameRemote::new_name)},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/remotes.cpp"},
          [](const RenameRemote& a) { return GitEngine::rename_remote(a.path, a.old_name, a.new_name); });
  struct SetUpstream {
    std::string path;
    std::string branch;
    std::string upstream;
  };
  declare(Declaration<SetUpstream>{.name = "set_upstream",
              .params = {path("path", &SetUpstream::path), required("branch", &SetUpstream::branch), required("upstream", &SetUpstream::upstream)},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/remotes.cpp"},
          [](const SetUpstream& a) { return GitEngine::set_upstream(a.path, a.branch, a.upstream); });
  // Ends a running request (the id it was sent with) and everything git started for it.
  struct RequestId {
    int64_t id = 0;
  };
  declare(Declaration<RequestId>{.name = "cancel_operation",
              .params = {required("id", &RequestId::id)},
              .undo = no_change(),
              .code = "git_engine/operation.cpp"},
          [](const RequestId& a) { return cancel_operation(a.id) ? OpResult{true, "Cancelling"} : OpResult{false, "No request " + std::to_string(a.id) + " is running."}; });
  // Follows the repository on disk until cancelled: {"id", "changed"} events as it runs.
  declare(Declaration<Folder>{.name = "watch_repository",
              .params = {path("path", &Folder::path)},
              .undo = no_change(),
              .code = "git_engine/repository_watcher.cpp"},
          [](const Folder& a) { return watch_repository(a.path); });
  // The user's answer to the question a running request asks (null declines).
  struct AnswerPrompt {
    int64_t id = 0;
    std::optional<std::string> answer;
  };
  declare(Declaration<AnswerPrompt>{.name = "answer_prompt",
              .params = {required("id", &AnswerPrompt::id), optional("answer", &AnswerPrompt::answer)},
              .result = ResultKind::Boolean,
              .undo = no_change(),
              .code = "git_engine/operation.cpp"},
          [](const AnswerPrompt& a) { return Json(answer_operation_prompt(a.id, a.answer)); });
  struct FileHistory {
    std::string path;
    std::string file_path;
    int64_t limit = 300;
  };
  declare(Declaration<FileHistory>{.name = "get_file_history",
              .params = {path("path", &FileHistory::path), path("file_path", &FileHistory::file_path), optional("limit", &FileHistory::limit)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/file_history.cpp"},
          [](const FileHistory& a) { return GitEngine::get_file_history(a.path, a.file_path, a.limit); });
  struct BlameRead {
    std::string path;
    std::string file_path;
    std::optional<std::string> sha;
  };
  declare(Declaration<BlameRead>{.name = "get_blame",
              .params = {path("path", &BlameRead::path), path("file_path", &BlameRead::file_path), optional("sha", &BlameRead::sha)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/blame.cpp"},
          // A blame git could not make is an error answer with its sentence, like any read's.
          [](const BlameRead& a) -> Result<Blame> {
            Blame blame = GitEngine::get_blame(a.path, a.file_path, a.sha);
            if (blame.error) return OpResult{false, *blame.error};
            return blame;
          });
  struct SearchCommits {
    std::string path;
    std::string query;
    SearchField field = SearchField::Message;
    int64_t limit = 300;
  };
  declare(Declaration<SearchCommits>{
              .name = "search_commits",
              .params = {path("path", &SearchCommits::path), required("query", &SearchCommits::query),
                         required("field", &SearchCommits::field), optional("limit", &SearchCommits::limit)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/commit_search.cpp"},
          [](const SearchCommits& a) { return GitEngine::search_commits(a.path, a.query, a.field, a.limit); });
  struct Compare {
    std::string path;
    std::string base;
    std::optional<std::string> target;
  };
  declare(Declaration<Compare>{.name = "get_compare_files",
              .params = {path("path", &Compare::path), required("base", &Compare::base), optional("target", &Compare::target)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/compare.cpp"},
          [](const Compare& a) { return GitEngine::get_compare_files(a.path, a.base, a.target); });
  // diff_hash: get_file_diff's, of the diff the lines were picked from.
  struct Lines {
    std::string path;
    std::string file_path;
    Json lines;
    std::optional<std::string> diff_hash;
  };
  declare(Declaration<Lines>{.name = "stage_lines",
              .params = {path("path", &Lines::path), path("file_path", &Lines::file_path), objects("lines", &Lines::lines), optional("diff_hash", &Lines::diff_hash)},
              .outcomes = {outcome::kFileChanged, outcome::kTypeChange, outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/line_staging.cpp"},
          [](const Lines& a) { return lines_operation(&GitEngine::stage_lines, a); });
  declare(Declaration<Lines>{.name = "unstage_lines",
              .params = {path("path", &Lines::path), path("file_path", &Lines::file_path), objects("lines", &Lines::lines), optional("diff_hash", &Lines::diff_hash)},
              .outcomes = {outcome::kFileChanged, outcome::kTypeChange, outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/line_staging.cpp"},
          [](const Lines& a) { return lines_operation(&GitEngine::unstage_lines, a); });
  declare(Declaration<Lines>{.name = "discard_lines",
              .params = {path("path", &Lines::path), path("file_path", &Lines::file_path), objects("lines", &Lines::lines), optional("diff_hash", &Lines::diff_hash)},
              .outcomes = {outcome::kFileChanged, outcome::kTypeChange, outcome::kLocked},
              .undo = recorded_change("listed in the undo history; what it removed is restored from its kept copy (restore_discarded)"),
              .code = "git_engine/line_staging.cpp"},
          [](const Lines& a) { return lines_operation(&GitEngine::discard_lines, a); });
  declare(Declaration<Folder>{.name = "get_discarded",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/discard_history.cpp"},
          [](const Folder& a) { return to_json(GitEngine::get_discarded(listed_repository(a.path))); });
  struct EntryId {
    std::string path;
    std::string id;
  };
  declare(Declaration<EntryId>{.name = "restore_discarded",
              .params = {path("path", &EntryId::path), required("id", &EntryId::id)},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/discard_history.cpp"},
          [](const EntryId& a) { return GitEngine::restore_discarded(a.path, a.id); });
  struct CreateTag {
    std::string path;
    std::string name;
    std::string sha;
    std::string message;
  };
  declare(Declaration<CreateTag>{.name = "create_tag",
              .params = {path("path", &CreateTag::path), required("name", &CreateTag::name), required("sha", &CreateTag::sha), optional("message", &CreateTag::message)},
              .undo = recorded_change("the tag is deleted again"),
              .code = "git_engine/tags.cpp"},
          [](const CreateTag& a) { return GitEngine::create_tag(a.path, a.name, a.sha, a.message); });
  declare(Declaration<Named>{.name = "delete_tag",
              .params = {path("path", &Named::path), required("name", &Named::name)},
              .undo = recorded_change("the tag is created again where it pointed"),
              .code = "git_engine/tags.cpp"},
          [](const Named& a) { return GitEngine::delete_tag(a.path, a.name); });
  struct RemoteTag {
    std::string path;
    std::string remote;
    std::string name;
  };
  declare(Declaration<RemoteTag>{.name = "push_tag",
              .params = {path("path", &RemoteTag::path), required("remote", &RemoteTag::remote), required("name", &RemoteTag::name)},
              .undo = recorded_change("listed in the undo history; undo does not take it back: it changed the remote"),
              .code = "git_engine/tags.cpp"},
          [](const RemoteTag& a) { return GitEngine::push_tag(a.path, a.remote, a.name); });
  declare(Declaration<BranchName>{.name = "stash_and_checkout",
              .params = {path("path", &BranchName::path), required("branch_name", &BranchName::branch_name)},
              .outcomes = {outcome::kConflicts, outcome::kLocalChanges, outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/checkout_with_changes.cpp"},
          [](const BranchName& a) { return stash_and_checkout(a.path, a.branch_name); });
  declare(Declaration<BranchName>{.name = "checkout_bringing_changes",
              .params = {path("path", &BranchName::path), required("branch_name", &BranchName::branch_name)},
              .outcomes = {outcome::kConflicts, outcome::kLocalChanges, outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/checkout_with_changes.cpp"},
          [](const BranchName& a) { return checkout_bringing_changes(a.path, a.branch_name); });
  struct RemoteName {
    std::string path;
    std::string remote;
  };
  declare(Declaration<RemoteName>{
              .name = "list_remote_tags",
              .params = {path("path", &RemoteName::path), required("remote", &RemoteName::remote)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/tags.cpp"},
          // A remote that could not be asked is an error answer that says why, never a list.
          [](const RemoteName& a) -> Result<Json> {
            Json tags = list_remote_tags(a.path, a.remote);
            if (!tags.value("known", false))
              return OpResult{false, "Could not ask " + a.remote + " for its tags:\n" + tags.value("error", std::string())};
            return tags;
          });
  declare(Declaration<RemoteTag>{.name = "delete_remote_tag",
              .params = {path("path", &RemoteTag::path), required("remote", &RemoteTag::remote), required("name", &RemoteTag::name)},
              .undo = recorded_change("listed in the undo history; undo does not take it back: it changed the remote"),
              .code = "git_engine/tags.cpp"},
          [](const RemoteTag& a) { return GitEngine::delete_remote_tag(a.path, a.remote, a.name); });
  struct Shas {
    std::string path;
    std::vector<std::string> shas;
  };
  declare(Declaration<Shas>{.name = "cherry_pick",
              .params = {path("path", &Shas::path), required("shas", &Shas::shas)},
              .outcomes = {outcome::kConflicts, outcome::kBackupFailed, outcome::kLocked},
              .undo = recorded_change("the branch, index and files go back to before it"),
              .code = "git_engine/cherry_pick_revert.cpp"},
          [](const Shas& a) { return GitEngine::cherry_pick(a.path, a.shas); });
  struct Revert {
    std::string path;
    std::string sha;
    std::optional<int64_t> mainline;
  };
  declare(Declaration<Revert>{.name = "revert_commit",
              .params = {path("path", &Revert::path), required("sha", &Revert::sha), optional("mainline", &Revert::mainline)},
              .outcomes = {outcome::kConflicts, outcome::kBackupFailed, outcome::kLocked},
              .undo = recorded_change("the branch, index and files go back to before it"),
              .code = "git_engine/cherry_pick_revert.cpp"},
          [](const Revert& a) { return GitEngine::revert_commit(a.path, a.sha, a.mainline); });
  declare(Declaration<Folder>{.name = "get_undo_history",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/undo.cpp"},
          [](const Folder& a) { return GitEngine::get_undo_history(listed_repository(a.path)); });
  declare(Declaration<EntryId>{.name = "undo",
              .params = {path("path", &EntryId::path), required("id", &EntryId::id)},
              .undo = no_change(),
              .code = "git_engine/undo.cpp"},
          [](const EntryId& a) { return GitEngine::undo(a.path, a.id); });
  declare(Declaration<Folder>{.name = "get_repository_trust",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/repository_trust.cpp"},
          // A folder that is gone or holds no repository has nothing to trust; "trusted" would read
          // as "safe to run its programs".
          [](const Folder& a) { return GitEngine::get_repository_trust(listed_repository(a.path)); });
  struct Trust {
    std::string path;
    bool trusted = false;
    std::optional<std::vector<std::string>> shown;  // "key value" of each reason the user was shown
  };
  declare(Declaration<Trust>{.name = "set_repository_trust",
              .params = {path("path", &Trust::path), required("trusted", &Trust::trusted), optional("shown", &Trust::shown)},
              .undo = no_change(),
              .code = "git_engine/repository_trust.cpp"},
          [](const Trust& a) { return GitEngine::set_repository_trust(a.path, a.trusted, a.shown); });
  declare(Declaration<Folder>{.name = "fetch_missing_objects",
              .params = {path("path", &Folder::path)},
              .undo = no_change(),
              .code = "git_engine/repository_trust.cpp"},
          [](const Folder& a) { return GitEngine::fetch_missing_objects(a.path); });
  struct BranchOf {
    std::string path;
    std::string branch;
  };
  declare(Declaration<BranchOf>{.name = "get_backups",
              .params = {path("path", &BranchOf::path), required("branch", &BranchOf::branch)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/backups.cpp"},
          [](const BranchOf& a) { return GitEngine::get_backups(listed_repository(a.path), a.branch); });
  declare(Declaration<Folder>{.name = "continue_operation",
              .params = {path("path", &Folder::path)},
              .outcomes = {outcome::kConflicts, outcome::kNothingToCommit, outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/stopped_operation.cpp"},
          [](const Folder& a) { return GitEngine::continue_operation(a.path); });
  declare(Declaration<Folder>{.name = "abort_operation",
              .params = {path("path", &Folder::path)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/stopped_operation.cpp"},
          [](const Folder& a) { return GitEngine::abort_operation(a.path); });
  declare(Declaration<Folder>{.name = "skip_operation",
              .params = {path("path", &Folder::path)},
              .outcomes = {outcome::kConflicts, outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/stopped_operation.cpp"},
          [](const Folder& a) { return GitEngine::skip_operation(a.path); });
  // Recovering and finding: the reflog, patches, bisect.
  struct Reflog {
    std::string path;
    std::string ref = "HEAD";
    int64_t limit = 500;
  };
  declare(Declaration<Reflog>{.name = "get_reflog",
              .params = {path("path", &Reflog::path), optional("ref", &Reflog::ref), optional("limit", &Reflog::limit)},
              .result = ResultKind::List,
              .undo = no_change(),
              .code = "git_engine/reflog.cpp"},
          [](const Reflog& a) { return GitEngine::get_reflog(a.path, a.ref, a.limit); });
  struct PatchOf {
    std::string path;
    std::vector<std::string> shas;
  };
  declare(Declaration<PatchOf>{.name = "get_patch",
              .params = {path("path", &PatchOf::path), required("shas", &PatchOf::shas)},
              .result = ResultKind::Text,
              .undo = no_change(),
              .code = "git_engine/patches.cpp"},
          // The patch is text for the page, not JSON of its own: it is quoted as a string.
          [](const PatchOf& a) -> Result<Json> {
            Result<std::string> patch = GitEngine::get_patch(a.path, a.shas);
            if (!patch) return patch.failure();
            return Json(std::move(patch).value());
          });
  struct SavePatches {
    std::string path;
    std::vector<std::string> shas;
    std::string target_dir;
  };
  declare(Declaration<SavePatches>{.name = "save_patches",
              .params = {path("path", &SavePatches::path), required("shas", &SavePatches::shas),
                         path("target_dir", &SavePatches::target_dir)},
              .undo = no_change(),  // it writes files outside the repository only
              .code = "git_engine/patches.cpp"},
          [](const SavePatches& a) { return GitEngine::save_patches(a.path, a.shas, a.target_dir); });
  struct ApplyPatch {
    std::string path;
    std::string patch_file;
    PatchMode mode = PatchMode::Commit;
  };
  declare(Declaration<ApplyPatch>{.name = "apply_patch",
              .params = {path("path", &ApplyPatch::path), path("patch_file", &ApplyPatch::patch_file),
                         optional("mode", &ApplyPatch::mode)},
              .outcomes = {outcome::kConflicts, outcome::kBackupFailed, outcome::kLocked},
              .undo = recorded_change("as commits: the branch, index and files go back to before it; applied to "
                                      "the files: listed, not taken back"),
              .code = "git_engine/patches.cpp"},
          [](const ApplyPatch& a) { return GitEngine::apply_patch(a.path, a.patch_file, a.mode); });
  struct BisectStart {
    std::string path;
    std::string bad;
    std::string good;
  };
  declare(Declaration<BisectStart>{.name = "bisect_start",
              .params = {path("path", &BisectStart::path), required("bad", &BisectStart::bad), required("good", &BisectStart::good)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; Stop ends the bisect where it began"),
              .code = "git_engine/bisect.cpp"},
          [](const BisectStart& a) { return GitEngine::bisect_start(a.path, a.bad, a.good); });
  struct BisectMark {
    std::string path;
    BisectVerdict verdict = BisectVerdict::Good;
  };
  declare(Declaration<BisectMark>{.name = "bisect_mark",
              .params = {path("path", &BisectMark::path), required("verdict", &BisectMark::verdict)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; Stop ends the bisect where it began"),
              .code = "git_engine/bisect.cpp"},
          [](const BisectMark& a) { return GitEngine::bisect_mark(a.path, a.verdict); });
  declare(Declaration<Folder>{.name = "bisect_reset",
              .params = {path("path", &Folder::path)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/bisect.cpp"},
          [](const Folder& a) { return GitEngine::bisect_reset(a.path); });
  declare(Declaration<Folder>{.name = "get_bisect_state",
              .params = {path("path", &Folder::path)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/bisect.cpp"},
          [](const Folder& a) { return GitEngine::get_bisect_state(a.path); });
  struct ConflictChoiceOf {
    std::string path;
    std::string file_path;
    ConflictChoice choice = ConflictChoice::Ours;
  };
  declare(Declaration<ConflictChoiceOf>{.name = "resolve_conflict_with",
              .params = {path("path", &ConflictChoiceOf::path), path("file_path", &ConflictChoiceOf::file_path), required("choice", &ConflictChoiceOf::choice)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/conflicts.cpp"},
          [](const ConflictChoiceOf& a) { return GitEngine::resolve_conflict_with(a.path, a.file_path, std::string(mode_name(a.choice))); });
  declare(Declaration<FileInRepo>{.name = "open_merge_tool",
              .params = {path("path", &FileInRepo::path), path("file_path", &FileInRepo::file_path)},
              .undo = recorded_change("listed in the undo history; undo does not take it back"),
              .code = "git_engine/conflicts.cpp"},
          [](const FileInRepo& a) { return GitEngine::open_merge_tool(a.path, a.file_path); });
  struct PreviewMerge {
    std::string path;
    std::string source;
    std::optional<std::string> target;
  };
  declare(Declaration<PreviewMerge>{.name = "preview_merge",
              .params = {path("path", &PreviewMerge::path), required("source", &PreviewMerge::source), optional("target", &PreviewMerge::target)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/merge_preview.cpp"},
          [](const PreviewMerge& a) { return preview_merge(a.path, a.source, a.target); });
  struct Upstream {
    std::string path;
    std::string upstream;
  };
  declare(Declaration<Upstream>{.name = "preview_rebase",
              .params = {path("path", &Upstream::path), required("upstream", &Upstream::upstream)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/merge_preview.cpp"},
          [](const Upstream& a) { return preview_rebase(a.path, a.upstream); });
  declare(Declaration<Shas>{.name = "preview_cherry_pick",
              .params = {path("path", &Shas::path), required("shas", &Shas::shas)},
              .result = ResultKind::Record,
              .undo = no_change(),
              .code = "git_engine/merge_preview.cpp"},
          [](const Shas& a) { return preview_cherry_pick(a.path, a.shas); });
  // New repositories, branch and remote basics, worktrees and submodules.
  struct InitRepository {
    std::string folder;
    std::optional<std::string> initial_branch;  // none: init.defaultBranch or git's default
  };
  declare(Declaration<InitRepository>{
              .name = "init_repository",
              .params = {path("folder", &InitRepository::folder), optional("initial_branch", &InitRepository::initial_branch)},
              .undo = no_change(),  // a new repository has no journal to hold it; deleting the folder undoes it
              .code = "git_engine/repository_setup.cpp"},
          [](const InitRepository& a) { return GitEngine::init_repository(a.folder, a.initial_branch); });
  struct RepositoryPath {
    std::string path;
  };
  declare(Declaration<RepositoryPath>{.name = "get_user_identity",
                                      .params = {path("path", &RepositoryPath::path)},
                                      .result = ResultKind::Record,
                                      .undo = no_change(),
                                      .code = "git_engine/repository_setup.cpp"},
          [](const RepositoryPath& a) { return to_json(GitEngine::get_user_identity(a.path)); });
  struct SetUserIdentity {
    std::string path;
    std::string name;
    std::string email;
  };
  declare(Declaration<SetUserIdentity>{
              .name = "set_user_identity",
              .params = {path("path", &SetUserIdentity::path), required("name", &SetUserIdentity::name),
                         required("email", &SetUserIdentity::email)},
              .undo = no_change(),  // the user's global git settings, not a repository
              .code = "git_engine/repository_setup.cpp"},
          [](const SetUserIdentity& a) { return GitEngine::set_user_identity(a.path, a.name, a.email); });
  struct RenameBranch {
    std::string path;
    std::string old_name;
    std::string new_name;
  };
  declare(Declaration<RenameBranch>{
              .name = "rename_branch",
              .params = {path("path", &RenameBranch::path), required("old_name", &RenameBranch::old_name),
                         required("new_name", &RenameBranch::new_name)},
              .outcomes = {outcome::kLocked},
              .undo = recorded_change("the branch gets its old name back, with its upstream"),
              .code = "git_engine/branches.cpp"},
          [](const RenameBranch& a) { return GitEngine::rename_branch(a.path, a.old_name, a.new_name); });
  struct DeleteRemoteBranch {
    std::string path;
    std::string remote;
    std::string branch;
  };
  declare(Declaration<DeleteRemoteBranch>{
              .name = "delete_remote_branch",
              .params = {path("path", &DeleteRemoteBranch::path), required("remote", &DeleteRemoteBranch::remote),
                         required("branch", &DeleteRemoteBranch::branch)},
              .outcomes = {outcome::kPushRejected},
              .undo = recorded_change("not undone here: the remote's branch is gone for everyone; its last commit "
                                      "is kept in refs/quorvel/remote-backups/"),
              .code = "git_engine/remotes.cpp"},
          [](const DeleteRemoteBranch& a) { return GitEngine::delete_remote_branch(a.path, a.remote, a.branch); });
  struct PushBranch {
    std::string path;
    std::string remote;
    std::string branch;
    std::optional<std::string> remote_branch;  // none: the same name
    bool set_upstream = false;
  };
  declare(Declaration<PushBranch>{
              .name = "push_branch",
              .params = {path("path", &PushBranch::path), required("remote", &PushBranch::remote),
                         required("branch", &PushBranch::branch), optional("remote_branch", &PushBranch::remote_branch),
                         optional("set_upstream", &PushBranch::set_upstream)},
              .outcomes = {outcome::kPushRejected},
              .undo = recorded_change("not undone here: others may have fetched what was pushed"),
              .code = "git_engine/remotes.cpp"},
          [](const PushBranch& a) {
            return GitEngine::push_branch(a.path, a.remote, a.branch, a.remote_branch, a.set_upstream);
          });
  struct FetchAll {
    std::string path;
    bool prune = false;
  };
  declare(Declaration<FetchAll>{.name = "fetch_all",
                                .params = {path("path", &FetchAll::path), optional("prune", &FetchAll::prune)},
                                .undo = no_change(),  // remote-tracking branches only, as fetch
                                .code = "git_engine/remotes.cpp"},
          [](const FetchAll& a) { return GitEngine::fetch_all(a.path, a.prune); });
  declare(Declaration<RepositoryPath>{.name = "get_worktrees",
                                      .params = {path("path", &RepositoryPath::path)},
                                      .result = ResultKind::List,
                                      .undo = no_change(),
                                      .code = "git_engine/worktrees.cpp"},
          [](const RepositoryPath& a) -> Result<Json> {
            Result<std::vector<WorktreeEntry>> list = GitEngine::get_worktrees(a.path);
            if (!list) return list.failure();
            return to_json(list.value());
          });
  struct AddWorktree {
    std::string path;
    std::string folder;
    std::string branch;
    std::optional<std::string> new_branch;  // none: check out `branch` itself
  };
  declare(Declaration<AddWorktree>{
              .name = "add_worktree",
              .params = {path("path", &AddWorktree::path), path("folder", &AddWorktree::folder),
                         required("branch", &AddWorktree::branch), optional("new_branch", &AddWorktree::new_branch)},
              .undo = recorded_change("not undone here: remove the worktree instead"),
              .code = "git_engine/worktrees.cpp"},
          [](const AddWorktree& a) { return GitEngine::add_worktree(a.path, a.folder, a.branch, a.new_branch); });
  struct RemoveWorktree {
    std::string path;
    std::string folder;
    bool force = false;
  };
  declare(Declaration<RemoveWorktree>{
              .name = "remove_worktree",
              .params = {path("path", &RemoveWorktree::path), path("folder", &RemoveWorktree::folder),
                         optional("force", &RemoveWorktree::force)},
              .outcomes = {outcome::kLocalChanges, outcome::kLocked},
              .undo = recorded_change("not undone here: add the worktree again; changes it had are in the stash"),
              .code = "git_engine/worktrees.cpp"},
          [](const RemoveWorktree& a) { return GitEngine::remove_worktree(a.path, a.folder, a.force); });
  declare(Declaration<RepositoryPath>{.name = "prune_worktrees",
                                      .params = {path("path", &RepositoryPath::path)},
                                      .undo = recorded_change("not undone here: only worktrees whose folders are "
                                                              "gone are forgotten"),
                                      .code = "git_engine/worktrees.cpp"},
          [](const RepositoryPath& a) { return GitEngine::prune_worktrees(a.path); });
  declare(Declaration<RepositoryPath>{.name = "get_submodules",
                                      .params = {path("path", &RepositoryPath::path)},
                                      .result = ResultKind::List,
                                      .undo = no_change(),
                                      .code = "git_engine/submodules.cpp"},
          [](const RepositoryPath& a) -> Result<Json> {
            Result<std::vector<SubmoduleStatus>> list = GitEngine::get_submodules(a.path);
            if (!list) return list.failure();
            return to_json(list.value());
          });
  struct UpdateSubmodules {
    std::string path;
    std::optional<std::vector<std::string>> paths;  // none: every submodule
    bool recursive = true;
  };
  declare(Declaration<UpdateSubmodules>{
              .name = "update_submodules",
              .params = {path("path", &UpdateSubmodules::path), path("paths", &UpdateSubmodules::paths, true),
                         optional("recursive", &UpdateSubmodules::recursive)},
              .undo = recorded_change("not undone here: the submodules are their own repositories; their earlier "
                                      "commits stay in their reflogs"),
              .code = "git_engine/submodules.cpp"},
          [](const UpdateSubmodules& a) { return GitEngine::update_submodules(a.path, a.paths, a.recursive); });
  for (auto& op : ops)
    if (op.result.empty() && is_recorded_change(op.name)) {
      op.recorded = true;
      op.call = recorded(op.name, op.params, std::move(op.call));
    }
  return ops;
}

// A NUL ends a string wherever it reaches the operating system (an argument of git, a file
// name), after every check has seen the whole string: "keep.txt\0.orig" would act on keep.txt.
bool holds_nul(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_array() || value.is_object())
    for (const auto& item : value)
      if (holds_nul(item)) return true;
  return false;
}

// A path as the page sends it: its text, or {"bytes": base64} when its name is not UTF-8.
bool is_path(const Json& value) {
  if (value.is_string()) return true;
  if (!value.is_object() || value.size() != 1) return false;
  const auto bytes = value.find("bytes");
  return bytes != value.end() && bytes->is_string();
}

// The path's bytes as one string, as the engine takes every name. False for bytes that are not base64.
bool path_bytes(const Json& value, Json& bytes) {
  if (value.is_string()) {
    bytes = value;
    return true;
  }
  std::string decoded;
  if (!base64_decode(value["bytes"].get_ref<const std::string&>(), decoded)) return false;
  bytes = std::move(decoded);
  return true;
}

bool matches(ArgKind kind, const Json& value) {
  auto all_strings = [](const Json& list) {
    for (const auto& item : list)
      if (!item.is_string()) return false;
    return true;
  };
  switch (kind) {
    case ArgKind::String:
    case ArgKind::Content: return value.is_string();
    case ArgKind::OptionalString: return value.is_string() || value.is_null();
    case ArgKind::Bool: return value.is_boolean();
    case ArgKind::OptionalInteger:
      if (value.is_null()) return true;
      [[fallthrough]];
    case ArgKind::Integer:
      if (value.is_number_integer()) return true;
      // JavaScript has one number type: accept 300.0 but not 2.5.
      return value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<int64_t>(value.get<double>()));
    case ArgKind::StringList: return value.is_array() && all_strings(value);
    case ArgKind::OptionalStringList: return value.is_null() || (value.is_array() && all_strings(value));
    case ArgKind::ObjectList: return value.is_array();
    case ArgKind::Any: return true;
    case ArgKind::Path: return is_path(value);
    case ArgKind::PathList: return value.is_array() && std::all_of(value.begin(), value.end(), is_path);
    case ArgKind::OptionalPathList:
      return value.is_null() || (value.is_array() && std::all_of(value.begin(), value.end(), is_path));
  }
  return false;
}

// The kind as the page's table names it.
const char* kind_id(ArgKind kind) {
  switch (kind) {
    case ArgKind::String:
    case ArgKind::Content: return "string";  // the page sends both alike
    case ArgKind::OptionalString: return "optional_string";
    case ArgKind::Bool: return "bool";
    case ArgKind::Integer: return "integer";
    case ArgKind::OptionalInteger: return "optional_integer";
    case ArgKind::StringList: return "string_list";
    case ArgKind::OptionalStringList: return "optional_string_list";
    case ArgKind::ObjectList: return "object_list";
    case ArgKind::Any: return "any";
    case ArgKind::Path: return "path";
    case ArgKind::PathList: return "path_list";
    case ArgKind::OptionalPathList: return "optional_path_list";
  }
  return "any";
}

std::string quoted_list(const std::vector<std::string>& values) {
  std::string text;
  for (const auto& v : values) text += (text.empty() ? "" : ", ") + Json(v).dump();
  return text;
}

const char* kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::String:
    case ArgKind::Content: return "a string";
    case ArgKind::OptionalString: return "a string or null";
    case ArgKind::Bool: return "a boolean";
    case ArgKind::Integer: return "an integer";
    case ArgKind::OptionalInteger: return "an integer or null";
    case ArgKind::StringList: return "an array of strings";
    case ArgKind::OptionalStringList: return "an array of strings or null";
    case ArgKind::ObjectList: return "an array";
    case ArgKind::Any: return "any value";
    case ArgKind::Path: return "a string, or {\"bytes\": base64} for a name that is not UTF-8";
    case ArgKind::PathList: return "an array of strings, or of {\"bytes\": base64} for names that are not UTF-8";
    case ArgKind::OptionalPathList:
      return "an array of strings (or of {\"bytes\": base64} for names that are not UTF-8) or null";
  }
  return "a value";
}

}  // namespace

const char* result_kind_id(ResultKind kind) {
  switch (kind) {
    case ResultKind::Pair: return "pair";
    case ResultKind::Clone: return "clone";
    case ResultKind::Flag: return "flag";
    case ResultKind::Null: return "null";
    case ResultKind::Record: return "record";
    case ResultKind::List: return "list";
    case ResultKind::Text: return "text";
    case ResultKind::OptionalText: return "optional_text";
    case ResultKind::Boolean: return "boolean";
    case ResultKind::Number: return "number";
  }
  return "record";
}

const std::vector<BridgeOperation>& bridge_operations() {
  static const std::vector<BridgeOperation> ops = build_operations();
  return ops;
}

Json describe_bridge_operations() {
  Json list = Json::array();
  for (const auto& op : bridge_operations()) {
    Json params = Json::array();
    for (const auto& p : op.params) {
      Json param = {{"name", p.name}, {"kind", kind_id(p.kind)}};
      if (p.default_value) param["default"] = *p.default_value;
      if (!p.allowed.empty()) param["one_of"] = p.allowed;
      params.push_back(std::move(param));
    }
    Json entry = {{"name", op.name}, {"params", std::move(params)}};
    if (!op.result.empty()) {
      entry["result"] = op.result;
      entry["outcomes"] = op.outcomes;
      entry["undo"] = op.undo;
      entry["code"] = op.code;
    }
    entry["recorded"] = op.recorded;
    list.push_back(std::move(entry));
  }
  return list;
}

const BridgeOperation* find_bridge_operation(const std::string& name) {
  for (const auto& op : bridge_operations())
    if (op.name == name) return &op;
  return nullptr;
}

std::vector<Json> bind_arguments(const BridgeOperation& op, const Json& args) {
  if (!args.is_null() && !args.is_array()) throw BridgeError("Arguments of " + op.name + " must be an array");
  const size_t given = args.is_array() ? args.size() : 0;
  if (given > op.params.size())
    throw BridgeError(op.name + " takes at most " + std::to_string(op.params.size()) + " arguments, got " +
                      std::to_string(given));
  std::vector<Json> bound;
  for (size_t i = 0; i < op.params.size(); ++i) {
    const BridgeParam& param = op.params[i];
    if (i >= given) {
      if (!param.default_value) throw BridgeError(op.name + ": missing required argument '" + param.name + "'");
      bound.push_back(*param.default_value);
      continue;
    }
    Json value = args[i];
    if (!matches(param.kind, value))
      throw BridgeError(op.name + ": argument '" + param.name + "' must be " + kind_name(param.kind));
    const bool is_path_kind =
        param.kind == ArgKind::Path || param.kind == ArgKind::PathList || param.kind == ArgKind::OptionalPathList;
    if (is_path_kind) {
      bool decoded = true;
      if (value.is_array())
        for (Json& item : value) decoded = decoded && path_bytes(Json(item), item);
      else if (!value.is_null())
        decoded = path_bytes(Json(value), value);
      if (!decoded)
        throw BridgeError(op.name + ": argument '" + param.name + "' holds \"bytes\" that are not base64");
    }
    if (!param.allowed.empty() &&
        std::find(param.allowed.begin(), param.allowed.end(), value.get<std::string>()) == param.allowed.end())
      throw BridgeError(op.name + ": argument '" + param.name + "' must be one of " + quoted_list(param.allowed) +
                        ", not " + value.dump());
    if (param.kind != ArgKind::Content && param.kind != ArgKind::Any && holds_nul(value))
      throw BridgeError(op.name + ": argument '" + param.name +
                        "' holds a NUL character, which no name, path or message can contain");
    if ((param.kind == ArgKind::Integer || param.kind == ArgKind::OptionalInteger) && value.is_number_float())
      bound.push_back(static_cast<int64_t>(value.get<double>()));
    else
      bound.push_back(value);
  }
  return bound;
}

Json parse_bridge_request(const std::string& text) {
  // The parser itself keeps its own stack, but copying, printing and walking a value recurse
  // once per level: a request of 100,000 nested arrays would overflow the thread's stack.
  const Json::parser_callback_t limit_nesting = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::array_start || event == Json::parse_event_t::object_start) &&
        depth >= kMaxRequestNesting)
      throw BridgeError("The request nests deeper than " + std::to_string(kMaxRequestNesting) + " levels");
    return true;
  };
  try {
    return Json::parse(text, limit_nesting);
  } catch (const Json::exception& e) {
    throw BridgeError(std::string("Invalid JSON request: ") + e.what());
  }
}

std::string answer_members_text(const BridgeAnswer& answer) {
  return ",\"outcome\":" + (answer.outcome.empty() ? std::string("null") : text_of(Json(answer.outcome))) +
         ",\"sentence\":" + text_of(Json(answer.sentence));
}

BridgeAnswer call_bridge_operation(const QuorvelApi& api, const std::string& name, const Json& args) {
  const BridgeOperation* op = find_bridge_operation(name);
  if (!op) throw BridgeError("Unknown operation: " + name);
  std::vector<Json> bound = bind_arguments(*op, args);
  // An operation on a repository acts on the whole repository whichever of its folders the
  // page names: paths inside it are relative to its top level, as git lists them.
  if (!op->params.empty() && op->params[0].name == kPath.name && bound[0].is_string() && !str(bound[0]).empty())
    bound[0] = repository_top_level(str(bound[0]));
  return op->call(api, bound);
}
