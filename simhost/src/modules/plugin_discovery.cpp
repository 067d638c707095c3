// Which plug-ins a simulator folder activates: Orbiter.cfg's ACTIVE_MODULES block, or every
// module in Modules/Plugin when the folder has no Orbiter.cfg.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/library.h"
#include "simhost/host_files.h"
#include "simhost/modules.h"
#include "simhost/text.h"

namespace simhost {
namespace {

namespace fs = std::filesystem;

using platform::kModuleSuffix;

bool EndsWithNoCase(const std::string &s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsNoCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// The module files of Modules/Plugin, sorted by name so the load order does not depend on the
// file system.
std::vector<fs::path> PluginFiles(const fs::path &dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (EndsWithNoCase(name, kModuleSuffix) && name.size() > std::string_view(kModuleSuffix).size() &&
        it->is_regular_file(ec))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The names listed between ACTIVE_MODULES and END_MODULES; none when the file lacks the block
// or cannot be read.
std::vector<std::string> ActiveModules(const fs::path &cfg) {
  std::vector<std::string> names;
  std::string text;
  if (!platform::ReadFile(cfg, kConfigFileCap, text)) return names;
  const std::string_view all = text;
  bool inBlock = false;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string line = CleanScenarioLine(all.substr(start, end - start));
    start = end + 1;
    if (!inBlock) {
      inBlock = EqualsNoCase(line, "ACTIVE_MODULES");
    } else if (EqualsNoCase(line, "END_MODULES")) {
      break;
    } else if (!line.empty()) {
      names.push_back(line);
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> DiscoverPlugins(const std::string &root) {
  const fs::path base(root);
  const std::vector<fs::path> files = PluginFiles(base / "Modules" / "Plugin");
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_regular_file(base / "Orbiter.cfg", ec)) {
    for (const fs::path &f : files) out.push_back(f.string());
    return out;
  }
  // Names are matched as Windows matches file names: letter case ignored.
  for (const std::string &name : ActiveModules(base / "Orbiter.cfg")) {
    const std::string fileName = name + kModuleSuffix;
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const fs::path &f) { return EqualsNoCase(f.filename().string(), fileName); });
    if (it == files.end()) continue;
    if (std::find(out.begin(), out.end(), it->string()) == out.end()) out.push_back(it->string());
  }
  return out;
}

std::vector<std::string> MissingPlugins(const std::string &root) {
  const fs::path base(root);
  std::vector<std::string> missing;
  std::error_code ec;
  if (!fs::is_regular_file(base / "Orbiter.cfg", ec)) return missing;
  const std::vector<fs::path> files = PluginFiles(base / "Modules" / "Plugin");
  for (const std::string &name : ActiveModules(base / "Orbiter.cfg")) {
    const std::string fileName = name + kModuleSuffix;
    if (std::none_of(files.begin(), files.end(),
                     [&](const fs::path &f) { return EqualsNoCase(f.filename().string(), fileName); }))
      missing.push_back(name);
  }
  return missing;
}

}  // namespace simhost
