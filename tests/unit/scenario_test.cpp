// Scenarios in the stand-in: parsing and checks, start-up order, writing and reading back, the
// pilots, event timing, plug-in discovery, and the probe plug-in loaded from a simulator folder.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/modules.h"
#include "simhost/pilots.h"
#include "simhost/scenario.h"
#include "simhost/scenario_player.h"
#include "simhost/units.h"
#include "tests/support/test_world.h"
#include "tests/support/watchdog.h"

namespace {

namespace fs = std::filesystem;
using simhost::EventVerb;
using simhost::Problem;
using simhost::Result;
using simhost::Scenario;
using simhost::ScenarioPlayer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// These constants are kept apart from the simulator's own conversion factor, so the pilot tests
// work out their expected angles independently. Multiply degrees by kRad to fill a record, and
// radians by kDeg to compare one. The radius kEarth goes into the test body and also into the
// expected flight times, so both must use the same value.
constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kDeg = 180.0 / std::numbers::pi;
constexpr double kEarth = 6.37101e6;  // [m]

// What the recorder instances were handed, in order.
std::vector<std::string> g_log;

// Two decimals are enough to tell frames apart, since they stand 0.02 s apart in these tests: an
// event due at 0.03 is logged as "0.04". Tests compare the result as text, so a change of format
// here changes their expectations.
std::string Clock() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", oapiGetSimTime());
  return buf;
}

// A mode whose instance logs its reads and keys. Take: lines it reads (-1 until END_MFD, -2 until
// the line source says no more).
class RecorderMFD : public MFD {
 public:
  RecorderMFD(DWORD w, DWORD h, VESSEL *v, int take) : MFD(w, h, v), take_(take) {}
  void Update(HDC) override {}

  // Counts the key as well as logging it. The count is the only state of the instance that
  // WriteStatus saves, so a save and a read back can show that each display got its own block
  // again.
  bool ConsumeKeyBuffered(DWORD key) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "key 0x%02X at %s", static_cast<unsigned>(key), Clock().c_str());
    g_log.push_back(buf);
    ++keys_;
    return true;
  }

  // The entry begins with the focus vessel and the vessel count as they stand at the moment of the
  // call. That is how a test sees that ships and focus were in place before any display block was
  // read. A missing focus is logged as "none" rather than dereferenced.
  void ReadStatus(FILEHANDLE scn) override {
    const VESSEL *focus = oapiGetFocusInterface();
    std::string entry = std::string(pV->GetName()) + " focus=" + (focus ? focus->GetName() : "none") +
                        " vessels=" + std::to_string(oapiGetVesselCount()) + ":";
    char *line = nullptr;
    // The line count is tested before the read, so a limited reader takes no line beyond its
    // share: with a limit of 1 the second pass ends before the line source is asked again. A
    // negative limit leaves the end to the source or to the break below.
    for (int n = 0; (take_ < 0 || n < take_) && oapiReadScenario_nextline(scn, line); ++n) {
      entry += std::string(" ") + line;
      // "KEYS " is five characters long, so the number starts at line + 5: "KEYS 1" restores a
      // count of 1. This is the counterpart of WriteStatus, and the two must agree on the item
      // name.
      if (std::string(line).starts_with("KEYS ")) keys_ = std::stoi(line + 5);
      // The line was added to the entry before this test, so a log entry of the reader with -1
      // ends in END_MFD.
      if (take_ == -1 && std::string(line) == "END_MFD") break;
    }
    g_log.push_back(entry);
  }

  // The item name is a local writable array because a string literal cannot be passed as a plain
  // char pointer. The call writes one line, such as "  KEYS 1", between the MODE and END_MFD lines
  // of the saved block.
  void WriteStatus(FILEHANDLE scn) const override {
    char item[] = "KEYS";
    oapiWriteScenario_int(scn, item, keys_);
  }

 private:
  int take_;
  int keys_ = 0;
};

// A message procedure is a plain function and has no place for a setting, so the number of lines
// to read is a template argument: each value gives a function of its own to register.
template <int Take>
OAPI_MSGTYPE RecorderProc(UINT msg, UINT, WPARAM wparam, LPARAM lparam) {
  // Only the opening message creates an instance. Its wparam holds the width in the low 16 bits
  // and the height above them, so 0x01000200 means 512 wide and 256 high, and lparam carries the
  // vessel. The new instance goes back as an integer, and nothing here keeps or deletes it.
  if (msg != OAPI_MSG_MFD_OPENED) return 0;
  return reinterpret_cast<OAPI_MSGTYPE>(new RecorderMFD(
      static_cast<DWORD>(wparam & 0xFFFF), static_cast<DWORD>(wparam >> 16), reinterpret_cast<VESSEL *>(lparam), Take));
}

// Writable arrays of static lifetime, so the name pointers given to RegisterMode stay valid
// however long the mode table holds them.
char g_recorder[] = "Recorder", g_greedy[] = "Greedy", g_sip[] = "Sip";

// Fixture with three recording modes in place. Tests either call Parse to look at the parsed
// record alone, or Start to build the world from it and then run frames.
class ScenarioTest : public vtest::WorldTest {
 protected:
  // The base set-up comes first, then the modes are registered in the simulator it leaves. The
  // continuation test calls this a second time in mid-test for a fresh world, so it must leave no
  // trace of an earlier run, which is why the log is cleared here too.
  void SetUp() override {
    WorldTest::SetUp();
    g_log.clear();
    sim().displays.RegisterMode({g_recorder, 0x10, RecorderProc<-1>});
    sim().displays.RegisterMode({g_greedy, 0x11, RecorderProc<-2>});
    sim().displays.RegisterMode({g_sip, 0x12, RecorderProc<1>});
  }
  void TearDown() override {
    // The player was built on the simulator, so it goes before the base class takes the world
    // down.
    player_.reset();
    WorldTest::TearDown();
  }

  Result<Scenario> Parse(const std::string &text) { return simhost::ParseScenario(text, "test.scn", sim()); }

  // Parses and starts a scenario; the test fails when it does not parse.
  ScenarioPlayer &Start(const std::string &text, const std::string &file = "test.scn") {
    // The check is an EXPECT because an ASSERT cannot leave a function that returns a reference.
    // After a failed parse the player therefore gets an empty Scenario, and the caller still has a
    // valid object to work with.
    Result<Scenario> s = simhost::ParseScenario(text, file, sim());
    EXPECT_TRUE(s.ok()) << (s ? "" : s.problem().Text());
    player_ = std::make_unique<ScenarioPlayer>(sim(), s ? std::move(*s) : Scenario{});
    // Set before Start, so that messages given during start-up are collected as well as those of
    // later frames. They are stored as formatted text, in the order they were given.
    player_->onMessage = [this](simhost::Severity severity, const simhost::Problem &problem) {
      messages_.push_back(simhost::FormatDiagnostic(severity, problem));
    };
    player_->Start();
    return *player_;
  }

  // An unknown name fails the test but still returns a vessel, an empty static one, so the caller
  // does not dereference null. The reference to a real vessel is good only while that vessel
  // lives: look it up again after a DELETE or a new SetUp.
  simhost::Vessel &V(const std::string &name) {
    simhost::Vessel *v = sim().world.FindByName(name);
    EXPECT_NE(v, nullptr) << name;
    static simhost::Vessel none;
    return v ? *v : none;
  }

  std::unique_ptr<ScenarioPlayer> player_;
  std::vector<std::string> messages_;
};

const char kShipA[] = "BEGIN_SHIPS\nA:DG\nEND\nEND_SHIPS\n";  // lines 1-4

