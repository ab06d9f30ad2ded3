// Child processes on Windows: CreateProcessW without a console window, each argument quoted
// by the rules CommandLineToArgvW and the C runtime use, both outputs drained by their own
// threads so neither pipe can fill up and stall the child.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <thread>

#include "operation.hpp"
#include "paths.hpp"
#include "run_git.hpp"

namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string last_error_text(const std::string& what) {
  DWORD code = GetLastError();
  wchar_t* buffer = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = buffer ? narrow(buffer) : "error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return what + ": " + text;
}

// Quotes one argument so that the child's argument parser gives it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
      line += L'"';
    } else {
      line.append(backslashes, L'\\');
      line += arg[i];
    }
  }
  line += L'"';
}

std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) line += L' ';
    append_quoted(line, widen(argv[i]));
  }
  return line;
}

// The program to start: CreateProcessW does not search PATH for names without ".exe".
std::wstring program_path(const std::string& name) {
  if (auto found = find_executable(name)) return widen(*found);
  return widen(name);
}

std::wstring environment_block(const std::vector<EnvOverride>& overrides) {
  std::map<std::wstring, std::optional<std::wstring>> changes;
  for (const auto& [k, v] : overrides) changes[widen(k)] = v ? std::optional<std::wstring>(widen(*v)) : std::nullopt;
  std::wstring block;
  wchar_t* env = GetEnvironmentStringsW();
  for (wchar_t* p = env; p && *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    std::wstring key = entry.substr(0, entry.find(L'=', 1));
    bool replaced = false;
    for (const auto& [k, v] : changes)
      if (_wcsicmp(k.c_str(), key.c_str()) == 0) replaced = true;
    if (!replaced) block += entry + L'\0';
  }
  if (env) FreeEnvironmentStringsW(env);
  for (const auto& [k, v] : changes)
    if (v) block += k + L'=' + *v + L'\0';
  block += L'\0';
  return block;
}

struct Handle {
  HANDLE h = nullptr;
  ~Handle() { reset(); }
  void reset() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

void read_all(HANDLE h, std::string* sink, ProgressSplitter* progress = nullptr) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (progress) progress->feed(buffer, got, *sink);
    else sink->append(buffer, got);
  }
  if (progress) progress->flush(*sink);
}

}  // namespace

