// Applying a scenario: the world at time 0, then the events frame by frame.
#include "simhost/scenario_player.h"
#include "simhost/sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "simhost/coast_pilots.h"
#include "simhost/host_files.h"
#include "simhost/pilots.h"
#include "simhost/scenario_paths.h"
#include "simhost/text.h"
#include "simhost/units.h"

namespace simhost {
namespace {

// SET VESSEL ITEM VALUE.
void ApplySet(World &world, Vessel &v, const ScenarioEvent &e) {
  // A jump: the motion values start afresh. A pilot keeps flying the vessel from the next
  // frame on. ALT and AIRSPEED lift a landed vessel off.
  switch (e.item) {
    case SetItem::Pos:
      if (v.landed) {
        v.lon = e.value * kRadPerDeg;
        v.lat = e.value2 * kRadPerDeg;
      } else {
        world.Place(v, e.value * kRadPerDeg, e.value2 * kRadPerDeg, v.alt, v.heading, v.airspeed);
      }
      break;
    case SetItem::Alt:
      world.Place(v, v.lon, v.lat, e.value, v.heading, v.airspeed);
      break;
    case SetItem::Airspeed:
      world.Place(v, v.lon, v.lat, v.alt, v.heading, e.value);
      break;
    case SetItem::Heading:
      v.heading = WrapTwoPi(e.value * kRadPerDeg);
      break;
    case SetItem::Mass:
      v.mass = e.value;
      break;
  }
}

// The race timer of a vessel's instrument, from the lines it saves: the simulation time at which
// the timer started, none while it is stopped; unknown (false) when no display says.
bool RaceStartOf(Sim &sim, Vessel &v, double t, ScenarioWriter &writer, InstrumentLines &lines,
                 std::optional<double> &start) {
  const std::array<Display, 2> *displays = sim.displays.DisplaysOf(v.handle);
  if (!displays) return false;
  for (const Display &d : *displays) {
    if (!d.mfd) continue;
    writer.text.clear();
    {
      World::ModuleCallScope scope(sim.world);
      d.mfd->WriteStatus(writer.Handle());
    }
    ReadInstrumentLines(writer.text, lines);
    if (!lines.status || !lines.timer || !lines.met || !std::isfinite(*lines.met)) continue;
    if (*lines.timer != 1) {
      start.reset();
    } else if (*lines.status == 1) {
      start = t - *lines.met;  // racing: the timer runs
    }                          // finished: the timer stands at the race time, the ghost flies on
    return true;
  }
  return false;
}

}  // namespace

ScenarioPlayer::ScenarioPlayer(Sim &sim, Scenario scenario) : sim_(sim), scenario_(std::move(scenario)) {
  const std::size_t n = scenario_.events.size();
  order_.resize(n);
  for (std::size_t i = 0; i < n; ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
    return scenario_.events[a].time < scenario_.events[b].time;
  });
  applied_.assign(n, false);
  due_.reserve(n);
  outputs_.reserve(n);
}

ScenarioPlayer::~ScenarioPlayer() {
  if (hooked_) {
    sim_.onEvents = nullptr;
    sim_.onRedrawn = nullptr;
  }
}

Vessel *ScenarioPlayer::Live(const std::string &name) const { return sim_.world.FindByName(name); }

void ScenarioPlayer::Tell(Severity severity, int line, double t, const std::string &message) {
  const Problem problem{scenario_.file, line, "t=" + FormatNumber(t, 3) + " s: " + message};
  if (onMessage) {
    onMessage(severity, problem);
  } else {
    std::fprintf(stderr, "%s\n", FormatDiagnostic(severity, problem).c_str());
  }
}

// A ship as its block gives it: orbiting ones where their state puts them over the turning
// body, coasting; a recorded flight played back; the class's lines handed to its module; what a
// save writes back kept here.
Vessel *ScenarioPlayer::CreateShip(ShipEntry &s) {
  World &world = sim_.world;
  std::unique_ptr<Pilot> playback;
  if (s.recording) playback = Playback(s.recording, s.recordingBodies, s.recordingOffset, "");
  Vessel *v = world.Find(sim_.CreateVessel(s.vessel, std::move(playback)));
  if (!v) return nullptr;
  KeptShip kept;
  kept.items = std::move(s.items.keptLines);
  kept.classLines = std::move(s.items.classLines);
  kept.base = s.items.base;
  kept.pad = s.items.pad;
  // Not modelled (landed vessels sit on the mean sphere), but written back while it stays landed.
  if (s.vessel.landed) kept.groundHeight = s.items.alt;
  const KeptShip &k = kept_.emplace(v->handle, std::move(kept)).first->second;
  VESSEL2 *iface = sim_.modules.Vessel2(v->handle);
  if (iface && !k.classLines.empty()) {
    // As the simulator does: the module reads its own lines from the block.
    ScenarioLines lines(k.classLines);
    VESSELSTATUS status;
    sim_.pilots.FillStatus(*v, status);
    World::ModuleCallScope scope(world);
    iface->clbkLoadStateEx(lines.Handle(), &status);
  }
  return v;
}

