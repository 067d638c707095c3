// Files that scenarios name: below the root, regular, capped, and read without waiting.
#include "simhost/scenario_paths.h"

#include <system_error>

#include "platform/files.h"

namespace simhost {
namespace {

namespace fs = std::filesystem;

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

Result<fs::path> ResolveScenarioPath(std::string_view name, const fs::path &root, ScenarioFileUse use) {
  if (std::optional<std::string> problem = ScenarioPathProblem(name)) return Refused(*problem);
  std::error_code ec;
  const fs::path base = Base(root);
  const fs::path path = base / fs::path(name);
  // Links are followed: one that leads out of the root is as good as "..".
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec || !Below(real, base))
    return Refused(std::string(name) + " leads out of the simulator's folder " + base.string());
  // A link that leads nowhere would make the write create its target, wherever that is.
  if (fs::is_symlink(fs::symlink_status(real, ec))) return Refused(std::string(name) + " is a link to nothing");
  const fs::file_status status = fs::status(real, ec);
  if (platform::NamesDevice(real)) return Refused(std::string(name) + " is not a regular file");
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) return Refused(std::string(name) + " is not a regular file");
  } else if (use == ScenarioFileUse::Read) {
    return Refused("no file " + std::string(name));
  }
  return path;
}

Result<std::string> ReadScenarioFile(const fs::path &path, std::uintmax_t cap) {
  std::string text;
  const platform::FileResult read = platform::ReadFile(path, cap, text);
  if (!read) return Refused("cannot read " + path.string() + ": " + read.Text());
  return text;
}

}  // namespace simhost
