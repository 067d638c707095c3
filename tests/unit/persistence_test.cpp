// The instrument's scenario block: what WriteStatus writes and how ReadStatus restores a race.
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "plugin/track/track_loader.h"
#include "simhost/host_files.h"
#include "simhost/instrument_lines.h"
#include "simhost/scenario.h"
#include "simhost/scenario_player.h"
#include "tests/support/test_world.h"
#include "tests/support/watchdog.h"

namespace {

// Runs the instrument's save and load in a simulated world and compares the text or the race state
// that comes out. Write collects what WriteStatus emits, Lines splits it, and Read hands lines to
// ReadStatus of another instrument; the race behind that instrument's view is then checked. The
// race belongs to the vessel's view, so a test that needs an untouched race opens the instrument
// on a new vessel. Order inside a block matters: a TRACK that loads resets the race, so it stands
// before STATUS, MET, CHKP and TIMER. The last test goes through scenario files on disk and the
// host's own player instead.
constexpr char kTrack[] =
    "CheckpointCount = 3\n"
    "Checkpoint_1_Name = Start\nCheckpoint_1_Lon = -82.40\nCheckpoint_1_Lat = 23.00\n"
    "Checkpoint_1_Alt = 1500\nCheckpoint_1_AltThresh = 100\nCheckpoint_1_Radius = 500\n"
    "Checkpoint_2_Name = Gate\nCheckpoint_2_Lon = -82.35\nCheckpoint_2_Lat = 23.05\n"
    "Checkpoint_2_Alt = 1500\nCheckpoint_2_AltThresh = 100\nCheckpoint_2_Radius = 500\n"
    "Checkpoint_3_Name = Finish\nCheckpoint_3_Lon = -82.30\nCheckpoint_3_Lat = 23.10\n"
    "Checkpoint_3_Alt = 1500\nCheckpoint_3_AltThresh = 100\nCheckpoint_3_Radius = 500\n";

// SYSTEMTIME puts the day of the week third, before the day of the month: here 2 is Tuesday and 25
// the day.
constexpr SYSTEMTIME kClock{2006, 4, 2, 25, 13, 5, 9, 0};

// Counts only regular files directly in dir, not in folders below it. The iterator throws if dir
// does not exist, which is why SetUp creates the logs folder even for tests that expect no log.
std::size_t FilesIn(const std::filesystem::path &dir) {
  std::size_t n = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// Fixture with a running plug-in, one three-checkpoint track on disk and one vessel in flight. The
// scratch folder lasts for the whole test, also across FreshSimulator, so log counts add up over
// several simulator runs.
class PersistenceTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    InitPlugin(nullptr);
    sim().world.SetLocalClock(kClock);
    dir.Write("checkpoints/habana.chkpt", kTrack);
    std::filesystem::create_directories(dir.Path() / "checkpoints/logs");
    racer = Racer("GL-01");
  }
  void TearDown() override {
    // The player was built on sim(), so it goes first; the simulator then shuts down while the
    // plug-in is still initialised, and the base class comes last, mirroring SetUp.
    player.reset();
    sim().Shutdown();
    ExitPlugin(nullptr);
    WorldTest::TearDown();
  }
  // An empty simulator with the plug-in just started, as when a scenario is launched.
  void FreshSimulator() {
    // Same order as TearDown, then Reset and a new start. The racer handle from SetUp is not
    // renewed, so a test that calls this looks its vessels up by name afterwards. The local clock
    // is set again after Reset.
    player.reset();
    sim().Shutdown();
    ExitPlugin(nullptr);
    sim().Reset();
    sim().world.SetLocalClock(kClock);
    InitPlugin(nullptr);
  }
  // Builds the world of a scenario file with the stand-in's own reader, the race engine stepping.
  void Play(const std::string &file) {
    simhost::Result<simhost::Scenario> s = simhost::ReadScenario(file, sim());
    // A failed ASSERT leaves only this helper, not the test that called it; the test would go on
    // without a new player.
    ASSERT_TRUE(s.ok()) << s.problem().Text();
    player = std::make_unique<simhost::ScenarioPlayer>(sim(), std::move(*s));
    player->Start();
    StepRacesEachFrame();
  }
  // Far from every checkpoint, so no frame passes one.
  static OBJHANDLE Racer(const std::string &name) { return Flying(name, 10.0, 10.0, 1500.0, 120.0); }
  VantrelMFD *Open(OBJHANDLE v, int side = MFD_LEFT) {
    EXPECT_TRUE(sim().displays.OpenDisplay(v, side, "Vantrel MFD"));
    // The cast relies on the mode name: a display opened as "Vantrel MFD" holds a VantrelMFD.
    return static_cast<VantrelMFD *>(sim().displays.GetDisplay(v, side)->mfd);
  }
  static std::string Write(const VantrelMFD &mfd) {
    simhost::ScenarioWriter writer;
    mfd.WriteStatus(writer.Handle());
    return writer.text;
  }
  // Hands the lines as the host does; returns the index of the raw line the reader would see next.
  static std::size_t Read(VantrelMFD &mfd, const std::vector<std::string> &lines) {
    // The views point into the strings of lines, so lines must outlive source; both last until
    // this call returns.
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    simhost::ScenarioLines source(views);
    mfd.ReadStatus(source.Handle());
    return source.NextIndex();
  }
  static std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text that ends in a newline becomes a line: "a\nb\n" gives "a" and "b", while a tail
    // without a newline would be dropped. WriteStatus ends each of its lines with one.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  std::size_t Logs() const { return FilesIn(dir.Path() / "checkpoints/logs"); }
  // The race engine before every frame, as the plug-in's export runs it.
  static void StepRacesEachFrame() {
    // The lambda captures nothing and ignores the three time arguments, because RegistryPreStep
    // takes none. Without this plug-in entry the tests would step frames without the race engine
    // moving raceTime on.
    sim().modules.AddPlugin(
        simhost::PluginExports{"VantrelMFD", nullptr, nullptr, [](double, double, double) { RegistryPreStep(); }});
  }

