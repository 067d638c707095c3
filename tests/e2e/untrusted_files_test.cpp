// vantrel-sim given files that are not what they should be: scenario-named paths that lead out
// of the simulator's folder or name a FIFO or a device, a logs folder that cannot be written, a
// disk that fills up during the flight, and names with control bytes. Every run has a time limit,
// so a run that hangs fails instead of stalling the tests.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/sim_command.h"
#include "tests/support/watchdog.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vtest::Quote;
using vtest::SimResult;

// A racer flying east from Habana that loads the habana course and arms the race, then whatever
// events the test adds (each a line "  t VERB ...").
std::string Race(const std::string &track, const std::vector<std::string> &events = {},
                 const std::string &sections = "") {
  std::string text =
      "BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Flying Earth\n  POS -82.45 23.0\n  HEADING 70\n  ALT 1500\n"
      "  AIRSPEED 220\nEND\nEND_SHIPS\n" +
      sections + "BEGIN_EVENTS\n  0.5 OPEN GL-01 Left Vantrel MFD\n  1.0 KEY GL-01 Left L\n  1.5 INPUT " + track +
      "\n  2.0 KEY GL-01 Left S\n";
  for (const std::string &e : events) text += e + "\n";
  return text + "END_EVENTS\n";
}

// The scenario's line that holds this text (counted from 1), for messages that name file:line.
int LineOf(const std::string &scenario, const std::string &text) {
  int line = 1;
  const std::size_t at = scenario.find(text);
  for (std::size_t i = 0; i < at && i < scenario.size(); ++i) line += scenario[i] == '\n';
  return line;
}

class UntrustedFilesTest : public vtest::SimCommandTest {
 protected:
  void SetUp() override { root_ = InitRoot("root"); }

  // Writes the scenario below the root and flies it there for `until` seconds; the shell runs
  // `before` first (ulimit, trap) and the command under a time limit.
  SimResult Fly(const std::string &scenario, double until = 20.0, const std::string &before = "") {
    scenario_ = root_ / "Scenarios" / "untrusted.scn";
    dir_.Write("root/Scenarios/untrusted.scn", scenario);
    return Shell(before + " timeout 20 " + Quote(vtest::SimProgram()) + " run " + Quote(scenario_.string()) +
                 " --until " + std::to_string(until));
  }

  // vantrel-sim with these arguments in the root, under a time limit.
  SimResult Command(const std::string &args) { return Shell("timeout 10 " + Quote(vtest::SimProgram()) + " " + args); }

  // A command line run by bash in the root, its output captured; one that hangs fails the test.
  SimResult Shell(const std::string &line) {
    const fs::path out = capture_.Path() / "stdout", err = capture_.Path() / "stderr";
    const std::string command = "cd " + Quote(root_.string()) + " && " + line + " >" + Quote(out.string()) + " 2>" +
                                Quote(err.string()) + " </dev/null";
    const int status = std::system(("/bin/bash -c " + Quote(command)).c_str());
    SimResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = vtest::AsPrintedOnLinux(vtest::ReadFile(out));
    r.err = vtest::AsPrintedOnLinux(vtest::ReadFile(err));
    EXPECT_NE(r.code, 124) << "the command hung until the time limit";
    return r;
  }

  std::string At(const std::string &scenario, const std::string &text) const {
    return scenario_.string() + ":" + std::to_string(LineOf(scenario, text)) + ":";
  }

  fs::path root_, scenario_;
};

