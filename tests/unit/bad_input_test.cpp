// The catalogue of bad input: overlong names and paths, non-finite and huge values, absurd counts,
// paths that lead out of the simulator's folder, markup in names, broken class files and garbage
// in scenario blocks. Each has a defined outcome, writes nothing but race logs, and leaves a race
// that still draws and flies.
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugin/geo/geodesy.h"
#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/registry.h"
#include "simhost/host_files.h"
#include "tests/support/test_world.h"

namespace {

namespace fs = std::filesystem;

// The route decides when an input acts. Track and class files are written before Start and the
// racer's name is passed to it, while names are typed, scenario lines read and the class's vessel
// created once the base race is running.
enum class Via {
  TypedName,      // typed into the instrument's input box
  TrackFile,      // the content of checkpoints/bad.chkpt, then "bad" typed
  ScenarioBlock,  // the lines of the instrument's scenario block
  ClassFile,      // the items of a marker class file, after "Module = MERX_CHKPT"
  VesselName,     // the racer's name
};

// The race afterwards. Before every case the racer races on checkpoints/base.chkpt (2 gates).
struct Outcome {
  // Compared as text, not as a resolved path: "checkpoints//base.chkpt" differs from
  // "checkpoints/base.chkpt" and so shows that the track was loaded again.
  const char *trackPath;
  std::size_t checkpoints;
  int status;
};
// This is the state Start leaves behind, so an input that is refused has to keep the path, both
// gates and the running status.
constexpr Outcome kUnchanged{"checkpoints/base.chkpt", 2, 1};
// checkpoints/bad.chkpt was read and defined no course: the race is reset, the course kept.
constexpr Outcome kReadNoCourse{"checkpoints/bad.chkpt", 2, 0};

struct Case {
  const char *what;
  Via via;
  std::string input;  // "$OUTSIDE" stands for the absolute path of a track outside the folder
  Outcome expect;
  // Values beyond the race's outcome: of the race, and of the vessel a class file made.
  std::function<void(const RaceState &, const simhost::Vessel *)> also = nullptr;
  std::string logHas = {};  // a text the race's log holds, when not empty
};

// With "checkpoints/" (12) and ".chkpt" (6) the path comes to 70 characters. SetUp creates a file
// of this name, so a refusal cannot be put down to a missing file.
const std::string kLong52(52, 'a');

std::string Repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Since 131 is odd, the 512 steps visit each of the 256 byte values exactly twice, zero bytes and
// newlines included. The sequence begins 7, 138, 13 and is the same on every run, so a failure can
// be repeated.
std::string Garbage() {
  std::string g;
  for (int i = 0; i < 512; ++i) g += static_cast<char>((i * 131 + 7) % 256);
  return g;
}

// front() needs a non-empty list, so only cases that expect at least one checkpoint may use this.
const Checkpoint &First(const RaceState &race) { return race.checkpoints.front(); }

// Each case has to hold on its own, because the test starts a new simulator for every entry; the
// order only groups the entries by route.
const std::vector<Case> &Catalogue() {
  static const std::vector<Case> cases = {
      // Typed track names.
      {"a typed name whose path would not fit the race's track path", Via::TypedName, kLong52, kUnchanged},
      {"a typed name of 300 characters", Via::TypedName, std::string(300, 'b'), kUnchanged},
      {"a typed name longer than the host's box holds", Via::TypedName, std::string(5000, 'c'), kUnchanged},
      {"a typed name that climbs out of checkpoints/", Via::TypedName, "../outside", kUnchanged},
      {"a typed name that climbs out through a folder", Via::TypedName, "sub/../../outside", kUnchanged},
      {"a typed name that climbs out with a backslash", Via::TypedName, "..\\outside", kUnchanged},
      {"a typed name that climbs to the working folder", Via::TypedName, "../inside", kUnchanged},
      {"an absolute typed name stays below checkpoints/", Via::TypedName, "/base", {"checkpoints//base.chkpt", 2, 0}},
      {"markup in a track's file name is escaped in its log",
       Via::TypedName,
       "<i>&'q'",
       {"checkpoints/<i>&'q'.chkpt", 1, 0},
       nullptr,
       "<h1>&lt;i&gt;&amp;&#39;q&#39;.chkpt</h1>"},

      // Track files.
      {"a checkpoint name of 300 characters is cut to 255",
       Via::TrackFile,
       "CheckpointCount = 1\nCheckpoint_1_Name = " + std::string(300, 'n') + "\n",
       {"checkpoints/bad.chkpt", 1, 0},
       [](const RaceState &r, const simhost::Vessel *) { EXPECT_EQ(std::strlen(First(r).name), 255u); }},
      {"a line of 100000 characters",
       Via::TrackFile,
       "CheckpointCount = 1\nCheckpoint_1_Name = " + Repeat("word ", 20000) + "\n",
       {"checkpoints/bad.chkpt", 1, 0},
       [](const RaceState &r, const simhost::Vessel *) { EXPECT_EQ(std::strlen(First(r).name), 255u); }},
      {"markup in checkpoint names is escaped in the log",
       Via::TrackFile,
       "CheckpointCount = 2\nCheckpoint_1_Name = <script>alert('x')</script> & \"co\"\nCheckpoint_1_Radius = 900\n"
       "Checkpoint_1_AltThresh = 900\nCheckpoint_2_Lon = 1\n",
       {"checkpoints/bad.chkpt", 2, 0},
       nullptr,
       "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;co&quot; passed at"},
      {"NaN, inf and 1e400 values are stored as read and never pass",
       Via::TrackFile,
       "CheckpointCount = 1\nCheckpoint_1_Lon = nan\nCheckpoint_1_Lat = inf\nCheckpoint_1_Alt = 1e400\n"
       "Checkpoint_1_AltThresh = -inf\nCheckpoint_1_Radius = 1e400\nCheckpoint_1_Heading = nan\n",
       {"checkpoints/bad.chkpt", 1, 0},
       [](const RaceState &r, const simhost::Vessel *) {
         // NaN compares unequal even to itself, hence isnan. The infinities can be compared
         // directly: 1e400 is beyond the largest double, about 1.8e308, and is expected to read as
         // HUGE_VAL.
         EXPECT_TRUE(std::isnan(First(r).longitude));
         EXPECT_EQ(First(r).latitude, HUGE_VAL);
         EXPECT_EQ(First(r).altitude, HUGE_VAL);
         EXPECT_EQ(First(r).radius, HUGE_VAL);
       }},
      {"integers written as 1e400 read as their leading digits",
       Via::TrackFile,
       "CheckpointCount = 1e400\nCheckpoint_1_MaxSpeed = 1e400\n",
       {"checkpoints/bad.chkpt", 1, 0},
       [](const RaceState &r, const simhost::Vessel *) { EXPECT_EQ(First(r).maxSpeed, 1.0); }},
      {"a negative CheckpointCount", Via::TrackFile, "CheckpointCount = -5\nCheckpoint_1_Lon = 1\n", kReadNoCourse},
      {"a CheckpointCount in the billions", Via::TrackFile, "CheckpointCount = 3000000000\nCheckpoint_1_Lon = 1\n",
       kReadNoCourse},
      {"a CheckpointCount beyond any integer", Via::TrackFile, "CheckpointCount = 99999999999999999999\n",
       kReadNoCourse},
      {"a CheckpointCount above the file's size", Via::TrackFile, "CheckpointCount = 5000\n", kReadNoCourse},
      {"binary garbage as a track file", Via::TrackFile, Garbage(), kReadNoCourse},

      // Scenario blocks.
      {"a TRACK that climbs out of the folder", Via::ScenarioBlock, "TRACK ../outside.chkpt\n", kUnchanged},
      {"a TRACK that climbs out through checkpoints/", Via::ScenarioBlock, "TRACK checkpoints/../../outside.chkpt\n",
       kUnchanged},
      {"a TRACK with an absolute path", Via::ScenarioBlock, "TRACK $OUTSIDE\n", kUnchanged},
      {"a TRACK with a drive letter", Via::ScenarioBlock, "TRACK C:\\tracks\\base.chkpt\n", kUnchanged},
      {"a TRACK of 300 characters", Via::ScenarioBlock, "TRACK checkpoints/" + std::string(300, 't') + "\n",
       kUnchanged},
      {"a TRACK within the folder reloads and resets",
       Via::ScenarioBlock,
       "TRACK inside.chkpt\n",
       {"inside.chkpt", 1, 0}},
      {"NaN and huge values", Via::ScenarioBlock, "MET nan\nCHKP 99999999999\nTIMER -7\n", kUnchanged,
       [](const RaceState &r, const simhost::Vessel *) {
         EXPECT_TRUE(std::isnan(r.timerStart));
         // 99999999999 does not fit a 32-bit int and is expected at the largest one instead of
         // wrapped. DrawAndFly then runs with this index, far past the two gates.
         EXPECT_EQ(r.nextCheckpoint, 2147483647);
         EXPECT_EQ(r.timerRunning, -7);
       }},
      {"a MET of 1e400", Via::ScenarioBlock, "MET 1e400\n", kUnchanged,
       [](const RaceState &r, const simhost::Vessel *) { EXPECT_EQ(r.timerStart, -HUGE_VAL); }},
      {"a negative CHKP", Via::ScenarioBlock, "CHKP -1\n", kUnchanged,
       [](const RaceState &r, const simhost::Vessel *) { EXPECT_EQ(r.nextCheckpoint, -1); }},
      {"a negative STATUS stops the race like any other start command",
       Via::ScenarioBlock,
       "STATUS -1\n",
       {"checkpoints/base.chkpt", 2, 0}},
      {"garbage lines and values that do not parse",
       Via::ScenarioBlock,
       "\x01\x02\x7f\n===\nTRACK\nSTATUS x\nCHKP\nTIMERX 5\nEND_MFDX\n" + Garbage(),
       {"checkpoints/base.chkpt", 2, 1},
       [](const RaceState &r, const simhost::Vessel *) {
         EXPECT_EQ(r.nextCheckpoint, 0);
         // The input holds "TIMERX 5", so a reader that matched only the first letters of the
         // keyword would leave 5 here.
         EXPECT_EQ(r.timerRunning, 0);
       }},

      // Marker class files.
      {"a BeaconCount of -5", Via::ClassFile, "BeaconCount = -5\n", kUnchanged,
       [](const RaceState &, const simhost::Vessel *v) {
         EXPECT_TRUE(v->beacons.empty());
         // The class file gives no size, so this is the value a marker has without one; the
         // garbage file further down expects the same.
         EXPECT_EQ(v->size, 2000.0);
       }},
      {"a BeaconCount in the billions", Via::ClassFile, "BeaconCount = 3000000000\n", kUnchanged,
       [](const RaceState &, const simhost::Vessel *v) { EXPECT_EQ(v->beacons.size(), 1024u); }},
      {"an overlong shape matches no form", Via::ClassFile,
       "BeaconCount = 2\nBeacon_1_shape = star" + std::string(300, 'S') + "\nBeacon_2_shape = Star\n", kUnchanged,
       [](const RaceState &, const simhost::Vessel *v) {
         // ASSERT stops the check here, as the lines below index both beacons.
         ASSERT_EQ(v->beacons.size(), 2u);
         // The overlong value begins with "star", so a match on the leading letters that ignores
         // case would give 2, as for the plain Star in the next beacon.
         EXPECT_EQ(v->beacons[0]->shape, 0u);
         EXPECT_EQ(v->beacons[1]->shape, 2u);
       }},
      {"NaN and 1e400 beacon values are kept as read", Via::ClassFile,
       "BeaconCount = 1\nBeacon_1_size = nan\nBeacon_1_col = 1e400 -1e400 0\n", kUnchanged,
       [](const RaceState &, const simhost::Vessel *v) {
         ASSERT_EQ(v->beacons.size(), 1u);
         EXPECT_TRUE(std::isnan(v->beacons[0]->size));
         EXPECT_EQ(v->beacons[0]->col->x, HUGE_VAL);
       }},
      {"binary garbage as a class file", Via::ClassFile, Garbage(), kUnchanged,
       [](const RaceState &, const simhost::Vessel *v) { EXPECT_EQ(v->size, 2000.0); }},

      // Vessel names.
      {"markup in the racer's name is escaped in its log", Via::VesselName, "<b>GL & \"01\"</b>", kUnchanged, nullptr,
       "with &lt;b&gt;GL &amp; &quot;01&quot;&lt;/b&gt; (DeltaGlider)"},
      {"a racer's name of 300 characters", Via::VesselName, std::string(300, 'v'), kUnchanged, nullptr,
       "with " + std::string(300, 'v') + " (DeltaGlider)"},
  };
  return cases;
}

// Makes one complete gate. std::to_string writes six decimals, so Gate(1, -82.4) begins
// "Checkpoint_1_Lon = -82.400000". Latitude and altitude are the ones at which Start places the
// racer.
std::string Gate(int n, double lon) {
  const std::string k = "Checkpoint_" + std::to_string(n) + "_";
  return k + "Lon = " + std::to_string(lon) + "\n" + k + "Lat = 23\n" + k + "Alt = 1500\n" + k + "AltThresh = 200\n" +
         k + "Radius = 800\n" + k + "Name = Base " + std::to_string(n) + "\n";
}

// Every file below the scratch folder with its size and time, but the race logs.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Files(const fs::path &top, const fs::path &logs) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  for (const auto &e : fs::recursive_directory_iterator(top)) {
    // The log folder's own entry is skipped along with its files, since creating a log changes the
    // folder's write time.
    if (e.path() == logs || e.path().parent_path() == logs) continue;
    // Folders are entered with size 0, as file_size is not defined for them everywhere. Their
    // write time still reveals an entry that was added or removed.
    out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
  }
  return out;
}

