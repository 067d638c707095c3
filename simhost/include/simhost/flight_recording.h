// Flights the simulator recorded: its .pos trajectory files read into samples, and the vessel's
// path between samples as a cubic Hermite curve through the recorded positions and rates.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/coast.h"
#include "simhost/result.h"

namespace simhost {

// What a sample of a recording may hold: times within +-1e13 s (some 300,000 years, more than
// the span of the dates a scenario may have), a radius up to kMaxStateDistance, a latitude no
// farther than a pole, a climb rate up to the speed of light and angular rates up to 1e6 rad/s (at the surface of
// Deimos, the smallest body, twenty times the speed of light; near a pole a longitude's rate is large). The curve
// between samples sums spans times rates and takes differences over a span: within these it
// stays far from overflow.
inline constexpr double kMaxRecordingTime = 1e13;  // [s]
inline constexpr double kMaxAngularRate = 1e6;     // [rad/s]
// Samples closer in time than this are one moment, the later one a jump: the recorder samples
// every few milliseconds at the densest, and a curve over less would take rates beyond any.
inline constexpr double kMinCurveSpan = 1e-6;  // [s]

// Why a replay's OFFSET (its recording's time at a moment of the run) lies beyond what a
// scenario may give, as a clause; nothing when it is one.
std::optional<std::string> OffsetProblem(double offset);

// One sample of a trajectory in the reference body's rotating frame.
struct PosSample {
  double t = 0.0;        // since the recording's start [s]
  double radius = 0.0;   // [m]
  double lon = 0.0;      // [rad]
  double lat = 0.0;      // [rad]
  double dRadius = 0.0;  // [m/s]
  double dLon = 0.0;     // [rad/s]
  double dLat = 0.0;     // [rad/s]
  std::size_t ref = 0;   // index into FlightRecording::refs
};

struct FlightRecording {
  std::optional<double> startMjd;  // the first STARTMJD
  std::vector<std::string> refs;   // reference bodies in the order the file names them
  std::vector<int> refLines;       // the line that first names each
  std::vector<PosSample> samples;  // times never decrease
};

// Reads a .pos file, which messages call `file`. Frames and coordinates other than EQUATORIAL and
// POLAR are refused with the line that names them; so are samples before the headers that give
// their meaning, and samples or dates beyond the bounds above.
Result<FlightRecording> ParsePosFile(std::string_view text, const std::string &file);

// Where the recorded vessel is at one moment, and how it moves relative to the rotating body.
struct RecordedPoint {
  std::size_t ref = 0;
  double radius = 0.0, lon = 0.0, lat = 0.0;     // [m], [rad], [rad]; lon in (-pi, pi]
  double dRadius = 0.0, dLon = 0.0, dLat = 0.0;  // rates [m/s], [rad/s]
  double east = 0.0, north = 0.0;                // velocity over the surface [m/s]
  double Airspeed() const;                       // [m/s]
  double Heading() const;                        // [rad] in [0, 2 pi), 0 north
};

// The point between samples a and b at time t (a.t <= t <= b.t): each coordinate follows the
// cubic Hermite curve through the two values and rates; longitude the short way round, latitude
// no farther than a pole.
RecordedPoint Interpolate(const PosSample &a, const PosSample &b, double t);

// Reads a recording forwards in time: a frame costs O(1) while time advances, a jump back a
// binary search. Before the first sample the vessel holds it; past the last, At holds the last
// sample and Ended says that the caller takes over.
class RecordingCursor {
 public:
  explicit RecordingCursor(const FlightRecording &recording) : rec_(&recording) {}
  RecordedPoint At(double t);
  bool Ended(double t) const;
  double EndTime() const;

 private:
  const FlightRecording *rec_;
  std::size_t index_ = 0;  // the sample at or before the last time asked for
};

// A recorded flight flown back: the recorded path, then, past the last sample, a coast from
// where and how fast the recording left the vessel.
class RecordedFlight {
 public:
  // `bodies` holds the body of each of the recording's references, in the same order; `offset`
  // is the recording's time at simulation time 0 [s]; `startMjd` the date then.
  RecordedFlight(std::shared_ptr<const FlightRecording> recording, std::vector<BodySpec> bodies, double offset,
                 double startMjd);
  // The fix at simulation time t, and in `ref` the index of the body it is over.
  SurfaceFix At(double t, std::size_t &ref);
  double Offset() const { return offset_; }

 private:
  std::shared_ptr<const FlightRecording> rec_;
  std::vector<BodySpec> bodies_;
  double offset_;
  double startMjd_;
  RecordingCursor cursor_;
  std::optional<Coast> coast_;
  bool coastTried_ = false;
};

}  // namespace simhost
