// A race log becomes a ghost's run through the report engine's reader of the plug-in's logs.
#include "ghosts.h"

#include <cmath>
#include <system_error>

#include "tools/race_log_reader.h"

namespace vsim {

namespace fs = std::filesystem;

namespace {

// The penalty of a race timer started at the start gate by itself [s].
constexpr double kAutomaticStartPenalty = 10.0;
constexpr double kMetresPerKm = 1000.0;

bool Finite(const vtools::LogSample &s) {
  return std::isfinite(s.simTime) && std::isfinite(s.altitude) && std::isfinite(s.airspeed) &&
         std::isfinite(s.longitude) && std::isfinite(s.latitude) && std::isfinite(s.met) &&
         std::abs(s.latitude) <= 90.0;
}

}  // namespace

simhost::Result<simhost::GhostRun> ReadGhostLog(const std::string &path) {
  const vtools::RaceLogData log = vtools::ReadRaceLog(path);
  if (!log.header) return simhost::Refused(log.problems.empty() ? "not a race log" : log.problems.front());
  simhost::GhostRun run;
  // The class names a file below Config/: a log's text is no path.
  const std::string &cls = log.vesselClass;
  const bool plain = !cls.empty() && cls != " " && cls.find_first_of("/\\") == std::string::npos &&
                     cls.find("..") == std::string::npos && cls.size() < 256;
  run.vesselClass = plain ? cls : "";
  for (const vtools::LogSample &s : log.samples) {
    // Only forward in time: a sample that does not move the clock on cannot be interpolated.
    if (!Finite(s) || (!run.samples.empty() && s.simTime <= run.samples.back().t)) continue;
    run.samples.push_back({s.simTime, s.longitude, s.latitude, s.altitude * kMetresPerKm, s.airspeed});
  }
  if (run.samples.empty()) return simhost::Refused("it holds no telemetry samples");
  // Where the recorded race timer started: its fragment, the automatic start 10 s back, or what
  // a sample's race time says (a race carried over from a saved scenario has neither fragment).
  bool found = false;
  if (log.timerStarted && std::isfinite(log.timerStartedTime)) {
    run.timerStart = log.timerStartedTime;
    found = true;
  } else if (log.automaticStart && std::isfinite(log.automaticStartTime)) {
    run.timerStart = log.automaticStartTime - kAutomaticStartPenalty;
    found = true;
  } else {
    for (const vtools::LogSample &s : log.samples)
      if (Finite(s) && s.met > 0.0) {
        run.timerStart = s.simTime - s.met;
        found = true;
        break;
      }
  }
  if (!found) return simhost::Refused("its race timer never started");
  return run;
}

simhost::Result<> AddCommandLineGhost(simhost::Scenario &scenario, const fs::path &log, const fs::path &root) {
  simhost::GhostSection ghost;
  ghost.racer = !scenario.focus.empty()   ? scenario.focus
                : !scenario.ships.empty() ? scenario.ships.front().vessel.name
                                          : std::string();
  if (ghost.racer.empty()) return simhost::Refused("option --ghost: the scenario has no ship to race the ghost");
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(fs::absolute(log), ec);
  const fs::path below = full.lexically_relative(root);
  const bool inside = !below.empty() && *below.begin() != "..";
  ghost.log = inside ? below.generic_string() : full.string();
  simhost::Result<simhost::GhostRun> run = ReadGhostLog(full.string());
  if (!run) return simhost::Problem{log.string(), 0, "option --ghost: " + run.problem().Text()};
  ghost.run = std::make_shared<const simhost::GhostRun>(std::move(*run));
  // A name no ship and no other ghost has.
  auto taken = [&](const std::string &name) {
    for (const simhost::ShipEntry &s : scenario.ships)
      if (s.vessel.name == name) return true;
    for (const simhost::GhostSection &g : scenario.ghosts)
      if (g.name == name) return true;
    for (const simhost::ScenarioEvent &e : scenario.events)
      if (e.verb == simhost::EventVerb::Create && e.vessel == name) return true;
    return false;
  };
  ghost.name = "Ghost";
  for (int n = 2; taken(ghost.name); ++n) ghost.name = "Ghost-" + std::to_string(n);
  scenario.ghosts.push_back(std::move(ghost));
  return simhost::Done{};
}

}  // namespace vsim