  vtest::ScratchDir dir;
  OBJHANDLE racer = nullptr;
  std::unique_ptr<simhost::ScenarioPlayer> player;
};

TEST_F(PersistenceTest, ARaceInProgressIsWrittenAndRestored) {
  VantrelMFD *mfd = Open(racer);
  RaceState &race = *mfd->view->race;
  LoadTrack("checkpoints/habana.chkpt", race);
  ToggleRace(race);
  // Set by hand, without stepping a frame, so that the expected text depends on these values
  // alone.
  race.raceTime = 30.5;
  race.nextCheckpoint = 1;
  race.timerRunning = 1;
  const std::string block = Write(*mfd);
  EXPECT_EQ(block,
            "  TRACK checkpoints/habana.chkpt\n"
            "  STATUS 1\n"
            "  MET 30.5\n"
            "  CHKP 1\n"
            "  TIMER 1\n");

  // A second vessel, because instruments on one vessel share a view: reading into another display
  // of GL-01 would only overwrite the race just saved.
  VantrelMFD *loaded = Open(Racer("GL-02"));
  std::vector<std::string> lines = Lines(block);
  lines.push_back("END_MFD");
  Read(*loaded, lines);
  const RaceState &restored = *loaded->view->race;
  EXPECT_STREQ(restored.trackPath, "checkpoints/habana.chkpt");
  EXPECT_EQ(restored.checkpoints.size(), 3u);
  EXPECT_EQ(restored.status, kRaceRacing);
  // MET is stored as a negated start time. At simulation time 10 the race time is then 10 -
  // (-30.5) = 40.5, which the end of this test checks.
  EXPECT_EQ(restored.timerStart, -30.5);
  EXPECT_EQ(restored.nextCheckpoint, 1);
  EXPECT_EQ(restored.timerRunning, 1);
  EXPECT_NE(restored.logFile, nullptr) << "a restored race writes a log of its own";
  // One log comes from ToggleRace on GL-01, the other from the restored STATUS 1.
  EXPECT_EQ(Logs(), 2u);

  // The saved race time goes on from where it stood.
  StepRacesEachFrame();
  sim().RunUntil(10.0);
  // The engine runs before a frame, so this extra frame is the one that computes raceTime at
  // exactly 10.0.
  sim().StepFrame();
  EXPECT_DOUBLE_EQ(restored.raceTime, 40.5);
}

