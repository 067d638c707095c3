// The course through the plug-in's reader, so a summary measures against what the race used.
#include "tools/course_gates.h"

#include "plugin/track/course_reader.h"

namespace vtools {

bool ReadCourseGates(const std::string &path, std::vector<CourseGate> &gates) {
  gates.clear();
  KeyValueFile file;
  file.Load(path.c_str());
  const int count = ReadCheckpointCount(file);
  gates.reserve(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) {
    const Checkpoint c = ReadCheckpoint(file, n);
    gates.push_back({c.name, c.longitude, c.latitude, c.altitude, c.altitudeThreshold, c.radius, c.maxSpeed});
  }
  return count > 0;
}

}  // namespace vtools
