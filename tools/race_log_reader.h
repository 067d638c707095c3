// Reads a race log back from the HTML fragments the plug-in writes: the header, the telemetry
// samples, the timer start, the passes and the completion block. Bad or cut-short files give
// what could be read and a list of problems; nothing about the input is trusted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vtools {

// A log larger than this is refused: an hour's race writes well under a megabyte.
constexpr std::size_t kMaxLogBytes = 64u << 20;

struct LogSample {
  double simTime = 0.0;                    // [s]
  double mass = 0.0;                       // [kg]
  double altitude = 0.0;                   // [km]
  double airspeed = 0.0;                   // [m/s]
  double longitude = 0.0, latitude = 0.0;  // [deg]
  double met = 0.0;                        // the race time the run knew at this sample [s]
};

struct LogPass {
  std::string name;
  double simTime = 0.0;  // [s]
};

struct RaceLogData {
  std::string path;
  bool header = false;  // the three opening fragments were read
  std::string track, stamp, vessel, vesselClass;
  double startTime = 0.0;  // simulation time of the race start [s]
  bool automaticStart = false;
  double automaticStartTime = 0.0;  // [s]
  bool timerStarted = false;
  double timerStartedTime = 0.0;  // [s]
  std::vector<LogSample> samples;
  std::vector<LogPass> passes;
  bool complete = false;
  double distance = 0.0;  // course length [km]
  double average = 0.0;   // [km/h], as the log gives it (older logs: not finite for a race time of 0)
  double duration = 0.0;  // race time at the finish [s]
  // "byte N: ..." for text that is not a fragment, a fragment cut short and the like.
  std::vector<std::string> problems;
};

// Parses a log's text. Linear in its size; never reads outside the text.
RaceLogData ParseRaceLog(std::string_view text);
// Reads and parses a file; a file that does not open or is too large has no header and says why.
RaceLogData ReadRaceLog(const std::string &path);

}  // namespace vtools
