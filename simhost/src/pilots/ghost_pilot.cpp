// A ghost: a recorded race flown again beside a live racer, in step with the racer's race time.
#include <algorithm>
#include <cmath>

#include "between.h"
#include "simhost/pilots.h"
#include "simhost/text.h"
#include "simhost/units.h"

namespace simhost {
namespace {

// The initial great-circle bearing from a to b [deg], 0 north, 90 east; none for one point.
std::optional<double> Bearing(const GhostSample &a, const GhostSample &b) {
  const double lat1 = a.lat * kRadPerDeg, lat2 = b.lat * kRadPerDeg;
  const double dlon = TurnDeg(a.lon, b.lon) * kRadPerDeg;
  const double y = std::sin(dlon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon);
  if (std::abs(x) < 1e-15 && std::abs(y) < 1e-15) return std::nullopt;
  return WrapTwoPi(std::atan2(y, x)) * kDegPerRad;
}

}  // namespace

GhostPilot::GhostPilot(std::string log, std::string racer, std::shared_ptr<const GhostRun> run,
                       std::shared_ptr<const RaceStart> raceStart)
    : log_(std::move(log)), racer_(std::move(racer)), run_(std::move(run)), raceStart_(std::move(raceStart)) {}

ReplaySample GhostPilot::At(double tr) const {
  const std::vector<GhostSample> &s = run_->samples;
  ReplaySample r;
  r.t = tr;
  if (s.empty()) return r;
  // The segment that holds tr; its ends give the heading even where the ghost holds still.
  auto it = std::upper_bound(s.begin(), s.end(), tr, [](double value, const GhostSample &g) { return value < g.t; });
  const std::size_t hi = std::clamp<std::size_t>(static_cast<std::size_t>(it - s.begin()), 1, s.size() - 1);
  const GhostSample &a = s.size() > 1 ? s[hi - 1] : s[0];
  const GhostSample &b = s.size() > 1 ? s[hi] : s[0];
  const double f = b.t > a.t ? std::clamp(Fraction(tr, a.t, b.t), 0.0, 1.0) : 1.0;
  r.lon = WrapDeg180(a.lon + f * TurnDeg(a.lon, b.lon));
  r.lat = Between(a.lat, b.lat, f);
  r.alt = Between(a.alt, b.alt, f);
  r.airspeed = Between(a.airspeed, b.airspeed, f);
  r.heading = Bearing(a, b).value_or(0.0);
  return r;
}

void GhostPilot::Fly(Vessel &v, double t) {
  if (run_->samples.empty()) return;
  const std::optional<double> &start = raceStart_->at;
  const bool racing = start.has_value();
  const ReplaySample r = At(racing ? run_->timerStart + (t - *start) : run_->timerStart);
  v.lon = r.lon * kRadPerDeg;
  v.lat = r.lat * kRadPerDeg;
  v.alt = r.alt;
  // Waiting at the start it stands still; past the recording's end it holds there.
  const bool moving = racing && t - *start + run_->timerStart < run_->samples.back().t;
  v.airspeed = moving ? r.airspeed : 0.0;
  v.heading = WrapTwoPi(r.heading * kRadPerDeg);
  v.landed = false;
}

void GhostPilot::WriteSection(std::string &out, const std::string &vessel, double) const {
  out += "BEGIN_GHOST " + vessel + "\n";
  out += "  LOG " + log_ + "\n";
  out += "  RACER " + racer_ + "\n";
  out += "END_GHOST\n";
}

}  // namespace simhost
