// Files as the commands read and write them: a read never waits on a FIFO or a device and never
// takes more than it was allowed, and a write never goes through a link and never leaves half a
// file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileProblem {
  None,
  Missing,     // nothing at the path
  Folder,      // a folder where a file was meant
  NotRegular,  // a FIFO, a device or a socket: never opened for reading or written over
  Link,        // a link where a file is written: never followed, never replaced
  TooLarge,    // more bytes than the reader allows
  Failed,      // the system refused; systemError says why
};

struct FileResult {
  FileProblem problem = FileProblem::None;
  int systemError = 0;       // the system's error code when it gave one
  std::uintmax_t limit = 0;  // for TooLarge: the cap [bytes]
  std::string where;         // for Link and Folder: the part of the path that is one

  explicit operator bool() const { return problem == FileProblem::None; }
  // Why, as a clause to follow "cannot read PATH: " ("it is a link", "it is larger than 64 MiB").
  std::string Text() const;
};

// Reads a regular file whole (links followed): opened without waiting, so that a FIFO or a device
// at the path is refused rather than read, and refused as well when it holds more than cap bytes,
// whether its size says so or it grows while it is read.
FileResult ReadFile(const std::filesystem::path &path, std::uintmax_t cap, std::string &text);

struct WriteOptions {
  bool sync = false;        // the data and the rename on disk before it returns
  bool executable = false;  // a new file may be run (an existing one keeps its permissions)
};

// Writes content to path whole or leaves path as it was: the bytes go into a new file of a fresh
// name in the same folder (created exclusively, never through a link) that is then renamed over
// path. A link, a folder or anything but a regular file at path is refused. The folder itself is
// the caller's: links on the way to it are followed.
FileResult ReplaceFile(const std::filesystem::path &path, std::string_view content, WriteOptions options = {});

// The same for base / relative, where no part of relative may be a link: a folder of it that is
// missing is made, one that is a link refuses the write. For folders that others may have laid out.
FileResult ReplaceFileBelow(const std::filesystem::path &base, const std::filesystem::path &relative,
                            std::string_view content, WriteOptions options = {});

// Whether the path names a device rather than a file: on Windows NUL, CON, COM1 and their kin in
// any folder, which std::filesystem reports as missing. POSIX devices are files, which
// std::filesystem tells apart itself.
bool NamesDevice(const std::filesystem::path &path);

// When the file was last written, in the finest steps the system keeps (std::filesystem's time
// has whole seconds only with mingw's C++ library), or nothing when it cannot be read.
std::optional<std::int64_t> LastWriteTime(const std::filesystem::path &path);

}  // namespace platform
