// The course through the plug-in's reader and its sphere, so a summary or a report measures
// against what the race used.
#include "tools/course_gates.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/files.h"
#include "plugin/geo/sphere.h"
#include "plugin/track/course_reader.h"

namespace vtools {

simhost::Result<std::vector<CourseGate>> ReadCourseGates(const std::string &path) {
  std::vector<CourseGate> gates;
  std::string text;
  if (const platform::FileResult read = platform::ReadFile(path, kMaxTrackFileBytes, text); !read)
    return simhost::Problem{path, 0, read.Text()};
  const std::vector<Checkpoint> course = ReadCourseText(std::move(text));
  gates.reserve(course.size());
  for (const Checkpoint &c : course)
    gates.push_back({c.name, c.longitude, c.latitude, c.altitude, c.altitudeThreshold, c.radius, c.maxSpeed});
  if (course.empty()) return simhost::Problem{path, 0, "no course the plug-in would load"};
  return gates;
}

double DistanceToGate(const CourseGate &gate, double lon, double lat, double radius) {
  return GreatCircleDistance(lon, lat, gate.longitude * kRadPerDeg, gate.latitude * kRadPerDeg, radius);
}

double AngularLength(const std::vector<CourseGate> &gates) {
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < gates.size(); ++i) {
    const CourseGate &a = gates[i], &b = gates[i + 1];
    length += GreatCircleDistance(a.longitude * kRadPerDeg, a.latitude * kRadPerDeg, b.longitude * kRadPerDeg,
                                  b.latitude * kRadPerDeg, 1.0);
  }
  return length;
}

std::string Metres(double m) {
  char text[64];
  if (std::abs(m) >= 10000.0) {
    std::snprintf(text, sizeof text, "%.1f km", m / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f m", m);
  }
  return text;
}

std::string FailedPassTests(const CourseGate &gate, double distance, double altitude, double airspeed) {
  std::vector<std::string> failed;
  char text[160];
  if (distance > gate.radius) {
    std::snprintf(text, sizeof text, "radius (%s, %s outside)", Metres(gate.radius).c_str(),
                  Metres(distance - gate.radius).c_str());
    failed.emplace_back(text);
  }
  const double low = gate.altitude - gate.altitudeThreshold, high = gate.altitude + gate.altitudeThreshold;
  if (altitude >= high || altitude <= low) {
    std::snprintf(text, sizeof text, "%s the band (%.0f m, band %.0f to %.0f m)", altitude >= high ? "above" : "below",
                  altitude, low, high);
    failed.emplace_back(text);
  }
  if (gate.maxSpeed > 0 && airspeed > gate.maxSpeed) {
    std::snprintf(text, sizeof text, "speed (%.1f m/s, limit %.0f m/s)", airspeed, gate.maxSpeed);
    failed.emplace_back(text);
  }
  if (failed.empty()) return "none (the race was not waiting for it then)";
  std::string out;
  for (const std::string &f : failed) out += (out.empty() ? "" : ", ") + f;
  return out;
}

}  // namespace vtools