// Every '<' of a log opens one of the log's own tags.
void ExpectOnlyOwnMarkup(const std::string &log, const char *what) {
  static const std::vector<std::string> kTags = {"center", "/center", "b", "/b", "h1", "/h1",
                                                 "h2",     "/h2",     "p", "/p", "br/"};
  for (std::size_t at = log.find('<'); at != std::string::npos; at = log.find('<', at + 1)) {
    // For "<br/>" this yields "br/". When no '>' follows, the count is huge and substr returns the
    // rest of the log, which matches no tag and fails the check.
    const std::string tag = log.substr(at + 1, log.find('>', at) - at - 1);
    EXPECT_THAT(kTags, ::testing::Contains(tag)) << what;
  }
}

// The working folder is root/ inside the scratch folder, so that a track lies outside it too.
class BadInputTest : public vtest::WorldTest {
 protected:
  // The files, the folders and the change of working folder all come before the world is reset, so
  // the simulator starts in a finished root/ and relative paths such as checkpoints/base.chkpt
  // resolve there.
  void SetUp() override {
    dir.Write("root/checkpoints/base.chkpt", "CheckpointCount = 2\n" + Gate(1, -82.4) + Gate(2, -82.3));
    dir.Write("root/checkpoints/" + kLong52 + ".chkpt", "CheckpointCount = 1\n");
    dir.Write("root/checkpoints/<i>&'q'.chkpt", "CheckpointCount = 1\n" + Gate(1, -82.4));
    dir.Write("root/checkpoints/sub/deep.chkpt", "CheckpointCount = 1\n");
    // One file serves two cases: typed as "../inside" it has to be refused, while the scenario
    // line "TRACK inside.chkpt" has to load it.
    dir.Write("root/inside.chkpt", "CheckpointCount = 1\n");
    // From root/, "../outside.chkpt" names this real file. Its count of 7 equals none of the
    // expected checkpoint counts, so reading it would show.
    dir.Write("outside.chkpt", "CheckpointCount = 7\n");
    fs::create_directories(dir.Path() / "root/checkpoints/logs");
    fs::create_directories(dir.Path() / "root/Modules");
    fs::create_symlink(fs::path(VANTREL_ROOT_DIR) / "Modules" / "MERX_CHKPT.so",
                       dir.Path() / "root/Modules/MERX_CHKPT.so");
    fs::current_path(dir.Path() / "root");
    WorldTest::SetUp();
  }
  // The world is shut down while root/ is still the working folder. ScratchDir's destructor runs
  // later, returns to the folder before it and deletes everything.
  void TearDown() override {
    WorldTest::TearDown();
    fs::current_path(dir.Path());
  }
  simhost::Options WorldOptions() const override {
    simhost::Options o;
    o.root = (dir.Path() / "root").string();
    return o;
  }

