// Runs a parsed scenario in the world: builds it at time 0, then applies its events in the frame
// loop.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "simhost/diagnostic.h"
#include "simhost/host_files.h"
#include "simhost/instrument_lines.h"
#include "simhost/pilots.h"
#include "simhost/scenario.h"

namespace simhost {

class Pilot;
class Sim;

class ScenarioPlayer {
 public:
  ScenarioPlayer(Sim &sim, Scenario scenario);
  ~ScenarioPlayer();  // takes its hooks out of the world
  ScenarioPlayer(const ScenarioPlayer &) = delete;
  ScenarioPlayer &operator=(const ScenarioPlayer &) = delete;

  // At time 0, before the first frame: ships with their pilots, the focus, the plug-ins' blocks
  // to the plug-ins that read them, then each display block (the mode opened, its instance
  // handed the block's lines). Hooks the frame loop: events at frame step 1, renders and saves
  // at step 4.
  void Start();

  const Scenario &Get() const { return scenario_; }
  // Appends a BEGIN_EVENTS section of the events still to come, times counted from now.
  void WriteEvents(std::string &out, double now) const;
  std::size_t EventsLeft() const;
  int Failures() const { return failures_; }  // runtime problems: saves that failed

  // What a ship's block carried only to be written back by a save.
  struct KeptShip {
    // Generic items the stand-in does not model (AROT, PRPLEVEL, DOCKINFO, ...) and the class's
    // own lines, each in order: views into the scenario's text, which the player holds.
    std::vector<std::string_view> items, classLines;
    std::string base;  // BASE it stands on, written back while it has not moved
    int pad = 0;
    double groundHeight = 0.0;  // a landed vessel's ALT (its reference point over the ground) [m]
  };
  // What the ship of that vessel kept; null for a vessel that came from no ship block.
  const KeptShip *Kept(OBJHANDLE vessel) const;

  // Hooks for the command; all may stay empty.
  std::function<void(double t, const std::string &tag)> onRender;
  std::function<void(const std::string &path)> onSaved;
  std::function<void(double t)> onFrameEnd;  // after the frame's renders and saves
  // What went wrong as it flew, at the event's line, the simulation time leading the message;
  // default: standard error.
  std::function<void(Severity severity, const Problem &problem)> onMessage;

 private:
  void ApplyDue(double t);
  void Apply(const ScenarioEvent &e, double t);
  void TakeOutputs(double t);
  void CreateGhosts();
  // Each ghost keeps step with its racer's race timer, read as the racer's instrument saves it.
  void FollowRacers(double t);
  Vessel *Live(const std::string &name) const;
  Vessel *CreateShip(ShipEntry &s);  // takes the ship's kept lines
  std::unique_ptr<Pilot> Playback(std::shared_ptr<const FlightRecording> recording,
                                  const std::vector<const Body *> &bodies, double offset,
                                  const std::string &file) const;
  void GivePilots(const std::function<Vessel *(const std::string &)> &live);
  void CarryDocked(const std::vector<Vessel *> &made, const std::function<Vessel *(const std::string &)> &live);
  void LoadPluginStates();
  void OpenDisplays();
  void Tell(Severity severity, int line, double t, const std::string &message);
  void Warn(int line, double t, const std::string &message) { Tell(Severity::Warning, line, t, message); }

  Sim &sim_;
  Scenario scenario_;
  std::vector<std::size_t> order_;  // events by time, file order among equal times
  std::size_t cursor_ = 0;
  std::vector<bool> applied_;
  std::vector<std::size_t> due_;      // reused every frame
  std::vector<std::size_t> outputs_;  // RENDER and SAVE events of the frame
  struct GhostLink {
    OBJHANDLE ghost = nullptr, racer = nullptr;
    std::shared_ptr<RaceStart> raceStart;  // what the ghost's pilot reads
  };
  std::vector<GhostLink> ghosts_;
  ScenarioWriter status_;        // reused: the racers' instrument lines, every frame
  InstrumentLines statusLines_;  // and what they say
  std::unordered_map<OBJHANDLE, KeptShip> kept_;
  bool hooked_ = false;
  int failures_ = 0;
};

// Event times are compared with this slack, so "1.0" meets frame 50 of a 0.02 s step.
inline constexpr double kEventTimeSlack = 1e-9;  // [s]

}  // namespace simhost