TEST_F(ScenarioTest, RefusesBadFilesWithTheirLineAndLeavesTheWorldAlone) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  };
  // A std::string rather than the array, so that literals can be joined to it with +. The case
  // with a NUL gives its length of 18 bytes explicitly, because a string built from the bare
  // literal would end at the NUL.
  const std::string a = kShipA;
  const std::vector<Case> cases = {
      {"BEGIN_SHIPS\nA:DG\n  FUEL full\nEND\nEND_SHIPS\n", 3, "fuel level is not a number: 'full'"},
      // A lone NAME:CLASS in a ship was refused; it is the class's line, and a lost END_SHIPS
      // still shows at the next section.
      {"BEGIN_SHIPS\nA:DG\nB:DG\nEND\nBEGIN_FOCUS\n", 5, "BEGIN_SHIPS of line 1 has no END_SHIPS before BEGIN_FOCUS"},
      {"BEGIN_SHIPS\nA:DG\n  POS x 2\nEND\nEND_SHIPS\n", 3, "longitude is not a number: 'x'"},
      {"BEGIN_SHIPS\nA:DG\n  POS 0 91\nEND\nEND_SHIPS\n", 3, "latitude out of range"},
      {"BEGIN_SHIPS\nA:DG\n  HEADING 1 2\nEND\nEND_SHIPS\n", 3, "unexpected '2' after HEADING"},
      {"BEGIN_SHIPS\nA:DG\n  STATUS Landed Pluto\nEND\nEND_SHIPS\n", 3, "unknown body 'Pluto'"},
      {"BEGIN_SHIPS\nA:DG\n  STATUS Hovering Earth\nEND\nEND_SHIPS\n", 3, "unknown STATUS 'Hovering'"},
      {"BEGIN_SHIPS\nA:DG\nEND\nA:DG\nEND\nEND_SHIPS\n", 4, "ship A is already defined at line 2"},
      {"BEGIN_SHIPS\nA:DG\nEND\n", 1, "BEGIN_SHIPS without END_SHIPS"},
      {"BEGIN_SHIPS\nA:DG\nEND_SHIPS\n", 3, "ship A has no END"},
      {"hello\n", 1, "unexpected line outside a section"},
      // A NUL inside a section name used to be kept, and the save did not read back the same.
      {a + std::string("BEGIN_Ex\0tMFD\nEND\n", 18), 5, "a NUL byte: a scenario is a text file"},
      {"BEGIN_ENVIRONMENT\n  System Sol\n", 1, "BEGIN_ENVIRONMENT without END_ENVIRONMENT"},
      {a + "BEGIN_MFD Middle\nEND_MFD\n", 5, "unknown display side 'Middle'"},
      {a + "BEGIN_MFD Left X\n  TYPE User\n  MODE Recorder\nEND_MFD\n", 5, "display of unknown ship X"},
      {a + "BEGIN_MFD Left\n  TYPE User\nEND_MFD\n", 5, "needs a MODE line"},
      {a + "BEGIN_MFD Left\n  TYPE User\n  MODE Recorder\n  X 1\n", 5, "BEGIN_MFD without END_MFD"},
      {"BEGIN_MFD Left\n  TYPE User\n  MODE Recorder\nEND_MFD\n", 1, "no focus vessel for this display"},
      {a + "BEGIN_FLIGHTPLAN X\n  WAYPOINT 0 0 0 10\nEND_FLIGHTPLAN\n", 5, "pilot for unknown ship X"},
      {a + "BEGIN_FLIGHTPLAN A\n  WAYPOINT 0 0 0 0\nEND_FLIGHTPLAN\n", 6, "airspeed must be positive"},
      {a + "BEGIN_FLIGHTPLAN A\n  START -1\n  WAYPOINT 0 0 0 1\nEND_FLIGHTPLAN\n", 6, "must not be negative"},
      {a + "BEGIN_FLIGHTPLAN A\nEND_FLIGHTPLAN\n", 5, "needs at least one WAYPOINT"},
      {a + "BEGIN_FLIGHTPLAN A\n  WAYPOINT 0 0 0 1\nEND_FLIGHTPLAN\nBEGIN_FLIGHTPLAN A\n  WAYPOINT 0 0 0 1\n"
           "END_FLIGHTPLAN\n",
       8, "ship A already has a pilot (line 5)"},
      {a + "BEGIN_REPLAY A\n  FILE nowhere.csv\nEND_REPLAY\n", 6, "cannot open replay file 'nowhere.csv'"},
      {a + "BEGIN_REPLAY A\nEND_REPLAY\n", 5, "a replay needs a FILE line"},
      {a + "BEGIN_EVENTS\n  1 KEY X Left P\nEND_EVENTS\n", 6, "unknown vessel X"},
      {a + "BEGIN_EVENTS\n  1 JUMP A\nEND_EVENTS\n", 6, "unknown event 'JUMP'"},
      {a + "BEGIN_EVENTS\n  soon QUIT\nEND_EVENTS\n", 6, "event time is not a number: 'soon'"},
      {a + "BEGIN_EVENTS\n  -1 QUIT\nEND_EVENTS\n", 6, "event time must not be negative"},
      {a + "BEGIN_EVENTS\n  1 KEY A Left F1\nEND_EVENTS\n", 6, "unknown key 'F1'"},
      {a + "BEGIN_EVENTS\n  1 KEY A Up P\nEND_EVENTS\n", 6, "unknown display side 'Up'"},
      {a + "BEGIN_EVENTS\n  1 BUTTON A Left one\nEND_EVENTS\n", 6, "not an integer: 'one'"},
      {a + "BEGIN_EVENTS\n  1 BUTTON A Left 1 TWICE\nEND_EVENTS\n", 6, "unexpected 'TWICE' (RELEASE?)"},
      {a + "BEGIN_EVENTS\n  1 SET A FUEL 3\nEND_EVENTS\n", 6, "unknown SET item 'FUEL'"},
      {a + "BEGIN_EVENTS\n  1 SET A ALT high\nEND_EVENTS\n", 6, "altitude is not a number"},
      {a + "BEGIN_EVENTS\n  1 OPEN A Left Nope\nEND_EVENTS\n", 6, "no MFD mode named 'Nope'"},
      {a + "BEGIN_EVENTS\n  1 RENDER ../up\nEND_EVENTS\n", 6, "a render label must be a plain file name"},
      {a + "BEGIN_EVENTS\n  1 SAVE\nEND_EVENTS\n", 6, "missing scenario file name"},
      {a + "BEGIN_EVENTS\n  1 QUIT now\nEND_EVENTS\n", 6, "unexpected 'now' after QUIT"},
      {a + "BEGIN_EVENTS\n  1 CREATE B:DG Landed Vulcan 0 0\nEND_EVENTS\n", 6, "unknown body 'Vulcan'"},
      {a + "BEGIN_EVENTS\n  1 DELETE \"A\nEND_EVENTS\n", 6, "a quote is not closed"},
  };
  // The parse must fail before the line and message mean anything, hence the ASSERT. Messages are
  // matched in part, so wording around the quoted text may change without breaking a case.
  for (const Case &c : cases) {
    const Result<Scenario> s = Parse(c.text);
    ASSERT_FALSE(s.ok()) << c.text;
    const Problem &problem = s.problem();
    EXPECT_EQ(problem.line, c.line) << c.text << "\n" << problem.Text();
    EXPECT_THAT(problem.message, HasSubstr(c.message)) << c.text;
    EXPECT_EQ(problem.file, "test.scn");
  }
  // One check after all cases is enough: parsing gets the simulator but must add no vessel to it,
  // and a ship left behind by any of the texts would still be here.
  EXPECT_TRUE(sim().world.Vessels().empty());
}

// Ships of two lines each outnumber the first guess of the name index, which must grow without
// losing a name.
TEST_F(ScenarioTest, ManyShortShipsAreAllFoundByName) {
  std::string ships = "BEGIN_SHIPS\n";
  for (int i = 0; i < 400; ++i) ships += "S" + std::to_string(i) + ":DG\nEND\n";
  // The focus names the last ship, so the lookup must find a name entered after the index has
  // grown. The duplicate S7 then shows that an early name is still in it.
  const std::string focus = "BEGIN_FOCUS\n  Ship S399\nEND_FOCUS\n";
  const Result<Scenario> s = Parse(ships + "END_SHIPS\n" + focus);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ships.size(), 400u);
  EXPECT_EQ(s->focus, "S399");
  const Result<Scenario> twice = Parse(ships + "S7:DG\nEND\nEND_SHIPS\n");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.problem().line, 802);
  EXPECT_EQ(twice.problem().message, "ship S7 is already defined at line 16");
}