  // A simulator just started with the plug-in, and a racer on the base course.
  VantrelMFD *Start(const std::string &racerName) {
    // SetUp has already reset the world, but the test calls Start once per case, and without this
    // reset vessels and displays of the previous case would remain.
    sim().Reset(WorldOptions());
    sim().modules.AddPlugin(simhost::PluginExports{"VantrelMFD", InitPlugin, ExitPlugin,
                                                   [](double, double, double) { RegistryPreStep(); }});
    racer = Flying(racerName, -82.4, 23.0, 1500.0, 120.0);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void. The caller checks the returned pointer instead.
    EXPECT_TRUE(sim().displays.OpenDisplay(racer, MFD_LEFT, "Vantrel MFD"));
    // The course is loaded first and the S key then starts the race on it, which gives the two
    // gates and status 1 of kUnchanged.
    Type("base");
    sim().displays.SendKey(racer, MFD_LEFT, OAPI_KEY_S);
    return static_cast<VantrelMFD *>(sim().displays.GetDisplay(racer, MFD_LEFT)->mfd);
  }
  // L opens the input box and EnterInput submits the text. The final cancel makes sure that no box
  // stays open to catch the keys sent next.
  void Type(const std::string &text) {
    sim().displays.SendKey(racer, MFD_LEFT, OAPI_KEY_L);
    sim().displays.EnterInput(text);
    sim().displays.CancelInput();
  }

