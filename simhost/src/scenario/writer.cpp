// Writing the world as a scenario that the stand-in reads back to continue the run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "simhost/catalogue.h"
#include "simhost/host_files.h"
#include "simhost/mjd.h"
#include "simhost/scenario.h"
#include "simhost/scenario_paths.h"
#include "simhost/scenario_player.h"
#include "simhost/sim.h"
#include "simhost/units.h"

namespace simhost {
namespace {

template <class Lines>
std::string Indented(const Lines &lines) {
  std::string out;
  for (const std::string_view line : lines) {
    out += "  ";
    out += line;
    out += '\n';
  }
  return out;
}

using KeptShip = ScenarioPlayer::KeptShip;

// Still standing on the pad its BASE line named: written back as that line.
bool OnItsPad(const Vessel &v, const KeptShip &kept) {
  if (kept.base.empty() || !v.landed) return false;
  const BaseSpec *base = FindBase(v.body->name, kept.base);
  if (!base) return false;
  std::array<double, 2> at{base->lon * kRadPerDeg, base->lat * kRadPerDeg};
  if (kept.pad > 0) {
    const std::optional<std::array<double, 2>> pad = PadPosition(*base, kept.pad, v.body->radius);
    if (!pad) return false;
    at = *pad;
  }
  return std::abs(at[0] - v.lon) < 1e-12 && std::abs(at[1] - v.lat) < 1e-12;
}

// A save writes only numbers its reader takes back: the first that it would not is kept here,
// with whose it is, and the save is refused with it rather than written.
class Numbers {
 public:
  explicit Numbers(std::string *unreadable) : unreadable_(unreadable) {}
  void Refuse(const std::string &why) {
    if (unreadable_ && unreadable_->empty()) *unreadable_ = why;
  }
  std::string Any(double value, int decimals, const Vessel &v, const char *what) {
    if (!std::isfinite(value)) Refuse(v.name + "'s " + what + " is " + FormatNumber(value, 1));
    return FormatNumber(value, decimals);
  }
  // What is written must not read back negative (a rounding below 0 is written 0.0).
  std::string NotNegative(double value, int decimals, const Vessel &v, const char *what) {
    std::string text = Any(value, decimals, v, what);
    if (text.front() == '-') Refuse(v.name + "'s " + what + " is negative");
    return text;
  }
  std::string Positive(double value, const Vessel &v, const char *what) {
    if (!(value > 0.0)) Refuse(v.name + "'s " + what + " is not positive");
    return FormatPositive(value, 4);
  }
  // Longitude and latitude [deg]: a latitude a rounding beyond a pole is the pole.
  std::string Place(double lonDeg, double latDeg, const Vessel &v) {
    if (!(std::abs(latDeg) <= 90.0 + 1e-9)) Refuse(v.name + "'s latitude lies beyond a pole");
    return Any(lonDeg, 9, v, "longitude") + " " + Any(std::clamp(latDeg, -90.0, 90.0), 9, v, "latitude");
  }

