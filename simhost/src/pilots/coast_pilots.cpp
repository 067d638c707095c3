// Coasting, playback and carried vessels as pilots: each frame puts the vessels where they are.
#include "simhost/coast_pilots.h"

#include <algorithm>
#include <cmath>

#include "simhost/text.h"

namespace simhost {
namespace {

// Puts vessels on paths worked out elsewhere: a coast or a recording gives a surface fix for the
// time asked, and Apply copies it onto the vessel. A carrier lets its own pilot move it first, if
// it has one, then copies the result onto the vessels it carries. Saving, the orbit state and the
// check for unsavable times are handed on to that inner pilot.
void Apply(Vessel &v, const SurfaceFix &f) {
  v.lon = f.lon;
  v.lat = f.lat;
  v.alt = f.alt;
  v.heading = f.heading;
  v.airspeed = f.airspeed;
  v.landed = f.landed;
}

}  // namespace

void CoastPilot::Fly(Vessel &v, double t) {
  last_ = coast_.At(t);
  Apply(v, last_);
}

PlaybackPilot::PlaybackPilot(RecordedFlight flight, std::vector<const Body *> bodies, std::string file)
    : flight_(std::move(flight)), bodies_(std::move(bodies)), file_(std::move(file)) {}

void PlaybackPilot::Fly(Vessel &v, double t) {
  std::size_t ref = 0;
  const SurfaceFix f = flight_.At(t, ref);
  // The flight sets ref to an index into bodies_. An index past the end or a null entry leaves the
  // vessel on the body it has, and the fix is applied all the same.
  if (ref < bodies_.size() && bodies_[ref]) v.body = bodies_[ref];
  Apply(v, f);
}

void PlaybackPilot::WriteSection(std::string &out, const std::string &vessel, double t) const {
  if (file_.empty()) return;  // FLIGHTDATA in the ship block carries it on
  out += "BEGIN_REPLAY " + vessel + "\n";
  out += "  FILE " + file_ + "\n";
  // The offset moves on by t, so a flight started again at t = 0 is at the same recording time:
  // offset 100 saved at t = 20 writes 120.
  out += "  OFFSET " + FormatNumber(flight_.Offset() + t, 9) + "\n";
  out += "END_REPLAY\n";
}

std::optional<std::string> PlaybackPilot::Unsavable(double t) const {
  return file_.empty() ? std::nullopt : OffsetProblem(flight_.Offset() + t);
}

CarrierPilot::CarrierPilot(World &world, Pilots &pilots, OBJHANDLE carrier, std::unique_ptr<Pilot> own)
    : world_(world), pilots_(pilots), carrier_(carrier), own_(std::move(own)) {}

void CarrierPilot::Carry(OBJHANDLE carried) {
  pilots_.SetCarrier(carried, carrier_);
  carried_.push_back(carried);
}

void CarrierPilot::Fly(Vessel &v, double t) {
  if (own_) own_->Fly(v, t);
  if (v.handle != carrier_) return;  // a look ahead on a scratch vessel moves no one
  for (OBJHANDLE h : carried_) {
    Vessel *other = world_.Find(h);
    // Handles are looked up anew on each call, so a carried vessel that has gone, or is about to,
    // is passed over.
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
  if (own_) own_->WriteSection(out, vessel, t);
}

std::optional<StateVector> CarrierPilot::OrbitState(double t) const {
  return own_ ? own_->OrbitState(t) : std::nullopt;
}

std::optional<std::string> CarrierPilot::Unsavable(double t) const { return own_ ? own_->Unsavable(t) : std::nullopt; }

}  // namespace simhost