// SAVE used to take ".." and absolute paths: a shared scenario could overwrite any file.
TEST_F(UntrustedFilesTest, SaveStaysBelowTheRoot) {
  const std::string outside = (dir_.Path() / "outside.scn").string();
  for (const std::string &target : {std::string("../outside.scn"), std::string("Scenarios/../../outside.scn"), outside,
                                    std::string("Scenarios/..")}) {
    SCOPED_TRACE(target);
    const std::string scenario = Race("habana", {"  3.0 SAVE " + target});
    const SimResult r = Fly(scenario);
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr(At(scenario, "SAVE")));
    EXPECT_FALSE(fs::exists(dir_.Path() / "outside.scn"));
  }
  // Below the root a SAVE still makes its folders and writes.
  const SimResult r = Fly(Race("habana", {"  3.0 SAVE Scenarios/Saved/mid-race.scn"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(root_ / "Scenarios/Saved/mid-race.scn"));
}

// A SAVE onto a FIFO waited for a reader for ever; onto a folder or a link out of the root it
// wrote elsewhere.
TEST_F(UntrustedFilesTest, SaveWritesOnlyRegularFiles) {
  fs::create_directories(root_ / "Scenarios" / "folder.scn");
  std::vector<std::string> targets{"Scenarios/folder.scn"};
  if (vtest::UnderWine()) {
    // Wine shows a Unix FIFO as a file and follows Unix links unseen, so neither is what a Windows
    // build meets; Windows has device names instead, which open in any folder.
    targets.push_back("Scenarios/NUL");
  } else {
    ASSERT_EQ(::mkfifo((root_ / "Scenarios" / "pipe.scn").c_str(), 0600), 0);
    fs::create_symlink(dir_.Path() / "outside.scn", root_ / "Scenarios" / "link.scn");
    targets.insert(targets.end(), {"Scenarios/pipe.scn", "Scenarios/link.scn"});
  }
  for (const std::string &target : targets) {
    SCOPED_TRACE(target);
    const SimResult r = Fly(Race("habana", {std::string("  3.0 SAVE ") + target}));
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr(target));
    EXPECT_FALSE(fs::exists(dir_.Path() / "outside.scn"));
  }
}

// A replay FILE that was a FIFO hung the run before its first frame; /dev/zero grew without end.
TEST_F(UntrustedFilesTest, ReplayFilesAreRegularFilesBelowTheRoot) {
  fs::create_directories(root_ / "flights");
  ASSERT_EQ(::mkfifo((root_ / "flights" / "pipe.csv").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", root_ / "flights" / "zero.csv");
  dir_.Write("outside.csv", "0,-82.4,23.0,1000,100,90\n1,-82.3,23.0,1000,100,90\n");
  for (const std::string &file :
       {std::string("flights/pipe.csv"), std::string("flights/zero.csv"), std::string("/dev/zero"),
        std::string("../outside.csv"), (dir_.Path() / "outside.csv").string()}) {
    SCOPED_TRACE(file);
    const std::string scenario = Race("habana", {}, "BEGIN_REPLAY GL-01\n  FILE " + file + "\nEND_REPLAY\n");
    const SimResult r = Fly(scenario);
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr(At(scenario, "  FILE ")));
  }
}

// A FLIGHTDATA ship's recording had none of these rules: a link out of the root was followed
// (and the first word of what it led to shown in the error), a FIFO hung the run and a sparse
// file of 1 GiB was read whole. Now each is refused with the ship's line, as a replay's FILE is.
TEST_F(UntrustedFilesTest, RecordedFlightsAreRegularFilesBelowTheRootWithinTheCap) {
  vtest::Watchdog watchdog(300);
  const fs::path outside = dir_.Write("outside/GL-01.pos", "Secret words\n");
  const fs::path flights = root_ / "Flights" / "untrusted";
  struct Case {
    const char *what;
    std::string ship;
    std::function<void()> plant;
    const char *why;
  };
  std::vector<Case> cases = {
      {"a sparse file of 1 GiB", "GL-01",
       [&] { fs::resize_file(dir_.Write("root/Flights/untrusted/GL-01.pos", ""), 1ull << 30); }, "larger than 64 MiB"},
  };
  // Wine shows a Unix FIFO as a file and follows Unix links unseen: the Windows build meets
  // neither.
  if (!vtest::UnderWine()) {
    cases.insert(
        cases.end(),
        {
            {"a link out of the root", "GL-01", [&] { fs::create_symlink(outside, flights / "GL-01.pos"); },
             "leads out of the simulator's folder"},
            {"a folder leading out of the root", "GL-01",
             [&] {
               fs::remove(flights);
               fs::create_directory_symlink(outside.parent_path(), flights);
             },
             "leads out of the simulator's folder"},
            {"a FIFO", "GL-01", [&] { ASSERT_TRUE(vtest::MakeFifo(flights / "GL-01.pos")); }, "not a regular file"},
            {"a link to a device", "GL-01", [&] { fs::create_symlink("/dev/zero", flights / "GL-01.pos"); },
             "leads out"},
        });
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "Flights");
    fs::create_directories(flights);
    c.plant();
    const std::string scenario =
        "BEGIN_SHIPS\n" + c.ship +
        ":DeltaGlider\n  STATUS Landed Earth\n  POS -82.4 23.0\n  FLIGHTDATA\nEND\nEND_SHIPS\n";
    const SimResult r = Fly(scenario);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(At(scenario, c.ship + ":DeltaGlider")));
    EXPECT_THAT(r.err, HasSubstr("Flights/untrusted/" + c.ship + ".pos"));
    EXPECT_THAT(r.err, HasSubstr(c.why));
    EXPECT_THAT(r.err, Not(HasSubstr("Secret")));
  }
}