ProcessOutput run_process_unguarded(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                          const std::optional<std::string>& input, const std::vector<EnvOverride>& env,
                          uint64_t max_out_bytes) {
  ProcessOutput result;
  if (argv.empty()) {
    result.error = "No program to run";
    return result;
  }
  Operation* const op = current_operation();
  if (op && op->cancelled()) {
    result.error = kCancelledMessage;
    return result;
  }
  if (cwd) {
    std::error_code ec;
    if (!std::filesystem::is_directory(utf8_path(*cwd), ec)) {
      result.error = "Cannot run in '" + *cwd + "': the folder does not exist";
      return result;
    }
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_r, out_w, err_r, err_w, in_r, in_w;
  if (!CreatePipe(&out_r.h, &out_w.h, &inherit, 0) || !CreatePipe(&err_r.h, &err_w.h, &inherit, 0) ||
      (input && !CreatePipe(&in_r.h, &in_w.h, &inherit, 0))) {
    result.error = last_error_text("Cannot create a pipe");
    return result;
  }
  SetHandleInformation(out_r.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_r.h, HANDLE_FLAG_INHERIT, 0);
  if (input) SetHandleInformation(in_w.h, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input ? in_r.h : GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_w.h;
  startup.hStdError = err_w.h;

  std::wstring line = command_line(argv);
  std::wstring program = program_path(argv[0]);
  std::wstring env_block = environment_block(env);
  std::wstring dir = cwd ? widen(*cwd) : std::wstring();
  // A run for an operation starts suspended inside a job object of its own, so that cancelling
  // ends it and every program it started before any of them can slip out.
  Handle job;
  if (op) job.h = CreateJobObjectW(nullptr, nullptr);
  PROCESS_INFORMATION info{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (job.h ? CREATE_SUSPENDED : 0);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, env_block.data(),
                      cwd ? dir.c_str() : nullptr, &startup, &info)) {
    result.error = last_error_text("Cannot start " + argv[0]);
    return result;
  }
  if (job.h) {
    AssignProcessToJobObject(job.h, info.hProcess);
    ResumeThread(info.hThread);
  }
  out_w.reset();
  err_w.reset();
  in_r.reset();

  std::atomic<bool> finished{false};
  std::thread watcher;
  if (job.h) {
    watcher = std::thread([&] {
      while (!finished.load() && WaitForSingleObject(info.hProcess, 100) == WAIT_TIMEOUT) {
        if (op->cancelled()) {
          TerminateJobObject(job.h, 1);
          return;
        }
      }
    });
  }
  std::optional<ProgressSplitter> progress;
  // Only a run that asked git for its progress has progress lines to take out of its errors.
  if (op && op->wants_progress() && std::find(argv.begin(), argv.end(), "--progress") != argv.end())
    progress.emplace(*op);
  std::thread err_reader(read_all, err_r.h, &result.err, progress ? &*progress : nullptr);
  std::thread in_writer;
  if (input) {
    in_writer = std::thread([&] {
      DWORD put = 0;
      size_t written = 0;
      while (written < input->size() &&
             WriteFile(in_w.h, input->data() + written, static_cast<DWORD>(input->size() - written), &put, nullptr))
        written += put;
      in_w.reset();
    });
  }
  read_all(out_r.h, &result.out);
  err_reader.join();
  if (in_writer.joinable()) in_writer.join();

  WaitForSingleObject(info.hProcess, INFINITE);
  finished = true;
  if (watcher.joinable()) watcher.join();
  // Whatever the child left running ends with it.
  if (job.h && op->cancelled()) TerminateJobObject(job.h, 1);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  result.exit_code = static_cast<int>(code);
  if (result.out.size() > max_out_bytes) {
    result.unread_out_size = result.out.size();
    std::string().swap(result.out);
  }
  result.started = true;
  return result;
}

bool spawn_detached_unguarded(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                              std::string* error, DetachedPriority priority, std::function<void()> ended) {
  if (argv.empty()) {
    if (error) *error = "No program to run";
    return false;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring line = command_line(argv);
  std::wstring program = program_path(argv[0]);
  std::wstring dir = cwd ? widen(*cwd) : std::wstring();
  PROCESS_INFORMATION info{};
  // Background work runs in Windows' idle priority class: only when nothing else wants the CPU.
  const DWORD flags = DETACHED_PROCESS | (priority == DetachedPriority::Background ? IDLE_PRIORITY_CLASS : 0);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                      cwd ? dir.c_str() : nullptr, &startup, &info)) {
    if (error) *error = last_error_text("Cannot start " + argv[0]);
    return false;
  }
  CloseHandle(info.hThread);
  if (!ended) {
    CloseHandle(info.hProcess);
    return true;
  }
  const HANDLE process = info.hProcess;
  try {
    std::thread([process, ended] {
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
      ended();
    }).detach();
  } catch (const std::system_error&) {
    CloseHandle(process);
    ended();  // nobody can follow it: whoever waits for it waits no longer
  }
  return true;
}

std::optional<std::string> find_executable(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (name.find_first_of("/\\") != std::string::npos)
    return fs::is_regular_file(utf8_path(name), ec) ? std::optional<std::string>(name) : std::nullopt;
  // Only the search path, never the current folder: a repository could hold a "git.exe".
  const wchar_t* path = _wgetenv(L"PATH");
  if (!path) return std::nullopt;
  const bool has_extension = utf8_path(name).has_extension();
  std::wstring dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(L';', start);
    if (end == std::wstring::npos) end = dirs.size();
    std::wstring dir = dirs.substr(start, end - start);
    start = end + 1;
    // "." or any relative folder means the folder a program runs in: the repository.
    if (dir.empty() || !fs::path(dir).is_absolute()) continue;
    for (const wchar_t* ext : {L"", L".exe", L".cmd", L".bat"}) {
      if (has_extension != (*ext == L'\0')) continue;
      fs::path candidate = fs::path(dir) / (widen(name) + ext);
      if (fs::is_regular_file(candidate, ec)) return narrow(candidate.wstring());
    }
  }
  return std::nullopt;
}