 private:
  std::string *unreadable_;
};

void WriteShip(std::string &out, const Sim &sim, const ScenarioPlayer *player, const Vessel &v, Numbers &numbers) {
  static const KeptShip kNothingKept;
  const KeptShip *found = player ? player->Kept(v.handle) : nullptr;
  const KeptShip &kept = found ? *found : kNothingKept;
  out += v.hasClassName ? v.name + ":" + v.className + "\n" : v.name + "\n";
  // A carried vessel is where its carrier is, and is written as its carrier is, digit for digit.
  const OBJHANDLE carriedBy = sim.pilots.CarrierOf(v.handle);
  const Vessel *carrier = carriedBy ? sim.world.Find(carriedBy) : nullptr;
  const Vessel &p = carrier ? *carrier : v;
  // A heading a hair below a full turn rounds to 360.0, which reads back as 0 rad: the same
  // direction, but not the same heading on a display. Written as the 0.0 it reads back as.
  std::string heading = numbers.Any(p.heading * kDegPerRad, 6, v, "heading");
  if (heading == "360.0") heading = "0.0";
  if (p.landed) {
    out += "  STATUS Landed " + p.body->name + "\n";
    if (!carrier && OnItsPad(v, kept)) {
      out += "  BASE " + kept.base + (kept.pad > 0 ? ":" + std::to_string(kept.pad) : "") + "\n";
    } else {
      out += "  POS " + numbers.Place(p.lon * kDegPerRad, p.lat * kDegPerRad, v) + "\n";
    }
    out += "  HEADING " + heading + "\n";
    if (kept.groundHeight != 0.0) out += "  ALT " + FormatNumber(kept.groundHeight, 4) + "\n";
  } else if (p.orbiting) {
    const StateVector s = sim.pilots.EclipticState(p);
    if (std::optional<std::string> beyond = StateProblem(s)) numbers.Refuse(v.name + ": " + *beyond);
    out += "  STATUS Orbiting " + p.body->name + "\n";
    out += "  RPOS " + FormatNumber(s.r.x, 4) + " " + FormatNumber(s.r.y, 4) + " " + FormatNumber(s.r.z, 4) + "\n";
    out += "  RVEL " + FormatNumber(s.v.x, 5) + " " + FormatNumber(s.v.y, 5) + " " + FormatNumber(s.v.z, 5) + "\n";
  } else {
    out += "  STATUS Flying " + p.body->name + "\n";
    out += "  POS " + numbers.Place(p.lon * kDegPerRad, p.lat * kDegPerRad, v) + "\n";
    out += "  HEADING " + heading + "\n";
    out += "  ALT " + numbers.Any(p.alt, 4, v, "altitude") + "\n";
    out += "  AIRSPEED " + numbers.NotNegative(p.airspeed, 4, v, "airspeed") + "\n";
  }
  // Class set-up gives the empty mass again; only a changed mass needs the line.
  if (v.mass != v.emptyMass) out += "  MASS " + numbers.Positive(v.mass, v, "mass") + "\n";
  out += Indented(kept.items);
  // The class's lines: what its module saves, else what the block gave.
  std::string own;
  if (VESSEL2 *iface = sim.modules.Vessel2(v.handle)) {
    ScenarioWriter writer;
    iface->clbkSaveState(writer.Handle());
    own = writer.text;
  }
  if (own.empty()) {
    // An indented line keeps its indent: it belongs to the line above it.
    for (const std::string_view line : kept.classLines) {
      if (line.empty() || !IsBlank(line.front())) out += "  ";
      out += line;
      out += '\n';
    }
  } else {
    out += own;
  }
  out += "END\n";
}

// As the simulator saves a plug-in's state: BEGIN_<module>, what its opcSaveState writes, END.
void WritePluginBlock(std::string &out, Sim &sim, const PluginExports &plugin) {
  ScenarioWriter writer;
  {
    World::ModuleCallScope scope(sim.world);
    plugin.saveState(writer.Handle());
  }
  out += "BEGIN_" + plugin.module + "\n" + writer.text + "END\n";
}

// The sections and blocks kept as they came; the first block of a plug-in that saves its state
// is what it saves now.
void WriteKept(std::string &out, Sim &sim, const Scenario &scenario, bool beforeShips) {
  for (const KeptSection &k : scenario.kept)
    if (k.beforeShips == beforeShips) {
      const PluginExports *plugin = k.first ? sim.modules.PluginNamed(k.plugin) : nullptr;
      if (plugin && plugin->saveState) {
        WritePluginBlock(out, sim, *plugin);
      } else {
        for (const std::string &line : k.lines) out += line + "\n";
      }
      out += "\n";
    }
}

// The blocks of plug-ins that save a state and had no block in the scenario, before the ships
// as the simulator writes them.
void WriteNewPluginBlocks(std::string &out, Sim &sim, const Scenario *scenario) {
  for (const PluginExports &p : sim.modules.Plugins()) {
    if (!p.saveState) continue;
    if (scenario && std::any_of(scenario->kept.begin(), scenario->kept.end(),
                                [&](const KeptSection &k) { return k.first && EqualsNoCase(k.plugin, p.module); }))
      continue;
    WritePluginBlock(out, sim, p);
    out += "\n";
  }
}

// The date reached; the folder of the recorded flights, which a save under another name would
// not find by its own name.
void WriteEnvironment(std::string &out, const World &world, const ScenarioPlayer *player, Numbers &numbers) {
  const Scenario *scenario = player ? &player->Get() : nullptr;
  bool playback = false, orbiting = false;
  for (const Vessel *v : world.Vessels()) orbiting = orbiting || v->orbiting;
  if (scenario)
    for (const ShipEntry &s : scenario->ships) playback = playback || s.recording;
  if (!(scenario && scenario->environment.present) && !orbiting && !playback && world.StartMjd() == kMjdJ2000) return;
  out += "BEGIN_ENVIRONMENT\n  System Sol\n";
  // A Date line that gave no date goes back as it came, among the other lines.
  if (!(scenario && !scenario->environment.mjd && scenario->environment.dateUnread)) {
    if (!(std::abs(world.Mjd()) <= kMaxMjd)) numbers.Refuse("the date has run beyond MJD " + FormatNumber(kMaxMjd, 1));
    out += "  Date MJD " + FormatNumber(world.Mjd(), 10) + "\n";
  }
  if (playback) {
    const std::string &folder = scenario->environment.playback;
    out += "  Playback " + (folder.empty() ? std::filesystem::path(scenario->file).stem().string() : folder) + "\n";
  }
  if (scenario) out += Indented(scenario->environment.otherLines);
  out += "END_ENVIRONMENT\n\n";
}

void WriteDisplay(std::string &out, Sim &sim, const Vessel &v, const Display &d, bool focus) {
  out += std::string("\nBEGIN_MFD ") + SideName(d.side) + (focus ? "" : " " + v.name) + "\n";
  if (d.named) {
    out += "  TYPE " + d.type + "\n";
    if (d.type == "User") out += "  MODE " + d.modeName + "\n";
    out += Indented(d.keptLines);
  } else {
    out += "  TYPE User\n  MODE " + d.modeName + "\n";
    ScenarioWriter writer;
    World::ModuleCallScope scope(sim.world);
    d.mfd->WriteStatus(writer.Handle());
    out += writer.text;
  }
  out += "END_MFD\n";
}

}  // namespace

std::string ScenarioText(Sim &sim, const ScenarioPlayer *player, std::string *unreadable) {
  Numbers numbers(unreadable);
  const double now = sim.world.SimTime();
  const Scenario *scenario = player ? &player->Get() : nullptr;
  std::string out;
  out += "BEGIN_DESC\n";
  if (scenario)
    for (const std::string &line : scenario->description) out += line + "\n";
  out += "END_DESC\n\n";
  if (scenario) WriteKept(out, sim, *scenario, true);
  WriteEnvironment(out, sim.world, player, numbers);

  std::vector<const Vessel *> vessels;
  for (const Vessel *v : sim.world.Vessels())
    if (!v->pendingDelete) vessels.push_back(v);
  const Vessel *focus = sim.world.Find(sim.world.Focus());
  if (focus && focus->pendingDelete) focus = nullptr;
  if (focus) out += "BEGIN_FOCUS\n  Ship " + focus->name + "\nEND_FOCUS\n\n";
  WriteNewPluginBlocks(out, sim, scenario);

  out += "BEGIN_SHIPS\n";
  {
    // A ghost comes back from its BEGIN_GHOST section, written with the pilots.
    World::ModuleCallScope scope(sim.world);
    for (const Vessel *v : vessels)
      if (const Pilot *pilot = sim.pilots.Of(v->handle); !pilot || pilot->SavedAsShip())
        WriteShip(out, sim, player, *v, numbers);
  }
  out += "END_SHIPS\n";
  if (scenario &&
      std::any_of(scenario->kept.begin(), scenario->kept.end(), [](const KeptSection &k) { return !k.beforeShips; })) {
    out += "\n";
    WriteKept(out, sim, *scenario, false);
  }

  for (const Vessel *v : vessels)
    if (const std::array<Display, 2> *displays = sim.displays.DisplaysOf(v->handle))
      for (const Display &d : *displays)
        if (d.mfd) WriteDisplay(out, sim, *v, d, v == focus);
  // Displays beyond Left and Right are not shown here; their blocks go back as they came.
  if (scenario)
    for (const DisplayBlock &d : scenario->displays) {
      if (d.number == 0) continue;
      const Vessel *v = d.vessel.empty() ? focus : nullptr;
      for (const Vessel *w : vessels)
        if (!d.vessel.empty() && w->name == d.vessel) v = w;
      if (!v) continue;
      out += "\nBEGIN_MFD " + std::to_string(d.number) + (v == focus ? "" : " " + v->name) + "\n";
      out += "  TYPE " + d.type + "\n";
      if (d.type == "User") out += "  MODE " + d.mode + "\n";
      out += Indented(d.keptLines);
      out += "END_MFD\n";
    }

  for (const Vessel *v : vessels)
    if (const Pilot *pilot = sim.pilots.Of(v->handle)) {
      if (std::optional<std::string> problem = pilot->Unsavable(now)) numbers.Refuse(v->name + ": " + *problem);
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

// Within the cap the reader takes a scenario file in.
Result<> WriteScenarioFile(Sim &sim, const ScenarioPlayer *player, const std::string &path) {
  return WriteScenarioFileAs(sim, player, path, path, kScenarioFileCap);
}

Result<> WriteScenarioFileAs(Sim &sim, const ScenarioPlayer *player, const std::string &file, const std::string &name,
                             std::uintmax_t cap) {
  namespace fs = std::filesystem;
  std::string unreadable;
  const std::string text = ScenarioText(sim, player, &unreadable);
  if (!unreadable.empty())
    return Refused("cannot save the scenario " + name + ": it would not read back: " + unreadable);
  if (text.size() > cap)
    return Refused("the scenario " + name + " would be larger than " + std::to_string(cap >> 20) + " MiB");
  std::error_code ec;
  const fs::path parent = fs::path(file).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  // Replaced whole: a crash leaves the old save or the new one, and a link is never written through.
  const platform::FileResult written = platform::ReplaceFile(file, text);
  if (!written) return Refused("cannot write the scenario " + name + ": " + written.Text());
  return Done{};
}

}  // namespace simhost
