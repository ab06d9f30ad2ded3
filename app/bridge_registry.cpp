// The bridge's operation table, in registration order. The window and quorvel-bridge both
// serve exactly this table, so the two transports cannot drift apart.

#include <algorithm>
#include <limits>

#include "app.hpp"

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

BridgeParam required(std::string name, ArgKind kind) { return {std::move(name), kind, std::nullopt}; }
BridgeParam optional(std::string name, ArgKind kind, Json value) { return {std::move(name), kind, std::move(value)}; }
// A string that names one of a few modes; anything else is refused before git runs.
BridgeParam one_of(std::string name, std::vector<std::string> allowed, std::string value) {
  return {std::move(name), ArgKind::String, Json(std::move(value)), std::move(allowed)};
}

const BridgeParam kPath = required("path", ArgKind::String);

std::vector<BridgeOperation> build_operations() {
  using K = ArgKind;
  std::vector<BridgeOperation> ops;
  auto add = [&](std::string name, std::vector<BridgeParam> params,
                 std::function<std::string(const QuorvelApi&, const Args&)> call, bool ui = false) {
    ops.push_back({std::move(name), std::move(params), ui, std::move(call)});
  };

  add("get_current_cwd", {}, [](const QuorvelApi& api, const Args&) { return answer(Json(api.get_current_cwd())); });
  add("select_folder_dialog", {}, [](const QuorvelApi& api, const Args&) {
    auto folder = api.select_folder_dialog();
    return answer(folder ? Json(*folder) : Json(nullptr));
  }, true);
  add("open_file", {kPath, required("filepath", K::String)}, [](const QuorvelApi& api, const Args& a) {
    api.open_file(str(a[0]), str(a[1]));
    return answer(Json(nullptr));
  });
  add("show_in_explorer", {kPath, required("filepath", K::String)}, [](const QuorvelApi& api, const Args& a) {
    api.show_in_explorer(str(a[0]), str(a[1]));
    return answer(Json(nullptr));
  });
  add("open_terminal", {kPath}, [](const QuorvelApi& api, const Args& a) {
    api.open_terminal(str(a[0]));
    return answer(Json(nullptr));
  });
  add("get_repo_info", {kPath}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::get_repo_info(str(a[0])));
  });
  add("get_commit_graph", {kPath, optional("limit", K::Integer, 300)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::get_commit_graph(str(a[0]), a[1].get<int64_t>()));
  });
  add("get_sidebar_data", {kPath}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::get_sidebar_data(str(a[0])));
  });
  add("get_status_files", {kPath}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::get_status_files(str(a[0])));
  });
  add("get_commit_details", {kPath, required("sha", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::get_commit_details(str(a[0]), str(a[1])));
  });
  add("extract_files",
      {kPath, required("sha", K::String), required("files", K::StringList), required("target_dir", K::String)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::extract_files(str(a[0]), str(a[1]), str_list(a[2]), str(a[3])));
      });
  add("get_commits_for_rebase", {kPath, required("source", K::String), required("target", K::String)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::get_commits_for_rebase(str(a[0]), str(a[1]), str(a[2])));
      });
  add("get_commit_file_tree", {kPath, required("sha", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::get_commit_file_tree(str(a[0]), str(a[1])));
  });
  add("get_file_diff",
      {kPath, required("file_path", K::String), optional("staged", K::Bool, false),
       optional("sha", K::OptionalString, nullptr), optional("ignore_whitespace", K::Bool, false)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::get_file_diff(str(a[0]), str(a[1]), a[2].get<bool>(), opt_str(a[3]),
                                                a[4].get<bool>()));
      });
  add("stage_file", {kPath, required("file_path", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(Json(GitEngine::stage_file(str(a[0]), str(a[1]))));
  });
  add("unstage_file", {kPath, required("file_path", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(Json(GitEngine::unstage_file(str(a[0]), str(a[1]))));
  });
  add("stage_all", {kPath}, [](const QuorvelApi&, const Args& a) { return answer(Json(GitEngine::stage_all(str(a[0])))); });
  add("unstage_all", {kPath}, [](const QuorvelApi&, const Args& a) { return answer(Json(GitEngine::unstage_all(str(a[0])))); });
  const std::vector<BridgeParam> commit_params = {kPath, required("subject", K::String),
                                                  optional("description", K::String, ""),
                                                  optional("amend", K::Bool, false)};
  add("commit", commit_params, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::commit(str(a[0]), str(a[1]), str(a[2]), a[3].get<bool>()));
  });
  add("commit_and_push", commit_params, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::commit_and_push(str(a[0]), str(a[1]), str(a[2]), a[3].get<bool>()));
  });
  add("checkout_branch", {kPath, required("branch_name", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::checkout_branch(str(a[0]), str(a[1])));
  });
  add("create_branch",
      {kPath, required("branch_name", K::String), optional("start_point", K::OptionalString, nullptr)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::create_branch(str(a[0]), str(a[1]), opt_str(a[2])));
      });
  add("delete_branch", {kPath, required("branch_name", K::String), optional("force", K::Bool, false)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::delete_branch(str(a[0]), str(a[1]), a[2].get<bool>()));
      });
  add("merge_branch", {kPath, required("source_branch", K::String), one_of("option", {"", "--no-ff", "--ff-only", "--squash"}, "")},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::merge_branch(str(a[0]), str(a[1]), str(a[2])));
      });
  add("reset_branch",
      {kPath, required("target_sha", K::String), one_of("reset_type", {"--soft", "--mixed", "--hard", "--keep", "--merge"}, "--mixed")},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::reset_branch(str(a[0]), str(a[1]), str(a[2])));
      });
  add("rebase_branch", {kPath, required("upstream", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::rebase_branch(str(a[0]), str(a[1])));
  });
  add("execute_interactive_rebase",
      {kPath, required("target", K::String), required("commit_actions", K::ObjectList)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::execute_interactive_rebase(str(a[0]), str(a[1]), rebase_actions_from_json(a[2])));
      });
  add("abort_rebase", {kPath}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::abort_rebase(str(a[0])));
  });
  add("continue_rebase", {kPath}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::continue_rebase(str(a[0])));
  });
  add("get_conflict_file_content", {kPath, required("file_path", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::get_conflict_file_content(str(a[0]), str(a[1])));
  });
  add("resolve_conflict",
      {kPath, required("file_path", K::String), required("resolved_content", K::String)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::resolve_conflict(str(a[0]), str(a[1]), str(a[2])));
      });
  add("fetch", {kPath}, [](const QuorvelApi&, const Args& a) { return answer(GitEngine::fetch_repo(str(a[0]))); });
  add("pull", {kPath}, [](const QuorvelApi&, const Args& a) { return answer(GitEngine::pull_repo(str(a[0]))); });
  add("push", {kPath, optional("force", K::Bool, false)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::push_repo(str(a[0]), a[1].get<bool>()));
  });
  add("stash",
      {kPath, optional("message", K::String, ""), optional("files", K::OptionalStringList, nullptr)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::stash_save(str(a[0]), str(a[1]), opt_str_list(a[2])));
      });
  add("stash_apply", {kPath, required("ref", K::String), optional("delete", K::Bool, false)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::stash_apply(str(a[0]), str(a[1]), a[2].get<bool>()));
      });
  add("stash_drop", {kPath, required("ref", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::stash_drop(str(a[0]), str(a[1])));
  });
  add("discard_files", {kPath, optional("files", K::OptionalStringList, nullptr)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::discard_files(str(a[0]), str_list(a[1])));
      });
  add("clone_repo",
      {required("url", K::String), required("parent_folder", K::String), required("name", K::String)},
      [](const QuorvelApi&, const Args& a) {
        return answer(GitEngine::clone_repo(str(a[0]), str(a[1]), str(a[2])));
      });
  add("test_connection", {required("url", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::test_connection(str(a[0])));
  });
  add("load_settings", {}, [](const QuorvelApi&, const Args&) { return answer(SettingsManager::load_settings()); });
  add("save_settings", {required("settings", K::Any)}, [](const QuorvelApi&, const Args& a) {
    return answer(Json(SettingsManager::save_settings(a[0])));
  });
  add("take_requested_folders", {}, [](const QuorvelApi& api, const Args&) {
    return answer(Json(api.take_requested_folders()));
  });
  add("zoom_page", {required("change", K::String)}, [](const QuorvelApi& api, const Args& a) {
    const std::string& change = str(a[0]);
    if (change != "in" && change != "out" && change != "reset")
      throw BridgeError("zoom_page: change must be \"in\", \"out\" or \"reset\"");
    return answer(Json(api.zoom_page(change)));
  }, true);
  add("get_backups", {kPath, required("branch", K::String)}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::get_backups(str(a[0]), str(a[1])));
  });
  add("continue_operation", {kPath}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::continue_operation(str(a[0])));
  });
  add("abort_operation", {kPath}, [](const QuorvelApi&, const Args& a) {
    return answer(GitEngine::abort_operation(str(a[0])));
  });
  return ops;
}

