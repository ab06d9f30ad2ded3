#pragma once
// The desktop shell: the window seen through one small interface, the facade the page talks
// to, and the registry of bridge operations that both transports (window and headless) serve.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "git_engine.hpp"

// What the facade needs from a window. Each platform adds one implementation file.
class Window {
 public:
  virtual ~Window() = default;
  // Opens the native folder picker attached to the window and waits for it; nullopt when the
  // user cancelled. Called on the UI thread.
  virtual std::optional<std::string> select_folder() = 0;
  // Folders the user asked to open from the command line (this start or a later `quorvel
  // FOLDER`) that the page has not taken yet; taking them empties the list. Any thread.
  virtual std::vector<std::string> take_requested_folders() = 0;
  // Zooms the whole page one step "in" or "out", or back to 100 % ("reset"), remembers the
  // level for the next start, and gives it. Called on the UI thread.
  virtual double zoom_page(const std::string& change) = 0;
  // Hands a file or folder to the desktop's own launcher (never to Quorvel itself): opens it
  // with its program, or with `show_in_folder` shows the folder that holds it, the file
  // selected where the file manager can. Any thread.
  virtual OpResult hand_to_desktop(const std::string& full_path, bool show_in_folder) = 0;
};

// Resource root: the folder holding the packaged page (web/index.html).
std::string get_resource_root();
std::string get_resource_path(const std::string& relative_path);

// The object the page talks to. Every member but the two that need the window or the process
// forwards to the engine, the settings store or a desktop hand-off, and packs the result.
class QuorvelApi {
 public:
  explicit QuorvelApi(Window* window) : window(window) {}
  Window* const window;  // null in the headless bridge

  std::string get_current_cwd() const;
  std::optional<std::string> select_folder_dialog() const;
  std::vector<std::string> take_requested_folders() const;
  double zoom_page(const std::string& change) const;
  // desktop_handoffs.cpp
  // Fail for a path outside the repository and for an opener that cannot be started; a file
  // that is not there opens nothing and succeeds.
  OpResult open_file(const std::string& path, const std::string& filepath) const;
  OpResult show_in_explorer(const std::string& path, const std::string& filepath) const;
  // Fails, saying why, when no terminal can be started in the folder.
  OpResult open_terminal(const std::string& path) const;
};

// One bridge operation: its name, its parameters (a parameter without default is required),
// and the call that unpacks positional JSON arguments.
// Content is a string that may hold NUL (file text); every other string refuses it.
// A path (a repository's folder, a file in it) is a string, or {"bytes": base64} for a name
// that is not valid UTF-8; the call gets the name's bytes as a string either way.
enum class ArgKind {
  String, OptionalString, Bool, Integer, OptionalInteger, StringList, OptionalStringList, ObjectList, Any, Content,
  Path, PathList, OptionalPathList
};

struct BridgeParam {
  std::string name;
  ArgKind kind;
  std::optional<Json> default_value;
  // When not empty, the only values a string argument may take (a mode, never a raw git flag).
  std::vector<std::string> allowed;
};

// What an operation answers: its value as JSON text (large answers are written straight to
// text, never built as a JSON tree first) and, beside the value, the outcome code the engine
// recognised and the engine's own sentence about the result (both empty for none). Both
// transports put the three side by side in their reply: {"result", "outcome", "sentence"}.
struct BridgeAnswer {
  std::string result;
  std::string outcome;
  std::string sentence;

  BridgeAnswer() = default;
  BridgeAnswer(std::string result_, std::string outcome_ = "", std::string sentence_ = "")
      : result(std::move(result_)), outcome(std::move(outcome_)), sentence(std::move(sentence_)) {}
};

// The members an answer carries beside its value, as JSON text to follow it in a reply:
// ,"outcome":"conflicts","sentence":"..." (outcome null when there is none).
std::string answer_members_text(const BridgeAnswer& answer);

struct BridgeOperation {
  std::string name;
  std::vector<BridgeParam> params;
  bool needs_ui_thread = false;  // the folder picker
  // Runs the operation.
  std::function<BridgeAnswer(const QuorvelApi&, const std::vector<Json>&)> call;
  // From the operation's declaration (operation_declaration.hpp); an operation still registered
  // the older way has no result kind and says nothing of its outcomes, undo or file.
  std::string result;                 // its answer's kind: "pair", "record", ...
  std::vector<std::string> outcomes;  // the codes it can report beside its answer
  bool recorded = false;              // written to the repository's undo journal
  std::string undo;                   // what undoing it means
  std::string code;                   // the file its code is in
};

// Every operation in registration order.
const std::vector<BridgeOperation>& bridge_operations();
const BridgeOperation* find_bridge_operation(const std::string& name);

// A request the bridge refuses (unknown operation, missing or mistyped argument), or a failure
// whose operation answers with an error: a read that cannot give its value, a hand-off to the
// desktop that did not start.
struct BridgeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The operation table as JSON: each operation's name and parameters (name, kind, default, allowed
// values), in registration order. The page's typed client is checked against it.
Json describe_bridge_operations();

// How deep a request may nest arrays and objects; real ones nest a few levels.
inline constexpr int kMaxRequestNesting = 64;

// Parses one request's JSON text. Throws BridgeError for text that is not JSON or nests
// deeper than kMaxRequestNesting.
Json parse_bridge_request(const std::string& text);

// Checks args against the operation's parameters and fills in defaults. Throws BridgeError.
std::vector<Json> bind_arguments(const BridgeOperation& op, const Json& args);

// Binds and runs; the answer is JSON text. Throws BridgeError for a refused request; any exception the operation
// raises (the settings folder) propagates as well.
BridgeAnswer call_bridge_operation(const QuorvelApi& api, const std::string& name, const Json& args);
