// A course's checkpoints as the plug-in reads them from a track file, for tools that measure a
// flight against them (the command's end-of-run summary, the report's stops), and the pass tests
// told in words.
#pragma once

#include <string>
#include <vector>

#include "simhost/result.h"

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
