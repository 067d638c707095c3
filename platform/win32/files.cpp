// Reading and replacing files with the Win32 calls. What stands in for the POSIX checks:
//  - no FIFOs: the file system has none (pipes live in a name space of their own), and opening a
//    file never waits, so a read needs no non-blocking open; what was opened must be a disk file
//    (GetFileType), which refuses the devices that a name such as NUL or COM1 opens in any folder;
//  - no O_NOFOLLOW or openat: a link (any reparse point) at the name is found by its attributes
//    and refused, and the temporary is made with CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT, so
//    that a name planted there is passed over, never opened; MoveFileExW replaces what stands at
//    the name, a link itself rather than its target;
//  - the folders below a base are checked part by part by name before the file is written there,
//    which leaves a moment between check and write that descriptors of folders close on POSIX.
// Error codes are GetLastError's; Text() gives the system's own message for them.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/win32/system_message.h"

// windows.h names its own ReplaceFile so.
#undef ReplaceFile

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kChunk = DWORD{1} << 16;
// Fresh temporary names tried before giving up: each is random, so a planted one is passed over.
constexpr int kTemporaryAttempts = 16;
// The most of the target's name a temporary's name keeps, within the 255 characters of a name.
constexpr std::size_t kTemporaryStem = 200;

FileResult Problem(FileProblem problem, DWORD error = 0) {
  FileResult r;
  r.problem = problem;
  r.systemError = static_cast<int>(error);
  return r;
}

FileResult Located(FileProblem problem, const fs::path &where) {
  FileResult r = Problem(problem);
  r.where = where.string();
  return r;
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (Valid()) CloseHandle(h_);
  }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now, for the error a close reports.
  bool Close() {
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What stands at path, as FileProblem says it: None for a regular file, Missing for nothing.
FileProblem WhatIsAt(const fs::path &path, DWORD &error) {
  const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    return Missing(error) ? FileProblem::Missing : FileProblem::Failed;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileProblem::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileProblem::Folder;
  return FileProblem::None;
}

std::wstring TemporaryName(const std::string &name) {
  static std::random_device device;
  const unsigned long long nonce = (static_cast<unsigned long long>(device()) << 32) ^ device();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", nonce);
  return fs::path("." + name.substr(0, kTemporaryStem) + suffix).wstring();
}

// Writes name in dir through a fresh temporary there and a rename.
FileResult ReplaceIn(const fs::path &dir, const std::string &name, std::string_view content,
                     const WriteOptions &options) {
  const fs::path target = dir / fs::path(name);
  DWORD error = 0;
  switch (const FileProblem at = WhatIsAt(target, error)) {
    case FileProblem::None:
      if (NamesDevice(target)) return Problem(FileProblem::NotRegular);
      break;
    case FileProblem::Missing:
      if (NamesDevice(target)) return Problem(FileProblem::NotRegular);
      break;
    case FileProblem::Failed:
      return Problem(at, error);
    default:
      return Problem(at);
  }

  fs::path temporary;
  HANDLE made = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kTemporaryAttempts && made == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = dir / TemporaryName(name);
    // CREATE_NEW: a name someone planted (a link, a file) is never opened, only passed over.
    made = CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return Problem(FileProblem::Failed, GetLastError());
  }
  if (made == INVALID_HANDLE_VALUE) return Problem(FileProblem::Failed, ERROR_FILE_EXISTS);
  Handle out(made);

  bool ok = true;
  for (std::size_t done = 0; ok && done < content.size();) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, kChunk));
    DWORD n = 0;
    ok = WriteFile(out.Get(), content.data() + done, want, &n, nullptr) && n > 0;
    done += n;
  }
  ok = ok && (!options.sync || FlushFileBuffers(out.Get()));
  error = ok ? 0 : GetLastError();
  if (!out.Close() && ok) {
    ok = false;
    error = GetLastError();
  }
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (options.sync ? MOVEFILE_WRITE_THROUGH : 0);
  if (ok && !MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(), flags)) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temporary.wstring().c_str());
    return Problem(FileProblem::Failed, error ? error : ERROR_WRITE_FAULT);
  }
  return {};
}

