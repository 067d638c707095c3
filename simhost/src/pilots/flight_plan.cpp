// Flight plans and replays: positions as exact functions of simulation time.
#include "simhost/pilots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "between.h"
#include "simhost/flight_recording.h"
#include "simhost/text.h"
#include "simhost/units.h"

namespace simhost {
namespace {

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

// Where a vessel at the point p (of any length) moving along t is: longitude, latitude and
// heading (0 north, pi/2 east), from one pass of trigonometry, since the local east and north
// come from p's own components.
struct Fix {
  double lon = 0.0, lat = 0.0, heading = 0.0;  // [rad]
};

Fix FixAt(const VECTOR3 &p, const VECTOR3 &t) {
  const double horizontal = std::sqrt(p.x * p.x + p.z * p.z);  // |p| cos(lat)
  Fix fix;
  fix.lon = std::atan2(p.z, p.x);
  fix.lat = std::atan2(p.y, horizontal);
  // cos and sin of the longitude; at a pole the longitude is what atan2 made of it.
  double cl = 1.0, sl = 0.0;
  if (horizontal > 0.0) {
    cl = p.x / horizontal;
    sl = p.z / horizontal;
  } else {
    cl = std::cos(fix.lon);
    sl = std::sin(fix.lon);
  }
  // east (-sl, 0, cl) and north (-sin(lat) cl, cos(lat), -sin(lat) sl), the latter times |p|.
  const double east = -sl * t.x + cl * t.z;
  const double north = -p.y * cl * t.x + horizontal * t.y - p.y * sl * t.z;
  const double heading = std::atan2(east, north);  // (-pi, pi]: one turn added is the wrap
  fix.heading = heading < 0.0 ? heading + 2.0 * std::numbers::pi : heading;
  return fix;
}

}  // namespace

FlightPlanPilot::FlightPlanPilot(double start, std::vector<Waypoint> waypoints)
    : start_(start), waypoints_(std::move(waypoints)) {}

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
    leg.angle = std::atan2(Norm(Cross(leg.from, leg.to)), Dot(leg.from, leg.to));
    leg.sinAngle = std::sin(leg.angle);
    leg.cosAngle = std::cos(leg.angle);
    leg.begin = begin;
    leg.duration = w.airspeed > 0.0 ? leg.angle * radius / w.airspeed : 0.0;
    leg.alt0 = alt;
    leg.alt1 = w.alt;
    leg.airspeed = w.airspeed;
    if (leg.sinAngle > 1e-12) finalHeading_ = FixAt(leg.to, Mix(-leg.cosAngle, leg.from, 1.0, leg.to)).heading;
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
  // Time mostly runs forward: the search starts at the leg flown last.
  if (current_ >= legs_.size() || tau < legs_[current_].begin) current_ = 0;
  while (current_ < legs_.size() && tau >= legs_[current_].begin + legs_[current_].duration) ++current_;
  if (current_ == legs_.size()) {
    const Leg &last = legs_.back();
    const Fix end = FixAt(last.to, last.to);
    FlyAt(v, end.lon, end.lat, last.alt1, finalHeading_, 0.0);
    return;
  }
  const Leg &leg = legs_[current_];
  const double s = leg.duration > 0.0 ? (tau - leg.begin) / leg.duration : 1.0;
  const double alt = leg.alt0 + s * (leg.alt1 - leg.alt0);
  if (leg.sinAngle <= 1e-12) {
    // Antipodal ends have no single great circle: go straight through the coordinates.
    const double lon0 = std::atan2(leg.from.z, leg.from.x), lat0 = std::asin(std::clamp(leg.from.y, -1.0, 1.0));
    const double lon1 = std::atan2(leg.to.z, leg.to.x), lat1 = std::asin(std::clamp(leg.to.y, -1.0, 1.0));
    FlyAt(v, lon0 + s * (lon1 - lon0), lat0 + s * (lat1 - lat0), alt, v.heading, leg.airspeed);
    return;
  }
  // The point a (= angle - b) short of the leg's end and b past its start: one sine and cosine,
  // the rest by the angle-difference formulas.
  const double b = s * leg.angle, sb = std::sin(b), cb = std::cos(b);
  const double sa = leg.sinAngle * cb - leg.cosAngle * sb, ca = leg.cosAngle * cb + leg.sinAngle * sb;
  const VECTOR3 p = Mix(sa / leg.sinAngle, leg.from, sb / leg.sinAngle, leg.to);
  const Fix fix = FixAt(p, Mix(-ca, leg.from, cb, leg.to));
  FlyAt(v, fix.lon, fix.lat, alt, fix.heading, leg.airspeed);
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
  out += "  START " + FormatNumber(std::max(0.0, -tau), 9) + "\n";
  for (std::size_t i = first; i < waypoints_.size(); ++i) {
    const Waypoint &w = waypoints_[i];
    out += "  WAYPOINT " + FormatNumber(w.lon, 9) + " " + FormatNumber(w.lat, 9) + " " + FormatNumber(w.alt, 4) + " " +
           FormatPositive(w.airspeed, 4) + "\n";
  }
  out += "END_FLIGHTPLAN\n";
}

ReplayPilot::ReplayPilot(std::string file, std::shared_ptr<const std::vector<ReplaySample>> samples, double offset)
    : file_(std::move(file)), samples_(std::move(samples)), offset_(offset) {}

ReplaySample ReplayPilot::At(double tr) const {
  if (samples_->empty()) return {};
  if (tr <= samples_->front().t) return samples_->front();
  if (tr >= samples_->back().t) return samples_->back();
  auto it = std::upper_bound(samples_->begin(), samples_->end(), tr,
                             [](double value, const ReplaySample &s) { return value < s.t; });
  const ReplaySample &b = *it;
  const ReplaySample &a = *(it - 1);
  const double s = b.t > a.t ? Fraction(tr, a.t, b.t) : 1.0;
  ReplaySample r;
  r.t = tr;
  r.lon = WrapDeg180(a.lon + s * TurnDeg(a.lon, b.lon));
  r.lat = Between(a.lat, b.lat, s);
  r.alt = Between(a.alt, b.alt, s);
  r.airspeed = Between(a.airspeed, b.airspeed, s);
  r.heading = WrapTwoPi((a.heading + s * TurnDeg(a.heading, b.heading)) * kRadPerDeg) * kDegPerRad;
  return r;
}

void ReplayPilot::Fly(Vessel &v, double t) {
  if (samples_->empty()) return;
  const ReplaySample r = At(t + offset_);
  v.lon = r.lon * kRadPerDeg;
  v.lat = r.lat * kRadPerDeg;
  v.alt = r.alt;
  v.airspeed = r.airspeed;
  v.heading = WrapTwoPi(r.heading * kRadPerDeg);
  v.landed = false;
}

std::optional<std::string> ReplayPilot::Unsavable(double t) const { return OffsetProblem(offset_ + t); }

void ReplayPilot::WriteSection(std::string &out, const std::string &vessel, double t) const {
  out += "BEGIN_REPLAY " + vessel + "\n";
  out += "  FILE " + file_ + "\n";
  out += "  OFFSET " + FormatNumber(offset_ + t, 9) + "\n";
  out += "END_REPLAY\n";
}

}  // namespace simhost
