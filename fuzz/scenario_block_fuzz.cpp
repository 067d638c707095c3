// Any bytes as the lines of the instrument's scenario block: read into a race (which must stay a
// valid race on a course from below the working folder), drawn, stepped one frame, then written
// and read back in a fresh simulator, where the written block must restore the same race.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "plugin/race/registry.h"
#include "simhost/host_files.h"

namespace {

using simhost::Sim;

constexpr SYSTEMTIME kClock{2006, 4, 2, 25, 13, 5, 9, 0};

// A course far from where the racer flies, so that no frame passes a checkpoint.
std::string Track(int count, const char *name) {
  std::string text = "CheckpointCount = " + std::to_string(count) + "\n";
  for (int n = 1; n <= count; ++n) {
    const std::string k = "Checkpoint_" + std::to_string(n) + "_";
    text += k + "Lon = " + std::to_string(-82.4 + 0.05 * n) + "\n" + k + "Lat = 23.0\n" + k + "Radius = 500\n" + k +
            "Alt = 1500\n" + k + "AltThresh = 100\n" + k + "Name = " + name + " " + std::to_string(n) + "\n";
  }
  return text;
}

void LayOut() {
  vfuzz::WriteFile("checkpoints/habana.chkpt", Track(3, "Gate"));
  vfuzz::WriteFile("checkpoints/one.chkpt", Track(1, "Only"));
  vfuzz::WriteFile("checkpoints/empty.chkpt", "; no CheckpointCount\n");
  vfuzz::WriteFile("checkpoints/sub/deep.chkpt", Track(2, "Deep"));
  vfuzz::WriteFile("habana.chkpt", Track(4, "Root"));
  // A path with a blank is saved whole and must come back whole.
  vfuzz::WriteFile("checkpoints/my dir/b.chkpt", Track(2, "Blank"));
  // No regular files: opening either could block or read without end.
  mkfifo("checkpoints/pipe.chkpt", 0600);
  std::error_code ec;
  std::filesystem::create_symlink("/dev/zero", "checkpoints/zero.chkpt", ec);
  // Outside the working folder: no scenario may reach it.
  vfuzz::WriteFile("../outside.chkpt", Track(7, "OUTSIDE"));
}

// The race fields that a block saves, and the course its track gives.
struct Saved {
  explicit Saved(const RaceState &race)
      : status(race.status),
        trackPath(race.trackPath),
        course(race.checkpoints),
        raceTime(race.raceTime),
        nextCheckpoint(race.nextCheckpoint),
        timerRunning(race.timerRunning) {}
  int status;
  std::string trackPath;
  std::vector<Checkpoint> course;
  double raceTime;
  int nextCheckpoint, timerRunning;
};

struct Run {
  std::string written;  // the block WriteStatus wrote after one frame
  RaceState *race = nullptr;
};

// A fresh simulator with one racer whose instrument reads the lines, then one frame.
Run ReadAndStep(const std::vector<std::string> &lines) {
  vfuzz::FreshWorld();
  Sim &sim = Sim::Get();
  sim.world.SetLocalClock(kClock);
  const OBJHANDLE racer = vfuzz::AddFlying("GL-01", 10.0, 10.0, 1500.0, 120.0);
  VantrelMFD *mfd = vfuzz::OpenInstrument(racer, MFD_LEFT);
  FUZZ_CHECK(mfd != nullptr, "the instrument opens");
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  simhost::ScenarioLines source(views);
  mfd->ReadStatus(source.Handle());

  Run run;
  run.race = mfd->view->race.get();
  vfuzz::CheckRace(*run.race);
  for (const Checkpoint &c : run.race->checkpoints)
    FUZZ_CHECK(std::strncmp(c.name, "OUTSIDE", 7) != 0, "a course from outside the working folder");
  for (int page = 0; page < 3; ++page) {
    vfuzz::RedrawAndCheck();
    sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_P);
  }
  sim.StepFrame();
  vfuzz::CheckRace(*run.race);
  simhost::ScenarioWriter writer;
  mfd->WriteStatus(writer.Handle());
  run.written = writer.text;
  return run;
}

// MET is read as a single-precision value, so a race time comes back to about seven digits.
bool CloseRaceTimes(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  return std::fabs(a - b) <= 1e-6 + 1e-6 * std::fabs(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool laidOut = (LayOut(), true);
  (void)laidOut;

  const Run first = ReadAndStep(vfuzz::Lines(vfuzz::AsText(data, size)));
  const Saved a(*first.race);

  // The block as written, in a simulator just started.
  const Run second = ReadAndStep(vfuzz::Lines(first.written));
  const Saved b(*second.race);
  const std::string both = first.written + "---\n" + second.written;
  FUZZ_CHECK(a.trackPath == b.trackPath, both);
  // A course is saved only as its file. When the file named last defines no checkpoints the
  // race ran on an earlier file's course, which no block can bring back; everything else is
  // compared whenever the course came back.
  if (!vfuzz::SameCourse(a.course, b.course)) {
    FUZZ_CHECK(b.course.empty(), "the file named gave another course: " + both);
  } else {
    FUZZ_CHECK(a.status == b.status, both);
    FUZZ_CHECK(a.nextCheckpoint == b.nextCheckpoint, both);
    FUZZ_CHECK(a.timerRunning == b.timerRunning, both);
    FUZZ_CHECK(CloseRaceTimes(a.raceTime, b.raceTime), both);
  }
  vfuzz::EndWorld();
  vfuzz::ClearLogs();
  return 0;
}
