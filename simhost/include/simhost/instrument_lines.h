// The race instrument's lines in a display block (TRACK, STATUS, MET, CHKP, TIMER), read with the
// instrument's own key rules: the start of a line, letter case ignored, the value right after the
// key's characters, the block ending at END_MFD. The stand-in reads them to follow races it does
// not run itself: ghosts, the run's summary and the check of courses before a flight. What the
// TRACK value loads depends on the files there; the app asks the instrument's rule for that.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace simhost {

// Views into the text that was read, valid while it is.
struct InstrumentLines {
  struct Track {
    std::string_view value;  // the text after the key, as the instrument reads its path from it
    std::size_t line = 0;    // index of the line in what was read
  };
  std::vector<Track> tracks;  // every TRACK line in order: each one loads a course anew
  // The last value of each key, read as the instrument reads it ("%d" clamped, 0 when no number).
  std::optional<int> status, nextCheckpoint, timer;
  std::optional<double> met;  // [s] as written; the instrument keeps single precision
};

// A display block's lines as the host hands them to the instance, from index first on: comment
// and surrounding blanks removed, up to END_MFD, a line END, or the end.
InstrumentLines ReadInstrumentLines(std::span<const std::string_view> lines, std::size_t first);
// The lines an instance wrote with WriteStatus, into out (its room kept, so that a reader called
// every frame allocates nothing once it has read one block).
void ReadInstrumentLines(std::string_view written, InstrumentLines &out);

}  // namespace simhost
