#pragma once
// A bridge request while it runs: the programs it starts report their progress to it, ask the
// user through it, and end when it is cancelled. The transport that received the request
// creates one (OperationScope) around the call; the engine finds it through
// current_operation() on the same thread, so no engine signature carries it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// One progress line of git: its phase ("Receiving objects"), the percentage when it gives one,
// and the line itself (which holds the transfer speed when git measures it).
struct ProgressReport {
  std::string phase;
  std::optional<int> percent;
  std::string text;
};

// A question git or ssh asks. kind: "text" (echoed, e.g. a user name), "secret" (a password or
// passphrase), "confirm" (yes/no, e.g. an unknown host key).
struct PromptRequest {
  std::string kind;
  std::string text;
};

// The message a cancelled operation answers with.
inline const std::string kCancelledMessage = "Cancelled";

// While one lives, the process holds a sign-in answer (a password, a passphrase): it writes no
// core dump and other programs of the user cannot attach to it and read its memory (on Linux,
// the process is not dumpable). Counted, so answers held at once overlap safely; the process
// is as before once none is held.
class HoldingSecret {
 public:
  HoldingSecret();
  ~HoldingSecret();
  HoldingSecret(const HoldingSecret&) = delete;
  HoldingSecret& operator=(const HoldingSecret&) = delete;
};

class Operation {
 public:
  using ProgressSink = std::function<void(const ProgressReport&)>;
  // Shows the question to the user; must not wait for the answer, which comes back through
  // answer_prompt().
  using PromptSink = std::function<void(const PromptRequest&)>;
  // Any other line a running request writes before its answer: {"id": N, "<member>": value},
  // the value already JSON text (a watched repository's changes).
  using EventSink = std::function<void(const std::string& member, const std::string& value_json)>;

  Operation(int64_t id, ProgressSink progress, PromptSink prompt, EventSink events = {});
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  int64_t id() const { return id_; }
  bool wants_progress() const { return static_cast<bool>(progress_); }
  bool can_prompt() const { return static_cast<bool>(prompt_); }
  bool can_send_events() const { return static_cast<bool>(events_); }
  void send_event(const std::string& member, const std::string& value_json) const {
    if (events_) events_(member, value_json);
  }

  void cancel();
  bool cancelled() const { return cancelled_.load(); }

  void report(const ProgressReport& report) const;

  // Asks and waits for the answer; nullopt when the user declined or the operation was cancelled.
  // One question at a time: git and ssh ask one after the other.
  std::optional<std::string> ask(const PromptRequest& request);
  // The user's answer to the pending question (nullopt declines). False when none is pending.
  bool answer_prompt(std::optional<std::string> answer);

  // The secret a helper program shows to be asking on this operation's behalf.
  const std::string& askpass_token() const { return askpass_token_; }

  // A password the user already gave (inside an address): the first secret question whose text
  // names `asked_for` ("https://alice@host", as git describes what it signs in to, followed by
  // "'" or "/") is answered with it, without asking; any other question is asked as usual. It is
  // handed on once, and forgotten (overwritten) with forget_supplied_secret() or the operation.
  void supply_secret(std::string asked_for, std::string secret);
  bool has_supplied_secret() const;
  void forget_supplied_secret();
  ~Operation();

 private:
  int64_t id_;
  ProgressSink progress_;
  PromptSink prompt_;
  EventSink events_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asking_ = false;
  std::optional<std::optional<std::string>> answer_;
  std::string askpass_token_;
  mutable std::mutex supplied_mutex_;
  std::string supplied_for_;
  std::optional<std::string> supplied_;
  std::optional<HoldingSecret> holding_supplied_;
};

// Makes `operation` the current one of this thread and findable by its id while the scope lives.
// Shared: a sign-in question may still be waiting on it when the request itself has ended.
class OperationScope {
 public:
  explicit OperationScope(std::shared_ptr<Operation> operation);
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  std::shared_ptr<Operation> operation_;
  Operation* previous_;
};

// The operation the calling thread works for, or nullptr.
Operation* current_operation();
// True when the calling thread's operation was cancelled.
bool current_operation_cancelled();

// Cancels the running operation with this id; false when none runs.
bool cancel_operation(int64_t id);
// Passes the user's answer to the question operation `id` asks; false when it asks none.
bool answer_operation_prompt(int64_t id, std::optional<std::string> answer);
// The running operation whose askpass token is `token`, or nullptr.
std::shared_ptr<Operation> find_operation_by_token(const std::string& token);

// Reads one stderr line of git as a progress report: "[remote: ]Phase: NN% ..." or
// "[remote: ]Phase: N" (a count without a total).
std::optional<ProgressReport> parse_progress_line(const std::string& line);

// Sorts a question of git or ssh into text, secret or confirm. Unknown questions are secrets, so
// that nothing typed for them is ever shown.
std::string prompt_kind_of(const std::string& question);

// Splits a program's standard error as it arrives: progress lines (ended by "\r" while they
// update, by "\n" when done) go to the operation, everything else stays in the error text.
class ProgressSplitter {
 public:
  explicit ProgressSplitter(Operation& op) : op_(op) {}
  void feed(const char* data, size_t size, std::string& kept);
  // Hands on what is left after the last line end.
  void flush(std::string& kept);

 private:
  Operation& op_;
  std::string pending_;
};