bool matches(ArgKind kind, const Json& value) {
  auto all_strings = [](const Json& list) {
    for (const auto& item : list)
      if (!item.is_string()) return false;
    return true;
  };
  switch (kind) {
    case ArgKind::String: return value.is_string();
    case ArgKind::OptionalString: return value.is_string() || value.is_null();
    case ArgKind::Bool: return value.is_boolean();
    case ArgKind::Integer:
      if (value.is_number_integer()) return true;
      // JavaScript has one number type: accept 300.0 but not 2.5.
      return value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<int64_t>(value.get<double>()));
    case ArgKind::StringList: return value.is_array() && all_strings(value);
    case ArgKind::OptionalStringList: return value.is_null() || (value.is_array() && all_strings(value));
    case ArgKind::ObjectList: return value.is_array();
    case ArgKind::Any: return true;
  }
  return false;
}

// The kind as the page's table names it.
const char* kind_id(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "string";
    case ArgKind::OptionalString: return "optional_string";
    case ArgKind::Bool: return "bool";
    case ArgKind::Integer: return "integer";
    case ArgKind::StringList: return "string_list";
    case ArgKind::OptionalStringList: return "optional_string_list";
    case ArgKind::ObjectList: return "object_list";
    case ArgKind::Any: return "any";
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
    case ArgKind::String: return "a string";
    case ArgKind::OptionalString: return "a string or null";
    case ArgKind::Bool: return "a boolean";
    case ArgKind::Integer: return "an integer";
    case ArgKind::StringList: return "an array of strings";
    case ArgKind::OptionalStringList: return "an array of strings or null";
    case ArgKind::ObjectList: return "an array";
    case ArgKind::Any: return "any value";
  }
  return "a value";
}

}  // namespace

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
    list.push_back({{"name", op.name}, {"params", std::move(params)}});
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
    const Json& value = args[i];
    if (!matches(param.kind, value))
      throw BridgeError(op.name + ": argument '" + param.name + "' must be " + kind_name(param.kind));
    if (!param.allowed.empty() &&
        std::find(param.allowed.begin(), param.allowed.end(), value.get<std::string>()) == param.allowed.end())
      throw BridgeError(op.name + ": argument '" + param.name + "' must be one of " + quoted_list(param.allowed) +
                        ", not " + value.dump());
    if (param.kind == ArgKind::Integer && value.is_number_float())
      bound.push_back(static_cast<int64_t>(value.get<double>()));
    else
      bound.push_back(value);
  }
  return bound;
}

std::string call_bridge_operation(const QuorvelApi& api, const std::string& name, const Json& args) {
  const BridgeOperation* op = find_bridge_operation(name);
  if (!op) throw BridgeError("Unknown operation: " + name);
  return op->call(api, bind_arguments(*op, args));
}