std::unique_ptr<Pilot> ScenarioPlayer::Playback(std::shared_ptr<const FlightRecording> recording,
                                                const std::vector<const Body *> &bodies, double offset,
                                                const std::string &file) const {
  std::vector<BodySpec> specs;
  for (const Body *b : bodies) specs.push_back(SpecOf(*b));
  RecordedFlight flight(std::move(recording), std::move(specs), offset, sim_.world.StartMjd());
  return std::make_unique<PlaybackPilot>(std::move(flight), bodies, file);
}

const ScenarioPlayer::KeptShip *ScenarioPlayer::Kept(OBJHANDLE vessel) const {
  const auto it = kept_.find(vessel);
  return it == kept_.end() ? nullptr : &it->second;
}

// Vessels docked or attached together move as one: one ship of each group carries the others at
// its own place; a member given no place of its own starts at the carrier's.
void ScenarioPlayer::CarryDocked(const std::vector<Vessel *> &made,
                                 const std::function<Vessel *(const std::string &)> &live) {
  const std::size_t n = scenario_.ships.size();
  if (std::none_of(scenario_.ships.begin(), scenario_.ships.end(),
                   [](const ShipEntry &s) { return !s.items.docks.empty() || s.items.attached; }))
    return;
  std::unordered_map<const Vessel *, std::size_t> index;
  for (std::size_t i = 0; i < n; ++i)
    if (made[i]) index.emplace(made[i], i);
  const std::vector<std::size_t> group =
      DockedGroups(scenario_.ships, [&](std::size_t self, const std::string &name) -> std::optional<std::size_t> {
        const Vessel *other = made[self] ? live(name) : nullptr;
        const auto found = other ? index.find(other) : index.end();
        return found == index.end() ? std::nullopt : std::optional<std::size_t>(found->second);
      });
  Pilots &pilots = sim_.pilots;
  std::unordered_map<std::size_t, std::size_t> leader;  // group -> the ship that carries it
  // The carrier: the first with a recorded flight (it says where the group was at every moment,
  // and a save keeps it, so the group reads back carried alike), else the first with motion of
  // its own, else the first with a place of its own.
  auto placed = [&](std::size_t i) {
    const ShipEntry &s = scenario_.ships[i];
    return s.items.status != ShipStatus::Orbiting || s.vessel.state;
  };
  for (std::size_t i = 0; i < n; ++i)
    if (made[i] && scenario_.ships[i].recording && pilots.Of(made[i]->handle)) leader.emplace(group[i], i);
  for (std::size_t i = 0; i < n; ++i)
    if (made[i] && pilots.Of(made[i]->handle)) leader.emplace(group[i], i);
  for (std::size_t i = 0; i < n; ++i)
    if (made[i] && placed(i)) leader.emplace(group[i], i);
  for (std::size_t i = 0; i < n; ++i)
    if (made[i]) leader.emplace(group[i], i);
  std::unordered_map<std::size_t, CarrierPilot *> carriers;
  for (std::size_t i = 0; i < n; ++i) {
    if (!made[i]) continue;
    const std::size_t l = leader.at(group[i]);
    if (l == i) continue;
    Vessel &carrier = *made[l], &v = *made[i];
    const ShipEntry &s = scenario_.ships[i];
    if (s.items.status == ShipStatus::Orbiting && !s.vessel.state) {
      v.body = carrier.body;
      v.lon = carrier.lon, v.lat = carrier.lat, v.alt = carrier.alt;
      v.heading = carrier.heading, v.airspeed = carrier.airspeed, v.landed = carrier.landed;
      v.orbiting = carrier.orbiting;  // at a standing carrier's place it stands too, and is saved so
    }
    if (!pilots.Of(carrier.handle)) continue;  // the group stays where its ships are
    auto it = carriers.find(l);
    if (it == carriers.end()) {
      auto pilot = std::make_unique<CarrierPilot>(sim_.world, pilots, carrier.handle, pilots.Take(carrier.handle));
      it = carriers.emplace(l, pilot.get()).first;
      pilots.Set(carrier.handle, std::move(pilot));
    }
    pilots.Set(v.handle, nullptr);
    it->second->Carry(v.handle);
  }
}