// Each BEGIN_GHOST kept a copy of its log (40 sections of one 63 MiB log took a gigabyte), as
// each replay did of its file; now one file is read once, under any of its names, and shared.
TEST_F(ScenarioTest, AFileManySectionsNameIsReadOnceAndShared) {
  vtest::ScratchDir dir;
  dir.Write("logs/a.html", "a race\n");
  fs::create_symlink("a.html", dir.Path() / "logs/b.html");
  dir.Write("lap.csv", "0,-82.4,23,1500,120,90\n10,-82.3,23,1500,120,90\n");
  dir.Write("lap.pos", "REF Earth\nFRM EQUATORIAL\nCRD POLAR\n0 6372000 0 0 0 0 0\n");
  // Counts calls of the log reader below, which stands in for the real one and returns a run of
  // one sample. It takes the counter by reference, so the counter must outlive every parse that
  // uses these options.
  int reads = 0;
  simhost::Options options;
  options.root = dir.Path().string();
  options.readGhostLog = [&](const std::string &) -> Result<simhost::GhostRun> {
    ++reads;
    simhost::GhostRun run;
    run.samples = {{0.0, -82.4, 23.0, 1500.0, 100.0}};
    return run;
  };
  // The options take effect through Reset, so this comes before the parse that needs the root
  // folder and the log reader.
  sim().Reset(options);
  std::string text = "BEGIN_SHIPS\nA\nEND\nB\nEND\nC\nEND\nD\nEND\nEND_SHIPS\n";
  for (int k = 0; k < 40; ++k) {
    // Three spellings lead to one file: with a leading "./", through the symbolic link b.html, and
    // plain. A cache that compared names as written would call the reader three times.
    const char *log = k == 0 ? "./logs/a.html" : k == 1 ? "logs/b.html" : "logs/a.html";
    text += "BEGIN_GHOST G" + std::to_string(k) + "\n  LOG " + log + "\n  RACER A\nEND_GHOST\n";
  }
  for (const char *ship : {"A", "B"}) text += std::string("BEGIN_REPLAY ") + ship + "\n  FILE lap.csv\nEND_REPLAY\n";
  // The two replay formats fill different members: a .csv file gives samples and a .pos file gives
  // a recording. Ships A and B share the first, C and D the second, which is why the checks below
  // go in pairs.
  for (const char *ship : {"C", "D"}) text += std::string("BEGIN_REPLAY ") + ship + "\n  FILE ./lap.pos\nEND_REPLAY\n";
  const Result<Scenario> s = Parse(text);
  ASSERT_TRUE(s) << s.problem().Text();
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(s->ghosts.size(), 40u);
  // Every section must refer to the same run as the first one. The count of reads alone would not
  // show this, since a single read could still be copied into each section.
  for (const simhost::GhostSection &g : s->ghosts) EXPECT_EQ(g.run, s->ghosts[0].run) << g.name;
  ASSERT_EQ(s->replays.size(), 4u);
  EXPECT_TRUE(s->replays[0].samples);
  EXPECT_EQ(s->replays[1].samples, s->replays[0].samples);
  EXPECT_TRUE(s->replays[2].recording);
  EXPECT_EQ(s->replays[3].recording, s->replays[2].recording);
}

// Each event carried a whole ship record (1 KB; a million KEY lines took a gigabyte): only a
// CREATE carries its vessel. Events naming a vessel a later CREATE makes, and ghosts among many
// events, were searched for line by line (a quadratic time); they are looked up now.
TEST_F(ScenarioTest, EventsCarryWhatTheyNeedAndFindTheirVesselsAtOnce) {
  // Declared first, so that its limit of 60 covers both the building of the text and the parse.
  const vtest::Watchdog watchdog(60);
  vtest::ScratchDir dir;
  dir.Write("logs/a.html", "a race\n");
  simhost::Options options;
  options.root = dir.Path().string();
  options.readGhostLog = [](const std::string &) -> Result<simhost::GhostRun> {
    simhost::GhostRun run;
    run.samples = {{0.0, -82.4, 23.0, 1500.0, 100.0}};
    return run;
  };
  sim().Reset(options);
  std::string text = "BEGIN_SHIPS\nA\nEND\nEND_SHIPS\n";
  for (int k = 0; k < 20000; ++k)
    text += "BEGIN_GHOST G" + std::to_string(k) + "\n  LOG logs/a.html\n  RACER A\nEND_GHOST\n";
  text += "BEGIN_EVENTS\n";
  // Even lines name X, which is no ship, and odd lines name A, which is. X appears only in the
  // CREATE after all 200000 key events, so its name can be accepted only once the whole section is
  // known.
  for (int k = 0; k < 200000; ++k) text += "  5 KEY " + std::string(k % 2 ? "A" : "X") + " Left P\n";
  text += "  1 CREATE X:DG Landed Earth -82.4 23\nEND_EVENTS\n";
  const Result<Scenario> s = Parse(text);
  ASSERT_TRUE(s) << s.problem().Text();
  // The 200000 keys and the one CREATE. The CREATE is due at 1 and the keys at 5, yet it is found
  // at the back: the parsed list keeps the order of the file and is not sorted by time.
  ASSERT_EQ(s->events.size(), 200001u);
  EXPECT_FALSE(s->events[0].created);
  // The source text leaves out the time, which lets a save write the same event again with a new
  // one.
  EXPECT_EQ(s->events[0].source, "KEY X Left P");
  ASSERT_TRUE(s->events.back().created);
  EXPECT_EQ(s->events.back().created->name, "X");
  EXPECT_EQ(s->events.back().created->className, "DG");
}

// Checks the whole printed form, file, line and message, of errors from three places: the scenario
// itself, a file it names, and a scenario that cannot be opened. The last has no line to name, so
// the text goes straight from the file name to the message.
TEST_F(ScenarioTest, ErrorsNameTheFileAndLine) {
  vtest::ScratchDir dir;
  dir.Write("bad.scn", std::string(kShipA) + "BEGIN_EVENTS\n  1 KEY X Left P\nEND_EVENTS\n");
  dir.Write("flights/bad.csv", "t,lon,lat,alt,airspeed,heading\n0,1,2,3,4,5\n1,1,2,3,4\n");
  dir.Write("replay.scn", std::string(kShipA) + "BEGIN_REPLAY A\n  FILE flights/bad.csv\nEND_REPLAY\n");
  const struct {
    const char *file, *text;
  } refusals[] = {
      {"bad.scn", "bad.scn:6: unknown vessel X"},
      {"replay.scn", "flights/bad.csv:3: expected 6 values t,lon,lat,alt,airspeed,heading, found 5"},
      {"missing.scn", "missing.scn: cannot open the scenario file"},
  };
  for (const auto &r : refusals) {
    const Result<Scenario> s = simhost::ReadScenario(r.file, sim());
    ASSERT_FALSE(s) << r.file;
    EXPECT_EQ(s.problem().Text(), r.text);
  }
}

