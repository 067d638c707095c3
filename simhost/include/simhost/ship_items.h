// The generic items of a ship block (the ones the simulator reads for every vessel) parsed into
// the values the stand-in acts on; every other line belongs to the vessel's class.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/orbiter_api.h"
#include "simhost/orbit.h"
#include "simhost/result.h"

namespace simhost {

// Flying is the stand-in's own: a vessel in level flight given by altitude and airspeed.
enum class ShipStatus { Landed, Orbiting, Flying };

struct DockLink {
  int dock = 0;        // this vessel's port
  int otherDock = 0;   // the partner's port
  std::string vessel;  // the partner
};

struct ShipItems {
  ShipStatus status = ShipStatus::Landed;
  std::string body = "Earth";
  double lon = 0.0;  // [deg]
  double lat = 0.0;  // [deg]
  bool hasPos = false;
  double heading = 0.0;        // [deg]
  double alt = 0.0;            // [m]: a flying vessel's altitude, a landed one's height over the ground
  double airspeed = 0.0;       // [m/s], flying vessels
  std::optional<double> mass;  // [kg]
  std::string base;            // BASE name; pad 0: the base's centre
  int pad = 0;
  std::optional<VECTOR3> rpos;  // [m], ecliptic frame
  std::optional<VECTOR3> rvel;  // [m/s]
  std::optional<OrbitalElements> elements;
  VECTOR3 arot{};              // [deg]
  VECTOR3 vrot{};              // [deg/s]
  std::optional<double> fuel;  // level of the first tank, 0 to 1
  bool flightData = false;
  std::vector<DockLink> docks;
  std::optional<DockLink> attached;  // dock = the attachment point, otherDock = the parent's
  // Lines written back as they came (the reader fills them): generic items the stand-in keeps
  // but does not model, and the class's own lines, each in file order. They are views into the
  // scenario's text (Scenario::text), which whoever keeps them keeps too.
  std::vector<std::string_view> keptLines;
  std::vector<std::string_view> classLines;
};

// Generic: acted on. Kept: a generic item whose line the caller keeps for the save (its values
// may still be read, as FUEL's). Class: the class's own line.
enum class ItemKind { Generic, Kept, Class };

// One cleaned line of a ship block (comment and surrounding blanks removed). Item names match
// by prefix, any letter case, as in the simulator. A line of a generic item that is wrong is
// refused with what is wrong (no file or line: the caller knows them).
Result<ItemKind> ReadShipItem(std::string_view line, ShipItems &ship);

}  // namespace simhost