// Flight plans and replays, each for the ship its section names.
void ScenarioPlayer::GivePilots(const std::function<Vessel *(const std::string &)> &live) {
  Pilots &pilots = sim_.pilots;
  for (const FlightPlanSection &p : scenario_.flightPlans)
    if (Vessel *v = live(p.vessel)) pilots.Set(v->handle, std::make_unique<FlightPlanPilot>(p.start, p.waypoints));
  for (const ReplaySection &r : scenario_.replays)
    if (Vessel *v = live(r.vessel)) {
      if (r.recording) {
        pilots.Set(v->handle, Playback(r.recording, r.recordingBodies, r.offset, r.file));
      } else {
        pilots.Set(v->handle, std::make_unique<ReplayPilot>(r.file, r.samples, r.offset));
      }
    }
}

// Each display block: the mode opened, its instance handed the block's lines.
void ScenarioPlayer::OpenDisplays() {
  for (const DisplayBlock &d : scenario_.displays) {
    Vessel *v = d.vessel.empty() ? sim_.world.Find(sim_.world.Focus()) : Live(d.vessel);
    if (!v || d.number > 0) continue;  // displays beyond Left and Right are only written back
    if (!d.runnable) {
      sim_.displays.OpenNamed(v->handle, d.side, d.type, d.type == "User" ? d.mode : d.type, d.keptLines);
      continue;
    }
    if (!sim_.displays.OpenDisplay(v->handle, d.side, d.mode)) {
      Warn(d.line, sim_.world.SimTime(),
           "the mode " + d.mode + " did not open on " + v->name + "'s " + SideName(d.side) + " display");
      continue;
    }
    // The instance reads from the line after MODE; whatever it takes, the file goes on after
    // the block's END_MFD.
    ScenarioLines lines(scenario_.lines, d.firstLine);
    Display *display = sim_.displays.GetDisplay(v->handle, d.side);
    World::ModuleCallScope scope(sim_.world);
    display->mfd->ReadStatus(lines.Handle());
  }
}

// As the simulator does: each loaded plug-in that reads a state gets the file at the line after
// its block's BEGIN_<name>; here it reads no further than the block's end.
void ScenarioPlayer::LoadPluginStates() {
  for (const KeptSection &k : scenario_.kept) {
    const PluginExports *plugin = k.first ? sim_.modules.PluginNamed(k.plugin) : nullptr;
    if (!plugin || !plugin->loadState) continue;
    ScenarioLines lines(std::span<const std::string_view>(scenario_.lines).subspan(k.bodyLine, k.endLine - k.bodyLine));
    World::ModuleCallScope scope(sim_.world);
    plugin->loadState(lines.Handle());
  }
}

void ScenarioPlayer::Start() {
  World &world = sim_.world;
  if (scenario_.environment.mjd) world.SetStartMjd(*scenario_.environment.mjd);
  std::vector<Vessel *> made(scenario_.ships.size(), nullptr);
  world.ReserveVessels(scenario_.ships.size());
  for (std::size_t i = 0; i < scenario_.ships.size(); ++i) made[i] = CreateShip(scenario_.ships[i]);
  // Sections name their vessels: an index, built only when some section needs it.
  std::unordered_map<std::string_view, Vessel *> byName;
  auto live = [&](const std::string &name) -> Vessel * {
    if (byName.empty())
      for (Vessel *v : made)
        if (v) byName.emplace(v->name, v);
    auto it = byName.find(name);
    return it == byName.end() || it->second->pendingDelete ? nullptr : it->second;
  };
  GivePilots(live);
  CarryDocked(made, live);
  CreateGhosts();
  // A run that starts under way (a saved one) shows no jump in climb or load.
  sim_.pilots.Start(world.SimTime(), world.Step());
  if (!scenario_.focus.empty())
    if (Vessel *v = Live(scenario_.focus)) world.SetFocus(v->handle);
  LoadPluginStates();
  OpenDisplays();
  sim_.onEvents = [this](double t) { ApplyDue(t); };
  sim_.onRedrawn = [this](double t) { TakeOutputs(t); };
  hooked_ = true;
}

void ScenarioPlayer::CreateGhosts() {
  for (const GhostSection &g : scenario_.ghosts) {
    Vessel *racer = Live(g.racer);
    if (!racer || !g.run || g.run->samples.empty()) continue;
    // Placed by its pilot at the first frame.
    const VesselInit init = FlyingVessel(g.name, 0.0, 0.0, 0.0, 0.0, 0.0, g.run->vesselClass, racer->body->name);
    auto raceStart = std::make_shared<RaceStart>();
    const OBJHANDLE h = sim_.CreateVessel(init, std::make_unique<GhostPilot>(g.log, g.racer, g.run, raceStart));
    if (!h) {
      Warn(g.line, sim_.world.SimTime(), "ghost " + g.name + " could not be created");
      continue;
    }
    ghosts_.push_back({h, racer->handle, std::move(raceStart)});
  }
}

