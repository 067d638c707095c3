#include "tools/check_command.h"

#include "tools/instrument_paths.h"

#include <filesystem>
#include <ostream>
#include <system_error>

namespace vtools {

std::string ResolveTrack(const std::string &given, const std::string &root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_regular_file(given, ec)) return given;
  if (root.empty()) return {};
  const std::string typed = TypedTrackPath(given);
  if (typed.empty()) return {};
  const fs::path candidate = fs::path(root) / typed;
  return fs::is_regular_file(candidate, ec) ? candidate.string() : std::string();
}

int RunCheck(const CheckCommand &command, std::ostream &out, std::ostream &err) {
  int errors = 0, warnings = 0;
  for (const std::string &given : command.tracks) {
    const std::string path = ResolveTrack(given, command.root);
    if (path.empty()) {
      err << given << ": error: no such track file"
          << (command.root.empty()
                  ? std::string()
                  : " (nor below " + (std::filesystem::path(command.root) / "checkpoints").string() + ")")
          << '\n';
      ++errors;
      continue;
    }
    const TrackCheck check = CheckTrackFile(path, command.settings);
    for (const Diagnostic &d : check.diagnostics) err << FormatDiagnostic(check, d) << '\n';
    errors += check.Errors();
    warnings += check.Warnings();
    if (!command.quiet)
      out << path << ": " << check.checkpoints << (check.checkpoints == 1 ? " checkpoint, " : " checkpoints, ")
          << check.Errors() << (check.Errors() == 1 ? " error, " : " errors, ") << check.Warnings()
          << (check.Warnings() == 1 ? " warning" : " warnings") << '\n';
  }
  if (errors) return 2;
  return command.strict && warnings ? 1 : 0;
}

}  // namespace vtools
