// Reading and replacing files with the POSIX calls: descriptors of the folder, so that the name
// checked is the name written, and open flags that neither wait nor follow links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/files.h"
#include "platform/files_system.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadChunk = std::size_t{1} << 16;
// Fresh temporary names tried before giving up: each is random, so a planted one is passed over.
constexpr int kTemporaryAttempts = 16;
// The most of the target's name a temporary's name keeps: with the dot, the random part and the
// suffix it stays within the 255 bytes a name may have.
constexpr std::size_t kTemporaryStem = 200;

FileResult Problem(FileProblem problem, int error = 0) {
  FileResult r;
  r.problem = problem;
  r.systemError = error;
  return r;
}

FileResult Located(FileProblem problem, const fs::path &where) {
  FileResult r = Problem(problem);
  r.where = where.string();
  return r;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, for the error a close reports (a delayed write that failed).
  int Close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string TemporaryName(const std::string &name) {
  static std::random_device device;
  const unsigned long long nonce = (static_cast<unsigned long long>(device()) << 32) ^ device();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", nonce);
  return "." + name.substr(0, kTemporaryStem) + suffix;
}

// Writes name in the folder of dir through a fresh temporary there and a rename.
FileResult ReplaceIn(int dir, const std::string &name, std::string_view content, const WriteOptions &options) {
  struct stat st {};
  bool existing = false;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return Problem(FileProblem::Link);
    if (S_ISDIR(st.st_mode)) return Problem(FileProblem::Folder);
    if (!S_ISREG(st.st_mode)) return Problem(FileProblem::NotRegular);
    existing = true;
  } else if (errno != ENOENT) {
    return Problem(FileProblem::Failed, errno);
  }

  const mode_t fresh = options.executable ? 0777 : 0666;  // less the process's umask
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryAttempts && fd < 0; ++attempt) {
    temporary = TemporaryName(name);
    // O_EXCL: a name someone planted (a link, a file) is never opened, only passed over.
    fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fresh);
    if (fd < 0 && errno != EEXIST) return Problem(FileProblem::Failed, errno);
  }
  if (fd < 0) return Problem(FileProblem::Failed, EEXIST);
  Descriptor out(fd);

  bool ok = !existing || ::fchmod(out.Get(), st.st_mode & 07777) == 0;
  ok = ok && WriteAll(out.Get(), content);
  ok = ok && (!options.sync || ::fsync(out.Get()) == 0);
  int error = ok ? 0 : errno;
  if (out.Close() != 0 && ok) {
    ok = false;
    error = errno;
  }
  // A rename replaces whatever stands at the name by then, a link included, and never writes
  // through it.
  if (ok && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return Problem(FileProblem::Failed, error ? error : EIO);
  }
  if (options.sync && ::fsync(dir) != 0) return Problem(FileProblem::Failed, errno);
  return {};
}

std::string Leaf(const fs::path &path) {
  const std::string name = path.filename().string();
  return name == "." || name == ".." ? std::string() : name;
}

}  // namespace

std::string SystemErrorText(int code) { return std::strerror(code ? code : EIO); }

FileResult ReadFile(const fs::path &path, std::uintmax_t cap, std::string &text) {
  text.clear();
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer; O_NOCTTY: a
  // terminal named here never becomes the process's own.
  Descriptor in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in.Valid()) return Problem(errno == ENOENT ? FileProblem::Missing : FileProblem::Failed, errno);
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) return Problem(FileProblem::Failed, errno);
  if (S_ISDIR(st.st_mode)) return Problem(FileProblem::Folder);
  if (!S_ISREG(st.st_mode)) return Problem(FileProblem::NotRegular);
  FileResult tooLarge = Problem(FileProblem::TooLarge);
  tooLarge.limit = cap;
  if (static_cast<std::uintmax_t>(st.st_size) > cap) return tooLarge;
  // The size is a hint (files of /proc say 0, a file may grow): read to the end, one byte past
  // the cap at most.
  text.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char buffer[kReadChunk];
  for (;;) {
    const std::uintmax_t room = cap - std::min<std::uintmax_t>(cap, text.size()) + 1;
    const ssize_t n = ::read(in.Get(), buffer, static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buffer, room)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      text.clear();
      return Problem(FileProblem::Failed, errno);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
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
  Descriptor dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return Problem(FileProblem::Failed, errno);
  return ReplaceIn(dir.Get(), name, content, options);
}

FileResult ReplaceFileBelow(const fs::path &base, const fs::path &relative, std::string_view content,
                            WriteOptions options) {
  const std::string name = Leaf(relative);
  if (name.empty() || relative.is_absolute()) return Problem(FileProblem::Failed, EINVAL);
  Descriptor dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return Problem(FileProblem::Failed, errno);
  fs::path walked = base;
  for (const fs::path &part : relative.parent_path()) {
    const std::string step = part.string();
    if (step.empty() || step == ".") continue;
    if (step == "..") return Problem(FileProblem::Failed, EINVAL);
    walked /= part;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(dir.Get(), step.c_str(), flags);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(dir.Get(), step.c_str(), 0777) != 0 && errno != EEXIST) return Problem(FileProblem::Failed, errno);
      next = ::openat(dir.Get(), step.c_str(), flags);
    }
    if (next < 0) {
      const int error = errno;
      struct stat st {};
      if (::fstatat(dir.Get(), step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return Located(FileProblem::Link, walked);
      return Problem(FileProblem::Failed, error);
    }
    dir.Reset(next);
  }
  return ReplaceIn(dir.Get(), name, content, options);
}

bool NamesDevice(const fs::path &) { return false; }

std::optional<std::int64_t> LastWriteTime(const fs::path &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace platform
