// A vessel and the body it is on, as the world keeps them.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/displays.h"

namespace simhost {

struct VesselModule;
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

struct Vessel;

// Flies a vessel: puts it where it is at simulation time t.
class Pilot {
 public:
  virtual ~Pilot() = default;
  virtual void Fly(Vessel &vessel, double t) = 0;
};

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
  std::unique_ptr<Pilot> pilot;

  // Lines of the vessel's scenario block that the host keeps for the save: generic items it
  // does not model (AROT, PRPLEVEL, DOCKINFO, ...) and the class's own lines, each in order;
  // views into the text of the scenario it came from, held here for them.
  std::vector<std::string_view> keptItems;
  std::vector<std::string_view> classItems;
  std::shared_ptr<const std::string> scenarioText;
  std::string base;  // BASE it stands on, written back while it has not moved
  int pad = 0;
  bool orbiting = false;          // read as STATUS Orbiting: saved with RPOS and RVEL
  double groundHeight = 0.0;      // a landed vessel's ALT (its reference point over the ground) [m]
  OBJHANDLE carriedBy = nullptr;  // the docked or attached vessel that moves it
};

struct VesselInit {
  std::string name;
  std::string className;
  std::string body = "Earth";
  double lon = 0.0;            // [rad]
  double lat = 0.0;            // [rad]
  double alt = 0.0;            // [m]
  double heading = 0.0;        // [rad]
  double airspeed = 0.0;       // [m/s]
  std::optional<double> mass;  // [kg]; default: what class set-up gives
  bool landed = true;
};

// Vessels as scenarios give them: position and heading in degrees.
VesselInit LandedVessel(const std::string &name, double lonDeg, double latDeg, const std::string &className = "",
                        const std::string &body = "Earth");
VesselInit FlyingVessel(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                        double headingDeg = 0.0, const std::string &className = "DeltaGlider",
                        const std::string &body = "Earth");

}  // namespace simhost
