#include "operation.hpp"

#include <algorithm>
#include <cctype>
#include <random>
#include <vector>

#include "text.hpp"

namespace {

thread_local Operation* t_current = nullptr;

// Few operations run at once, so a list is enough.
std::mutex g_registry_mutex;
std::vector<std::shared_ptr<Operation>>& registry() {
  static auto* list = new std::vector<std::shared_ptr<Operation>>();
  return *list;
}

std::shared_ptr<Operation> find_by_id(int64_t id) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  // The newest first: a client that reuses an id means its latest request.
  for (auto it = registry().rbegin(); it != registry().rend(); ++it)
    if ((*it)->id() == id) return *it;
  return nullptr;
}

std::string random_token() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    uint32_t word = device();
    for (int j = 0; j < 8; ++j, word >>= 4) token.push_back(kHex[word & 0xF]);
  }
  return token;
}

bool equal_in_constant_time(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

Operation::Operation(int64_t id, ProgressSink progress, PromptSink prompt, EventSink events)
    : id_(id), progress_(std::move(progress)), prompt_(std::move(prompt)), events_(std::move(events)),
      askpass_token_(random_token()) {}

void Operation::cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

void Operation::report(const ProgressReport& report) const {
  if (progress_) progress_(report);
}

namespace {

void overwrite(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

// git describes what it signs in to as "<protocol>://<user>@<host>", with "/<path>" after it
// when credential.useHttpPath is set, and quotes it in its question.
bool names(const std::string& question, const std::string& asked_for) {
  for (size_t at = question.find("'" + asked_for); at != std::string::npos;
       at = question.find("'" + asked_for, at + 1)) {
    const size_t end = at + 1 + asked_for.size();
    if (end < question.size() && (question[end] == '\'' || question[end] == '/')) return true;
  }
  return false;
}

}  // namespace

Operation::~Operation() { forget_supplied_secret(); }

void Operation::supply_secret(std::string asked_for, std::string secret) {
  std::lock_guard<std::mutex> lock(supplied_mutex_);
  if (supplied_) overwrite(*supplied_);
  if (!holding_supplied_) holding_supplied_.emplace();
  supplied_for_ = std::move(asked_for);
  supplied_ = std::move(secret);
}

bool Operation::has_supplied_secret() const {
  std::lock_guard<std::mutex> lock(supplied_mutex_);
  return supplied_.has_value();
}

void Operation::forget_supplied_secret() {
  std::lock_guard<std::mutex> lock(supplied_mutex_);
  if (supplied_) overwrite(*supplied_);
  supplied_.reset();
  supplied_for_.clear();
  holding_supplied_.reset();
}

std::optional<std::string> Operation::ask(const PromptRequest& request) {
  if (request.kind == "secret") {
    std::lock_guard<std::mutex> lock(supplied_mutex_);
    if (supplied_ && names(request.text, supplied_for_)) {
      // Handed on once; the caller holds it from here (and a HoldingSecret of its own).
      std::optional<std::string> answer = std::move(supplied_);
      supplied_.reset();
      return answer;
    }
  }
  if (!prompt_ || cancelled()) return std::nullopt;
  std::unique_lock<std::mutex> lock(mutex_);
  // git and ssh ask one question at a time; a second asker waits for the first answer.
  changed_.wait(lock, [&] { return !asking_ || cancelled_; });
  if (cancelled_) return std::nullopt;
  asking_ = true;
  answer_.reset();
  lock.unlock();
  prompt_(request);
  lock.lock();
  changed_.wait(lock, [&] { return answer_.has_value() || cancelled_; });
  std::optional<std::string> answer = cancelled_ || !answer_ ? std::nullopt : *answer_;
  if (answer_ && *answer_) overwrite(**answer_);
  answer_.reset();
  asking_ = false;
  lock.unlock();
  changed_.notify_all();
  return answer;
}

bool Operation::answer_prompt(std::optional<std::string> answer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!asking_ || answer_) return false;
    answer_ = std::move(answer);
  }
  changed_.notify_all();
  return true;
}

OperationScope::OperationScope(std::shared_ptr<Operation> operation)
    : operation_(std::move(operation)), previous_(t_current) {
  t_current = operation_.get();
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  registry().push_back(operation_);
}

OperationScope::~OperationScope() {
  t_current = previous_;
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  auto& list = registry();
  list.erase(std::remove(list.begin(), list.end(), operation_), list.end());
}

Operation* current_operation() { return t_current; }

bool current_operation_cancelled() { return t_current && t_current->cancelled(); }

bool cancel_operation(int64_t id) {
  std::shared_ptr<Operation> op = find_by_id(id);
  if (!op) return false;
  op->cancel();
  return true;
}

bool answer_operation_prompt(int64_t id, std::optional<std::string> answer) {
  std::shared_ptr<Operation> op = find_by_id(id);
  return op && op->answer_prompt(std::move(answer));
}

std::shared_ptr<Operation> find_operation_by_token(const std::string& token) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  for (const auto& op : registry())
    if (equal_in_constant_time(op->askpass_token(), token)) return op;
  return nullptr;
}

std::optional<ProgressReport> parse_progress_line(const std::string& line) {
  std::string_view text = trim_view(line);
  std::string_view rest = text;
  if (rest.starts_with("remote: ")) rest.remove_prefix(8);
  const size_t colon = rest.find(": ");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view after = trim_view(rest.substr(colon + 2));
  size_t digits = 0;
  while (digits < after.size() && std::isdigit(static_cast<unsigned char>(after[digits]))) ++digits;
  if (digits == 0 || digits > 12) return std::nullopt;
  ProgressReport report;
  report.phase = std::string(rest.substr(0, colon));
  report.text = std::string(text);
  if (digits < after.size() && after[digits] == '%') {
    report.percent = std::min(100, std::stoi(std::string(after.substr(0, digits))));
  } else if (digits != after.size() && after[digits] != ',') {
    return std::nullopt;  // "error: 3 files ..." is no count
  }
  return report;
}

std::string prompt_kind_of(const std::string& question) {
  const std::string lower = to_lower_ascii(question);
  // ssh's question about a host key it does not know yet.
  if (lower.find("(yes/no") != std::string::npos) return "confirm";
  // git asks "Username for '<url>': "; ssh asks every other question (passwords, passphrases).
  if (starts_with(lower, "username")) return "text";
  return "secret";
}

void ProgressSplitter::feed(const char* data, size_t size, std::string& kept) {
  for (size_t i = 0; i < size; ++i) {
    pending_.push_back(data[i]);
    if (data[i] == '\r' || data[i] == '\n') flush(kept);
  }
}

void ProgressSplitter::flush(std::string& kept) {
  if (pending_.empty()) return;
  if (auto report = parse_progress_line(pending_)) op_.report(*report);
  else if (pending_ != "\r") kept += pending_;
  pending_.clear();
}
