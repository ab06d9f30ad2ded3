#include "askpass_channel.hpp"

#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxRequest = 64 * 1024;

void wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool same_user(int fd) {
#ifdef SO_PEERCRED
  ucred cred{};
  socklen_t size = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::getuid();
#else
  (void)fd;
  return true;  // the folder's permissions already keep others out
#endif
}

std::mutex holding_mutex;
int holding_count = 0;
int dumpable_before = 1;

}  // namespace

HoldingSecret::HoldingSecret() {
  std::lock_guard<std::mutex> lock(holding_mutex);
  if (holding_count++ > 0) return;
#ifdef __linux__
  dumpable_before = ::prctl(PR_GET_DUMPABLE);
  ::prctl(PR_SET_DUMPABLE, 0);
#endif
}

HoldingSecret::~HoldingSecret() {
  std::lock_guard<std::mutex> lock(holding_mutex);
  if (--holding_count > 0) return;
#ifdef __linux__
  // Only what it was before: a process that was not dumpable for other reasons stays so.
  if (dumpable_before == 1) ::prctl(PR_SET_DUMPABLE, 1);
#endif
}

namespace {

// One question: "<token>\n<prompt>" up to the end of the stream; the reply is "y<answer>" or
// "n" (declined, cancelled or not ours). The answer is in this process from the moment the
// user gives it until it is sent and overwritten.
void serve(int fd) {
  HoldingSecret holding;
  std::string request;
  if (same_user(fd)) {
    char buffer[4096];
    while (request.size() < kMaxRequest) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
  }
  std::string reply = "n";
  const size_t newline = request.find('\n');
  if (newline != std::string::npos) {
    if (std::shared_ptr<Operation> op = find_operation_by_token(request.substr(0, newline))) {
      std::string question = request.substr(newline + 1);
      std::optional<std::string> answer = op->ask({prompt_kind_of(question), question});
      if (answer) {
        reply = "y" + *answer;
        wipe(*answer);
      } else if (op->can_prompt()) {
        // Declining a question ends the operation, as a cancel would. Without anyone to ask,
        // git goes on without an answer and says what it missed.
        op->cancel();
      }
    }
  }
  write_all(fd, reply);
  wipe(reply);
  ::close(fd);
}

class Channel {
 public:
  static Channel* instance() {
    static Channel* channel = [] {
      auto* c = new Channel();
      if (!c->start()) {
        delete c;
        return static_cast<Channel*>(nullptr);
      }
      return c;
    }();
    return channel;
  }
  const std::string& socket_path() const { return socket_path_; }

 private:
  bool start() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    std::string base = runtime && *runtime && fs::is_directory(runtime, ec) ? runtime : "/tmp";
    std::string pattern = base + "/quorvel-askpass-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;  // created 0700: only this user may enter
    folder_ = pattern;
    socket_path_ = folder_ + "/channel";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof address.sun_path) return cleanup();
    std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return cleanup();
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socket_path_.c_str(), 0600) != 0 || ::listen(listener_, 16) != 0)
      return cleanup();
    static std::string* folder_at_exit = new std::string(folder_);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*folder_at_exit, ignored);
    });
    std::thread([fd = listener_] {
      while (true) {
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          return;
        }
        // A question waits for the user; others (another operation's) must not wait behind it.
        // Without a thread for it (a process limit) it is answered here, after the others.
        try {
          std::thread(serve, client).detach();
        } catch (const std::system_error&) {
          serve(client);
        }
      }
    }).detach();
    return true;
  }
  bool cleanup() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    return false;
  }
  std::string folder_;
  std::string socket_path_;
  int listener_ = -1;
};

// Our askpass program: named by the environment (tests, packagers), else beside our executable
// (a build tree), else in the installed layout's private folder (lib/quorvel), which keeps it
// out of the user's command path: only git and ssh ever run it.
std::optional<std::string> askpass_program() {
  if (const char* named = std::getenv("QUORVEL_ASKPASS_PROGRAM"); named && *named) return std::string(named);
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::nullopt;
  self[n] = '\0';
  const fs::path folder = fs::path(self).parent_path();
  for (const fs::path& candidate : {folder / "quorvel-askpass",
                                    (folder / ".." / "lib" / "quorvel" / "quorvel-askpass").lexically_normal()}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace

std::vector<EnvOverride> askpass_environment(const Operation& op) {
  if (!op.can_prompt() && !op.has_supplied_secret()) return {};
  std::optional<std::string> program = askpass_program();
  Channel* channel = program ? Channel::instance() : nullptr;
  if (!channel) return {};
  return {
      {"GIT_ASKPASS", *program},
      {"SSH_ASKPASS", *program},
      // ssh asks through the program even without a display, never on a terminal.
      {"SSH_ASKPASS_REQUIRE", "force"},
      {"QUORVEL_ASKPASS_SOCKET", channel->socket_path()},
      {"QUORVEL_ASKPASS_TOKEN", op.askpass_token()},
  };
}
