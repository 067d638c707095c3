// A course's checkpoints as the plug-in reads them from a track file, for tools that measure a
// flight against them (the command's end-of-run summary).
#pragma once

#include <string>
#include <vector>

namespace vtools {

struct CourseGate {
  std::string name;
  double longitude = 0.0, latitude = 0.0;          // [deg]
  double altitude = 0.0, altitudeThreshold = 0.0;  // [m]
  double radius = 0.0;                             // [m]
  double maxSpeed = 0.0;                           // [m/s], 0: no limit
};

// The checkpoints of the track file, read by the plug-in's own course reader; false for a file
// the plug-in would not open or that defines no course.
bool ReadCourseGates(const std::string &path, std::vector<CourseGate> &gates);

}  // namespace vtools
