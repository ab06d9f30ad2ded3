// quorvel-bridge: the page's bridge without a window, for scripts and tests. One JSON request
// per line on standard input, one JSON answer per line on standard output.

#include <unistd.h>
#include <fcntl.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "app.hpp"
#include "command_line.hpp"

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

// One answer line. The result is already JSON text, so it is placed into the reply as it is.
std::string answer(const QuorvelApi& api, const std::string& line) {
  Json request;
  try {
    request = parse_bridge_request(line);
  } catch (const std::exception& e) {
    return error_reply(nullptr, e.what());
  }
  const Json id = request.is_object() && request.contains("id") ? request["id"] : Json(nullptr);
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string())
    return error_reply(id, "A request is an object with a string \"op\"");
  try {
    Json args = request.contains("args") ? request["args"] : Json::array();
    std::string result = call_bridge_operation(api, request["op"].get<std::string>(), args);
    return "{\"id\":" + dump(id) + ",\"result\":" + result + "}";
  } catch (const std::exception& e) {
    return error_reply(id, e.what());
  } catch (...) {
    return error_reply(id, "Unknown failure");
  }
}

constexpr const char* kUsage =
    "Usage: quorvel-bridge\n"
    "\n"
    "Serves the operations of Quorvel's page without a window: one JSON request per line on\n"
    "standard input, {\"id\": 1, \"op\": \"get_repo_info\", \"args\": [\"/path\"]}, and one JSON\n"
    "answer per line on standard output, {\"id\": 1, \"result\": ...} or {\"id\": 1, \"error\": \"...\"}.\n"
    "It ends at the end of its input.\n"
    "\n"
    "Options:\n"
    "      --describe the operation table (names, parameters, kinds, defaults) as JSON\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command_line =
      parse_command_line(std::vector<std::string>(argv + 1, argv + argc), {"--describe"}, false, ".");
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
  if (!command_line.flags.empty() && command_line.flags.front() == "--describe") {
    std::cout << describe_bridge_operations().dump(2) << std::endl;
    return 0;
  }
  ProtocolStreams streams = take_protocol_streams();
  if (!streams.in || !streams.out) return 1;
  QuorvelApi api(nullptr);
  std::string line;
  while (read_line(streams.in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string text = answer(api, line);
    std::fwrite(text.data(), 1, text.size(), streams.out);
    std::fputc('\n', streams.out);
    std::fflush(streams.out);
  }
  return 0;
}
