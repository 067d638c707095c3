// Processes on Windows: programs are found on the PATH with the endings of PATHEXT and started
// with a command line quoted the way their C runtime splits it again.
#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <system_error>

#include "platform/win32/system_message.h"

namespace platform {
namespace {

std::wstring Environment(const wchar_t *name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

std::vector<std::wstring> Split(const std::wstring &list) {
  std::vector<std::wstring> out;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(L';', at), list.size());
    if (end > at) out.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// One word of a command line: quoted when it holds blanks or quotes, with the backslashes before
// a quote doubled (the rules of CommandLineToArgvW and the C runtime).
void AppendQuoted(std::wstring &line, const std::wstring &word) {
  if (!line.empty()) line += L' ';
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t slashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    line.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(2 * slashes, L'\\');
  line += L'"';
}

}  // namespace

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

// cmd's own quoting: a word in double quotes, which no Windows file name holds; /d changes the
// drive too.
std::string ShellCommandIn(const std::filesystem::path &folder, const std::vector<std::string> &argv) {
  std::string line = "cd /d \"" + std::filesystem::path(folder).make_preferred().string() + "\" &&";
  for (const std::string &word : argv) line += " \"" + word + "\"";
  return line;
}

std::optional<std::filesystem::path> ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
    buffer.resize(buffer.size() * 2);
  }
}

bool ProgramOnPath(const std::string &name) {
  std::vector<std::wstring> endings = Split(Environment(L"PATHEXT"));
  if (endings.empty()) endings = {L".COM", L".EXE", L".BAT", L".CMD"};
  endings.insert(endings.begin(), L"");
  const std::filesystem::path program(name);
  std::error_code ec;
  for (const std::wstring &dir : Split(Environment(L"PATH")))
    for (const std::wstring &ending : endings) {
      std::filesystem::path candidate = std::filesystem::path(dir) / program;
      candidate += ending;
      if (std::filesystem::is_regular_file(candidate, ec)) return true;
    }
  return false;
}

std::optional<int> RunProgram(const std::vector<std::string> &argv, std::string &output, std::string &error) {
  if (argv.empty()) {
    error = "no program";
    return std::nullopt;
  }
  std::wstring line;
  for (const std::string &word : argv) AppendQuoted(line, std::filesystem::path(word).wstring());
  // The program's standard output is the write end of a pipe, the only handle it inherits.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0) || !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
    error = SystemMessage(GetLastError());
    return std::nullopt;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  const DWORD code = GetLastError();
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    error = SystemMessage(code);
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  output.clear();
  char buffer[1 << 16];
  for (DWORD n = 0; ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0;) output.append(buffer, n);
  CloseHandle(readEnd);
  DWORD exitCode = 0;
  const bool waited = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  return waited ? static_cast<int>(exitCode) : -1;
}

}  // namespace platform