TEST_F(ScenarioTest, ReadsSectionsInAnyOrder) {
  // The ships come after the events and displays that name them, so names can be checked only when
  // the whole text has been read. The text also mixes in quoted and unquoted names with a space,
  // comments after a semicolon, and a STATUS line in lower case.
  const Result<Scenario> s = Parse(
      "BEGIN_EVENTS\n"
      "  2.5 OPEN \"GL 02\" Right Recorder   ; a quoted name\n"
      "  1 BUTTON GL-01 Left 3 RELEASE\n"
      "  3 INPUT habana sprint\n"
      "  4 CREATE X-1:MERX_CHKPT Flying Moon 1 2 45 300 20\n"
      "  5 SET GL-01 POS -82.4 23.0\n"
      "END_EVENTS\n"
      "BEGIN_MFD Right GL 02\n"
      "  TYPE User\n"
      "  MODE Recorder\n"
      "  TRACK x\n"
      "END_MFD\n"
      "BEGIN_MFD Left\n"
      "  TYPE Orbit\n"
      "  PROJ Ship\n"
      "END_MFD\n"
      "BEGIN_HUD\n"
      "  TYPE Surface\n"
      "END_HUD\n"
      "BEGIN_SHIPS\n"
      "GL-01:DeltaGlider\n"
      "  status flying Mars\n"
      "  POS -82.4 23.0    ; degrees\n"
      "  HEADING 90.00\n"
      "  ALT 1500\n"
      "  AIRSPEED 120\n"
      "  MASS 9000\n"
      "END\n"
      "GL 02\n"
      "END\n"
      "END_SHIPS\n"
      "BEGIN_FOCUS\n"
      "  Ship GL 02\n"
      "END_FOCUS\n"
      "BEGIN_DESC\n"
      "  Two gliders; one flies.\n"
      "END_DESC\n");
  ASSERT_TRUE(s.ok()) << s.problem().Text();
  ASSERT_EQ(s->ships.size(), 2u);
  // The world's record, in radians.
  const simhost::VesselInit &g = s->ships[0].vessel;
  EXPECT_EQ(g.name, "GL-01");
  EXPECT_EQ(g.className, "DeltaGlider");
  EXPECT_EQ(g.body, "Mars");
  EXPECT_FALSE(g.landed);
  // Compared exactly, not within a tolerance: the expected value is the same product of degrees
  // and the simulator's own factor, so it must agree to the last bit.
  EXPECT_EQ(g.lon, -82.4 * simhost::kRadPerDeg);
  EXPECT_EQ(g.heading, 90.0 * simhost::kRadPerDeg);
  EXPECT_EQ(g.alt, 1500.0);
  EXPECT_EQ(g.airspeed, 120.0);
  EXPECT_EQ(g.mass, 9000.0);
  EXPECT_EQ(s->ships[1].vessel.name, "GL 02");
  // A ship line without a colon gives a name and an empty class, and a ship without a STATUS line
  // stands landed.
  EXPECT_EQ(s->ships[1].vessel.className, "");
  EXPECT_TRUE(s->ships[1].vessel.landed);
  EXPECT_EQ(s->focus, "GL 02");
  EXPECT_THAT(s->description, ElementsAre("  Two gliders; one flies."));

  ASSERT_EQ(s->displays.size(), 2u);
  EXPECT_EQ(s->displays[0].vessel, "GL 02");
  EXPECT_EQ(s->displays[0].side, MFD_RIGHT);
  // firstLine and endLine are indices into the kept lines of the scenario. The first is the line
  // after TYPE and MODE, where the instance starts reading, and the second is the END_MFD line
  // itself. These lines keep their indentation.
  EXPECT_EQ(s->lines[s->displays[0].firstLine], "  TRACK x");
  EXPECT_EQ(s->lines[s->displays[0].endLine], "END_MFD");
  // The simulator's own modes are shown by name, their lines kept for the save.
  EXPECT_EQ(s->displays[1].type, "Orbit");
  EXPECT_FALSE(s->displays[1].runnable);
  // Unlike the lines above, the kept ones are trimmed, and the TYPE line is not among them because
  // it is held in the type member.
  EXPECT_THAT(s->displays[1].keptLines, ElementsAre("PROJ Ship"));
  EXPECT_TRUE(s->warnings.empty());

  ASSERT_EQ(s->events.size(), 5u);
  EXPECT_EQ(s->events[0].verb, EventVerb::Open);
  EXPECT_EQ(s->events[0].vessel, "GL 02");
  EXPECT_EQ(s->events[0].text, "Recorder");
  // The time and the comment are gone, but the quotes stay: without them "GL 02" would be read as
  // two words when the event is written to a save and parsed again.
  EXPECT_EQ(s->events[0].source, "OPEN \"GL 02\" Right Recorder");
  EXPECT_TRUE(s->events[1].release);
  EXPECT_EQ(s->events[1].button, 3);
  EXPECT_EQ(s->events[2].text, "habana sprint");
  ASSERT_TRUE(s->events[3].created);
  // The numbers after the body are longitude, latitude, heading, altitude and airspeed. They are
  // converted at once into the same kind of record a ship has, so the heading of 45 is held in
  // radians.
  const simhost::VesselInit &x = *s->events[3].created;
  EXPECT_EQ(x.name, "X-1");
  EXPECT_EQ(x.className, "MERX_CHKPT");
  EXPECT_EQ(x.body, "Moon");
  EXPECT_EQ(x.heading, 45.0 * simhost::kRadPerDeg);
  EXPECT_EQ(x.airspeed, 20.0);
  // A SET event keeps its numbers as written, here the latitude in degrees. Only the record of a
  // CREATE is in radians at this stage.
  EXPECT_EQ(s->events[4].value2, 23.0);
}

TEST_F(ScenarioTest, StartUpBuildsShipsThenFocusThenEachDisplayBlock) {
  // The first block names no ship, so it belongs to the focus vessel B, though focus and ships
  // come last in the text. The displays open in file order, and the last block shows that MODE
  // without a TYPE line is enough for a mode of a plug-in.
  Start(
      "BEGIN_MFD Left             ; the focus vessel's\n"
      "  TYPE User\n"
      "  MODE Recorder\n"
      "  ONE 1\n"
      "END_MFD\n"
      "BEGIN_MFD Right A\n"
      "  TYPE User\n"
      "  MODE Greedy\n"
      "  TWO 2\n"
      "END_MFD\n"
      "BEGIN_MFD Left A\n"
      "  MODE Sip\n"
      "  THREE 3\n"
      "  FOUR 4\n"
      "END_MFD\n"
      "BEGIN_SHIPS\n"
      "A:DG\n"
      "END\n"
      "B:DG\n"
      "END\n"
      "END_SHIPS\n"
      "BEGIN_FOCUS\n"
      "  Ship B\n"
      "END_FOCUS\n");
  // The greedy reader runs on to the line source's end (a line END); the next block is still
  // read from its own start.
  EXPECT_THAT(g_log, ElementsAre("B focus=B vessels=2: ONE 1 END_MFD",
                                 "A focus=B vessels=2: TWO 2 END_MFD BEGIN_MFD Left A MODE Sip THREE 3 FOUR 4 "
                                 "END_MFD BEGIN_SHIPS A:DG",
                                 "A focus=B vessels=2: THREE 3"));
  const OBJHANDLE a = V("A").handle, b = V("B").handle;
  EXPECT_EQ(sim().displays.GetDisplay(b, MFD_LEFT)->modeName, "Recorder");
  EXPECT_EQ(sim().displays.GetDisplay(a, MFD_RIGHT)->modeName, "Greedy");
  EXPECT_EQ(sim().displays.GetDisplay(a, MFD_LEFT)->modeName, "Sip");
  // A display that no block opened can still be asked for: the pointer is valid and its mfd is
  // null. Tests for a closed display look at mfd for that reason.
  EXPECT_EQ(sim().displays.GetDisplay(b, MFD_RIGHT)->mfd, nullptr);
}

// The scenario of the continuation tests: a flight plan under way, a replay, an unpiloted
// vessel, three displays and events on both sides of the save at t = 5.
std::string ContinuationScenario(const std::string &csv) {
  // The recording starts 2 s in because of the OFFSET, and the flight plan waits until 1 s. At the
  // save both pilots are thus in mid-course, with some events done and others still to come.
  return "BEGIN_SHIPS\n"
         "A:DG\n  STATUS Landed Earth\n  POS 10 45\n  HEADING 30\nEND\n"
         "B:DG\n  STATUS Flying Earth\n  POS 0 0\n  ALT 100\n  AIRSPEED 50\nEND\n"
         "C:DG\n  STATUS Landed Moon\n  POS 1 2\nEND\n"
         "END_SHIPS\n"
         "BEGIN_FOCUS\n  Ship A\nEND_FOCUS\n"
         "BEGIN_MFD Left\n  TYPE User\n  MODE Recorder\nEND_MFD\n"
         "BEGIN_MFD Right\n  TYPE User\n  MODE Recorder\nEND_MFD\n"
         "BEGIN_MFD Left C\n  TYPE User\n  MODE Recorder\nEND_MFD\n"
         "BEGIN_FLIGHTPLAN A\n  START 1\n  WAYPOINT 10.01 45.01 300 100\n  WAYPOINT 10.05 45.0 200 250\n"
         "END_FLIGHTPLAN\n"
         "BEGIN_REPLAY B\n  FILE " +
         csv +
         "\n  OFFSET 2\nEND_REPLAY\n"
         "BEGIN_EVENTS\n"
         "  2 KEY A Left P\n"
         "  3 SET C MASS 7000\n"
         "  5 SAVE mid.scn\n"
         "  7.5 KEY C Left S\n"
         "  8 SET C HEADING 270\n"
         "  99 QUIT\n"
         "END_EVENTS\n";
}

