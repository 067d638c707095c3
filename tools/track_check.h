// Checks a track file for the mistakes that the instrument passes over in silence: keys it never
// reads, checkpoints missing or beyond the count, values that read otherwise than written, bands
// and radii no vessel can pass. Standard types only, so that the app can call it.
#pragma once

#include <string>
#include <vector>

namespace vtools {

struct TrackCheckSettings {
  double speed = 0.0;  // [m/s] the frame-skip test's speed for every checkpoint; 0: each one's MaxSpeed
  double step = 0.02;  // [s] frame step
};

struct Diagnostic {
  enum class Severity { Warning, Error };
  Severity severity = Severity::Warning;
  int line = 0;  // 0: the file as a whole
  std::string message;
};

struct TrackCheck {
  std::string path;
  bool opened = false;
  int checkpoints = 0;                  // the course the instrument would load (0: none)
  std::vector<Diagnostic> diagnostics;  // in line order

  int Errors() const;
  int Warnings() const;
};

// Reads the file with the instrument's own reader and checks it.
TrackCheck CheckTrackFile(const std::string &path, const TrackCheckSettings &settings);
// "file:line: warning|error: message"
std::string FormatDiagnostic(const TrackCheck &check, const Diagnostic &d);

}  // namespace vtools
