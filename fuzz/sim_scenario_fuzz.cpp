// Any bytes as a scenario file for the stand-in. A refused file names a line of itself; an
// accepted one is built at time 0 (ships, pilots, focus, the instrument's blocks read), saved,
// and the saved text must be accepted again and build a world that saves as the same text,
// unless the writer itself refuses the save as one that would not read back.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "plugin/race/registry.h"
#include "plugin/track/track_loader.h"
#include "simhost/scenario.h"
#include "simhost/scenario_player.h"

namespace {

using simhost::Sim;

constexpr SYSTEMTIME kClock{2006, 4, 2, 25, 13, 5, 9, 0};

void LayOut() {
  vfuzz::WriteFile("checkpoints/habana.chkpt",
                   "CheckpointCount = 2\nCheckpoint_1_Lon = -82.4\nCheckpoint_1_Lat = 23\nCheckpoint_1_Radius = 500\n"
                   "Checkpoint_2_Lon = -82.3\nCheckpoint_2_Lat = 23\nCheckpoint_2_Radius = 500\n");
  vfuzz::WriteFile("flights/lap.csv",
                   "t,lon,lat,alt,airspeed,heading\n0,-82.4,23,1500,120,90\n10,-82.39,23,1500,120,90\n");
  // Recordings that name their references many times over, for replays and FLIGHTDATA ships.
  // Without STARTMJD: a recording that runs on the date would move by the rounding of a saved
  // date (its tenth decimal, 9 us), and a second save would differ in the last digit.
  std::string refs = "FRM EQUATORIAL\nCRD POLAR\n";
  for (int k = 0; k < 200; ++k)
    refs += std::string(k % 2 ? "REF Earth\n" : "REF EARTH\n") + std::to_string(k) + " 6372000 -1.4 0.4 5 1e-5 1e-5\n";
  vfuzz::WriteFile("flights/refs.pos", refs);
  vfuzz::WriteFile("Flights/fuzz/REC.pos", refs);
}

std::size_t LineCount(std::string_view text) {
  return text.empty() ? 0
                      : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.back() != '\n');
}

struct Saved {
  std::string text;
  std::string unreadable;  // why the writer refuses the save; empty: it writes it
  // Every race runs on the course its track file gives. A course is saved only as the file's
  // name, so a race whose file (the one read last) defined no checkpoints, and which runs on an
  // earlier file's course, cannot come back from any saved scenario.
  bool coursesFromFiles = true;
  // A save holds a race only through a display that shows it: a race whose display a later
  // block of the file turned to another mode runs on unsaved, and the markers it made may stand
  // elsewhere once the saved scenario is flown.
  bool racesShown = true;
};

// Builds the scenario in a fresh world and returns it saved at once; none when it is refused.
std::optional<Saved> BuildAndSave(std::string_view text, const std::string &file, simhost::Problem &problem) {
  vfuzz::FreshWorld();
  Sim &sim = Sim::Get();
  sim.world.SetLocalClock(kClock);
  simhost::Result<simhost::Scenario> scenario = simhost::ParseScenario(text, file, sim);
  if (!scenario) {
    problem = scenario.problem();
    return std::nullopt;
  }
  simhost::ScenarioPlayer player(sim, std::move(*scenario));
  player.onMessage = [](simhost::Severity, const simhost::Problem &) {};
  player.Start();
  for (const auto &view : RegistryRecords()) vfuzz::CheckRace(*view->race);
  Saved saved;
  saved.text = simhost::ScenarioText(sim, &player, &saved.unreadable);
  for (const auto &view : RegistryRecords()) {
    const std::array<simhost::Display, 2> *displays = sim.displays.DisplaysOf(view->race->vessel);
    saved.racesShown =
        saved.racesShown && displays && std::any_of(displays->begin(), displays->end(), [](const simhost::Display &d) {
          return d.mfd && !d.named && d.modeName == "Vantrel MFD";
        });
    if (view->race->checkpoints.empty()) continue;
    RaceState fromFile(nullptr);
    std::memcpy(fromFile.trackPath, view->race->trackPath, sizeof fromFile.trackPath);
    ParseTrack(fromFile);
    saved.coursesFromFiles = saved.coursesFromFiles && vfuzz::SameCourse(view->race->checkpoints, fromFile.checkpoints);
  }
  return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool laidOut = (LayOut(), true);
  (void)laidOut;

  const std::string_view text = vfuzz::AsText(data, size);
  simhost::Problem problem;
  const std::optional<Saved> first = BuildAndSave(text, "fuzz.scn", problem);
  if (!first) {
    FUZZ_CHECK(!problem.message.empty(), "a refusal without a reason");
    if (problem.file == "fuzz.scn")
      FUZZ_CHECK(problem.line >= 0 && static_cast<std::size_t>(problem.line) <= LineCount(text),
                 "a refusal at line " + std::to_string(problem.line) + ": " + problem.Text());
  } else if (first->unreadable.empty()) {
    const std::optional<Saved> second = BuildAndSave(first->text, "saved.scn", problem);
    FUZZ_CHECK(second.has_value(), "the saved scenario is refused: " + problem.Text() + "\n" + first->text);
    if (first->coursesFromFiles && first->racesShown)
      FUZZ_CHECK(first->text == second->text, "saved twice, two texts:\n" + first->text + "---\n" + second->text);
  }
  vfuzz::EndWorld();
  vfuzz::ClearLogs();
  return 0;
}