TEST_F(ScenarioTest, ASavedScenarioContinuesTheRunWhereItStood) {
  vtest::ScratchDir dir;
  dir.Write("flights/b.csv",
            "t,lon,lat,alt,airspeed,heading\n0,0,0,100,50,90\n20,0.1,0.05,400,80,60\n"
            "40,0.2,0.02,300,60,120\n");
  Start(ContinuationScenario("flights/b.csv"));
  double climbAtSave = 0.0;
  // Takes the climb rate at the moment of the save. After RunUntil it would be too late, since the
  // vessel is then on its second leg and descends.
  player_->onSaved = [&](const std::string &) { climbAtSave = V("A").verticalSpeed; };
  sim().RunUntil(20.0);  // A's first leg ends at about 14.6 s
  // The first leg climbs 300 m between 1 s and about 14.6 s, which is some 22 m/s. The check makes
  // sure that the later comparison is not one of zero with zero.
  EXPECT_GT(climbAtSave, 20.0);
  ASSERT_TRUE(fs::exists(dir.Path() / "mid.scn"));
  struct State {
    double lon, lat, alt, heading, airspeed, mass;
  };
  // Copies the values out of the vessel, because the world it lives in is replaced before the two
  // runs are compared.
  auto state = [&](const std::string &name) {
    const simhost::Vessel &v = V(name);
    return State{v.lon, v.lat, v.alt, v.heading, v.airspeed, v.mass};
  };
  const State a = state("A"), b = state("B"), c = state("C");
  // A copy, since the SetUp below clears the log.
  const std::vector<std::string> keysBefore = g_log;

  const std::string saved = dir.Read("mid.scn");
  EXPECT_THAT(saved, HasSubstr("BEGIN_FOCUS\n  Ship A\nEND_FOCUS\n"));
  EXPECT_THAT(saved, HasSubstr("BEGIN_MFD Left\n  TYPE User\n  MODE Recorder\n  KEYS 1\nEND_MFD\n"));
  EXPECT_THAT(saved, HasSubstr("BEGIN_MFD Right\n  TYPE User\n  MODE Recorder\n  KEYS 0\nEND_MFD\n"));
  EXPECT_THAT(saved, HasSubstr("BEGIN_MFD Left C\n  TYPE User\n  MODE Recorder\n  KEYS 0\nEND_MFD\n"));
  // The mass comes from the SET event at 3 s, so the save holds the present state and not that of
  // the start. A landed ship has no ALT or AIRSPEED line.
  EXPECT_THAT(saved, HasSubstr("C:DG\n  STATUS Landed Moon\n  POS 1.0 2.0\n  HEADING 0.0\n  MASS 7000.0\nEND\n"));
  // The plan began before the save, so it is written with no wait left, and its first waypoint is
  // still listed because A has not reached it. Read back, the leg goes on from where A stands.
  EXPECT_THAT(saved, HasSubstr("BEGIN_FLIGHTPLAN A\n  START 0.0\n  WAYPOINT 10.01 45.01 300.0 100.0\n"));
  // The offset is added to the simulation time to find the place in the recording. A new run
  // starts at 0, so the 5 s already flown are added to the old offset: 2 + 5 = 7.
  EXPECT_THAT(saved, HasSubstr("BEGIN_REPLAY B\n  FILE flights/b.csv\n  OFFSET 7.0\nEND_REPLAY\n"));
  // Events that are still due are written relative to the save: 7.5 - 5 = 2.5, 8 - 5 = 3 and 99 -
  // 5 = 94. The SAVE itself is left out, otherwise the continuation would save again as it starts.
  EXPECT_THAT(saved, HasSubstr("BEGIN_EVENTS\n  2.5 KEY C Left S\n  3.0 SET C HEADING 270\n  94.0 QUIT\n"
                               "END_EVENTS\n"));

  // The continuation, fifteen seconds on, stands where the first run stood at twenty.
  player_.reset();
  // A second set-up gives an empty world with the three modes registered. The old player was
  // released just before, for the same reason as in TearDown.
  SetUp();
  Result<Scenario> s = simhost::ReadScenario("mid.scn", sim());
  ASSERT_TRUE(s.ok()) << s.problem().Text();
  player_ = std::make_unique<ScenarioPlayer>(sim(), std::move(*s));
  player_->Start();
  EXPECT_THAT(g_log, ElementsAre("A focus=A vessels=3: KEYS 1 END_MFD", "A focus=A vessels=3: KEYS 0 END_MFD",
                                 "C focus=A vessels=3: KEYS 0 END_MFD"));
  // The climb goes on without a jump (the first frame used to show a load of some 100 G).
  EXPECT_NEAR(V("A").verticalSpeed, climbAtSave, 1e-3);
  // One frame is needed before the acceleration says anything, as it comes from the change of
  // speed between frames.
  sim().StepFrame();
  EXPECT_NEAR(V("A").verticalAccel, 0.0, 1e-3);
  sim().RunUntil(15.0);
  EXPECT_THAT(g_log.back(), "key 0x1F at 2.50");
  const State a2 = state("A"), b2 = state("B"), c2 = state("C");
  for (const auto &[x, y] : {std::pair{a, a2}, std::pair{b, b2}, std::pair{c, c2}}) {
    // The state went through decimal text, so small differences are allowed. An angle of 1e-10 rad
    // is about 0.6 mm on the ground, while the mass of 7000 comes back exactly.
    EXPECT_NEAR(x.lon, y.lon, 1e-10);
    EXPECT_NEAR(x.lat, y.lat, 1e-10);
    EXPECT_NEAR(x.alt, y.alt, 1e-3);
    EXPECT_NEAR(x.heading, y.heading, 1e-6);
    EXPECT_NEAR(x.airspeed, y.airspeed, 1e-3);
    EXPECT_EQ(x.mass, y.mass);
  }
  EXPECT_THAT(keysBefore.back(), "key 0x1F at 7.50");
}

TEST_F(ScenarioTest, EventsApplyAtTheFirstFrameAtOrAfterTheirTimeInFileOrder) {
  // With frames 0.02 s apart, 0.03 waits for the frame at 0.04, and both 1.01 and 1.005 fall due
  // in the frame at 1.02. There the order of the file decides, so 0x1E of time 1.01 goes before
  // 0x30 of time 1.005.
  Start(std::string(kShipA) +
        "BEGIN_MFD Left\n  TYPE User\n  MODE Recorder\nEND_MFD\n"
        "BEGIN_EVENTS\n"
        "  0.03 KEY A Left P\n"
        "  1.0 KEY A Left S\n"
        "  1.01 KEY A Left 0x1E\n"
        "  1.005 KEY A Left B\n"
        "  0 KEY A Left Z\n"
        "END_EVENTS\n");
  // Start has already logged the reading of the display block. Clearing the log after it also
  // shows that the event at time 0 waits for the first frame and is not applied by Start.
  g_log.clear();
  sim().RunUntil(2.0);
  EXPECT_THAT(g_log, ElementsAre("key 0x2C at 0.00", "key 0x19 at 0.04", "key 0x1F at 1.00", "key 0x1E at 1.02",
                                 "key 0x30 at 1.02"));
  EXPECT_EQ(player_->EventsLeft(), 0u);
}

TEST_F(ScenarioTest, EventsActOnTheWorld) {
  std::vector<std::string> outputs;
  vtest::ScratchDir dir;
  ScenarioPlayer &player = Start(
      "BEGIN_SHIPS\nA:DG\n  POS 1 2\nEND\nB:DG\nEND\nEND_SHIPS\n"
      "BEGIN_EVENTS\n"
      "  1 SET A POS 3 4\n"  // 9: a landed vessel stays landed
      "  1 SET A HEADING -90\n"
      "  2 SET A ALT 500\n"  // 11: and takes off when lifted
      "  2 SET A AIRSPEED 80\n"
      "  2 SET B MASS 1234\n"
      "  3 OPEN B Right Recorder\n"
      "  3 BUTTON B Right 2\n"  // 15: RecorderMFD takes no buttons
      "  3 FOCUS B\n"
      "  4 CLOSE B Right\n"
      "  4 KEY B Right P\n"  // 18: nothing open any more
      "  5 CREATE \"X 1:MERX\" Landed Earth 5 6 180\n"
      "  6 DELETE A\n"
      "  6 KEY A Left P\n"  // 21: a vessel being deleted takes no more events
      "  6 INPUT hello\n"   // 22: no box open
      "  6.5 RENDER\n"
      "  7 RENDER after-delete\n"
      "  7 SAVE out/seven.scn\n"
      "  8 QUIT\n"
      "END_EVENTS\n");
  // The tag is the label of the event or, when RENDER has none, its time: the event at 6.5 gives
  // "6.5".
  player.onRender = [&](double t, const std::string &tag) {
    outputs.push_back(tag + " at " + Clock() + " " + std::to_string(t));
  };
  player.onSaved = [&](const std::string &path) { outputs.push_back("saved " + path); };
  // The runs stop half a second after each group of events, so that a group is fully applied and
  // the next has not begun.
  sim().RunUntil(1.5);
  // This reference is good only until the DELETE at 6 s. The checks after that time look A up by
  // name.
  simhost::Vessel &a = V("A");
  EXPECT_TRUE(a.landed);
  EXPECT_NEAR(a.lon * kDeg, 3.0, 1e-12);
  EXPECT_NEAR(a.lat * kDeg, 4.0, 1e-12);
  // A heading of -90 is stored as 270, inside one full circle.
  EXPECT_NEAR(a.heading * kDeg, 270.0, 1e-12);
  sim().RunUntil(2.5);
  EXPECT_FALSE(a.landed);
  EXPECT_EQ(a.alt, 500.0);
  EXPECT_EQ(a.airspeed, 80.0);
  EXPECT_EQ(V("B").mass, 1234.0);
  sim().RunUntil(3.5);
  EXPECT_EQ(sim().displays.GetDisplay(V("B").handle, MFD_RIGHT)->modeName, "Recorder");
  EXPECT_EQ(sim().world.Focus(), V("B").handle);
  sim().RunUntil(4.5);
  EXPECT_EQ(sim().displays.GetDisplay(V("B").handle, MFD_RIGHT)->mfd, nullptr);
  sim().RunUntil(5.5);
  // The quotes enclose name and class together, and the split at the colon leaves the space in the
  // name: "X 1" and "MERX".
  EXPECT_TRUE(V("X 1").landed);
  EXPECT_EQ(V("X 1").className, "MERX");
  // The limit is far beyond the QUIT at 8 s, so the run must end by the request and not by the
  // time given here.
  sim().RunUntil(100.0);
  EXPECT_TRUE(sim().QuitRequested());
  EXPECT_NEAR(sim().world.SimTime(), 8.02, 1e-9) << "the frame of the QUIT runs to its end";
  EXPECT_EQ(sim().world.FindByName("A"), nullptr);
  EXPECT_THAT(outputs, ElementsAre("6.5 at 6.50 6.500000", "after-delete at 7.00 7.000000", "saved out/seven.scn"));
  // Written at 7 s, so the QUIT at 8 s is 1 s away.
  EXPECT_THAT(dir.Read("out/seven.scn"), HasSubstr("BEGIN_EVENTS\n  1.0 QUIT\nEND_EVENTS\n"));
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_THAT(messages_[0], HasSubstr("test.scn:18: warning: t=4.0 s: nothing is open on B's Right display"));
  EXPECT_THAT(messages_[1], HasSubstr("test.scn:21: warning: t=6.0 s: no vessel A"));
  EXPECT_THAT(messages_[2], HasSubstr("test.scn:22: warning: t=6.0 s: no input box is open"));
}

