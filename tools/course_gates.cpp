// The course through the plug-in's reader and its sphere, so a summary or a report measures
// against what the race used.
#include "tools/course_gates.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "plugin/geo/sphere.h"
#include "plugin/track/course_reader.h"

namespace vtools {
namespace {

namespace fs = std::filesystem;

// The file's canonical path, size and time of last change; false when it cannot be told.
bool Stamp(const std::string &path, std::string &canonical, std::uintmax_t &size, std::int64_t &changed) {
  // Resolving links and relative parts first lets different spellings of one file share a key in
  // kept_. The time is a raw tick count, good only for an equality test against another stamp. On
  // false the outputs may be partly filled and must not be used.
  std::error_code ec;
  canonical = fs::canonical(path, ec).string();
  if (ec) return false;
  size = fs::file_size(canonical, ec);
  if (ec) return false;
  const fs::file_time_type time = fs::last_write_time(canonical, ec);
  changed = static_cast<std::int64_t>(time.time_since_epoch().count());
  return !ec;
}

}  // namespace

// Filled by position: the order must follow CourseGate's members, since two swapped doubles would
// still compile.
CourseGate GateOf(const Checkpoint &c) {
  return {c.name, c.longitude, c.latitude, c.altitude, c.altitudeThreshold, c.radius, c.maxSpeed};
}

// The stamp is taken now, not when the gates were read, so call this straight after reading; a
// change in between would tie old gates to the new stamp. A file that cannot be stamped is not
// kept, and a later call replaces the earlier entry.
void ReadCourses::Keep(const std::string &path, std::vector<CourseGate> gates) {
  std::string canonical;
  Kept k;
  if (Stamp(path, canonical, k.size, k.changed)) {
    k.gates = std::move(gates);
    kept_[canonical] = std::move(k);
  }
}

// A miss reads the file but stores nothing, so it stays a miss until Keep is called.
simhost::Result<std::vector<CourseGate>> ReadCourses::Read(const std::string &path) const {
  std::string canonical;
  std::uintmax_t size = 0;
  std::int64_t changed = 0;
  if (Stamp(path, canonical, size, changed)) {
    const auto it = kept_.find(canonical);
    // An entry without gates is read again, so the caller gets a Problem or real gates, never an
    // empty success.
    if (it != kept_.end() && it->second.size == size && it->second.changed == changed && !it->second.gates.empty())
      return it->second.gates;
  }
  return ReadCourseGates(path);
}

simhost::Result<std::vector<CourseGate>> ReadCourseGates(const std::string &path) {
  std::vector<CourseGate> gates;
  std::string text;
  if (const platform::FileResult read = platform::ReadFile(path, kMaxTrackFileBytes, text); !read)
    return simhost::Problem{path, 0, read.Text()};
  const std::vector<Checkpoint> course = ReadCourseText(std::move(text));
  gates.reserve(course.size());
  for (const Checkpoint &c : course) gates.push_back(GateOf(c));
  if (course.empty()) return simhost::Problem{path, 0, "no course the plug-in would load"};
  return gates;
}

double DistanceToGate(const CourseGate &gate, double lon, double lat, double radius) {
  return GreatCircleDistance(lon, lat, gate.longitude * kRadPerDeg, gate.latitude * kRadPerDeg, radius);
}

// Multiply by a body's radius to get metres. Two gates on the equator 90 degrees apart give about
// 1.571. With no gate or one the sum is 0; writing i + 1 < size() avoids the wraparound of size()
// - 1 on an empty list.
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
  // The unit is chosen before rounding: 9999.6 prints as "10000 m", 10000 as "10.0 km".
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
  // Both edges fail, unlike the radius, where a distance equal to it passes. With altitude 1000
  // and threshold 100, 1100 is reported as above, 900 as below, and 1099 passes.
  if (altitude >= high || altitude <= low) {
    std::snprintf(text, sizeof text, "%s the band (%.0f m, band %.0f to %.0f m)", altitude >= high ? "above" : "below",
                  altitude, low, high);
    failed.emplace_back(text);
  }
  // A limit of 0 or less switches this test off.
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