std::string Leaf(const fs::path &path) {
  const std::string name = path.filename().string();
  return name == "." || name == ".." ? std::string() : name;
}

}  // namespace

std::string SystemErrorText(int code) { return SystemMessage(code ? static_cast<DWORD>(code) : ERROR_GEN_FAILURE); }

FileResult ReadFile(const fs::path &path, std::uintmax_t cap, std::string &text) {
  text.clear();
  // Folders open too (with backup semantics), to be refused as what they are.
  Handle in(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!in.Valid()) {
    const DWORD error = GetLastError();
    return Problem(Missing(error) ? FileProblem::Missing : FileProblem::Failed, error);
  }
  if (GetFileType(in.Get()) != FILE_TYPE_DISK) return Problem(FileProblem::NotRegular);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(in.Get(), &info)) return Problem(FileProblem::Failed, GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Problem(FileProblem::Folder);
  FileResult tooLarge = Problem(FileProblem::TooLarge);
  tooLarge.limit = cap;
  const std::uintmax_t size = (std::uintmax_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > cap) return tooLarge;
  // The size is a hint (a file may grow): read to the end, one byte past the cap at most.
  text.reserve(static_cast<std::size_t>(size) + 1);
  char buffer[kChunk];
  for (;;) {
    const std::uintmax_t room = cap - std::min<std::uintmax_t>(cap, text.size()) + 1;
    DWORD n = 0;
    if (!::ReadFile(in.Get(), buffer, static_cast<DWORD>(std::min<std::uintmax_t>(sizeof buffer, room)), &n, nullptr)) {
      const DWORD error = GetLastError();
      text.clear();
      return Problem(FileProblem::Failed, error);
    }
    if (n == 0) break;
    text.append(buffer, n);
    if (text.size() > cap) {
      text.clear();
      return tooLarge;
    }
  }
  return {};
}

FileResult ReplaceFile(const fs::path &path, std::string_view content, WriteOptions options) {
  const std::string name = Leaf(path);
  if (name.empty()) return Problem(FileProblem::Folder);
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return ReplaceIn(parent, name, content, options);
}

FileResult ReplaceFileBelow(const fs::path &base, const fs::path &relative, std::string_view content,
                            WriteOptions options) {
  const std::string name = Leaf(relative);
  if (name.empty() || relative.is_absolute() || relative.has_root_name())
    return Problem(FileProblem::Failed, ERROR_INVALID_PARAMETER);
  fs::path walked = base;
  for (const fs::path &part : relative.parent_path()) {
    const std::string step = part.string();
    if (step.empty() || step == "." || step == "/" || step == "\\") continue;
    if (step == "..") return Problem(FileProblem::Failed, ERROR_INVALID_PARAMETER);
    walked /= part;
    DWORD error = 0;
    switch (WhatIsAt(walked, error)) {
      case FileProblem::Folder:
        break;
      case FileProblem::Link:
        return Located(FileProblem::Link, walked);
      case FileProblem::Missing:
        if (!CreateDirectoryW(walked.wstring().c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
          return Problem(FileProblem::Failed, GetLastError());
        break;
      case FileProblem::None:
        return Problem(FileProblem::Failed, ERROR_DIRECTORY);
      default:
        return Problem(FileProblem::Failed, error);
    }
  }
  return ReplaceIn(walked, name, content, options);
}

bool NamesDevice(const fs::path &path) {
  const HANDLE h = CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(h) != FILE_TYPE_DISK;
  CloseHandle(h);
  return device;
}

std::optional<std::int64_t> LastWriteTime(const fs::path &path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.wstring().c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                   data.ftLastWriteTime.dwLowDateTime);
}

}  // namespace platform
