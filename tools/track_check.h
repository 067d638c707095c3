// Checks a track file for the mistakes that the instrument passes over in silence: keys it never
// reads, checkpoints missing or beyond the count, keys a checkpoint lacks, values that read
// otherwise than written, bands and radii no vessel can pass, a leg far longer than the others.
// Standard types only, so that the app can call it.
#pragma once

#include <string>
#include <vector>

#include "simhost/diagnostic.h"
#include "tools/course_gates.h"

namespace vtools {

struct TrackCheckSettings {
  double speed = 0.0;  // [m/s] the frame-skip test's speed for every checkpoint; 0: each one's MaxSpeed
  double step = 0.02;  // [s] frame step
  // The body the course is flown on: a track does not say, and lengths depend on it.
  std::string body = "Earth";
  double bodyRadius = 6.37101e6;  // [m], its mean radius
  bool bearings = true;           // the legs' bearings too, which only a report of the legs shows
};

struct Diagnostic {
  using Severity = simhost::Severity;
  Severity severity = Severity::Warning;
  int line = 0;  // 0: the file as a whole
  std::string message;
};

// From one checkpoint to the next, as the instrument measures it on the body's sphere.
struct Leg {
  double length = 0.0;   // [km]; NaN where a position is not a number
  double bearing = 0.0;  // initial, whole [deg] 0 to 359
};

struct TrackCheck {
  std::string path;
  bool opened = false;
  int checkpoints = 0;                  // the course the instrument would load (0: none)
  std::vector<Diagnostic> diagnostics;  // in line order
  std::vector<CourseGate> gates;        // the course's checkpoints, as the instrument reads them
  std::vector<Leg> legs;                // legs[i] from checkpoint i + 1 to i + 2
  double length = 0.0;                  // [km] the sum of the legs, the course length the instrument shows

  int Errors() const;
  int Warnings() const;
};

// Reads the file with the instrument's own reader and checks it.
TrackCheck CheckTrackFile(const std::string &path, const TrackCheckSettings &settings);
// "file:line: warning|error: message"
std::string FormatDiagnostic(const TrackCheck &check, const Diagnostic &d);

}  // namespace vtools
