// Applying a scenario: the world at time 0, then the events frame by frame.
#include "simhost/scenario_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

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

bool SameState(const StateVector &a, const StateVector &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

VesselInit InitOf(const ShipEntry &s) {
  VesselInit init;
  init.name = s.name;
  init.className = s.className;
  init.body = s.body;
  init.lon = s.lon * kRadPerDeg;
  init.lat = s.lat * kRadPerDeg;
  init.alt = s.alt;
  init.heading = WrapTwoPi(s.heading * kRadPerDeg);
  init.airspeed = s.airspeed;
  init.mass = s.mass;
  init.landed = s.landed;
  return init;
}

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

void ScenarioPlayer::Warn(int line, double t, const std::string &message) {
  char when[64];
  std::snprintf(when, sizeof when, "t=%s s: ", FormatNumber(t, 3).c_str());
  const std::string text = ScenarioProblem{scenario_.file, line, when + message}.Text();
  if (onMessage) {
    onMessage(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

// A ship as its block gives it: orbiting ones where their state puts them over the turning
// body, coasting; a recorded flight played back; the class's lines handed to its module.
Vessel *ScenarioPlayer::CreateShip(ShipEntry &s) {
  World &world = sim_.world;
  VesselInit init = InitOf(s);
  const Body *body = world.FindBody(s.body);
  std::unique_ptr<CoastPilot> coast;
  if (s.state && body) {
    const BodySpec spec = SpecOf(*body);
    // The reader's orbit serves while it is still the one of this state about this body.
    if (s.orbit && s.orbit->Mu() == spec.Mu() && SameState(s.orbit->Initial(), *s.state)) {
      coast = std::make_unique<CoastPilot>(spec, world.StartMjd(), world.SimTime(), *s.orbit);
    } else if (const std::optional<Coast> made = Coast::Make(spec, world.StartMjd(), world.SimTime(), *s.state)) {
      coast = std::make_unique<CoastPilot>(*made);
    }
    if (coast) {
      const SurfaceFix f = coast->At(world.SimTime());
      init.lon = f.lon;
      init.lat = f.lat;
      init.alt = f.alt;
      init.heading = f.heading;
      init.airspeed = f.airspeed;
      init.landed = f.landed;
    }
  }
  Vessel *v = world.Find(world.CreateVessel(init));
  if (!v) return nullptr;
  v->orbiting = s.items.status == ShipStatus::Orbiting;
  v->keptItems = std::move(s.items.keptLines);
  v->classItems = std::move(s.items.classLines);
  if (!v->keptItems.empty() || !v->classItems.empty()) v->scenarioText = scenario_.text;
  v->base = s.items.base;
  v->pad = s.items.pad;
  // Not modelled (landed vessels sit on the mean sphere), but written back while it stays landed.
  if (s.landed) v->groundHeight = s.items.alt;
  if (coast) world.SetPilot(v->handle, std::move(coast));
  if (s.recording) {
    std::vector<BodySpec> specs;
    for (const Body *b : s.recordingBodies) specs.push_back(SpecOf(*b));
    RecordedFlight flight(s.recording, std::move(specs), s.recordingOffset, world.StartMjd());
    world.SetPilot(v->handle, std::make_unique<PlaybackPilot>(std::move(flight), s.recordingBodies, ""));
  }
  VESSEL2 *iface = sim_.modules.Vessel2(v->handle);
  if (iface && !v->classItems.empty()) {
    // As the simulator does: the module reads its own lines from the block.
    ScenarioLines lines(v->classItems);
    VESSELSTATUS status;
    world.FillStatus(*v, status);
    World::ModuleCallScope scope(world);
    iface->clbkLoadStateEx(lines.Handle(), &status);
  }
  return v;
}

// Vessels docked or attached together move as one: the first of each group in the file that
// has a pilot carries the others at its own place; a member given no place of its own starts at
// the carrier's.
void ScenarioPlayer::CarryDocked(const std::vector<Vessel *> &made,
                                 const std::function<Vessel *(const std::string &)> &live) {
  const std::size_t n = scenario_.ships.size();
  if (std::none_of(scenario_.ships.begin(), scenario_.ships.end(),
                   [](const ShipEntry &s) { return !s.items.docks.empty() || s.items.attached; }))
    return;
  std::vector<std::size_t> group(n);
  for (std::size_t i = 0; i < n; ++i) group[i] = i;
  auto root = [&](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  std::unordered_map<const Vessel *, std::size_t> index;
  bool any = false;
  for (std::size_t i = 0; i < n; ++i)
    if (made[i]) index.emplace(made[i], i);
  for (std::size_t i = 0; i < n; ++i) {
    const ShipItems &it = scenario_.ships[i].items;
    std::vector<std::string> partners;
    for (const DockLink &d : it.docks) partners.push_back(d.vessel);
    if (it.attached) partners.push_back(it.attached->vessel);
    for (const std::string &name : partners) {
      const Vessel *other = live(name);
      auto found = other ? index.find(other) : index.end();
      if (!made[i] || found == index.end()) continue;
      const std::size_t a = root(i), b = root(found->second);
      if (a != b) group[std::max(a, b)] = std::min(a, b);
      any = true;
    }
  }
  if (!any) return;
  World &world = sim_.world;
  std::unordered_map<std::size_t, std::size_t> leader;  // group -> the ship that carries it
  // The carrier: the first with motion of its own, else the first with a place of its own.
  auto placed = [&](std::size_t i) {
    const ShipEntry &s = scenario_.ships[i];
    return s.items.status != ShipStatus::Orbiting || s.state;
  };
  for (std::size_t i = 0; i < n; ++i)
    if (made[i] && made[i]->pilot) leader.emplace(root(i), i);
  for (std::size_t i = 0; i < n; ++i)
    if (made[i] && placed(i)) leader.emplace(root(i), i);
  for (std::size_t i = 0; i < n; ++i)
    if (made[i]) leader.emplace(root(i), i);
  std::unordered_map<std::size_t, CarrierPilot *> carriers;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t l = leader.at(root(i));
    if (!made[i] || l == i) continue;
    Vessel &carrier = *made[l], &v = *made[i];
    const ShipEntry &s = scenario_.ships[i];
    if (s.items.status == ShipStatus::Orbiting && !s.state) {
      v.body = carrier.body;
      v.lon = carrier.lon, v.lat = carrier.lat, v.alt = carrier.alt;
      v.heading = carrier.heading, v.airspeed = carrier.airspeed, v.landed = carrier.landed;
    }
    if (!carrier.pilot) continue;  // the group stays where its ships are
    auto it = carriers.find(l);
    if (it == carriers.end()) {
      auto pilot = std::make_unique<CarrierPilot>(world, carrier, std::move(carrier.pilot));
      it = carriers.emplace(l, pilot.get()).first;
      world.SetPilot(carrier.handle, std::move(pilot));
    }
    world.SetPilot(v.handle, nullptr);
    it->second->Carry(v);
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
  for (const FlightPlanSection &p : scenario_.flightPlans)
    if (Vessel *v = live(p.vessel)) world.SetPilot(v->handle, std::make_unique<FlightPlanPilot>(p.start, p.waypoints));
  for (const ReplaySection &r : scenario_.replays)
    if (Vessel *v = live(r.vessel)) {
      if (r.recording) {
        std::vector<BodySpec> specs;
        for (const Body *b : r.recordingBodies) specs.push_back(SpecOf(*b));
        RecordedFlight flight(r.recording, std::move(specs), r.offset, world.StartMjd());
        world.SetPilot(v->handle, std::make_unique<PlaybackPilot>(std::move(flight), r.recordingBodies, r.file));
      } else {
        world.SetPilot(v->handle, std::make_unique<ReplayPilot>(r.file, r.samples, r.offset));
      }
    }
  CarryDocked(made, live);
  CreateGhosts();
  // Piloted vessels are where their pilots put them at time 0, already moving as they will over
  // the first frame: a run that starts under way (a saved one) shows no jump in climb or load.
  // All at one moment, then all at the next: vessels around a body share the body's turn.
  const double t = world.SimTime(), dt = world.Step();
  for (Vessel *v : world.Vessels())
    if (v->pilot) v->pilot->Fly(*v, t);
  Vessel next;
  for (Vessel *v : world.Vessels()) {
    if (!v->pilot) continue;
    v->verticalAccel = v->forwardAccel = 0.0;
    // A coast knows its climb; the others tell it by where they are a step on.
    if (const auto *coast = dynamic_cast<const CoastPilot *>(v->pilot.get())) {
      v->verticalSpeed = coast->VerticalSpeed();
      continue;
    }
    next.body = v->body;
    next.lon = v->lon;
    next.lat = v->lat;
    next.alt = v->alt;
    next.heading = v->heading;
    next.airspeed = v->airspeed;
    next.landed = v->landed;
    v->pilot->Fly(next, t + dt);
    v->verticalSpeed = (next.alt - v->alt) / dt;
  }
  if (!scenario_.focus.empty())
    if (Vessel *v = Live(scenario_.focus)) sim_.world.SetFocus(v->handle);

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

  sim_.onEvents = [this](double t) { ApplyDue(t); };
  sim_.onRedrawn = [this](double t) { TakeOutputs(t); };
  hooked_ = true;
}

void ScenarioPlayer::CreateGhosts() {
  for (const GhostSection &g : scenario_.ghosts) {
    Vessel *racer = Live(g.racer);
    if (!racer || g.run.samples.empty()) continue;
    // Placed by its pilot at the first frame.
    const VesselInit init = FlyingVessel(g.name, 0.0, 0.0, 0.0, 0.0, 0.0, g.run.vesselClass, racer->body->name);
    const OBJHANDLE h = sim_.world.CreateVessel(init);
    if (!h) {
      Warn(g.line, sim_.world.SimTime(), "ghost " + g.name + " could not be created");
      continue;
    }
    sim_.world.SetPilot(h, std::make_unique<GhostPilot>(g.log, g.racer, g.run));
    ghosts_.push_back({h, racer->handle});
  }
}

void ScenarioPlayer::FollowRacers(double t) {
  for (const GhostLink &link : ghosts_) {
    Vessel *ghost = sim_.world.Find(link.ghost);
    Vessel *racer = sim_.world.Find(link.racer);
    if (!ghost || !racer || racer->pendingDelete) continue;
    auto *pilot = dynamic_cast<GhostPilot *>(ghost->pilot.get());
    if (!pilot) continue;
    std::optional<double> start = pilot->RaceStart();
    if (RaceStartOf(sim_, *racer, t, status_, statusLines_, start)) pilot->SetRaceStart(start);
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
    if (!sim_.world.CreateVessel(InitOf(e.ship))) Warn(e.line, t, "vessel " + e.ship.name + " could not be created");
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
      std::string error;
      const std::optional<std::filesystem::path> path =
          ResolveScenarioPath(e.text, sim_.world.Settings().root, ScenarioFileUse::Write, &error);
      if (path && WriteScenarioFileAs(sim_, this, path->string(), e.text, &error, kScenarioFileCap)) {
        if (onSaved) onSaved(e.text);
      } else {
        ++failures_;
        Warn(e.line, t, error);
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
      out += "  " + FormatNumber(std::max(0.0, e.time - now), 9) + " " + e.source + "\n";
    }
  out += "END_EVENTS\n";
}

}  // namespace simhost
