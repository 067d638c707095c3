// Writing the world as a scenario that the stand-in reads back to continue the run.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "simhost/host_files.h"
#include "simhost/pilots.h"
#include "simhost/scenario.h"
#include "simhost/scenario_player.h"
#include "simhost/units.h"

namespace simhost {
namespace {

void WriteShip(std::string &out, const Vessel &v) {
  out += v.hasClassName ? v.name + ":" + v.className + "\n" : v.name + "\n";
  out += std::string("  STATUS ") + (v.landed ? "Landed " : "Flying ") + v.body->name + "\n";
  out += "  POS " + FormatNumber(v.lon * kDegPerRad, 9) + " " + FormatNumber(v.lat * kDegPerRad, 9) + "\n";
  // A heading a hair below a full turn rounds to 360.0, which reads back as 0 rad: the same
  // direction, but not the same heading on a display. Written as the 0.0 it reads back as.
  std::string heading = FormatNumber(v.heading * kDegPerRad, 6);
  if (heading == "360.0") heading = "0.0";
  out += "  HEADING " + heading + "\n";
  if (!v.landed) {
    out += "  ALT " + FormatNumber(v.alt, 4) + "\n";
    out += "  AIRSPEED " + FormatNumber(v.airspeed, 4) + "\n";
  }
  // Class set-up gives the empty mass again; only a changed mass needs the line.
  if (v.mass != v.emptyMass) out += "  MASS " + FormatNumber(v.mass, 4) + "\n";
  out += "END\n";
}

}  // namespace

std::string FormatNumber(double value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals < 1 ? 1 : decimals, value);
  std::string s(buf);
  std::size_t end = s.size();
  const std::size_t point = s.find('.');
  while (end > point + 2 && s[end - 1] == '0') --end;
  s.resize(end);
  if (s == "-0.0") s = "0.0";
  return s;
}

std::string ScenarioText(Sim &sim, const ScenarioPlayer *player) {
  const double now = sim.world.SimTime();
  std::string out;
  out += "BEGIN_DESC\n";
  if (player)
    for (const std::string &line : player->Get().description) out += line + "\n";
  out += "END_DESC\n\n";

  std::vector<const Vessel *> vessels;
  for (const Vessel *v : sim.world.Vessels())
    if (!v->pendingDelete) vessels.push_back(v);
  const Vessel *focus = sim.world.Find(sim.world.Focus());
  if (focus && focus->pendingDelete) focus = nullptr;
  if (focus) out += "BEGIN_FOCUS\n  Ship " + focus->name + "\nEND_FOCUS\n\n";

  out += "BEGIN_SHIPS\n";
  // A ghost comes back from its BEGIN_GHOST section, written with the pilots.
  for (const Vessel *v : vessels)
    if (!dynamic_cast<const GhostPilot *>(v->pilot.get())) WriteShip(out, *v);
  out += "END_SHIPS\n";

  for (const Vessel *v : vessels)
    for (const Display &d : v->displays) {
      if (!d.mfd) continue;
      out += std::string("\nBEGIN_MFD ") + SideName(d.side) + (v == focus ? "" : " " + v->name) + "\n";
      out += "  TYPE User\n  MODE " + d.modeName + "\n";
      ScenarioWriter writer;
      {
        World::ModuleCallScope scope(sim.world);
        d.mfd->WriteStatus(writer.Handle());
      }
      out += writer.text;
      out += "END_MFD\n";
    }

  for (const Vessel *v : vessels)
    if (const auto *pilot = dynamic_cast<const ScenarioPilot *>(v->pilot.get())) {
      std::string section;
      pilot->WriteSection(section, v->name, now);
      if (!section.empty()) out += "\n" + section;
    }

  if (player && player->EventsLeft() > 0) {
    out += "\n";
    player->WriteEvents(out, now);
  }
  return out;
}

bool WriteScenarioFile(Sim &sim, const ScenarioPlayer *player, const std::string &path, std::string *error) {
  return WriteScenarioFileAs(sim, player, path, path, error, UINTMAX_MAX);
}

bool WriteScenarioFileAs(Sim &sim, const ScenarioPlayer *player, const std::string &file, const std::string &name,
                         std::string *error, std::uintmax_t cap) {
  namespace fs = std::filesystem;
  const std::string text = ScenarioText(sim, player);
  if (text.size() > cap) {
    if (error) *error = "the scenario " + name + " would be larger than " + std::to_string(cap >> 20) + " MiB";
    return false;
  }
  std::error_code ec;
  const fs::path parent = fs::path(file).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = "cannot write the scenario " + name;
    return false;
  }
  out << text;
  out.close();
  if (!out) {
    if (error) *error = "cannot write the scenario " + name;
    return false;
  }
  return true;
}

}  // namespace simhost
