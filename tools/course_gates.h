// A course's checkpoints as the plug-in reads them from a track file, for tools that measure a
// flight against them (the command's end-of-run summary, the report's stops), and the pass tests
// told in words.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "simhost/result.h"

struct Checkpoint;

namespace vtools {

struct CourseGate {
  std::string name;
  double longitude = 0.0, latitude = 0.0;          // [deg]
  double altitude = 0.0, altitudeThreshold = 0.0;  // [m]
  double radius = 0.0;                             // [m]
  double maxSpeed = 0.0;                           // [m/s], 0: no limit
};

// The checkpoints of the track file, read by the plug-in's own course reader; refused for a file
// the plug-in would not open or that defines no course (the plug-in's reader does not tell which).
simhost::Result<std::vector<CourseGate>> ReadCourseGates(const std::string &path);
// The gate of a checkpoint as the plug-in's reader built it.
CourseGate GateOf(const Checkpoint &c);

// Courses already read in a run, so that a file is read again only when it changed meanwhile
// (by its size and time of last change).
class ReadCourses {
 public:
  // The gates read from path, which had its present size and time then.
  void Keep(const std::string &path, std::vector<CourseGate> gates);
  // ReadCourseGates(path), from what was kept when the file is unchanged.
  simhost::Result<std::vector<CourseGate>> Read(const std::string &path) const;

 private:
  struct Kept {
    std::uintmax_t size = 0;
    std::int64_t changed = 0;
    std::vector<CourseGate> gates;
  };
  std::map<std::string, Kept> kept_;  // by the file's canonical path
};

// From a point [rad] to the gate's centre along the sphere of that radius, as the instrument
// measures it.
double DistanceToGate(const CourseGate &gate, double lon, double lat, double radius);
// The course's legs added up as angles [rad]: its length on a sphere of radius 1.
double AngularLength(const std::vector<CourseGate> &gates);

// A distance for people: metres, or kilometres from 10 km on.
std::string Metres(double m);
// Which pass tests of the gate a vessel fails at that distance [m] from its centre, altitude [m]
// and airspeed [m/s], in words: "radius (500 m, 1.2 km outside), above the band (...)". The
// band counts strictly inside, as the race engine does.
std::string FailedPassTests(const CourseGate &gate, double distance, double altitude, double airspeed);

}  // namespace vtools
