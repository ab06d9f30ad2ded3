#pragma once
// One declaration per operation: its name, its parameters as the members of a struct (their
// C++ types decide the kinds the bridge checks, a mode is an enum of modes.hpp), the kind of its
// answer, the outcome codes it can report, what undoing it means, and the file its code is in.
// The bridge's binding, `quorvel-bridge --describe` (which the page's client is checked
// against), the undo journal's entry and ARCHITECTURE.md's operation list all come from it.
//
//   struct ResetBranch {
//     std::string path;
//     std::string target_sha;
//     ResetMode reset_type = ResetMode::Mixed;  // a member's initial value is its default
//   };
//   declare<ResetBranch>({
//       .name = "reset_branch",
//       .params = {path("path", &ResetBranch::path), required("target_sha", &ResetBranch::target_sha),
//                  optional("reset_type", &ResetBranch::reset_type)},
//       .result = ResultKind::Pair,
//       .outcomes = {outcome::kBackupFailed, ...},
//       .undo = recorded_change("the branch goes back where it was; with --soft and --mixed the files stay"),
//       .code = "git_engine/branches.cpp",
//       .call = [](const ResetBranch& a) { return GitEngine::reset_branch(a.path, a.target_sha, a.reset_type); }});

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app.hpp"
#include "modes.hpp"

// What an operation answers, by the name --describe and the page's table give it.
enum class ResultKind {
  Pair,          // [ok, message]
  Clone,         // [ok, message, cloned_path]
  Flag,          // a bare boolean: whether the change worked
  Null,          // null, or an error answer that says why not
  Record,        // an object
  List,          // an array
  Text,          // a string
  OptionalText,  // a string or null
  Boolean,       // a boolean value
  Number,
};
const char* result_kind_id(ResultKind kind);

// What undoing an operation means. A read is no change; a change is written to the
// repository's undo journal (undo_journal.hpp), which takes it back as `meaning` says.
struct UndoRule {
  bool recorded = false;
  std::string meaning;  // for --describe and ARCHITECTURE.md
};

inline UndoRule no_change() { return {false, "nothing to undo: it changes no repository"}; }
// A change the journal lists; `meaning` says what undo does with it, or that it cannot.
inline UndoRule recorded_change(std::string meaning) { return {true, std::move(meaning)}; }

// One parameter: its bridge description and how its value reaches the struct's member.
template <class A>
struct Field {
  BridgeParam param;
  std::function<void(A&, const Json&)> set;
};

namespace declaration_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The kind a member's type is checked as.
template <class T>
constexpr ArgKind kind_for() {
  if constexpr (std::is_same_v<T, std::string>) return ArgKind::String;
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return ArgKind::OptionalString;
  else if constexpr (std::is_same_v<T, bool>) return ArgKind::Bool;
  else if constexpr (std::is_same_v<T, int64_t>) return ArgKind::Integer;
  else if constexpr (std::is_same_v<T, std::optional<int64_t>>) return ArgKind::OptionalInteger;
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return ArgKind::StringList;
  else if constexpr (std::is_same_v<T, std::optional<std::vector<std::string>>>) return ArgKind::OptionalStringList;
  else if constexpr (std::is_same_v<T, Json>) return ArgKind::Any;
  else if constexpr (NamedMode<T>) return ArgKind::String;
  else static_assert(sizeof(T) == 0, "a parameter's type must be one of the kinds the bridge checks, or a mode");
}

template <class T>
std::vector<std::string> allowed_for() {
  std::vector<std::string> names;
  if constexpr (NamedMode<T>)
    for (const auto& [mode, name] : Modes<T>::names) names.emplace_back(name);
  return names;
}

template <class T>
Json json_of(const T& value) {
  if constexpr (NamedMode<T>) return Json(std::string(mode_name(value)));
  else if constexpr (IsOptional<T>::value) return value ? Json(*value) : Json(nullptr);
  else return Json(value);
}

template <class T>
T value_of(const std::string& operation, const std::string& name, const Json& json) {
  if constexpr (NamedMode<T>) {
    // Binding already refused any other name; this is the one place a name becomes a mode.
    const std::optional<T> mode = mode_named<T>(json.get_ref<const std::string&>());
    if (!mode) throw BridgeError(operation + ": argument '" + name + "' names no mode");
    return *mode;
  } else if constexpr (IsOptional<T>::value) {
    if (json.is_null()) return std::nullopt;
    return json.get<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, Json>) {
    return json;
  } else {
    return json.get<T>();
  }
}

template <class A, class T>
Field<A> field(std::string name, T A::*member, ArgKind kind, bool has_default) {
  std::optional<Json> fallback;
  if (has_default) fallback = json_of(A{}.*member);
  BridgeParam param{name, kind, std::move(fallback), allowed_for<T>()};
  return {std::move(param), [name, member](A& args, const Json& json) { args.*member = value_of<T>("", name, json); }};
}

}  // namespace declaration_detail

// A parameter the page must give.
template <class A, class T>
Field<A> required(std::string name, T A::*member) {
  return declaration_detail::field(std::move(name), member, declaration_detail::kind_for<T>(), false);
}
// A parameter that may be left out: it then keeps the member's initial value.
template <class A, class T>
Field<A> optional(std::string name, T A::*member) {
  return declaration_detail::field(std::move(name), member, declaration_detail::kind_for<T>(), true);
}
// A path (the repository's folder, a file in it, a list of files): text, or {"bytes": base64}
// for a name that is not UTF-8. Lists of paths and an optional list may be left out when
// `has_default`.
template <class A, class T>
Field<A> path(std::string name, T A::*member, bool has_default = false) {
  constexpr ArgKind kind = std::is_same_v<T, std::string>                ? ArgKind::Path
                           : std::is_same_v<T, std::vector<std::string>> ? ArgKind::PathList
                                                                         : ArgKind::OptionalPathList;
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::string>> ||
                std::is_same_v<T, std::optional<std::vector<std::string>>>);
  return declaration_detail::field(std::move(name), member, kind, has_default);
}
// File content: the one kind of string that may hold NUL.
template <class A>
Field<A> content(std::string name, std::string A::*member) {
  return declaration_detail::field(std::move(name), member, ArgKind::Content, false);
}
// A list of objects the operation reads itself (a rebase plan, changed lines).
template <class A>
Field<A> objects(std::string name, Json A::*member) {
  return declaration_detail::field(std::move(name), member, ArgKind::ObjectList, false);
}

template <class A>
struct Declaration {
  std::string name;
  std::vector<Field<A>> params;
  ResultKind result = ResultKind::Pair;
  std::vector<std::string> outcomes;  // the codes it can report beside its answer
  UndoRule undo;
  std::string code;  // the file its code is in
  bool needs_ui_thread = false;
};
