// quorvel-askpass: started by git (GIT_ASKPASS) or ssh (SSH_ASKPASS) with a question as its
// argument; passes the question to the Quorvel operation that started git, over the private
// channel named in its environment, and prints the user's answer for git or ssh to read.
// Exits 1, printing nothing, when the user declines or no operation answers.

#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // This program exists to hold an answer (a password) on its way to git: it never writes a
  // core dump, and other programs of the user cannot attach to it to read it.
#ifdef __linux__
  ::prctl(PR_SET_DUMPABLE, 0);
#endif
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const char* socket_path = std::getenv("QUORVEL_ASKPASS_SOCKET");
  const char* token = std::getenv("QUORVEL_ASKPASS_TOKEN");
  if (!socket_path || !token) return 1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(socket_path) >= sizeof address.sun_path) return 1;
  std::strcpy(address.sun_path, socket_path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;

  std::string request = std::string(token) + "\n" + (argc > 1 ? argv[1] : "");
  if (!write_all(fd, request.data(), request.size())) return 1;
  ::shutdown(fd, SHUT_WR);

  std::string reply;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (reply.empty() || reply[0] != 'y') return 1;
  reply.erase(0, 1);
  reply.push_back('\n');
  const bool ok = write_all(STDOUT_FILENO, reply.data(), reply.size());
  std::memset(reply.data(), 0, reply.size());
  return ok ? 0 : 1;
}
