// A track file as the instrument's reader sees it, line by line, and the checkpoints as its
// loader builds them: the check reads through the plug-in's own code, never a parser of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vtools {

struct TrackLine {
  int number = 0;         // line number in the file, from 1
  std::string_view key;   // spaces removed, case as written
  std::string_view value; // the value text the loader would read for this line
  bool first = false;     // the first line of its key: the one the loader reads
};

// A checkpoint as the loader fills it in.
struct CheckpointValues {
  std::string name;
  double longitude = 0, latitude = 0, altitude = 0, altitudeThreshold = 0, radius = 0, heading = 0;
  int maxSpeed = 0, altitudeWarnDistance = 0, speedWarnDistance = 0;
};
using Checkpoint = CheckpointValues;

class TrackLines {
 public:
  TrackLines();
  ~TrackLines();
  // False, with Error() set, for a file that the reader would not open.
  bool Load(const std::string &path);
  const std::string &Error() const { return error_; }
  std::size_t Bytes() const;
  std::size_t LineCount() const;
  TrackLine Line(std::size_t index) const;
  // What the loader reads for the count and for checkpoint n (from 1).
  int CountValue() const;
  Checkpoint ReadCheckpointAt(int n) const;

 private:
  struct File;
  std::unique_ptr<File> file_;
  std::string error_;
};

}  // namespace vtools
