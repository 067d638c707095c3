// Where the instrument looks for courses, for the app: the plug-in's own rules for typed names and
// saved TRACK lines behind standard types.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "simhost/result.h"

namespace vtools {

// The path, relative to the simulator's folder, that the instrument makes of a name typed into its
// input box ("checkpoints/NAME", ".chkpt" added when the name has no extension); refused with why
// when the instrument refuses the name.
simhost::Result<std::string> TypedTrackPath(const std::string &typed);

// What the instrument makes of a saved TRACK value (the text after the key).
struct SavedTrackRead {
  enum class Verdict { NoCourse, Refused, TooLong, Unreadable, Loads };
  Verdict verdict = Verdict::NoCourse;
  std::string path;  // loaded or refused; for TooLong and Unreadable the first word
  std::string line;  // the rest of the line, tried as well; empty when it is the first word
};
// readable(path) tells whether a path relative to the simulator's folder opens as the instrument
// opens a course; it is never asked about a path the instrument refuses.
SavedTrackRead ReadSavedTrack(std::string_view value, const std::function<bool(const char *path)> &readable);
// The instrument's own test: a regular file (links followed) of at most 64 MiB that opens.
bool IsReadableTrack(const char *path);
// What that test finds short of opening the file ("no such file", "not a regular file", "larger
// than 64 MiB"), or nothing.
std::optional<std::string> TrackFileProblem(const std::string &path);
// Why the instrument cannot read a track: TrackFileProblem, else that it does not open.
std::string WhyUnreadable(const std::string &path);

}  // namespace vtools
