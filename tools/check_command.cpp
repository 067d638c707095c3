/*
 * Turns a list of track arguments into diagnostics, summaries and an exit status. RunCheck has
 * ResolveTrack find a path for each argument, hands that path to CheckTrackFile, then writes the
 * findings to err and the summary to out, with WriteLegs adding the course table on request. Only
 * the error and warning counts carry over from one argument to the next, and they decide the
 * status at the end.
 */
#include "tools/check_command.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "tools/instrument_paths.h"
#include "tools/text_util.h"

namespace vtools {

// The filesystem queries take an error code, so a path that cannot be examined counts as no match
// instead of throwing. The last test does not follow a link, so a dangling one is still returned
// and left to the check.
std::string ResolveTrack(const std::string &given, const std::string &root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_regular_file(given, ec)) return given;
  if (given.empty()) return {};
  if (!root.empty()) {
    if (const simhost::Result<std::string> typed = TypedTrackPath(given)) {
      const fs::path candidate = fs::path(root) / *typed;
      if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
  }
  // Something that is no track (a FIFO, a folder): the check says what it is.
  return fs::exists(fs::symlink_status(given, ec)) ? given : std::string();
}

namespace {

using Severity = simhost::Severity;

// The course length and every leg with its length and bearing, as the instrument figures them.
void WriteLegs(const TrackCheck &check, const TrackCheckSettings &settings, std::ostream &out) {
  if (check.checkpoints == 1) out << "  one checkpoint: the instrument measures the course from the vessel to it\n";
  if (check.legs.empty()) return;
  const auto km = [](double v) { return std::isfinite(v) ? Format("%.2f km", v) : std::string("- km"); };
  out << "  course " << km(check.length) << " on " << settings.body
      << Format(" (mean radius %.2f km), %zu ", settings.bodyRadius / 1000.0, check.legs.size())
      << (check.legs.size() == 1 ? "leg" : "legs") << ", length and initial bearing:\n";
  const auto named = [&](std::size_t i) { return Format("%zu ", i + 1) + check.gates[i].name; };
  // A first pass measures the same strings that the second pads, so the subtractions below cannot
  // go under zero. Leg i joins gates i and i + 1, so gates must hold one entry more than legs.
  // Lengths "9.50 km" and "12.25 km" give a width of 8, and the first gets one space of padding.
  std::size_t from = 0, to = 0, length = 0;
  for (std::size_t i = 0; i < check.legs.size(); ++i) {
    from = std::max(from, Utf8Length(named(i)));
    to = std::max(to, Utf8Length(named(i + 1)));
    length = std::max(length, km(check.legs[i].length).size());
  }
  for (std::size_t i = 0; i < check.legs.size(); ++i) {
    const std::string a = named(i), b = named(i + 1), l = km(check.legs[i].length);
    out << "    " << a << std::string(from - Utf8Length(a), ' ') << "  ->  " << b
        << std::string(to - Utf8Length(b), ' ') << "  " << std::string(length - l.size(), ' ') << l << "  "
        << Format("%3.0f", check.legs[i].bearing) << "°\n";
  }
}

}  // namespace

int RunCheck(const CheckCommand &command, std::ostream &out, std::ostream &err) {
  int errors = 0, warnings = 0;
  for (const std::string &given : command.tracks) {
    const std::string path = ResolveTrack(given, command.root);
    if (path.empty()) {
      const std::string below =
          command.root.empty() ? std::string()
                               : " (nor below " + (std::filesystem::path(command.root) / "checkpoints").string() + ")";
      err << simhost::FormatDiagnostic(Severity::Error, {given, 0, "no such track file" + below}) << '\n';
      // An argument that resolves to nothing counts as one error, and the rest are still checked.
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
    if (command.verbose && !command.quiet) WriteLegs(check, command.settings, out);
  }
  // Two warnings and no errors give 0, or 1 with strict.
  return errors || (command.strict && warnings) ? 1 : 0;
}

}  // namespace vtools
