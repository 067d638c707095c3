// The tools against their floors: `check` of a course (which the pre-flight check of vantrel-sim
// makes of every course a scenario leads to) against the floor of reading the course, `report`
// of 100 race logs of real runs against reading the same files whole (goal: under a second), and
// the report of the logs of many courses against parsing the logs (goal: linear).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "bench/track_floor.h"
#include "simhost/sim.h"
#include "tools/race_report.h"
#include "tools/track_check.h"

namespace {

namespace fs = std::filesystem;

// The same generated course as the track load benchmark: every key of every checkpoint set.
const std::string &Course(int count) {
  static std::map<int, std::string> paths;
  std::string &path = paths[count];
  if (!path.empty()) return path;
  path = "checkpoints/generated-" + std::to_string(count) + ".chkpt";
  vbench::WriteFullCourseFile(path, count);
  return path;
}

// The check as the pre-flight check of vantrel-sim makes it (no bearings: it shows no legs): it
// reads the course once, as the loader does, and tests every checkpoint and leg. Its floor is the
// course's read at its floor (bench/track_floor.h): what the plug-in's own load of the file cannot
// do with less, and the goal is one such parse per course file.
vtools::TrackCheckSettings PreFlight() {
  vtools::TrackCheckSettings settings;
  settings.bearings = false;
  return settings;
}

void AddChecks() {
  for (const int count : {1000, 10000, 100000}) {
    auto floor = std::make_shared<vbench::FloorReader>();
    auto course = std::make_shared<std::vector<Checkpoint>>();
    vbench::Figure f;
    f.family = "check";
    f.unit = "checkpoint";
    f.size = count;
    f.floorDoes = "the course's file read at the floor of a track load";
    f.goal = 1.0;
    f.setUp = [count] {
      const vtools::TrackCheck check = vtools::CheckTrackFile(Course(count), PreFlight());
      return check.checkpoints == count && check.diagnostics.empty();
    };
    f.product = [count] {
      return vbench::Seconds(
          [count] { benchmark::DoNotOptimize(vtools::CheckTrackFile(Course(count), PreFlight()).length); });
    };
    f.floor = [count, floor, course] { return vbench::Seconds([&] { floor->Load(Course(count).c_str(), *course); }); };
    vbench::Add(f);
  }
}

// 100 logs of the demo race as vantrel-sim wrote them: its two racers' logs, 50 copies each.
const std::vector<std::string> &Logs() {
  static std::vector<std::string> logs;
  if (!logs.empty()) return logs;
  const fs::path root = fs::current_path() / "sim";
  const std::string sim = "'" + std::string(VANTREL_BIN_DIR) + "/vantrel-sim'";
  if (std::system(
          (sim + " init '" + root.string() + "' >/dev/null && " + sim + " --quiet --root '" + root.string() + "'")
              .c_str()) != 0)
    return logs;
  std::vector<fs::path> flown;
  for (const fs::directory_entry &e : fs::directory_iterator(root / "checkpoints" / "logs")) flown.push_back(e.path());
  fs::create_directories("logs");
  for (int i = 0; i < 100 && !flown.empty(); ++i) {
    const fs::path copy = fs::path("logs") / ("run-" + std::to_string(i) + ".html");
    fs::copy_file(flown[static_cast<std::size_t>(i) % flown.size()], copy, fs::copy_options::overwrite_existing);
    logs.push_back(copy.string());
  }
  return logs;
}

// The whole report (read, analysed, placed, and written as text, and with 2 as the page too)
// against its floor: the same files read whole.
void AddReports() {
  for (const int form : {1, 2}) {
    vbench::Figure f;
    f.family = form == 1 ? "report, text" : "report, text and page";
    f.unit = "report";
    f.size = 100;
    f.floorDoes = "the 100 logs read whole";
    f.counted = false;
    f.setUp = [] { return Logs().size() == 100; };
    f.product = [form] {
      return vbench::Seconds([form] {
        std::vector<vtools::RaceLogData> logs;
        for (const std::string &file : Logs()) logs.push_back(vtools::ReadRaceLog(file));
        const vtools::Report report = vtools::MakeReport(std::move(logs));
        std::ostringstream out;
        vtools::WriteText(report, out);
        if (form > 1) vtools::WriteHtml(report, out);
        benchmark::DoNotOptimize(out.str().size());
      });
    };
    f.floor = [] {
      return vbench::Seconds([] {
        std::size_t bytes = 0;
        for (const std::string &file : Logs()) {
          std::ifstream in(file, std::ios::binary);
          std::stringstream text;
          text << in.rdbuf();
          bytes += text.str().size();
        }
        benchmark::DoNotOptimize(bytes);
      });
    };
    vbench::Add(f);
  }
}

// Logs of as many courses as logs, two runs a course, in memory as the plug-in writes them.
const std::vector<std::string> &CourseLogs(int courses) {
  static std::map<int, std::vector<std::string>> made;
  std::vector<std::string> &texts = made[courses];
  if (!texts.empty()) return texts;
  for (int i = 0; i < 2 * courses; ++i) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "<center><b><h1>Course-%d.chkpt</h1></b></center><center><b>4-25-2006 13-5-9</b></center>"
                  "<p><h1><center><b>Race started: 0.000000 with V%d (Glider) </b></center></h1></p>"
                  "<p><b><h2><center>Timer started at 0.000000 seconds</center></h2></b></p>"
                  "<p><b><h2><center>Gate passed at 5.000000 seconds</center></h2></b></p>"
                  "<p><b><h1><center>Race Complete</center></h1></b></p>Total Distance:  1.000000 km <br/>"
                  "Average vel   :  360.000000 km/h <br/>Duration      :  %d.000000 s <br/>",
                  i % courses, i, 10 + i / courses);
    texts.push_back(text);
  }
  return texts;
}

// The report of logs of many courses and the bests kept for them (goal: linear in the courses):
// each log finds its course, and each run its best, without a search. The floor: the same logs
// parsed.
void AddManyCourses() {
  for (const int courses : {1000, 10000, 20000}) {
    vbench::Figure f;
    f.family = "many courses";
    f.unit = "course";
    f.size = courses;
    f.floorDoes = "the same logs parsed";
    f.rounds = 9;
    f.counted = false;
    f.setUp = [courses] {
      CourseLogs(courses);
      return true;
    };
    f.beforeRun = [] { fs::remove("best.json"); };
    f.product = [courses] {
      return vbench::Seconds([courses] {
        std::vector<vtools::RaceLogData> logs;
        for (const std::string &t : CourseLogs(courses)) logs.push_back(vtools::ParseRaceLog(t));
        const vtools::Report report = vtools::MakeReport(std::move(logs));
        std::vector<std::string> messages;
        benchmark::DoNotOptimize(vtools::UpdateBestTimes(report, "best.json", messages).ok());
      });
    };
    f.floor = [courses] {
      return vbench::Seconds([courses] {
        for (const std::string &t : CourseLogs(courses))
          benchmark::DoNotOptimize(vtools::ParseRaceLog(t).passes.data());
      });
    };
    vbench::Add(f);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  AddChecks();
  AddReports();
  AddManyCourses();
  return vbench::Main(argc, argv);
}