TEST_F(ScenarioTest, WritesDisplaysOfOtherVesselsWithTheirName) {
  Start(
      "BEGIN_SHIPS\nA:DG\nEND\nB\n  STATUS Flying Earth\n  ALT 10\nEND\nEND_SHIPS\n"
      "BEGIN_MFD Right B\n  TYPE User\n  MODE Recorder\nEND_MFD\n");
  // Written straight after Start with no frame run, so the text must give back the values of the
  // scenario. A flying ship has ALT and AIRSPEED lines and a landed one has none, and B, which has
  // no class, is written without a colon.
  const std::string text = simhost::ScenarioText(sim(), player_.get());
  EXPECT_THAT(text, HasSubstr("BEGIN_SHIPS\nA:DG\n  STATUS Landed Earth\n  POS 0.0 0.0\n  HEADING 0.0\nEND\n"
                              "B\n  STATUS Flying Earth\n  POS 0.0 0.0\n  HEADING 0.0\n  ALT 10.0\n  AIRSPEED 0.0\n"
                              "END\nEND_SHIPS\n"));
  // The ship is named because B is not the focus vessel. A display of the focus vessel is written
  // without a name, as the continuation test shows.
  EXPECT_THAT(text, HasSubstr("\nBEGIN_MFD Right B\n  TYPE User\n  MODE Recorder\n  KEYS 0\nEND_MFD\n"));
  // Read back, it builds the same world.
  const Result<Scenario> back = Parse(text);
  ASSERT_TRUE(back.ok()) << back.problem().Text();
  EXPECT_EQ(back->ships.size(), 2u);
  EXPECT_EQ(back->ships[1].vessel.alt, 10.0);
  EXPECT_EQ(back->displays[0].vessel, "B");
  // The scenario names no focus, so the first ship has it. The save writes it out, and it is read
  // back as an explicit focus.
  EXPECT_EQ(back->focus, "A");
}

// The second argument is the greatest number of decimals. The value is rounded to it first and
// trimmed after, so 30.5 with nine decimals loses eight zeros, while 0.0 keeps its last one.
TEST(FormatNumberTest, TrimsTrailingZerosButKeepsOneDecimal) {
  EXPECT_EQ(simhost::FormatNumber(30.5, 9), "30.5");
  EXPECT_EQ(simhost::FormatNumber(0.0, 4), "0.0");
  // Rounded to four decimals this is a negative zero, which must not show up as "-0.0" in a save.
  EXPECT_EQ(simhost::FormatNumber(-0.0000001, 4), "0.0");
  EXPECT_EQ(simhost::FormatNumber(-82.123456789, 9), "-82.123456789");
  // Rounding to nine decimals hides the tiny error a binary subtraction can leave. Saved event
  // times are such differences and should read as a person would write them.
  EXPECT_EQ(simhost::FormatNumber(7.0 - 3.02, 9), "3.98");
}

// Letters and names are taken in either case, brackets by sign or by name, and other keys by a
// hexadecimal code. The codes follow the places of the keys on a keyboard, so the letters are not
// in sequence and cannot be computed from one another.
TEST(KeyCodeTest, NamesAndCodes) {
  const std::vector<std::pair<std::string, DWORD>> keys = {
      {"P", 0x19}, {"s", 0x1F},        {"L", 0x26}, {"R", 0x13},    {"Z", 0x2C},    {"X", 0x2D},
      {"A", 0x1E}, {"Q", 0x10},        {"M", 0x32}, {"1", 0x02},    {"0", 0x0B},    {"LBRACKET", 0x1A},
      {"[", 0x1A}, {"rbracket", 0x1B}, {"]", 0x1B}, {"0x19", 0x19}, {"0XfF", 0xFF},
  };
  for (const auto &[name, code] : keys) EXPECT_EQ(simhost::KeyCode(name), code) << name;
  int letters = 0;
  for (char c = 'A'; c <= 'Z'; ++c) letters += simhost::KeyCode(std::string(1, c)).has_value();
  EXPECT_EQ(letters, 26);
  // Refused are the empty name, a function key, a prefix without digits, a stray character after a
  // digit, a value too large for a key, and two letters together.
  for (const char *bad : {"", "F1", "0x", "0x1G", "0x10000", "AB"}) EXPECT_FALSE(simhost::KeyCode(bad)) << bad;
}

// Pilots are functions of time: they fly a vessel record of their own, with no world around it.
class PilotTest : public ::testing::Test {
 protected:
  // The record points at the fixture's own body, so it must not outlive the test. It starts out
  // landed, which lets the tests see a pilot lift it off.
  simhost::Vessel Standing(double lonDeg, double latDeg) {
    simhost::Vessel v;
    v.body = &earth_;
    v.lon = lonDeg * kRad;
    v.lat = latDeg * kRad;
    v.landed = true;
    return v;
  }
  simhost::Body earth_{"Earth", kEarth, 9.81, {0.0, 0.0, 0.0}, nullptr};
};

TEST_F(PilotTest, AFlightPlanFliesGreatCirclesAtTheWaypointsSpeed) {
  simhost::Vessel v = Standing(-10.0, 40.0);
  // Starts at 5 s, with two waypoints of longitude, latitude, altitude and airspeed. The speed of
  // a waypoint applies to the leg that leads to it.
  simhost::FlightPlanPilot pilot(5.0, {{10.0, 40.0, 1000.0, 200.0}, {10.0, 41.0, 0.0, 100.0}});
  pilot.Fly(v, 4.9);
  EXPECT_TRUE(v.landed) << "waits for START";
  EXPECT_EQ(v.lon, -10.0 * kRad);

  const double phi = 40.0 * kRad, dlon = 20.0 * kRad;
  // The central angle by the spherical law of cosines, about 0.267 rad for 20 degrees of longitude
  // at 40 north. At 200 m/s that makes roughly 8500 s. The second leg is one degree along a
  // meridian, about 1112 s at 100 m/s.
  const double angle = std::acos(std::sin(phi) * std::sin(phi) + std::cos(phi) * std::cos(phi) * std::cos(dlon));
  const double leg1 = angle * kEarth / 200.0, leg2 = 1.0 * kRad * kEarth / 100.0;
  // The pilot learns where the vessel stands only through Fly, so the length of the first leg, and
  // with it the arrival time, can be checked only after this call.
  pilot.Fly(v, 5.0);
  EXPECT_FALSE(v.landed);
  EXPECT_NEAR(pilot.ArrivalTime(), 5.0 + leg1 + leg2, 1e-9);
  const double startHeading = v.heading;

  struct Case {
    double t, lon, lat, alt, airspeed, heading;  // degrees; NaN: not checked
  };
  // A comparison with NaN would fail under any tolerance, so the loop tests for it and skips the
  // field.
  const double any = std::nan("");
  // At the middle of the leg the latitude is atan(tan 40 / cos 10), about 40.43 degrees. A pilot
  // that kept to the parallel would be at 40 and fail.
  const double midLat = std::atan(std::tan(phi) / std::cos(dlon / 2.0)) * kDeg;  // the great circle bows north
  const std::vector<Case> cases = {
      {5.0 + leg1 / 2.0, 0.0, midLat, 500.0, 200.0, 90.0},
      {5.0 + leg1 / 4.0, any, any, 250.0, 200.0, any},
      {5.0 + leg1 + leg2 / 2.0, 10.0, 40.5, 500.0, 100.0, 0.0},
      {5.0 + leg1 + leg2 + 100.0, 10.0, 41.0, 0.0, 0.0, 0.0},  // stops at the last waypoint
  };
  for (const Case &c : cases) {
    pilot.Fly(v, c.t);
    if (!std::isnan(c.lon)) {
      EXPECT_NEAR(v.lon * kDeg, c.lon, 1e-9) << c.t;
    }
    if (!std::isnan(c.lat)) {
      EXPECT_NEAR(v.lat * kDeg, c.lat, 1e-9) << c.t;
    }
    EXPECT_NEAR(v.alt, c.alt, 1e-6) << c.t;
    EXPECT_EQ(v.airspeed, c.airspeed) << c.t;
    if (!std::isnan(c.heading)) {
      // The remainder brings the difference into -180 to 180, so a heading just below 360 counts
      // as close to 0.
      EXPECT_NEAR(std::remainder(v.heading * kDeg - c.heading, 360.0), 0.0, 1e-6) << c.t;
    }
  }
  // Symmetry about the midpoint: the course arrives as far south of east as it left north of it.
  pilot.Fly(v, 5.0 + leg1 - 1e-6);
  // Taken a microsecond before the end of the leg, as the course turns north at the waypoint. The
  // leg starts at about 83.5 degrees and arrives at about 96.5, which together make 180.
  EXPECT_NEAR(v.heading, std::numbers::pi - startHeading, 1e-6);
  // Positions are functions of time: flying back to an earlier time gives the same place.
  pilot.Fly(v, 5.0 + leg1 / 2.0);
  EXPECT_NEAR(v.lat * kDeg, midLat, 1e-9);
}

