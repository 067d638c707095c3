/*
 * Wraps the plug-in's path rules so that callers see only standard types and reasons in words.
 * Typed names and saved lines go to the plug-in's own functions, and the results are copied into
 * strings the caller owns. The file tests at the end work apart from those, telling why a path
 * fails to load.
 */
#include "tools/instrument_paths.h"

#include <filesystem>
#include <system_error>

#include "plugin/track/key_value_file.h"
#include "plugin/track/track_paths.h"
#include "tools/text_util.h"

namespace vtools {

// The leading :: reaches the plug-in's function, which this one hides by name. The reason is
// worked out only after a refusal, and the length message is what remains once an empty name and
// ".." are ruled out.
simhost::Result<std::string> TypedTrackPath(const std::string &typed) {
  char path[kTrackPathSize];
  if (::TypedTrackPath(typed.c_str(), path)) return std::string(path);
  if (typed.empty()) return simhost::Refused("an empty name");
  if (HasParentComponent(typed.c_str()))
    return simhost::Refused("a name with \"..\" (courses load from below checkpoints/ only)");
  return simhost::Refused(
      Format("a name whose path is longer than the instrument's %zu characters", kTrackPathSize - 1));
}

// The verdicts in the same order, so that one is the other.
static_assert(static_cast<int>(SavedTrackRead::Verdict::NoCourse) == static_cast<int>(SavedTrackVerdict::NoCourse) &&
              static_cast<int>(SavedTrackRead::Verdict::Refused) == static_cast<int>(SavedTrackVerdict::Refused) &&
              static_cast<int>(SavedTrackRead::Verdict::TooLong) == static_cast<int>(SavedTrackVerdict::TooLong) &&
              static_cast<int>(SavedTrackRead::Verdict::Unreadable) ==
                  static_cast<int>(SavedTrackVerdict::Unreadable) &&
              static_cast<int>(SavedTrackRead::Verdict::Loads) == static_cast<int>(SavedTrackVerdict::Loads));

// The verdict is cast by value, which the assertion above keeps valid.
SavedTrackRead ReadSavedTrack(std::string_view value, const std::function<bool(const char *path)> &readable) {
  const SavedTrack track = ResolveSavedTrack(value, readable);
  return {static_cast<SavedTrackRead::Verdict>(track.verdict), std::string(track.path), std::string(track.line)};
}

bool IsReadableTrack(const char *path) { return IsReadableTrackFile(path); }

std::optional<std::string> TrackFileProblem(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path, ec)) return "no such file";
  if (!fs::is_regular_file(path, ec)) return "not a regular file";
  // A file of exactly the limit passes. Shifting by 20 turns bytes into MiB: 67108864 becomes 64.
  if (fs::file_size(path, ec) > kMaxTrackFileBytes)
    return Format("larger than %ju MiB", static_cast<std::uintmax_t>(kMaxTrackFileBytes >> 20));
  return std::nullopt;
}

// Opening is not tried here, so ask only after a read has failed.
std::string WhyUnreadable(const std::string &path) { return TrackFileProblem(path).value_or("it does not open"); }

}  // namespace vtools
