// Flight plans and replays: positions as exact functions of simulation time.
#include "simhost/pilots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simhost/scenario.h"
#include "simhost/units.h"

namespace simhost {
namespace {

// Angles in radians to a point on the unit sphere: y points to the north pole, longitude 0 lies on
// x and pi/2 on z. HeadingOf, PlaceAt and Fly undo it, so the axes must change in all of them
// together.
VECTOR3 Unit(double lon, double lat) {
  const double cp = std::cos(lat);
  return {cp * std::cos(lon), std::sin(lat), cp * std::sin(lon)};
}

double Dot(const VECTOR3 &a, const VECTOR3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

VECTOR3 Cross(const VECTOR3 &a, const VECTOR3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Norm(const VECTOR3 &a) { return std::sqrt(Dot(a, a)); }

VECTOR3 Mix(double ka, const VECTOR3 &a, double kb, const VECTOR3 &b) {
  return {ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z};
}

// (-180, 180]
double WrapDeg180(double a) {
  // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 190 becomes
  // -170, and -180 becomes 180.
  a = std::fmod(a, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return a;
}

// The direction of motion t at the point p, as a heading: 0 north, pi/2 east.
double HeadingOf(const VECTOR3 &p, const VECTOR3 &t) {
  const double lon = std::atan2(p.z, p.x);
  const double lat = std::asin(std::clamp(p.y, -1.0, 1.0));
  const VECTOR3 east{-std::sin(lon), 0.0, std::cos(lon)};
  const VECTOR3 north{-std::sin(lat) * std::cos(lon), std::cos(lat), -std::sin(lat) * std::sin(lon)};
  return WrapTwoPi(std::atan2(Dot(t, east), Dot(t, north)));
}

void PlaceAt(Vessel &v, const VECTOR3 &p, double alt, double heading, double airspeed) {
  v.lon = std::atan2(p.z, p.x);
  v.lat = std::asin(std::clamp(p.y / std::max(Norm(p), 1e-300), -1.0, 1.0));
  v.alt = alt;
  v.heading = heading;
  v.airspeed = airspeed;
  v.landed = false;
}

}  // namespace

FlightPlanPilot::FlightPlanPilot(double start, std::vector<Waypoint> waypoints)
    : start_(start), waypoints_(std::move(waypoints)) {}

// Runs once, at the first Fly at or after the start time, so the route begins wherever the vessel
// is by then. Each leg starts where the last one ended, and its begin counts seconds from start_.
void FlightPlanPilot::SetOff(const Vessel &v) {
  underway_ = true;
  finalHeading_ = v.heading;
  const double radius = v.body ? v.body->radius : 1.0;
  VECTOR3 from = Unit(v.lon, v.lat);
  double alt = v.alt, begin = 0.0;
  legs_.clear();
  legs_.reserve(waypoints_.size());
  for (const Waypoint &w : waypoints_) {
    Leg leg;
    leg.from = from;
    leg.to = Unit(w.lon * kRadPerDeg, w.lat * kRadPerDeg);
    // atan2 of sine and cosine stays accurate for very short and nearly opposite legs, where acos
    // of the dot product loses digits.
    leg.angle = std::atan2(Norm(Cross(leg.from, leg.to)), Dot(leg.from, leg.to));
    leg.begin = begin;
    // Time over the ground, altitude left out: 0.01 rad at radius 6,000,000 and airspeed 200 takes
    // 300 s. With no airspeed, or both ends at one place, the leg takes no time and Fly passes
    // over it, so its altitude change happens at once.
    leg.duration = w.airspeed > 0.0 ? leg.angle * radius / w.airspeed : 0.0;
    leg.alt0 = alt;
    leg.alt1 = w.alt;
    leg.airspeed = w.airspeed;
    if (std::sin(leg.angle) > 1e-12) {
      const VECTOR3 tangent = Mix(-std::cos(leg.angle), leg.from, 1.0, leg.to);
      finalHeading_ = HeadingOf(leg.to, tangent);
    }
    legs_.push_back(leg);
    begin += leg.duration;
    from = leg.to;
    alt = w.alt;
  }
}

double FlightPlanPilot::ArrivalTime() const {
  return start_ + (legs_.empty() ? 0.0 : legs_.back().begin + legs_.back().duration);
}

void FlightPlanPilot::Fly(Vessel &v, double t) {
  const double tau = t - start_;
  if (tau < 0.0) return;  // waiting for START
  if (!underway_) SetOff(v);
  if (legs_.empty()) return;
  for (const Leg &leg : legs_) {
    if (tau >= leg.begin + leg.duration) continue;
    const double s = leg.duration > 0.0 ? (tau - leg.begin) / leg.duration : 1.0;
    const double alt = leg.alt0 + s * (leg.alt1 - leg.alt0);
    const double sinAngle = std::sin(leg.angle);
    if (sinAngle <= 1e-12) {
      // Antipodal ends have no single great circle: go straight through the coordinates.
      const double lon0 = std::atan2(leg.from.z, leg.from.x), lat0 = std::asin(std::clamp(leg.from.y, -1.0, 1.0));
      const double lon1 = std::atan2(leg.to.z, leg.to.x), lat1 = std::asin(std::clamp(leg.to.y, -1.0, 1.0));
      const VECTOR3 p = Unit(lon0 + s * (lon1 - lon0), lat0 + s * (lat1 - lat0));
      PlaceAt(v, p, alt, v.heading, leg.airspeed);
      return;
    }
    // Spherical interpolation: a is the angle still to go, b the angle covered. The sine weights
    // keep p on the sphere and the ground speed even; halfway along a 90 degree leg both are about
    // 0.707.
    const double a = (1.0 - s) * leg.angle, b = s * leg.angle;
    const VECTOR3 p = Mix(std::sin(a) / sinAngle, leg.from, std::sin(b) / sinAngle, leg.to);
    // The derivative of p by s without its positive factor angle / sinAngle, since HeadingOf needs
    // only the direction.
    const VECTOR3 tangent = Mix(-std::cos(a), leg.from, std::cos(b), leg.to);
    PlaceAt(v, p, alt, HeadingOf(p, tangent), leg.airspeed);
    return;
  }
  PlaceAt(v, legs_.back().to, legs_.back().alt1, finalHeading_, 0.0);
}

void FlightPlanPilot::WriteSection(std::string &out, const std::string &vessel, double t) const {
  const double tau = t - start_;
  std::size_t first = 0;
  if (underway_) {
    // The leg under way continues from where the vessel is now (the saved position), which lies
    // on the same great circle.
    while (first < legs_.size() && tau >= legs_[first].begin + legs_[first].duration) ++first;
    if (first == legs_.size()) return;
  }
  out += "BEGIN_FLIGHTPLAN " + vessel + "\n";
  // Times in a save count from the moment of saving: a start at 100 saved at t=40 gives START 60,
  // and a flight under way gives START 0.
  out += "  START " + FormatNumber(std::max(0.0, -tau), 9) + "\n";
  // SetOff makes one leg for each waypoint, so the index of the first unfinished leg is also that
  // of the first waypoint still ahead.
  for (std::size_t i = first; i < waypoints_.size(); ++i) {
    const Waypoint &w = waypoints_[i];
    out += "  WAYPOINT " + FormatNumber(w.lon, 9) + " " + FormatNumber(w.lat, 9) + " " + FormatNumber(w.alt, 4) + " " +
           FormatNumber(w.airspeed, 4) + "\n";
  }
  out += "END_FLIGHTPLAN\n";
}

ReplayPilot::ReplayPilot(std::string file, std::vector<ReplaySample> samples, double offset)
    : file_(std::move(file)), samples_(std::move(samples)), offset_(offset) {}

ReplaySample ReplayPilot::At(double tr) const {
  if (samples_.empty()) return {};
  if (tr <= samples_.front().t) return samples_.front();
  if (tr >= samples_.back().t) return samples_.back();
  // Samples must be in time order. The returns above put tr strictly between the ends, so both it
  // and it - 1 exist; where samples share a time, the last of them becomes a.
  auto it = std::upper_bound(samples_.begin(), samples_.end(), tr,
                             [](double value, const ReplaySample &s) { return value < s.t; });
  const ReplaySample &b = *it;
  const ReplaySample &a = *(it - 1);
  const double span = b.t - a.t;
  const double s = span > 0.0 ? (tr - a.t) / span : 1.0;
  ReplaySample r;
  r.t = tr;
  // The difference is wrapped so that the path takes the short way over the 180 degree meridian:
  // from 179 to -179 is +2, so halfway is 180, not 0.
  r.lon = WrapDeg180(a.lon + s * WrapDeg180(b.lon - a.lon));
  r.lat = a.lat + s * (b.lat - a.lat);
  r.alt = a.alt + s * (b.alt - a.alt);
  r.airspeed = a.airspeed + s * (b.airspeed - a.airspeed);
  r.heading = WrapTwoPi((a.heading + s * WrapDeg180(b.heading - a.heading)) * kRadPerDeg) * kDegPerRad;
  return r;
}

void ReplayPilot::Fly(Vessel &v, double t) {
  if (samples_.empty()) return;
  const ReplaySample r = At(t + offset_);
  v.lon = r.lon * kRadPerDeg;
  v.lat = r.lat * kRadPerDeg;
  v.alt = r.alt;
  v.airspeed = r.airspeed;
  v.heading = WrapTwoPi(r.heading * kRadPerDeg);
  v.landed = false;
}

void ReplayPilot::WriteSection(std::string &out, const std::string &vessel, double t) const {
  out += "BEGIN_REPLAY " + vessel + "\n";
  out += "  FILE " + file_ + "\n";
  // A save restarts at time 0, so the time already played is added: offset 30 saved at t=12
  // becomes 42.
  out += "  OFFSET " + FormatNumber(offset_ + t, 9) + "\n";
  out += "END_REPLAY\n";
}

}  // namespace simhost