// Files named on the command line that are not what they should be. Reading a FIFO (a log, a ghost,
// a track) or writing one (the page, the save, the world, a render's index) waited for ever; an
// output named by a link wrote through it, wherever it led.
TEST_F(UntrustedFilesTest, CommandLineFilesNeverHangAndOutputsNeverWriteThroughLinks) {
  vtest::Watchdog watchdog(300);
  const SimResult flown = Fly(Race("habana"), 60.0);
  ASSERT_EQ(flown.code, 0) << flown.err;
  std::string log;
  for (const auto &entry : fs::directory_iterator(root_ / "checkpoints" / "logs")) log = entry.path().string();
  ASSERT_FALSE(log.empty());
  const fs::path outside = dir_.Write("outside.txt", "outside\n");
  const std::string race = "run Scenarios/untrusted.scn --until 3 ";
  const auto fifo = [this](const std::string &name) { ASSERT_TRUE(vtest::MakeFifo(root_ / name)); };
  const auto link = [&](const std::string &name) {
    fs::create_directories((root_ / name).parent_path());
    fs::create_symlink(outside, root_ / name);
  };
  struct Case {
    std::string args;
    std::function<void()> plant;
    int code;
    std::string why;  // in the messages
  };
  const bool png = std::system("command -v rsvg-convert >/dev/null") == 0;
  std::vector<Case> cases = {
      {"report pipe.html", [&] { fifo("pipe.html"); }, 1,
       "pipe.html: error: not read: cannot read the file: it is not a regular file"},
      {"report checkpoints/logs/*.html", [&] { fifo("checkpoints/logs/zz.html"); }, 1, "zz.html: error: not read"},
      {race + "--ghost pipe.html", [&] { fifo("pipe.html"); }, 1,
       "pipe.html: error: option --ghost: cannot read the file: it is not a regular file"},
      {"check pipe.chkpt", [&] { fifo("pipe.chkpt"); }, 1,
       "pipe.chkpt: error: the instrument cannot read this track: it is not a regular file"},
      {"report " + Quote(log) + " --html out.html", [&] { fifo("out.html"); }, 1, "out.html: it is not a regular file"},
      {race + "--save out.scn", [&] { fifo("out.scn"); }, 1, "option --save: " + (root_ / "out.scn").string()},
      {race + "--world out.json", [&] { fifo("out.json"); }, 1, "option --world: " + (root_ / "out.json").string()},
      {race + "--render renders", [&] { fifo("renders/index.html"); }, 1, "index.html: it is not a regular file"},
      {"report " + Quote(log) + " --html out.html", [&] { link("out.html"); }, 1, "out.html: it is a link"},
      {race + "--save out.scn", [&] { link("out.scn"); }, 1, "out.scn is a link"},
      {race + "--world out.json", [&] { link("out.json"); }, 1, "out.json is a link"},
      {race + "--render renders", [&] { link("renders/end-GL-01-Left.svg"); }, 1, "end-GL-01-Left.svg: it is a link"},
      {race + "--render renders", [&] { link("renders/index.html"); }, 1, "index.html: it is a link"},
  };
  if (png)
    cases.push_back({race + "--render renders --png", [&] { link("renders/end-GL-01-Left.png"); }, 1,
                     "end-GL-01-Left.png: it is a link"});
  if (vtest::UnderWine()) {
    // Wine shows a Unix FIFO as a file and follows Unix links unseen; on Windows what is no file
    // is a device name, which opens in any folder.
    cases = {
        {"report NUL", [] {}, 1, "NUL: error: not read: cannot read the file: it is not a regular file"},
        {"check NUL.chkpt", [] {}, 1, "NUL.chkpt: error: no such track file"},
        {"report " + Quote(log) + " --html NUL", [] {}, 1, "NUL: it is not a regular file"},
        {race + "--save NUL", [] {}, 1, "option --save: \\\\.\\NUL is not a regular file"},
        {race + "--world NUL", [] {}, 1, "option --world: \\\\.\\NUL is not a regular file"},
    };
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    for (const char *planted :
         {"pipe.html", "pipe.chkpt", "out.html", "out.scn", "out.json", "renders", "checkpoints/logs/zz.html"})
      fs::remove_all(root_ / planted);
    c.plant();
    const SimResult r = Command(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.why));
    EXPECT_EQ(vtest::ReadFile(outside), "outside\n");
  }
}