  // Every page drawn, then the race started if it is not and flown through its finite gates.
  void DrawAndFly(const RaceState &race) {
    for (int page = 0; page < 3; ++page) {
      sim().displays.RedrawAll();
      sim().displays.SendKey(racer, MFD_LEFT, OAPI_KEY_P);
    }
    // Pens made while drawing must all have been released again, whatever values the pages had to
    // show.
    EXPECT_EQ(sim().displays.Pens().Live(), 0);
    if (race.status == 0) sim().displays.SendKey(racer, MFD_LEFT, OAPI_KEY_S);
    // The size is read again on each pass because race refers to the plug-in's live state. The
    // limit of 8 keeps the flight short for a long course.
    for (std::size_t i = 0; i < race.checkpoints.size() && i < 8; ++i) {
      const Checkpoint &c = race.checkpoints[i];
      // A gate without a finite position cannot be flown to, so the racer stays where it is, but
      // the frame below still runs and the race is stepped with that gate in its list. An altitude
      // that is not finite is replaced by 1500.
      if (std::isfinite(c.longitude) && std::isfinite(c.latitude))
        Move(racer, c.longitude, c.latitude, std::isfinite(c.altitude) ? c.altitude : 1500.0, 100.0);
      sim().StepFrame();
    }
    sim().displays.RedrawAll();
  }

