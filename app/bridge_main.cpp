// quorvel-bridge: the page's bridge without a window, for scripts and tests. One JSON request
// per line on standard input, one JSON answer per line on standard output.
//
// With --events, requests run side by side (answers come in any order, matched by id), a
// running one can be cancelled ({"op": "cancel_operation", "args": [id]}), and before its answer
// a request may write {"id", "progress"} lines and {"id", "prompt"} questions, which the client
// answers with {"id", "answer": text or null}; watch_repository writes {"id", "changed"} lines
// (and once {"id", "notice"}) until it is cancelled; search_commits writes {"id", "matches"} lines
// with the commits git has found so far.

#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <iostream>
#include <string>

#include "app.hpp"
#include "command_line.hpp"
#include "repository_watcher.hpp"

namespace {

// Standard output carries answers only. Everything else that would write to it (diagnostic
// lines, programs we start) is sent to standard error, and children get an empty standard
// input so none of them can eat a request.
struct ProtocolStreams {
  FILE* in = nullptr;
  FILE* out = nullptr;
};

ProtocolStreams take_protocol_streams() {
  ProtocolStreams s;
  int in_fd = ::dup(STDIN_FILENO);
  int out_fd = ::dup(STDOUT_FILENO);
  ::fcntl(in_fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(out_fd, F_SETFD, FD_CLOEXEC);
#ifdef F_SETPIPE_SZ
  // A graph page or a large diff is tens of megabytes on one line: a larger pipe to the reader
  // spares a context switch for every 64 KiB of it. Fails harmlessly when the output is no pipe.
  ::fcntl(out_fd, F_SETPIPE_SZ, 1 << 20);
#endif
  std::cout.flush();
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDIN_FILENO);
    ::close(null_fd);
  }
  s.in = ::fdopen(in_fd, "r");
  s.out = ::fdopen(out_fd, "w");
  return s;
}