// A logs folder that is not a folder used to end the run with 0 and "Race logs written: none":
// every log lost passed for success. (Running as root, a read-only folder does not stop writes; a
// file in its place does.) A run in which no race ran has lost nothing.
TEST_F(UntrustedFilesTest, UnwritableLogsFolderIsNamedBeforeTheFlightAndEveryLogLostFailsTheRun) {
  fs::remove_all(root_ / "checkpoints" / "logs");
  dir_.Write("root/checkpoints/logs", "not a folder\n");
  const std::string folder = (root_ / "checkpoints/logs").string();
  const SimResult r = Fly(Race("habana"));
  EXPECT_THAT(r.err, HasSubstr("warning: race logs cannot be written to " + folder));
  EXPECT_THAT(r.out, HasSubstr("Race logs written: none"));
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("race logs cannot be written to " + folder +
                               " (it is not a folder): every race of this run lost its log"));
  const SimResult quiet =
      Fly("BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Landed Earth\n  POS -82.4 23.0\nEND\nEND_SHIPS\n");
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_THAT(quiet.err, HasSubstr("warning: race logs cannot be written to " + folder));
}

// A disk that fills up during the flight (here a file size limit of 1 KiB, with its signal
// ignored) cut the log short, and the run still listed it as written and ended with 0. The cut
// lands where the log's buffer is written out; a track name of another length moves the text,
// in case a cut falls between two fragments.
TEST_F(UntrustedFilesTest, LogCutShortIsReported) {
  int cuts = 0;
  for (const std::string track : {"habana", "habana1", "habana12"}) {
    if (track != "habana")
      fs::copy_file(root_ / "checkpoints" / "habana.chkpt", root_ / "checkpoints" / (track + ".chkpt"));
    const SimResult r = Fly(Race(track), 60.0, "trap '' XFSZ; ulimit -f 1;");
    std::string log;
    for (const auto &entry : fs::directory_iterator(root_ / "checkpoints" / "logs"))
      if (entry.path().filename().string().rfind(track + ".chkpt_", 0) == 0) log = vtest::ReadFile(entry.path());
    ASSERT_EQ(log.size(), 1024u);
    const bool between = log.ends_with("</p>") || log.ends_with("<br/>") || log.ends_with("</center>");
    if (between) continue;
    ++cuts;
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr("checkpoints/logs/" + track + ".chkpt_"));
    EXPECT_THAT(r.err, HasSubstr("the log ends inside"));
  }
  EXPECT_GT(cuts, 0);
}

// A whole log passes the check: the same flight without the limit ends with 0.
TEST_F(UntrustedFilesTest, WholeLogsPassTheCheck) {
  const SimResult r = Fly(Race("habana"), 60.0);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("checkpoints/logs/habana.chkpt_"));
  EXPECT_THAT(r.err, Not(HasSubstr("not whole")));
}

// A track name with ESC and BEL reached the terminal raw in the list of logs.
TEST_F(UntrustedFilesTest, ControlBytesInNamesAreEscaped) {
  if (vtest::UnderWine()) GTEST_SKIP() << "Windows file names hold no control bytes";
  const std::string name = "ev\x1b[2Jil\x07";
  fs::copy_file(root_ / "checkpoints" / "habana.chkpt", root_ / "checkpoints" / (name + ".chkpt"));
  const SimResult r = Fly(Race(name));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("ev\\x1b[2Jil\\x07.chkpt_"));
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