TEST_F(PilotTest, AReplayInterpolatesTheRecording) {
  // The text also holds a header, an empty line and a row with a Windows line end. None of them
  // may count as a sample or spoil a value.
  const Result<std::vector<simhost::ReplaySample>> read = simhost::ParseReplayCsv(
      "t, lon, lat, alt, airspeed, heading\n"
      "0, 179, 10, 100, 50, 350\n\n"
      "10, -179, 12, 200, 70, 10\r\n"
      "20, -178, 12, 200, 70, 20\n",
      "lap.csv");
  ASSERT_TRUE(read) << read.problem().Text();
  const std::vector<simhost::ReplaySample> &samples = *read;
  ASSERT_EQ(samples.size(), 3u);
  simhost::Vessel v = Standing(0.0, 0.0);
  // The offset of 3 is added to the time flown: at t = 2 the recording is at 5, halfway between
  // its first two rows, and at t = 12 it is at 15, halfway between the last two.
  simhost::ReplayPilot pilot("lap.csv", std::make_shared<const std::vector<simhost::ReplaySample>>(samples), 3.0);
  struct Case {
    double t, lon, lat, alt, airspeed, heading;
  };
  // Halfway from 179 to -179 is 180 and not 0, and from 350 to 10 it is 0 and not 180, so both
  // angles must turn the short way. Outside the recording the nearest row is held and nothing is
  // extrapolated.
  const std::vector<Case> cases = {
      {2.0, -180.0, 11.0, 150.0, 60.0, 0.0},     // the short way across the date line and north
      {-3.0, 179.0, 10.0, 100.0, 50.0, 350.0},   // the first row
      {-10.0, 179.0, 10.0, 100.0, 50.0, 350.0},  // before the recording
      {12.0, -178.5, 12.0, 200.0, 70.0, 15.0},  {50.0, -178.0, 12.0, 200.0, 70.0, 20.0},  // after it
  };
  for (const Case &c : cases) {
    pilot.Fly(v, c.t);
    EXPECT_NEAR(std::remainder(v.lon * kDeg - c.lon, 360.0), 0.0, 1e-9) << c.t;
    EXPECT_NEAR(v.lat * kDeg, c.lat, 1e-9) << c.t;
    EXPECT_NEAR(v.alt, c.alt, 1e-9) << c.t;
    EXPECT_NEAR(v.airspeed, c.airspeed, 1e-9) << c.t;
    EXPECT_NEAR(std::remainder(v.heading * kDeg - c.heading, 360.0), 0.0, 1e-9) << c.t;
    // The record began as landed, so each call must also mark it as flying, even before the first
    // row.
    EXPECT_FALSE(v.landed);
  }

  struct Bad {
    std::string text;
    int line;
    std::string message;
  };
  // A first line that does not start with a number passes as a header whatever its columns, yet it
  // still counts in the line numbers. A file without rows has no line to blame and reports 0.
  for (const Bad &b : std::vector<Bad>{{"0,1,2,3,4,5\n1,1,2,3,x,5\n", 2, "not a number: 'x'"},
                                       {"0,1,2,3,4,5\n-1,1,2,3,4,5\n", 2, "time goes backwards"},
                                       {"t,lon\n0,1,95,3,4,5\n", 2, "latitude out of range"},
                                       {"t,lon,lat,alt,airspeed,heading\n", 0, "no rows"},
                                       {"0,1,2,3,4,5,6\n", 1, "expected 6 values"}}) {
    const Result<std::vector<simhost::ReplaySample>> bad = simhost::ParseReplayCsv(b.text, "lap.csv");
    ASSERT_FALSE(bad) << b.text;
    EXPECT_EQ(bad.problem().file, "lap.csv");
    EXPECT_EQ(bad.problem().line, b.line) << b.text;
    EXPECT_THAT(bad.problem().message, HasSubstr(b.message)) << b.text;
  }
}

TEST(DiscoverPluginsTest, OrbiterCfgChoosesTheActiveModules) {
  struct Case {
    const char *cfg;  // null: no Orbiter.cfg
    std::vector<std::string> expected;
  };
  // Without Orbiter.cfg every plug-in file is taken. With it, the block sets both choice and
  // order: names match in any case and without the extension, a missing file is dropped, a
  // repeated one is taken once, and names after END_MODULES do not count. A file without the block
  // activates nothing.
  const std::vector<Case> cases = {
      {nullptr, {"Alpha.so", "Beta.so", "gamma.SO"}},
      {"ACTIVE_MODULES\n  beta   ; comment\n  Missing\n  Alpha\n  Alpha\nEND_MODULES\n  Gamma\n",
       {"Beta.so", "Alpha.so"}},
      {"; no block\n", {}},
  };
  for (const Case &c : cases) {
    vtest::ScratchDir dir;
    for (const char *name : {"Alpha.so", "Beta.so", "gamma.SO", "notes.txt"})
      dir.Write(std::string("Modules/Plugin/") + name, "");
    // Makes a folder whose name ends in .so, which must not be taken for a plug-in.
    dir.Write("Modules/Plugin/Sub.so/keep", "");
    if (c.cfg) dir.Write("Orbiter.cfg", c.cfg);
    std::vector<std::string> names;
    for (const std::string &p : simhost::DiscoverPlugins(dir.Path().string())) {
      EXPECT_EQ(fs::path(p).parent_path(), dir.Path() / "Modules" / "Plugin");
      names.push_back(fs::path(p).filename().string());
    }
    EXPECT_EQ(names, c.expected) << (c.cfg ? c.cfg : "(no Orbiter.cfg)");
  }
  // A missing simulator folder gives an empty list and not an error.
  EXPECT_TRUE(simhost::DiscoverPlugins("/nonexistent/root").empty());
}

// The probe plug-in, loaded as the real plug-in is: from Modules/Plugin/ of a simulator folder.
class ProbeTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
#ifndef VANTREL_PROBE
    // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it must cope
    // with members that were not filled.
    GTEST_SKIP() << "the probe plug-in is not built";
#else
    dir_ = std::make_unique<vtest::ScratchDir>();
    fs::create_directories(dir_->Path() / "Modules" / "Plugin");
    // The file is copied into a scratch folder, so the whole way from discovery to loading is
    // tested on a folder with exactly one plug-in.
    fs::copy_file(VANTREL_PROBE, dir_->Path() / "Modules" / "Plugin" / "VantrelProbe.so");
    simhost::Options options;
    options.root = dir_->Path().string();
    // The root must be set before discovery and loading. The mode is checked after the load and
    // the vessel made last, because opening its display needs both.
    sim().Reset(options);
    const std::vector<std::string> plugins = simhost::DiscoverPlugins(options.root);
    ASSERT_EQ(plugins.size(), 1u);
    const Result<> loaded = sim().modules.LoadPlugin(plugins[0]);
    ASSERT_TRUE(loaded) << loaded.problem().Text();
    ASSERT_NE(sim().displays.FindMode("Probe MFD"), nullptr);
    vessel_ = Landed("GL-01", 0, 0);
    ASSERT_TRUE(sim().displays.OpenDisplay(vessel_, MFD_LEFT, "Probe MFD"));
