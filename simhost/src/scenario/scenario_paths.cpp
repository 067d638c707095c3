// Files that scenarios name: below the root, regular, capped, and read without waiting.
#include "simhost/scenario_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace simhost {
namespace {

namespace fs = std::filesystem;

void Why(std::string *why, std::string text) {
  if (why) *why = std::move(text);
}

// Whether path, made canonical as far as it exists, lies below (or is) folder.
bool Below(const fs::path &path, const fs::path &folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

fs::path Base(const fs::path &root) {
  std::error_code ec;
  return fs::weakly_canonical(root.empty() ? fs::current_path(ec) : fs::absolute(root, ec), ec);
}

}  // namespace

bool LeadsOutOf(std::string_view name, const fs::path &root) {
  const fs::path base = Base(root);
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(base / fs::path(name), ec);
  return ec || !Below(real, base);
}

std::optional<std::string> ScenarioPathProblem(std::string_view name) {
  if (name.empty()) return "an empty file name";
  const fs::path path(name);
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory())
    return "an absolute path (a scenario names files below the simulator's folder)";
  for (const fs::path &part : path)
    if (part == "..") return "a path with \"..\" (a scenario names files below the simulator's folder)";
  return std::nullopt;
}

std::optional<fs::path> ResolveScenarioPath(std::string_view name, const fs::path &root, ScenarioFileUse use,
                                            std::string *why) {
  if (std::optional<std::string> problem = ScenarioPathProblem(name)) {
    Why(why, *problem);
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path base = Base(root);
  const fs::path path = base / fs::path(name);
  // Links are followed: one that leads out of the root is as good as "..".
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec || !Below(real, base)) {
    Why(why, std::string(name) + " leads out of the simulator's folder " + base.string());
    return std::nullopt;
  }
  // A link that leads nowhere would make the write create its target, wherever that is.
  if (fs::is_symlink(fs::symlink_status(real, ec))) {
    Why(why, std::string(name) + " is a link to nothing");
    return std::nullopt;
  }
  const fs::file_status status = fs::status(real, ec);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      Why(why, std::string(name) + " is not a regular file");
      return std::nullopt;
    }
  } else if (use == ScenarioFileUse::Read) {
    Why(why, "no file " + std::string(name));
    return std::nullopt;
  }
  return path;
}

bool ReadScenarioFile(const fs::path &path, std::string &text, std::string *why, std::uintmax_t cap) {
  // Opened without waiting: a FIFO put in place of the file must not hold the run up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Why(why, "cannot open " + path.string());
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) Why(why, path.string() + " is not a regular file");
  if (ok && static_cast<std::uintmax_t>(st.st_size) > cap) {
    Why(why, path.string() + " is larger than " + std::to_string(cap >> 20) + " MiB");
    ok = false;
  }
  if (ok) {
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return ok;
}

}  // namespace simhost