// The check before a flight reads each course as the instrument does. It used to call "TRACK
// none" and a path followed by other words unreadable, and to open and print files that an
// absolute path, "..", or a link out of the folder named.
TEST_F(UntrustedFilesTest, ThePreflightCheckReadsCoursesAsTheInstrumentDoes) {
  dir_.Write("outside.chkpt", "CheckpointCount = 1\nSecret_Key = hunter2\n");
  fs::copy_file(root_ / "checkpoints" / "habana.chkpt", root_ / "checkpoints" / "w.chkpt");
  fs::create_symlink(dir_.Path() / "outside.chkpt", root_ / "checkpoints" / "leak.chkpt");
  const std::string outside = (dir_.Path() / "outside.chkpt").string();
  const struct {
    const char *what;
    std::string lines;  // of the focus vessel's display block
    std::string typed;  // an INPUT event's text, or none
    std::vector<std::string> said, notSaid;
  } cases[] = {
      {"no course", "TRACK none", "", {}, {"TRACK", "cannot read", "Checked"}},
      {"the first word opens", "TRACK checkpoints/w.chkpt junk", "", {"Checked checkpoints/w.chkpt"}, {"cannot read"}},
      {"a missing file",
       "TRACK checkpoints/gone.chkpt",
       "",
       {"TRACK checkpoints/gone.chkpt: the instrument cannot read this track: no such file"},
       {"Checked"}},
      {"an absolute path",
       "TRACK " + outside,
       "",
       {"the instrument refuses a path that leaves"},
       {"Secret", "Checked"}},
      {"a parent component", "TRACK checkpoints/../../outside.chkpt", "", {"the instrument refuses"}, {"Secret"}},
      {"a link out of the folder",
       "TRACK checkpoints/leak.chkpt",
       "",
       {"TRACK checkpoints/leak.chkpt leads out of the simulator's folder through a link: not checked"},
       {"Secret", "Checked"}},
      {"a typed name with ..",
       "",
       "../../outside.chkpt",
       {"INPUT ../../outside.chkpt: the instrument refuses"},
       {"Secret", "Checked"}},
      {"a typed link out of the folder", "", "leak", {"INPUT leak leads out"}, {"Secret", "Checked"}},
      {"one file, read once",
       "TRACK checkpoints/w.chkpt\n  TRACK ./checkpoints/w.chkpt",
       "w",
       {"Checked checkpoints/w.chkpt"},
       {"Checked ./", "cannot read"}},
  };
  for (const auto &c : cases) {
    // Wine follows a Unix link unseen: the Windows build meets none.
    if (vtest::UnderWine() && std::string(c.what).find("link") != std::string::npos) continue;
    std::string scenario =
        "BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Flying Earth\n  POS -82.45 23.0\n  ALT 1500\n  AIRSPEED 220\n"
        "END\nEND_SHIPS\nBEGIN_MFD Left\n  TYPE User\n  MODE Vantrel MFD\n  " +
        c.lines + "\nEND_MFD\nBEGIN_EVENTS\n";
    if (!c.typed.empty()) scenario += "  0.1 KEY GL-01 Left L\n  0.2 INPUT " + c.typed + "\n";
    scenario += "  0.5 QUIT\nEND_EVENTS\n";
    dir_.Write("root/Scenarios/courses.scn", scenario);
    const SimResult r = Sim("-v run Scenarios/courses.scn --root .", root_);
    EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
    const std::string said = r.out + r.err;
    for (const std::string &s : c.said) EXPECT_THAT(said, HasSubstr(s)) << c.what;
    for (const std::string &s : c.notSaid) EXPECT_THAT(said, Not(HasSubstr(s))) << c.what;
    if (std::string(c.what) == "one file, read once") {
      EXPECT_EQ(said.find("Checked"), said.rfind("Checked")) << said;
    }
  }
}

// Names from logs and values from tracks used to reach the terminal with their control bytes.
TEST_F(UntrustedFilesTest, CheckAndReportWriteControlBytesOut) {
  dir_.Write("root/checkpoints/esc.chkpt",
             "CheckpointCount = 1\nCheckpoint_1_Lon = 5\x1b[2J\n"
             "Checkpoint_1_Name = Gate\x07\n");
  const SimResult check = Sim("check checkpoints/esc.chkpt", root_);
  EXPECT_THAT(check.err, HasSubstr("'5\\x1b[2J' reads as 5"));
  EXPECT_THAT(check.err, HasSubstr("(Gate\\x07)"));

  std::string race = Race("habana", {"  19 QUIT"});
  for (std::size_t at; (at = race.find("GL-01")) != std::string::npos;) race.replace(at, 5, "GL\x1b[2J");
  ASSERT_EQ(Fly(race).code, 0);
  const SimResult report = Sim("report checkpoints/logs", root_);
  EXPECT_EQ(report.code, 0) << report.err;
  EXPECT_THAT(report.out, HasSubstr("GL\\x1b[2J"));
  for (const SimResult &r : {check, report}) {
    EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos);
    EXPECT_EQ((r.out + r.err).find('\x07'), std::string::npos);
  }
}

}  // namespace
