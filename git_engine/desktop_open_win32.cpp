// Desktop hand-off on Windows: the shell's open action (the associated application for a
// file, Explorer for a folder). The path goes to the shell as the file to open, never as
// part of a command line.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "desktop_open.hpp"
#include "paths.hpp"

namespace {

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = buffer ? utf8_string(std::filesystem::path(buffer)) : "error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

OpResult open_with_desktop(const std::string& full_path) {
  // Shell extensions that serve the open action may use COM; bridge calls arrive on worker
  // threads that have not set it up.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring file = utf8_path(full_path).wstring();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;  // the worker thread may end before an asynchronous start would
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&info);
  const DWORD code = started ? 0 : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return {false, "Cannot open " + full_path + ": " + error_text(code)};
  return {true, ""};
}