TEST_F(PersistenceTest, ReaderCases) {
  const std::string track = "TRACK checkpoints/habana.chkpt";
  const std::string absolute = (dir.Path() / "checkpoints/habana.chkpt").string();
  ASSERT_LT(absolute.size(), sizeof(RaceState::trackPath)) << "refused for being absolute, not long";
  // Each of these opens here, so only the refusal keeps it out.
  dir.Write("S", kTrack);
  // On a POSIX system backslash and colon are ordinary characters in a file name, so these three
  // are plain files in the scratch folder.
  dir.Write("\\habana.chkpt", kTrack);
  dir.Write("C:habana.chkpt", kTrack);
  dir.Write("..\\habana.chkpt", kTrack);
  // 12 characters of folder, 45 of name and 6 of extension make 63, which with the closing zero
  // takes 64 bytes.
  const std::string longest = "checkpoints/" + std::string(45, 'a') + ".chkpt";  // 63 characters
  const std::string tooLong = "checkpoints/" + std::string(46, 'a') + ".chkpt";  // 64
  dir.Write(longest, kTrack);
  dir.Write(tooLong, kTrack);
  dir.Write("checkpoints/my dir/b.chkpt", kTrack);
  dir.Write("..\\my dir.chkpt", kTrack);
  // The same limit with a blank in the folder name: 19 + 38 + 6 = 63.
  const std::string blankLongest = "checkpoints/my dir/" + std::string(38, 'b') + ".chkpt";  // 63
  const std::string blankTooLong = "checkpoints/my dir/" + std::string(39, 'b') + ".chkpt";  // 64
  dir.Write(blankLongest, kTrack);
  dir.Write(blankTooLong, kTrack);

  struct Case {
    const char *what;
    std::vector<std::string> lines;
    // Also decides the expected checkpoint count: "none" means 0, any other path 3, since every
    // track file here has the same content.
    std::string track;  // trackPath afterwards
    int status;
    // Starts at 0.0, becomes the time of the read on STATUS, and becomes minus the saved time on
    // MET, without the current time added: STATUS 1 and MET 7 read at 2.0 give -7.0, not -5.0.
    double timerStart;
    int next, timer;
  };
  // Not zero, so that a start time taken from the clock differs from one left at its initial 0.0.
  const double now = 2.0;  // the simulation time of every read
  const std::vector<Case> cases = {
      {"track NONE is no track", {"track NONE", "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"Status matches STATUS", {track, "Status 1"}, "checkpoints/habana.chkpt", kRaceRacing, now, 0, 0},
      {"TIMERX reads as TIMER without a number", {"TIMER 1", "TIMERX 5"}, "none", kRaceIdle, 0.0, 0, 0},
      {"TRACKS reads as TRACK with the word S", {"TRACKS a.chkpt"}, "S", kRaceIdle, 0.0, 0, 0},
      {"no MET: the timer counts from the read",
       {track, "STATUS 1", "CHKP 2"},
       "checkpoints/habana.chkpt",
       kRaceRacing,
       now,
       2,
       0},
      {"a TRACK after STATUS resets the race",
       {track, "STATUS 1", "MET 30.5", "CHKP 2", track},
       "checkpoints/habana.chkpt",
       kRaceIdle,
       0.0,
       0,
       0},
      {"End_MFD ends the block", {"CHKP 3", "End_MFD", "CHKP 5", "TIMER 1"}, "none", kRaceIdle, 0.0, 3, 0},
      {"a missing file: the rest is still stored",
       {"TRACK checkpoints/missing.chkpt", "STATUS 1", "MET 7", "CHKP 2", "TIMER 1"},
       "none",
       kRaceIdle,
       -7.0,
       2,
       1},
      {"MET keeps single precision", {"MET 1234.5678"}, "none", kRaceIdle, -static_cast<double>(1234.5678f), 0, 0},
      {"unknown keys and values that do not parse",
       {"COLOR red", "CHKP x", "MET", "TRACK"},
       "none",
       kRaceIdle,
       -0.0,
       0,
       0},
      {"the path ends at a blank",
       {track + " trailing words", "STATUS 1"},
       "checkpoints/habana.chkpt",
       kRaceRacing,
       now,
       0,
       0},
      {"63 characters are taken", {"TRACK " + longest, "STATUS 1"}, longest, kRaceRacing, now, 0, 0},
      // Mend: the path was cut at its first blank and the saved race lost on reload.
      {"a path with blanks, the rest of the line",
       {"TRACK checkpoints/my dir/b.chkpt  ", "STATUS 1"},
       "checkpoints/my dir/b.chkpt",
       kRaceRacing,
       now,
       0,
       0},
      {"63 characters with a blank", {"TRACK " + blankLongest, "STATUS 1"}, blankLongest, kRaceRacing, now, 0, 0},
      {"64 characters with a blank", {"TRACK " + blankTooLong, "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"a parent component with a blank", {"TRACK ..\\my dir.chkpt", "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"neither the word nor the line", {"TRACK checkpoints/my other", "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      // Mends: a scenario may only name files below the simulator's folder, and a path too long
      // for trackPath is refused rather than cut into another one.
      {"absolute", {"TRACK " + absolute, "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"leading backslash", {"TRACK \\habana.chkpt", "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"drive letter", {"TRACK C:habana.chkpt", "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"parent component", {"TRACK checkpoints/../checkpoints/habana.chkpt", "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"parent component, backslash", {"TRACK ..\\habana.chkpt", "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"64 characters", {"TRACK " + tooLong, "STATUS 1"}, "none", kRaceIdle, now, 0, 0},
      {"a word far beyond every buffer", {"TRACK " + std::string(5000, 'x'), "CHKP 1"}, "none", kRaceIdle, 0.0, 1, 0},
  };

  sim().RunUntil(now);
  int n = 0;
  for (const Case &c : cases) {
    // Each case gets a vessel of its own, R0, R1 and so on, so nothing carries over from the case
    // before.
    VantrelMFD *mfd = Open(Racer("R" + std::to_string(n++)));
    Read(*mfd, c.lines);
    const RaceState &race = *mfd->view->race;
    EXPECT_EQ(race.trackPath, c.track) << c.what;
    EXPECT_EQ(race.checkpoints.size(), c.track == "none" ? 0u : 3u) << c.what;
    EXPECT_EQ(race.status, c.status) << c.what;
    // Treats -0.0 and 0.0 as equal, yet is tight enough to tell 1234.5678 from its
    // single-precision neighbour, which lies about 0.00005 away.
    EXPECT_DOUBLE_EQ(race.timerStart, c.timerStart) << c.what;
    EXPECT_EQ(race.nextCheckpoint, c.next) << c.what;
    EXPECT_EQ(race.timerRunning, c.timer) << c.what;
    // A log is open exactly while the race runs: STATUS 1 without a loaded track opens none, and a
    // TRACK that resets a running race leaves none open.
    EXPECT_EQ(race.logFile != nullptr, c.status == kRaceRacing) << c.what;
  }
}

// The stand-in follows races through these lines too (ghosts, the run's summary, the check
// before a flight) with a reader of its own: it must come to what the instrument comes to. (A
// TRACK that loads resets the race, so each block's TRACK lines come first.)
TEST_F(PersistenceTest, TheStandInsReaderComesToWhatTheInstrumentReads) {
  dir.Write("checkpoints/my dir/b.chkpt", kTrack);
  // No expected values are listed; the two readers are compared with each other, also on numbers
  // too large for an int. The last block passes explicit lengths, 32 and 9, because a std::string
  // built from a plain literal would stop at the embedded zero byte.
  const std::vector<std::vector<std::string>> blocks = {
      {"track NONE", "Chkp 3"},
      {"TRACKS a.chkpt", "TIMERX 5"},
      {"TRACK checkpoints/habana.chkpt trailing words", "TIMER 1"},
      {"TRACK checkpoints/my dir/b.chkpt  ", "CHKP 99999999999"},
      {"TRACK /etc/passwd", "CHKP -99999999999"},
      {"TRACK ..\\my dir.chkpt", "CHKP +7"},
      {"CHKP 3", "End_MFD", "CHKP 5"},
      {"CHKP 2 ; comment", "END", "CHKP 7"},
      {"  CHKP\t-4", "TRACK checkpoints/missing.chkpt"},
      {"TRACK checkpoints/habana.chkpt", "TRACK none", "TIMER x"},
      {std::string("TRACK checkpoints/habana.chkpt\0x", 32), std::string("CHKP 4\0 9", 9)},
  };
  int n = 0;
  for (const std::vector<std::string> &lines : blocks) {
    VantrelMFD *mfd = Open(Racer("S" + std::to_string(n++)));
    Read(*mfd, lines);
    const RaceState &race = *mfd->view->race;
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const simhost::InstrumentLines read = simhost::ReadInstrumentLines(views, 0);
    std::string path = "none";
    for (const simhost::InstrumentLines::Track &t : read.tracks) {
      const SavedTrack track = ResolveSavedTrack(t.value, IsReadableTrackFile);
      // The last TRACK that loads wins, and one with another verdict leaves the earlier path
      // standing: habana followed by "none" still ends at habana, as in the instrument.
      if (track.verdict == SavedTrackVerdict::Loads) path = track.path;
    }
    EXPECT_EQ(race.trackPath, path) << lines[0];
    // A block that yields no checkpoint or timer value leaves the instrument's zero in place,
    // hence value_or(0).
    EXPECT_EQ(race.nextCheckpoint, read.nextCheckpoint.value_or(0)) << lines[0];
    EXPECT_EQ(race.timerRunning, read.timer.value_or(0)) << lines[0];
  }
}

TEST_F(PersistenceTest, ASavedRaceWithABlankInItsPathRestores) {
  // Typed as "my dir/b": the path was saved whole and read back cut at the blank.
  dir.Write("checkpoints/my dir/b.chkpt", kTrack);
  VantrelMFD *mfd = Open(racer);
  RaceState &race = *mfd->view->race;
  LoadTrack("checkpoints/my dir/b.chkpt", race);
  ToggleRace(race);
  const std::string block = Write(*mfd);
  // Checked before reading back, so a failure further down can only come from the reader.
  ASSERT_THAT(block, ::testing::HasSubstr("  TRACK checkpoints/my dir/b.chkpt\n")) << "written as before";
  VantrelMFD *loaded = Open(Racer("GL-02"));
  Read(*loaded, Lines(block));
  EXPECT_STREQ(loaded->view->race->trackPath, "checkpoints/my dir/b.chkpt");
  EXPECT_EQ(loaded->view->race->checkpoints.size(), 3u);
  EXPECT_EQ(loaded->view->race->status, kRaceRacing);
}

// The reader's open test used to wait for ever on a FIFO.
TEST_F(PersistenceTest, ATrackThatIsNoRegularFileIsNotActedOn) {
  // Opening a FIFO for reading blocks until a writer appears, and none does here. The watchdog
  // therefore exists before the first read and stays alive to the end of the test.
  const vtest::Watchdog watchdog;
  ASSERT_TRUE(vtest::MakeFifo(dir.Path() / "checkpoints/pipe.chkpt"));
  ASSERT_TRUE(vtest::MakeFifo(dir.Path() / "checkpoints/my pipe.chkpt"));
  std::filesystem::create_directories(dir.Path() / "checkpoints/folder");
  // Two pipes, one with a blank in its name, because a path with blanks is tried as the rest of
  // the line as well as by its first word; then a folder and a device.
  for (const char *line : {"TRACK checkpoints/pipe.chkpt", "TRACK checkpoints/my pipe.chkpt",
                           "TRACK checkpoints/folder", "TRACK /dev/zero"}) {
    VantrelMFD *mfd = Open(Racer(std::string("R ") + line));
    Read(*mfd, {line, "STATUS 1"});
    EXPECT_STREQ(mfd->view->race->trackPath, "none") << line;
    EXPECT_EQ(mfd->view->race->status, kRaceIdle) << line;
  }
}

TEST_F(PersistenceTest, EndMfdStopsTheReaderInsideTheHostsBlock) {
  VantrelMFD *mfd = Open(racer);
  const std::vector<std::string> lines = {"CHKP 3", "  END_MFD  ; closes", "BEGIN_MFD Right", "CHKP 5"};
  EXPECT_EQ(Read(*mfd, lines), 2u) << "the line after END_MFD is left to the host";
  EXPECT_EQ(mfd->view->race->nextCheckpoint, 3);
}

TEST_F(PersistenceTest, AnIdleRaceWithoutATrackRoundTrips) {
  VantrelMFD *mfd = Open(racer);
  const std::string block = Write(*mfd);
  EXPECT_EQ(block, "  TRACK none\n  STATUS 0\n  MET 0.0\n  CHKP 0\n  TIMER 0\n");
  VantrelMFD *loaded = Open(Racer("GL-02"));
  Read(*loaded, Lines(block));
  const RaceState &race = *loaded->view->race;
  EXPECT_STREQ(race.trackPath, "none");
  EXPECT_TRUE(race.checkpoints.empty());
  EXPECT_EQ(race.status, kRaceIdle);
  EXPECT_EQ(race.timerStart, 0.0);
  EXPECT_EQ(race.nextCheckpoint, 0);
  EXPECT_EQ(race.timerRunning, 0);
  // Neither opening the instrument nor reading STATUS 0 starts a log.
  EXPECT_EQ(Logs(), 0u);
}

TEST_F(PersistenceTest, TwoBlocksOfOneVesselEndInTheSameRace) {
  const std::vector<std::string> block = {
      "TRACK checkpoints/habana.chkpt", "STATUS 1", "MET 30.5", "CHKP 2", "TIMER 1", "END_MFD"};
  VantrelMFD *left = Open(racer, MFD_LEFT);
  VantrelMFD *right = Open(racer, MFD_RIGHT);
  // The rest of the test depends on this: both displays must show one race, or the second read
  // would not touch the first one's state.
  ASSERT_EQ(left->view, right->view);
  const RaceState &race = *left->view->race;

  Read(*left, block);
  const std::string once = Write(*left);
  Read(*right, block);
  // Reading twice is harmless to the values because TRACK resets the race first and MET sets the
  // timer start instead of adding to it.
  EXPECT_EQ(Write(*right), once);
  EXPECT_EQ(race.status, kRaceRacing);
  EXPECT_EQ(race.timerStart, -30.5);
  EXPECT_EQ(race.nextCheckpoint, 2);
  EXPECT_EQ(race.timerRunning, 1);
  EXPECT_EQ(race.checkpoints.size(), 3u);
  EXPECT_EQ(Logs(), 2u) << "the second STATUS starts a second log";

  // The second TRACK replaced the markers again: one set is left once the frame ends.
  sim().StepFrame();
  int markers = 0;
  // rfind with position 0 can only match at the start, so this tests for a prefix. Three
  // checkpoints need three markers.
  for (const simhost::Vessel *v : sim().world.Vessels()) markers += v->className.rfind("MERX_", 0) == 0 ? 1 : 0;
  EXPECT_EQ(markers, 3);
}

TEST_F(PersistenceTest, ASavedScenarioGoesOnWhereTheRunStood) {
  // Clears away the GL-01 that SetUp made, so that the scenario can create its own vessel of that
  // name.
  FreshSimulator();
  dir.Write("race.scn",
            "BEGIN_FOCUS\n  Ship GL-01\nEND_FOCUS\n"
            "BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Flying Earth\n  POS 10.0 10.0\n  ALT 1500\n"
            "  AIRSPEED 120\nEND\nEND_SHIPS\n"
            "BEGIN_MFD Left\n  TYPE User\n  MODE Vantrel MFD\n"
            "  TRACK checkpoints/habana.chkpt\n  STATUS 1\n  MET 30.5\n  CHKP 1\n  TIMER 1\nEND_MFD\n"
            "BEGIN_EVENTS\n  10.0 SAVE mid.scn\nEND_EVENTS\n");
  Play("race.scn");
  const RaceState *race = FindRacerView(sim().world.FindByName("GL-01")->handle)->race.get();
  EXPECT_EQ(race->status, kRaceRacing);
  EXPECT_EQ(race->checkpoints.size(), 3u);
  // Runs past the SAVE event at 10.0 s. The save then holds 10.0 + 30.5 = 40.5 s.
  sim().RunUntil(10.5);
  EXPECT_THAT(dir.Read("mid.scn"), ::testing::HasSubstr("BEGIN_MFD Left\n  TYPE User\n  MODE Vantrel MFD\n"
                                                        "  TRACK checkpoints/habana.chkpt\n  STATUS 1\n"
                                                        "  MET 40.5\n  CHKP 1\n  TIMER 1\nEND_MFD\n"));

  // A fresh simulator reads the save: the race goes on from 40.5 s with a log of its own.
  FreshSimulator();
  Play("mid.scn");
  // Looked up again because the earlier pointer belongs to the race of the simulator that was shut
  // down.
  race = FindRacerView(sim().world.FindByName("GL-01")->handle)->race.get();
  EXPECT_EQ(race->nextCheckpoint, 1);
  EXPECT_EQ(race->timerRunning, 1);
  EXPECT_NE(race->logFile, nullptr);
  // The scratch folder outlives FreshSimulator, so the first run's log is counted together with
  // the second's.
  EXPECT_EQ(Logs(), 2u);
  sim().RunUntil(5.0);
  sim().StepFrame();
  // Simulation time began again at zero: 5.0 + 40.5 = 45.5.
  EXPECT_NEAR(race->raceTime, 45.5, 1e-9);
}

}  // namespace