  vtest::ScratchDir dir;
  OBJHANDLE racer = nullptr;
};

// Each case goes through the same steps: write its files, record the folder, start a simulator,
// feed the input, compare the race, draw and fly, shut down, then inspect the files and logs.
TEST_F(BadInputTest, EveryCaseHasItsOutcome) {
  const fs::path logs = dir.Path() / "root/checkpoints/logs";
  const std::string outside = (dir.Path() / "outside.chkpt").string();
  int classes = 0;
  for (const Case &c : Catalogue()) {
    SCOPED_TRACE(c.what);
    std::string input = c.input;
    // 8 is the length of "$OUTSIDE". The real path is known only now, since the scratch folder's
    // name is random.
    if (const std::size_t at = input.find("$OUTSIDE"); at != std::string::npos) input.replace(at, 8, outside);
    if (c.via == Via::TrackFile) dir.Write("root/checkpoints/bad.chkpt", input);
    // A number per case gives each class file a name of its own, so no marker is built from the
    // file of an earlier case.
    const std::string cls = "Bad" + std::to_string(++classes);
    if (c.via == Via::ClassFile) dir.Write("root/Config/Vessels/" + cls + ".cfg", "Module = MERX_CHKPT\n" + input);
    // Logs left by the previous case would otherwise be searched for this case's text too.
    for (const fs::path &log : fs::directory_iterator(logs)) fs::remove(log);
    // Recorded after the test has written its own files and before the plug-in runs, so any
    // difference found later arose during the run.
    const auto before = Files(dir.Path(), logs);

    VantrelMFD *mfd = Start(c.via == Via::VesselName ? input : "GL-01");
    ASSERT_NE(mfd, nullptr);
    // A reference, not a copy: the checks below see what the input changed. It must not be used
    // after Shutdown.
    const RaceState &race = *mfd->view->race;
    const simhost::Vessel *made = nullptr;
    switch (c.via) {
      case Via::TypedName:
        Type(input);
        break;
      case Via::TrackFile:
        Type("bad");
        break;
      case Via::ScenarioBlock: {
        std::vector<std::string_view> lines;
        for (std::size_t start = 0, end; start < input.size(); start = end + 1) {
          end = input.find('\n', start);
          if (end == std::string::npos) end = input.size();
          // The views point into input, which outlives them. A final newline adds no empty line:
          // in "CHKP -1\n", 8 characters, end is 7 and start becomes 8, which ends the loop.
          lines.push_back(std::string_view(input).substr(start, end - start));
        }
        simhost::ScenarioLines source(lines);
        // The block is read into a race that is already running, so a refused TRACK must leave
        // that race as it was.
        mfd->ReadStatus(source.Handle());
        break;
      }
      case Via::ClassFile:
        made = sim().world.Find(Landed("Marker", -82.0, 23.0, cls));
        // The class checks dereference made, and a vessel without its module would tell nothing
        // about how the file was read.
        ASSERT_TRUE(made && sim().modules.Instance(made->handle)->module) << "no module vessel";
        break;
      case Via::VesselName:
        break;
    }

    EXPECT_STREQ(race.trackPath, c.expect.trackPath);
    EXPECT_EQ(race.checkpoints.size(), c.expect.checkpoints);
    EXPECT_EQ(race.status, c.expect.status);
    // Runs before DrawAndFly, because flying the course can change the timer and the next
    // checkpoint that some of these checks compare.
    if (c.also) c.also(race, made);
    DrawAndFly(race);
    EXPECT_TRUE(race.finished == 0 || race.finished == 1);
    sim().Shutdown();  // every log closed

    // Comparing the whole maps catches files that were added, removed or modified.
    EXPECT_EQ(Files(dir.Path(), logs), before) << "a file written outside checkpoints/logs";
    std::string all;
    for (const fs::path &log : fs::directory_iterator(logs)) all += vtest::ReadFile(log);
    ExpectOnlyOwnMarkup(all, c.what);
    // The markup check above also passes when there is no log at all; a case with an expected text
    // fails then.
    if (!c.logHas.empty()) {
      EXPECT_THAT(all, ::testing::HasSubstr(c.logHas));
    }
  }
}

}  // namespace
