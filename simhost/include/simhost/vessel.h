// A vessel and the body it is on, as the world keeps them: where it is, how it moves, and what
// its class gave it. What other rooms keep of a vessel (its displays, its module's interface,
// its pilot, the lines a save writes back) they keep in their own tables by its handle.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/orbit.h"

namespace simhost {

struct BodySpec;

// VESSELSTATUS::status of a vessel on the ground (0: flying).
inline constexpr int kStatusLanded = 1;

struct Body {
  std::string name;
  double radius;     // mean radius [m]
  double gravity;    // surface gravity at the mean radius [m/s^2]
  VECTOR3 position;  // global position [m]
  OBJHANDLE handle;
  const BodySpec *spec = nullptr;  // mass and rotation; null for a body of the host's own (tests)
};

// The body's mass and rotation; a body of the host's own (a test sphere) gets a mass that gives
// its surface gravity, and does not turn.
BodySpec SpecOf(const Body &body);

struct Vessel {
  OBJHANDLE handle = nullptr;
  std::string name;
  std::string className;
  bool hasClassName = true;
  const Body *body = nullptr;
  double lon = 0.0;       // [rad]
  double lat = 0.0;       // [rad]
  double alt = 0.0;       // over the body's mean radius [m]
  double heading = 0.0;   // [rad], 0 north, pi/2 east
  double airspeed = 0.0;  // [m/s]
  double mass = 1000.0;   // [kg]
  bool landed = true;
  bool orbiting = false;       // in free flight on an orbit (STATUS Orbiting), not in level flight
  double verticalSpeed = 0.0;  // [m/s]
  double forwardAccel = 0.0;   // kinematic acceleration along the heading [m/s^2]
  double verticalAccel = 0.0;  // kinematic acceleration upward [m/s^2]

  // What class set-up gave the vessel.
  double size = 10.0;         // [m]
  double emptyMass = 1000.0;  // [kg]
  std::array<VECTOR3, 3> touchdown{};
  bool hasTouchdown = false;
  std::vector<BEACONLIGHTSPEC *> beacons;  // owned by the vessel's module object

  bool pendingDelete = false;
  bool retired = false;  // out of the world, waiting to be destroyed
};

// A vessel to be put into the world: a scenario's ship or CREATE event, oapiCreateVessel, a
// ghost. Angles in radians.
struct VesselInit {
  std::string name;
  std::string className;  // empty: a vessel without a class
  std::string body = "Earth";
  double lon = 0.0;            // [rad]
  double lat = 0.0;            // [rad]
  double alt = 0.0;            // [m]
  double heading = 0.0;        // [rad]
  double airspeed = 0.0;       // [m/s]
  std::optional<double> mass;  // [kg]; default: what class set-up gives
  bool landed = true;
  bool orbiting = false;
  // Coasting from this ecliptic state relative to the body at the time of creation; the place
  // above is then where the coast puts it.
  std::optional<StateVector> state;
  std::optional<KeplerOrbit> orbit;  // the orbit of `state`, when its reader has worked it out
};

// Vessels as scenarios give them: position and heading in degrees.
VesselInit LandedVessel(const std::string &name, double lonDeg, double latDeg, const std::string &className = "",
                        const std::string &body = "Earth");
VesselInit FlyingVessel(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                        double headingDeg = 0.0, const std::string &className = "DeltaGlider",
                        const std::string &body = "Earth");

}  // namespace simhost
