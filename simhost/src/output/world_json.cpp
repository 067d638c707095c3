// The JSON dump of the world: every vessel with what class set-up gave it.
#include <utility>

#include "simhost/render.h"
#include "simhost/sim.h"
#include "simhost/units.h"
#include "writing.h"

namespace simhost {
namespace {

using output::AppendJsonNumber;
using output::AppendJsonString;
using output::AppendJsonVector;

// "key": number members, each after the separator.
template <std::size_t N>
void AppendNumbers(std::string &out, const char *separator, const std::pair<const char *, double> (&members)[N]) {
  // The separator precedes every member, the first included, so the caller must already have
  // written a member of the same object. Keys are copied without escaping and must be plain text.
  for (const auto &[key, value] : members) {
    out += separator;
    out += '"';
    out += key;
    out += "\": ";
    AppendJsonNumber(out, value);
  }
}

// A beacon as the vessel's module gave it; its pointers may be null.
void AppendBeacon(std::string &out, const BEACONLIGHTSPEC *b) {
  // A null beacon is written as null rather than skipped, so the array keeps one entry per beacon,
  // in the vessel's order.
  if (!b) {
    out += "null";
    return;
  }
  out += "{\"shape\": ";
  AppendJsonNumber(out, b->shape);
  out += ", \"pos\": ";
  if (b->pos)
    AppendJsonVector(out, *b->pos);
  else
    out += "null";
  out += ", \"col\": ";
  if (b->col)
    AppendJsonVector(out, *b->col);
  else
    out += "null";
  const std::pair<const char *, double> fields[] = {
      {"size", b->size}, {"falloff", b->falloff}, {"period", b->period}, {"duration", b->duration}, {"tofs", b->tofs}};
  AppendNumbers(out, ", ", fields);
  out += ", \"active\": ";
  out += b->active ? "true" : "false";
  out += '}';
}

}  // namespace

// Builds the whole document by hand in one string; the indentation lives in the literals, so a new
// member needs its own comma, newline and spaces.
std::string WorldJson(const Sim &sim) {
  std::string out = "{\n  \"time\": ";
  AppendJsonNumber(out, sim.world.SimTime());
  out += ",\n  \"vessels\": [";
  // The first vessel gets only a newline and later ones a comma before it, so no comma trails the
  // last element, which JSON forbids. beaconSep works the same way and starts afresh for each
  // vessel.
  const char *vesselSep = "\n";
  for (const Vessel *v : sim.world.Vessels()) {
    out += vesselSep;
    vesselSep = ",\n";
    out += "    {\n      \"name\": ";
    AppendJsonString(out, v->name);
    out += ",\n      \"class\": ";
    // The flag decides, not the text, so a vessel without a class name gives null and not an empty
    // string.
    if (v->hasClassName)
      AppendJsonString(out, v->className);
    else
      out += "null";
    out += ",\n      \"body\": ";
    if (v->body)
      AppendJsonString(out, v->body->name);
    else
      out += "null";
    out += ",\n      \"status\": ";
    out += v->landed ? "\"landed\"" : "\"flying\"";
    // Angles are converted from radians to degrees on the way out, so a lon of pi/2 is written as
    // about 90; the other values go out as they are held.
    const std::pair<const char *, double> numbers[] = {{"lon", v->lon * kDegPerRad},
                                                       {"lat", v->lat * kDegPerRad},
                                                       {"alt", v->alt},
                                                       {"heading", v->heading * kDegPerRad},
                                                       {"airspeed", v->airspeed},
                                                       {"mass", v->mass},
                                                       {"size", v->size},
                                                       {"empty_mass", v->emptyMass}};
    AppendNumbers(out, ",\n      ", numbers);
    out += ",\n      \"touchdown\": [";
    for (std::size_t i = 0; i < v->touchdown.size(); ++i) {
      if (i) out += ", ";
      AppendJsonVector(out, v->touchdown[i]);
    }
    out += "],\n      \"beacons\": [";
    const char *beaconSep = "\n";
    for (const BEACONLIGHTSPEC *b : v->beacons) {
      out += beaconSep;
      beaconSep = ",\n";
      out += "        ";
      AppendBeacon(out, b);
    }
    // With no beacons the bracket closes at once and gives []; otherwise it goes on a line of its
    // own below the last beacon.
    out += v->beacons.empty() ? "]\n    }" : "\n      ]\n    }";
  }
  // The same choice for the vessel list, so an empty world is still valid JSON.
  out += sim.world.Vessels().empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

Result<> WriteWorldJson(const Sim &sim, const std::string &path) { return output::Written(path, WorldJson(sim)); }

}  // namespace simhost