void ScenarioPlayer::FollowRacers(double t) {
  for (const GhostLink &link : ghosts_) {
    Vessel *ghost = sim_.world.Find(link.ghost);
    Vessel *racer = sim_.world.Find(link.racer);
    if (!ghost || !racer || racer->pendingDelete) continue;
    std::optional<double> start = link.raceStart->at;
    if (RaceStartOf(sim_, *racer, t, status_, statusLines_, start)) link.raceStart->at = start;
  }
}

void ScenarioPlayer::ApplyDue(double t) {
  due_.clear();
  while (cursor_ < order_.size() && scenario_.events[order_[cursor_]].time <= t + kEventTimeSlack)
    due_.push_back(order_[cursor_++]);
  std::sort(due_.begin(), due_.end());  // file order within the frame
  for (std::size_t i : due_) {
    applied_[i] = true;
    Apply(scenario_.events[i], t);
  }
}

void ScenarioPlayer::Apply(const ScenarioEvent &e, double t) {
  if (e.verb == EventVerb::Render || e.verb == EventVerb::Save) {
    outputs_.push_back(static_cast<std::size_t>(&e - scenario_.events.data()));
    return;
  }
  if (e.verb == EventVerb::Quit) {
    sim_.RequestQuit();
    return;
  }
  if (e.verb == EventVerb::Input) {
    if (!sim_.displays.EnterInput(e.text)) Warn(e.line, t, "no input box is open");
    return;
  }
  if (e.verb == EventVerb::Create) {
    if (!e.created || !sim_.CreateVessel(*e.created)) Warn(e.line, t, "vessel " + e.vessel + " could not be created");
    return;
  }
  Vessel *v = Live(e.vessel);
  if (!v) {
    Warn(e.line, t, "no vessel " + e.vessel);
    return;
  }
  OBJHANDLE h = v->handle;
  const std::string display = v->name + "'s " + SideName(e.side) + " display";
  switch (e.verb) {
    case EventVerb::Open:
      if (!sim_.displays.OpenDisplay(h, e.side, e.text))
        Warn(e.line, t, "the mode " + e.text + " did not open on " + display);
      break;
    case EventVerb::Close:
      sim_.displays.CloseDisplay(h, e.side);
      break;
    case EventVerb::Key:
      if (!sim_.displays.GetDisplay(h, e.side)->mfd) {
        Warn(e.line, t, "nothing is open on " + display);
      } else {
        sim_.displays.SendKey(h, e.side, e.key);
      }
      break;
    case EventVerb::Button:
      if (!sim_.displays.GetDisplay(h, e.side)->mfd) {
        Warn(e.line, t, "nothing is open on " + display);
      } else {
        sim_.displays.SendButton(h, e.side, e.button, e.release ? PANEL_MOUSE_LBUP : PANEL_MOUSE_LBDOWN);
      }
      break;
    case EventVerb::Set:
      ApplySet(sim_.world, *v, e);
      break;
    case EventVerb::Focus:
      sim_.world.SetFocus(h);
      break;
    case EventVerb::Delete:
      sim_.world.DeleteVessel(h);
      break;
    default:
      break;
  }
}

void ScenarioPlayer::TakeOutputs(double t) {
  FollowRacers(t);
  for (std::size_t i : outputs_) {
    const ScenarioEvent &e = scenario_.events[i];
    if (e.verb == EventVerb::Render) {
      if (onRender) onRender(t, e.text.empty() ? FormatNumber(t, 3) : e.text);
    } else {
      // The target is checked now, not when the scenario was read: it may have come since.
      const Result<std::filesystem::path> path =
          ResolveScenarioPath(e.text, sim_.world.Settings().root, ScenarioFileUse::Write);
      const Result<> saved =
          path ? WriteScenarioFileAs(sim_, this, path->string(), e.text, kScenarioFileCap) : Result<>(path.problem());
      if (saved) {
        if (onSaved) onSaved(e.text);
      } else {
        ++failures_;
        Tell(Severity::Error, e.line, t, saved.problem().Text());
      }
    }
  }
  outputs_.clear();
  if (onFrameEnd) onFrameEnd(t);
}

std::size_t ScenarioPlayer::EventsLeft() const {
  return static_cast<std::size_t>(std::count(applied_.begin(), applied_.end(), false));
}

void ScenarioPlayer::WriteEvents(std::string &out, double now) const {
  if (EventsLeft() == 0) return;
  out += "BEGIN_EVENTS\n";
  for (std::size_t i = 0; i < scenario_.events.size(); ++i)
    if (!applied_[i]) {
      const ScenarioEvent &e = scenario_.events[i];
      out += "  " + FormatNumber(std::max(0.0, e.time - now), 9) + " ";
      out += e.source;
      out += '\n';
    }
  out += "END_EVENTS\n";
}

}  // namespace simhost