#endif
  }
  // The folder goes last, since the plug-in was loaded from it and the simulator may use it until
  // the base class has finished.
  void TearDown() override {
    player_.reset();
    WorldTest::TearDown();
    dir_.reset();
  }

  simhost::Display &D() { return *sim().displays.GetDisplay(vessel_, MFD_LEFT); }
  // Redraws before it reads the texts, so it gives the present state of the instance. The redraw
  // also clears the dirty flag, so check that flag before a call of this.
  std::vector<std::string> Shown() {
    sim().displays.Redraw(D());
    return D().dc.Texts();
  }

  std::unique_ptr<vtest::ScratchDir> dir_;
  std::unique_ptr<ScenarioPlayer> player_;
  OBJHANDLE vessel_ = nullptr;
};

TEST_F(ProbeTest, KeysButtonsLabelsAndMenusReachTheInstance) {
  EXPECT_THAT(Shown(), ::testing::Contains("COUNT 0"));
  EXPECT_FALSE(D().dirty);
  EXPECT_TRUE(sim().displays.SendKey(vessel_, MFD_LEFT, 0x19));
  EXPECT_TRUE(D().dirty) << "InvalidateDisplay";
  EXPECT_THAT(Shown(), ::testing::Contains("COUNT 1"));
  // The instance refuses this key but has seen it: the result is false and the key is still on
  // show. The same holds for the release of button 0 below, which returns false and is counted.
  EXPECT_FALSE(sim().displays.SendKey(vessel_, MFD_LEFT, 0x99));
  EXPECT_THAT(Shown(), ::testing::Contains("KEY 0x99"));

  EXPECT_TRUE(sim().displays.SendButton(vessel_, MFD_LEFT, 0, PANEL_MOUSE_LBDOWN));
  EXPECT_FALSE(sim().displays.SendButton(vessel_, MFD_LEFT, 0, PANEL_MOUSE_LBUP));
  EXPECT_FALSE(sim().displays.SendButton(vessel_, MFD_LEFT, 7, PANEL_MOUSE_LBDOWN));
  // One count from the key and one from the button. The release has a counter of its own, and
  // button 7 changes neither.
  EXPECT_THAT(Shown(), ::testing::IsSupersetOf({"COUNT 2", "RELEASES 1"}));

  EXPECT_STREQ(sim().displays.ButtonLabel(vessel_, MFD_LEFT, 0), "CNT");
  EXPECT_EQ(sim().displays.ButtonLabel(vessel_, MFD_LEFT, 4), nullptr);
  EXPECT_FALSE(D().buttonsDirty);
  // This button changes the labels, not the picture, so it sets the second flag. Reading a label
  // fetches the new ones and clears that flag, which is why the flag is checked before the label
  // and again after it.
  EXPECT_TRUE(sim().displays.SendButton(vessel_, MFD_LEFT, 3, PANEL_MOUSE_LBDOWN));
  EXPECT_TRUE(D().buttonsDirty) << "InvalidateButtons";
  EXPECT_STREQ(sim().displays.ButtonLabel(vessel_, MFD_LEFT, 0), "cnt");
  EXPECT_FALSE(D().buttonsDirty);
  const MFDBUTTONMENU *menu = nullptr;
  // The result is the number of entries and the pointer leads to the first of them. It must be
  // checked before menu[1] is read, hence the ASSERT.
  ASSERT_EQ(sim().displays.ButtonMenu(vessel_, MFD_LEFT, &menu), 4);
  EXPECT_STREQ(menu[1].line1, "enter text");
  EXPECT_EQ(menu[1].line2, nullptr);
  EXPECT_EQ(menu[1].selchar, 'L');
}

TEST_F(ProbeTest, TheInputBoxWaitsForTextThenCallsBackWithTheUserData) {
  // A second instance, to tell whose user data the callback gets.
  OBJHANDLE other = Landed("GL-02", 1, 1);
  // It must stay untouched: after the text is entered for the first display, this one still shows
  // "TEXT none".
  ASSERT_TRUE(sim().displays.OpenDisplay(other, MFD_RIGHT, "Probe MFD"));
  ASSERT_TRUE(sim().displays.SendKey(vessel_, MFD_LEFT, 0x26));
  ASSERT_TRUE(sim().displays.PendingInput().has_value());
  EXPECT_EQ(sim().displays.PendingInput()->title, "Probe text:");
  EXPECT_EQ(sim().displays.PendingInput()->visibleLength, 20);
  sim().StepFrames(100);
  ASSERT_TRUE(sim().displays.PendingInput().has_value()) << "kept until text is entered";
  // True means that a box was open to take the text, not that the text was accepted. A refusal by
  // the callback shows only in the box staying open.
  EXPECT_TRUE(sim().displays.EnterInput(""));
  EXPECT_TRUE(sim().displays.PendingInput().has_value()) << "the callback refused empty text";
  EXPECT_TRUE(sim().displays.EnterInput("habana"));
  EXPECT_FALSE(sim().displays.PendingInput().has_value());
  EXPECT_THAT(Shown(), ::testing::Contains("TEXT habana"));
  sim().displays.Redraw(*sim().displays.GetDisplay(other, MFD_RIGHT));
  EXPECT_THAT(sim().displays.GetDisplay(other, MFD_RIGHT)->dc.Texts(), ::testing::Contains("TEXT none"));
  EXPECT_FALSE(sim().displays.EnterInput("again")) << "no box open";
}

TEST_F(ProbeTest, TheStatusBlockRoundTripsThroughAScenario) {
  // Closes the display that SetUp opened, so that later displays of this mode come from a scenario
  // alone.
  sim().displays.CloseDisplay(vessel_, MFD_LEFT);
  Result<Scenario> s = simhost::ParseScenario(
      "BEGIN_SHIPS\nGL-02:DG\nEND\nEND_SHIPS\n"
      "BEGIN_MFD Left GL-01\n  TYPE User\n  MODE Probe MFD\n  COUNT 5\n  TEXT abc\nEND_MFD\n"
      "BEGIN_MFD Right GL-01\n  TYPE User\n  MODE Probe MFD\n  COUNT 6\nEND_MFD\n",
      "probe.scn", sim());
  // GL-01 exists in the world already, but a scenario names only its own ships.
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.problem().Text(), "probe.scn:5: display of unknown ship GL-01");

  s = simhost::ParseScenario(
      "BEGIN_SHIPS\nGL-02:DG\nEND\nGL-03:DG\nEND\nEND_SHIPS\n"
      "BEGIN_MFD Left GL-03\n  TYPE User\n  MODE Probe MFD\n  COUNT 5\n  TEXT abc\nEND_MFD\n"
      "BEGIN_MFD Right GL-03\n  TYPE User\n  MODE Probe MFD\n  COUNT 6\nEND_MFD\n",
      "probe.scn", sim());
  // The two blocks differ in their count, and only the first has a TEXT line. Each instance must
  // therefore get its own block, and the second must keep its default text and not take that of
  // the first.
  ASSERT_TRUE(s.ok()) << s.problem().Text();
  player_ = std::make_unique<ScenarioPlayer>(sim(), std::move(*s));
  player_->Start();
  const OBJHANDLE h = sim().world.FindByName("GL-03")->handle;
  simhost::Display &left = *sim().displays.GetDisplay(h, MFD_LEFT);
  sim().displays.Redraw(left);
  EXPECT_THAT(left.dc.Texts(), ::testing::IsSupersetOf({"COUNT 5", "TEXT abc", "READ 3 COUNT 5"}));
  sim().StepFrame();
  // The text is taken after a redraw and a frame, so drawing and stepping must leave the restored
  // values as they were.
  const std::string text = simhost::ScenarioText(sim(), player_.get());
  EXPECT_THAT(text, HasSubstr("BEGIN_MFD Left GL-03\n  TYPE User\n  MODE Probe MFD\n  COUNT 5\n  TEXT abc\n"
                              "  SEEN 3\nEND_MFD\n"));
  EXPECT_THAT(text, HasSubstr("BEGIN_MFD Right GL-03\n  TYPE User\n  MODE Probe MFD\n  COUNT 6\n  TEXT none\n"));
}

}  // namespace