bool read_line(FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string error_reply(const Json& id, const std::string& message) {
  Json reply = Json::object();
  reply["id"] = id;
  reply["error"] = message;
  return dump(reply);
}

// One answer line in pieces: the result is already JSON text, placed into the reply as it is
// (a graph page is tens of megabytes, which joining the pieces would copy once more).
struct AnswerLine {
  std::string head;    // {"id":N,"result":  or the whole error reply
  std::string result;
  std::string tail;    // ,"outcome":...,"sentence":...}
};

AnswerLine error_line(const Json& id, const std::string& message) { return {error_reply(id, message), "", ""}; }

// The "id" member of a request the bridge refuses to parse (nested too deep, broken after the
// id), read as far as the text goes, so the client learns which request was refused. A number,
// a string or null at the top level counts; anything else is no id.
class TopLevelId : public nlohmann::json_sax<Json> {
 public:
  Json id = nullptr;
  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool) override { return scalar(Json()); }
  bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
  bool string(string_t& v) override { return scalar(Json(v)); }
  bool binary(binary_t&) override { return scalar(Json()); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& name) override {
    next_is_id_ = depth_ == 1 && name == "id";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool scalar(const Json& value) {
    if (next_is_id_ && depth_ == 1) id = value.is_number() || value.is_string() ? value : Json(nullptr);
    next_is_id_ = false;
    return true;
  }
  bool open() {
    if (next_is_id_ && depth_ == 1) id = nullptr;  // an id that is an object or array is none
    next_is_id_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  bool next_is_id_ = false;
};

Json readable_request_id(const std::string& line) {
  TopLevelId reader;
  try {
    Json::sax_parse(line, &reader);
  } catch (...) {
  }
  return reader.id;
}

AnswerLine answer(const QuorvelApi& api, const std::string& line) {
  Json request;
  try {
    request = parse_bridge_request(line);
  } catch (const std::exception& e) {
    return error_line(readable_request_id(line), e.what());
  }
  const Json id = request.is_object() && request.contains("id") ? request["id"] : Json(nullptr);
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string())
    return error_line(id, "A request is an object with a string \"op\"");
  try {
    Json args = request.contains("args") ? request["args"] : Json::array();
    BridgeAnswer answer = call_bridge_operation(api, request["op"].get<std::string>(), args);
    return {"{\"id\":" + dump(id) + ",\"result\":", std::move(answer.result), answer_members_text(answer) + "}"};
  } catch (const std::exception& e) {
    return error_line(id, e.what());
  } catch (...) {
    return error_line(id, "Unknown failure");
  }
}

void put_line(FILE* out, const AnswerLine& line) {
  for (const std::string* part : {&line.head, &line.result, &line.tail}) std::fwrite(part->data(), 1, part->size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

constexpr const char* kUsage =
    "Usage: quorvel-bridge\n"
    "\n"
    "Serves the operations of Quorvel's page without a window: one JSON request per line on\n"
    "standard input, {\"id\": 1, \"op\": \"get_repo_info\", \"args\": [\"/path\"]}, and one JSON\n"
    "answer per line on standard output, {\"id\": 1, \"result\": ..., \"outcome\": null, \"sentence\": \"\"}\n"
    "or {\"id\": 1, \"error\": \"...\"}: outcome is the code of a result the engine recognised\n"
    "(\"conflicts\", ...), sentence the engine's own words about it.\n"
    "It ends at the end of its input.\n"
    "\n"
    "Options:\n"
    "      --describe the operation table (names, parameters, kinds, defaults) as JSON\n"
    "      --events   requests run side by side (answers in any order, by id); a running one may\n"
    "                 write {\"id\", \"progress\"} and {\"id\", \"prompt\"} lines before its answer, a\n"
    "                 prompt is answered with {\"id\": N, \"answer\": text or null}, and\n"
    "                 {\"op\": \"cancel_operation\", \"args\": [N]} ends request N\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// Lines from several requests at once: each is written whole.
class LineWriter {
 public:
  explicit LineWriter(FILE* out) : out_(out) {}
  void write(const std::string& text) { write(AnswerLine{text, "", ""}); }
  void write(const AnswerLine& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    put_line(out_, line);
  }

 private:
  FILE* out_;
  std::mutex mutex_;
};

std::shared_ptr<Operation> operation_for(int64_t id, LineWriter& writer) {
  auto progress = [id, &writer](const ProgressReport& report) {
    Json line = {{"id", id},
                 {"progress", {{"phase", report.phase},
                               {"percent", report.percent ? Json(*report.percent) : Json(nullptr)},
                               {"text", report.text}}}};
    writer.write(dump(line));
  };
  auto prompt = [id, &writer](const PromptRequest& request) {
    writer.write(dump(Json{{"id", id}, {"prompt", {{"kind", request.kind}, {"text", request.text}}}}));
  };
  auto events = [id, &writer](const std::string& member, const std::string& value_json) {
    writer.write("{\"id\":" + std::to_string(id) + "," + Json(member).dump() + ":" + value_json + "}");
  };
  return std::make_shared<Operation>(id, progress, prompt, events);
}

void wipe(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

// {"id": N, "answer": ...}: the client's reply to a question, not a request.
bool deliver_answer(const std::string& line) {
  Json message;
  try {
    message = Json::parse(line);
  } catch (...) {
    return false;
  }
  if (!message.is_object() || message.contains("op") || !message.contains("answer")) return false;
  const Json& id = message["id"];
  const Json& value = message["answer"];
  if (!id.is_number_integer() || !(value.is_string() || value.is_null())) return true;  // malformed: dropped
  answer_operation_prompt(id.get<int64_t>(), value.is_string() ? std::optional<std::string>(value.get<std::string>())
                                                               : std::nullopt);
  // The answer may be a password: this copy goes now, not whenever its memory is reused.
  if (value.is_string()) wipe(message["answer"].get_ref<std::string&>());
  return true;
}

std::optional<int64_t> integer_id_of(const std::string& line) {
  try {
    Json request = Json::parse(line);
    if (request.is_object() && request.contains("id") && request["id"].is_number_integer())
      return request["id"].get<int64_t>();
  } catch (...) {
  }
  return std::nullopt;
}

int serve_with_events(const QuorvelApi& api, const ProtocolStreams& streams) {
  LineWriter writer(streams.out);
  // Outlive this function: a finished request's thread may still be letting go of them.
  static std::mutex mutex;
  static std::condition_variable all_done;
  static int running = 0;
  std::string line;
  while (read_line(streams.in, line)) {
    if (is_blank(line)) continue;
    if (deliver_answer(line)) {
      wipe(line);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++running;
    }
    try {
      std::thread([&api, &writer, line] {
        {
          std::optional<int64_t> id = integer_id_of(line);
          std::shared_ptr<Operation> op = id ? operation_for(*id, writer) : nullptr;
          std::optional<OperationScope> scope;
          if (op) scope.emplace(op);
          writer.write(answer(api, line));
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) all_done.notify_all();
      }).detach();
    } catch (const std::exception& e) {
      // The system gives no thread (a process limit, no memory): this request is answered
      // with the reason, and the bridge reads the next one; a later one may get its thread.
      {
        std::lock_guard<std::mutex> lock(mutex);
        --running;
      }
      writer.write(error_line(readable_request_id(line),
                              std::string("The request was not run: the system refused a thread for it (") +
                                  e.what() + ")."));
    }
  }
  // The client closed its side: the requests still running finish and answer; a watch runs
  // until it is told to stop, and nobody is left to tell it.
  stop_all_repository_watches();
  std::unique_lock<std::mutex> lock(mutex);
  all_done.wait(lock, [&] { return running == 0; });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command_line =
      parse_command_line(std::vector<std::string>(argv + 1, argv + argc), {"--describe", "--events"}, false, ".");
  if (!command_line.error.empty()) {
    std::fprintf(stderr, "quorvel-bridge: %s\n", command_line.error.c_str());
    return 2;
  }
  if (command_line.show_help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command_line.show_version) {
    std::printf("quorvel-bridge %s\n", quorvel_version());
    return 0;
  }
  // --describe: the operation table as JSON, for the test that holds the page's client to it.
  auto has_flag = [&](const std::string& flag) {
    return std::find(command_line.flags.begin(), command_line.flags.end(), flag) != command_line.flags.end();
  };
  if (has_flag("--describe")) {
    std::cout << describe_bridge_operations().dump(2) << std::endl;
    return 0;
  }
  const bool events = has_flag("--events");
  ProtocolStreams streams = take_protocol_streams();
  if (!streams.in || !streams.out) return 1;
  QuorvelApi api(nullptr);
  if (events) return serve_with_events(api, streams);
  std::string line;
  while (read_line(streams.in, line)) {
    if (is_blank(line)) continue;
    put_line(streams.out, answer(api, line));
  }
  return 0;
}
