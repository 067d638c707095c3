// Coasting, playback and carried vessels as pilots: each frame puts the vessels where they are.
#include "simhost/coast_pilots.h"

#include <algorithm>
#include <cmath>

#include "simhost/catalogue.h"
#include "simhost/mjd.h"
#include "simhost/scenario.h"

namespace simhost {
namespace {

// Pilots here set a vessel's place each frame from a coast, a recording or the vessel carrying it,
// and EclipticState turns the result back into a state vector. A coast or recording yields a
// SurfaceFix that Apply copies into the vessel, except its vertical speed. A carrier flies its own
// pilot first and then copies its motion to the vessels it holds.
void Apply(Vessel &v, const SurfaceFix &f) {
  v.lon = f.lon;
  v.lat = f.lat;
  v.alt = f.alt;
  v.heading = f.heading;
  v.airspeed = f.airspeed;
  v.landed = f.landed;
}

}  // namespace

// Without a catalogue entry the mass follows from surface gravity, M = g R^2 / G: 9.81 m/s^2 and
// 6.371e6 m give about 5.97e24 kg. The rotation fields stay zero, which Compute takes as a body
// that does not turn.
BodySpec SpecOf(const Body &body) {
  if (body.spec) return *body.spec;
  BodySpec s{};
  s.name = body.name;
  s.radius = body.radius;
  s.mass = body.gravity * body.radius * body.radius / kGravitationalConstant;
  return s;
}

StateVector EclipticState(const World &world, const Vessel &v) {
  // A carried vessel is where its carrier is, to the last digit a save writes.
  if (const Vessel *carrier = v.carriedBy ? world.Find(v.carriedBy) : nullptr; carrier && carrier != &v)
    return EclipticState(world, *carrier);
  const Pilot *pilot = v.pilot.get();
  // A carrier's wrapper hides the pilot that really flies it, so it is opened before looking for a
  // coast.
  if (const auto *carrier = dynamic_cast<const CarrierPilot *>(pilot)) pilot = carrier->Own();
  // The orbit gives the state directly, without a detour through surface coordinates.
  if (const auto *coast = dynamic_cast<const CoastPilot *>(pilot); coast && !v.landed)
    return coast->StateAt(world.SimTime());
  SurfaceState s;
  s.lon = v.lon;
  s.lat = v.lat;
  s.radius = v.body->radius + v.alt;
  if (!v.landed) {
    const double up = v.verticalSpeed;
    // Airspeed is the full length of the velocity: 100 m/s with 60 m/s of climb leaves 80 m/s
    // level. The clamp keeps a climb slightly above the airspeed from giving NaN.
    const double horizontal = std::sqrt(std::max(0.0, v.airspeed * v.airspeed - up * up));
    s.east = horizontal * std::sin(v.heading);
    s.north = horizontal * std::cos(v.heading);
    s.up = up;
  }
  return FromSurface(OrientationAt(SpecOf(*v.body), world.Mjd()), s);
}

void CoastPilot::Fly(Vessel &v, double t) {
  last_ = coast_.At(t);
  Apply(v, last_);
}

PlaybackPilot::PlaybackPilot(RecordedFlight flight, std::vector<const Body *> bodies, std::string file)
    : flight_(std::move(flight)), bodies_(std::move(bodies)), file_(std::move(file)) {}

void PlaybackPilot::Fly(Vessel &v, double t) {
  std::size_t ref = 0;
  const SurfaceFix f = flight_.At(t, ref);
  // A reference without a known body leaves the vessel at the body it already had.
  if (ref < bodies_.size() && bodies_[ref]) v.body = bodies_[ref];
  Apply(v, f);
}

void PlaybackPilot::WriteSection(std::string &out, const std::string &vessel, double t) const {
  if (file_.empty()) return;  // FLIGHTDATA in the ship block carries it on
  out += "BEGIN_REPLAY " + vessel + "\n";
  out += "  FILE " + file_ + "\n";
  // Adding the elapsed time lets the replay resume where it was: offset 30 saved at t = 12.5
  // becomes 42.5.
  out += "  OFFSET " + FormatNumber(flight_.Offset() + t, 9) + "\n";
  out += "END_REPLAY\n";
}

CarrierPilot::CarrierPilot(World &world, const Vessel &carrier, std::unique_ptr<Pilot> own)
    : world_(world), carrier_(carrier.handle), own_(std::move(own)) {}

void CarrierPilot::Carry(Vessel &carried) {
  carried.carriedBy = carrier_;
  carried_.push_back(carried.handle);
}

void CarrierPilot::Fly(Vessel &v, double t) {
  if (own_) own_->Fly(v, t);
  if (v.handle != carrier_) return;  // a look ahead on a scratch vessel moves no one
  for (OBJHANDLE h : carried_) {
    Vessel *other = world_.Find(h);
    // Carried vessels are held by handle and looked up anew each frame, so one that has gone is
    // skipped.
    if (!other || other->pendingDelete) continue;
    other->body = v.body;
    other->lon = v.lon;
    other->lat = v.lat;
    other->alt = v.alt;
    other->heading = v.heading;
    other->airspeed = v.airspeed;
    other->verticalSpeed = v.verticalSpeed;
    other->landed = v.landed;
  }
}

void CarrierPilot::WriteSection(std::string &out, const std::string &vessel, double t) const {
  if (const auto *own = dynamic_cast<const ScenarioPilot *>(own_.get())) own->WriteSection(out, vessel, t);
}

}  // namespace simhost
