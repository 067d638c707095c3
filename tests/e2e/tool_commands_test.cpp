// vantrel-sim check and report as a track author and a pilot use them: exit codes, diagnostics,
// the report's forms and its page, personal bests; init --update, --version, --quiet and each
// command's --help.
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "tests/e2e/sim_command.h"
#include "tests/support/browser.h"
#include "tests/support/drawn_text.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vtest::Quote;
using vtest::SimResult;

class ToolCommandsTest : public vtest::SimCommandTest {
 protected:
  void SetUp() override { root_ = InitRoot("sim"); }

  std::string Track(const std::string &name) const { return vtest::ReadFile(root_ / "checkpoints" / name); }

  // The demo flown in the root; its two logs.
  void FlyDemo() {
    const SimResult r = Sim("--root sim --quiet");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "") << "--quiet says nothing on success";
  }

  fs::path root_;
};

TEST_F(ToolCommandsTest, CheckExitsByTheWorstItFoundAndNamesTypedTracks) {
  // A sample track by the name typed into the instrument, from inside the root.
  const SimResult clean = Sim("check habana", root_);
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
  EXPECT_THAT(clean.out, HasSubstr("checkpoints/habana.chkpt: 7 checkpoints, 0 errors, 0 warnings"));

  std::string warned = Track("habana.chkpt");
  warned.replace(warned.find("Checkpoint_2_MaxSpeed = 0"), 25, "Checkpoint_2_MaxSpeed = 0.5");
  dir_.Write("warned.chkpt", warned);
  const SimResult warning = Sim("check warned.chkpt");
  EXPECT_EQ(warning.code, 0);
  EXPECT_THAT(warning.err, ::testing::MatchesRegex(
                               "warned.chkpt:[0-9]+: warning: 'Checkpoint_2_MaxSpeed': '0.5' reads as 0 \\(a whole "
                               "number: the fraction is dropped\\)\n"));
  EXPECT_EQ(Sim("check --strict warned.chkpt").code, 1);

  std::string broken = Track("habana.chkpt");
  broken.replace(broken.find("CheckpointCount = 7"), 19, "CheckpointCount = 8");
  dir_.Write("broken.chkpt", broken);
  const SimResult error = Sim("check warned.chkpt broken.chkpt --quiet");
  EXPECT_EQ(error.code, 1);
  EXPECT_THAT(error.err, HasSubstr("broken.chkpt:5: error: CheckpointCount is 8 but only checkpoints up to 7"));
  EXPECT_EQ(error.out, "");

  // The frame-skip test with a stated speed and step: 120 m/s at 0.1 s frames, 12 m a frame.
  std::string narrow = Track("habana.chkpt");
  narrow.replace(narrow.find("Checkpoint_3_Radius = 500"), 25, "Checkpoint_3_Radius = 5");
  dir_.Write("narrow.chkpt", narrow);
  EXPECT_EQ(Sim("check narrow.chkpt --speed 100").code, 0);
  const SimResult skip = Sim("check narrow.chkpt --speed=120 --step=0.1");
  EXPECT_EQ(skip.code, 1);
  EXPECT_THAT(skip.err, HasSubstr("error: checkpoint 3 (Cojimar Pass): Radius 5 m can be flown through"));

  const SimResult missing = Sim("check nosuch --root sim");
  EXPECT_EQ(missing.code, 1);
  EXPECT_THAT(missing.err, HasSubstr("nosuch: error: no such track file (nor below "));
  EXPECT_EQ(Sim("check --speed fast habana").code, 2);
  EXPECT_EQ(Sim("check").code, 2);
}

TEST_F(ToolCommandsTest, CheckVerboseGivesTheCourseLengthTheInstrumentLogsAndEachLeg) {
  FlyDemo();
  std::smatch logged;
  const std::string log = vtest::ReadFile(*fs::directory_iterator(root_ / "checkpoints" / "logs"));
  ASSERT_TRUE(std::regex_search(log, logged, std::regex("Total Distance:  ([0-9.]+) km")));
  const SimResult verbose = Sim("check -v habana", root_);
  ASSERT_EQ(verbose.code, 0) << verbose.err;
  EXPECT_THAT(verbose.out, HasSubstr(vtest::Format("  course %.2f km on Earth (mean radius 6371.01 km), 6 legs",
                                                   std::stod(logged[1]))));
  EXPECT_THAT(verbose.out, ::testing::ContainsRegex("\n    1 Habana Gate +->  2 Morro Castle +[0-9.]+ km   58°\n"));
  EXPECT_THAT(Sim("check habana", root_).out, Not(HasSubstr("legs")));

  // Another body by name; one the system does not have is a bad command line.
  EXPECT_THAT(Sim("check -v brighton_hop --body moon", root_).out, HasSubstr(" on Moon (mean radius 1738.00 km)"));
  const SimResult pluto = Sim("check habana --body Pluto", root_);
  EXPECT_EQ(pluto.code, 2);
  EXPECT_THAT(pluto.err, HasSubstr("option --body: no body Pluto in the system (Sun, Mercury, "));

  // A latitude deleted, as a newcomer did: the check used to pass it.
  std::string track = Track("habana.chkpt");
  track.erase(track.find("Checkpoint_3_Lat"), std::string("Checkpoint_3_Lat = 23.0900\n").size());
  dir_.Write("nolat.chkpt", track);
  const SimResult nolat = Sim("check nolat.chkpt");
  EXPECT_EQ(nolat.code, 1);
  EXPECT_THAT(nolat.err, ::testing::MatchesRegex("nolat.chkpt:[0-9]+: error: checkpoint 3 \\(Cojimar Pass\\) has no "
                                                 "Checkpoint_3_Lat: it defaults to 0°, so the checkpoint stands on the "
                                                 "equator\n"));
}

TEST_F(ToolCommandsTest, ReportPrintsSplitsInEveryFormAndKeepsPersonalBests) {
  FlyDemo();
  const SimResult text = Sim("report sim/checkpoints/logs");
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("Course habana.chkpt: 2 runs, 2 finished"));
  EXPECT_THAT(text.out, ::testing::ContainsRegex("\n +2 +[0-9.]+ +\\+[0-9.]+ +GL-02 \\(DeltaGlider\\)"));
  EXPECT_THAT(text.out, HasSubstr("(automatic start, 10 s penalty)"));
  // The course the logs name, found beside them: the finish by its own name.
  EXPECT_THAT(text.out, HasSubstr("  checkpoints from sim/checkpoints/habana.chkpt (7)\n"));
  EXPECT_THAT(text.out, ::testing::ContainsRegex("\n  7  Habana Finish +[0-9.]+ "));

  const SimResult csv = Sim("report --csv sim/checkpoints/logs");
  ASSERT_EQ(csv.code, 0);
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 2 * 7);
  const SimResult json = Sim("report --json sim/checkpoints/logs");
  ASSERT_EQ(json.code, 0);
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["courses"][0]["runs"][0]["vessel"], "GL-01");
  EXPECT_EQ(doc["courses"][0]["runs"][1]["place"], 2);

  const SimResult page = Sim("report sim/checkpoints/logs --html race.html --quiet");
  ASSERT_EQ(page.code, 0) << page.err;
  EXPECT_THAT(dir_.Read("race.html"), HasSubstr("<svg class=\"plot\""));
  EXPECT_EQ(Sim("report sim/checkpoints/logs --html=").code, 2);
  EXPECT_EQ(Sim("report sim/checkpoints/logs --html no/such/folder/race.html").code, 1);

  // Bests below the root: set once, then nothing new.
  const SimResult best = Sim("report --best checkpoints/logs", root_);
  ASSERT_EQ(best.code, 0) << best.err;
  EXPECT_THAT(best.out, HasSubstr("New best on habana.chkpt in a DeltaGlider: "));
  EXPECT_TRUE(fs::is_regular_file(root_ / "checkpoints" / "logs" / "best.json"));
  EXPECT_THAT(Sim("report --best checkpoints/logs", root_).out, HasSubstr("No new best times"));

  // A log that is not one, beside the good ones: reported, the others still are, exit 1.
  dir_.Write("sim/checkpoints/logs/junk.html", "<html>not a race</html>");
  const SimResult mixed = Sim("report sim/checkpoints/logs");
  EXPECT_EQ(mixed.code, 1);
  EXPECT_THAT(mixed.err, HasSubstr("junk.html: error: not read: byte 0: no race log header"));
  EXPECT_THAT(mixed.out, HasSubstr("2 runs, 2 finished"));
  EXPECT_EQ(Sim("report").code, 2);
  EXPECT_EQ(Sim("report --csv --json x.html").code, 2);
}

TEST_F(ToolCommandsTest, ReportTakesTheCourseGivenOrFoundAndNoOtherFile) {
  FlyDemo();
  // Logs away from their root: no course, until one is given.
  fs::create_directories(dir_.Path() / "away");
  for (const fs::directory_entry &e : fs::directory_iterator(root_ / "checkpoints" / "logs"))
    fs::copy_file(e.path(), dir_.Path() / "away" / e.path().filename());
  const SimResult alone = Sim("report away");
  ASSERT_EQ(alone.code, 0) << alone.err;
  EXPECT_THAT(alone.out, Not(HasSubstr("checkpoints from")));
  EXPECT_THAT(alone.out, ::testing::ContainsRegex("\n  7  Finish +[0-9.]+ "));
  const SimResult given = Sim("report away --course sim/checkpoints/habana.chkpt");
  ASSERT_EQ(given.code, 0) << given.err;
  EXPECT_THAT(given.out, HasSubstr("  checkpoints from sim/checkpoints/habana.chkpt (7)\n"));
  // Inside a root, its checkpoints/ is looked in too.
  EXPECT_THAT(Sim("report ../away", root_).out, HasSubstr("checkpoints from "));

  // Another course is not taken; a file that is not there fails the report, which still comes.
  const SimResult other = Sim("report away --course sim/checkpoints/brighton_hop.chkpt");
  EXPECT_EQ(other.code, 0);
  EXPECT_THAT(other.out, HasSubstr("note: the course sim/checkpoints/brighton_hop.chkpt is not the one raced: "));
  const SimResult missing = Sim("report away --course nosuch.chkpt");
  EXPECT_EQ(missing.code, 1);
  EXPECT_THAT(missing.err, HasSubstr("nosuch.chkpt: error: no such track file (option --course)"));
  EXPECT_THAT(missing.out, HasSubstr("Course habana.chkpt: 2 runs"));
  EXPECT_EQ(Sim("report away --course=").code, 2);

  // A log is outside text: a track it names with a path leads nowhere.
  dir_.Write("evil/secret.chkpt", Track("habana.chkpt"));
  std::string log = vtest::ReadFile(*fs::directory_iterator(dir_.Path() / "away"));
  log.replace(log.find("habana.chkpt"), 12, "../secret.chkpt");
  dir_.Write("evil/checkpoints/logs/evil.html", log);
  const SimResult evil = Sim("report evil/checkpoints/logs");
  ASSERT_EQ(evil.code, 0) << evil.err;
  EXPECT_THAT(evil.out, HasSubstr("Course ../secret.chkpt: 1 run"));
  EXPECT_THAT(evil.out, Not(HasSubstr("checkpoints from")));
}

// What an earlier init wrote, as its record in the folder holds it: FNV-1a over the bytes, and the size.
std::string RecordLine(const std::string &content, const std::string &path) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : content) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return vtest::Format("%016llx:%zu %s\n", static_cast<unsigned long long>(h), content.size(), path.c_str());
}

// init --update copied over everything: through a link in Config/ to a file outside the folder,
// and over a class file the user had changed, without a word.
TEST_F(ToolCommandsTest, InitUpdateReplacesOnlyWhatInitLaidOutAndNeverWritesThroughALink) {
  const std::string stockGlider = vtest::ReadFile(vtest::BuiltRoot() / "Config/Vessels/DeltaGlider.cfg");
  const std::string stockStart = vtest::ReadFile(vtest::BuiltRoot() / "Config/Vessels/MERX_Start.cfg");
  dir_.Write("sim/checkpoints/mine.chkpt", "CheckpointCount = 1\n");
  dir_.Write("sim/Config/Vessels/DeltaGlider.cfg", "changed\n");
  // A file an older build laid out that nobody changed since.
  dir_.Write("sim/Config/Vessels/MERX_Start.cfg", "older build\n");
  std::string record = dir_.Read("sim/.vantrel-sim-init");
  record += RecordLine("older build\n", "Config/Vessels/MERX_Start.cfg");
  dir_.Write("sim/.vantrel-sim-init", record);
  const std::string module = vtest::ModuleFile("MERX_CHKPT");
  fs::remove(root_ / "Modules" / module);
  // Links are Unix links, which wine follows unseen: the Windows build meets none of them.
  const bool links = !vtest::UnderWine();
  const fs::path outside = dir_.Write("outside.cfg", "outside\n");
  if (links) {
    fs::remove(root_ / "Config/Vessels/ShuttlePB.cfg");
    fs::create_symlink(outside, root_ / "Config/Vessels/ShuttlePB.cfg");
  }

  const SimResult r = Sim("init --update sim");
  EXPECT_EQ(r.code, links ? 1 : 0) << "a file not refreshed";
  EXPECT_THAT(r.out, HasSubstr("Refreshed Modules/ and Config/ in " + root_.string()));
  EXPECT_THAT(r.out, HasSubstr("1 replaced, 1 added, 1 kept"));
  EXPECT_THAT(r.out, HasSubstr("\n  replaced Config/Vessels/MERX_Start.cfg\n"));
  EXPECT_THAT(r.out, HasSubstr("\n  added Modules/" + module + "\n"));
  EXPECT_THAT(r.err, HasSubstr("sim/Config/Vessels/DeltaGlider.cfg: warning: changed since init laid it out, so kept; "
                               "the build's is beside it: sim/Config/Vessels/DeltaGlider.cfg.new"));
  if (links) {
    EXPECT_THAT(
        r.err,
        HasSubstr("sim/Config/Vessels/ShuttlePB.cfg: error: not refreshed: Config/Vessels/ShuttlePB.cfg is a link"));
  }
  EXPECT_EQ(dir_.Read("sim/Config/Vessels/DeltaGlider.cfg"), "changed\n");
  EXPECT_EQ(dir_.Read("sim/Config/Vessels/DeltaGlider.cfg.new"), stockGlider);
  EXPECT_EQ(dir_.Read("sim/Config/Vessels/MERX_Start.cfg"), stockStart);
  EXPECT_TRUE(fs::is_regular_file(root_ / "Modules" / module));
  EXPECT_EQ(dir_.Read("outside.cfg"), "outside\n");
  if (links) {
    EXPECT_TRUE(fs::is_symlink(root_ / "Config/Vessels/ShuttlePB.cfg"));
  }
  EXPECT_EQ(dir_.Read("sim/checkpoints/mine.chkpt"), "CheckpointCount = 1\n");

  if (links) {
    // A folder on the way that is a link is not written through either.
    fs::remove(root_ / "Config/Vessels/ShuttlePB.cfg");
    fs::rename(root_ / "Config/Vessels", dir_.Path() / "elsewhere");
    fs::create_directory_symlink(dir_.Path() / "elsewhere", root_ / "Config/Vessels");
    const SimResult folder = Sim("init --update sim");
    EXPECT_EQ(folder.code, 1);
    EXPECT_THAT(folder.err,
                HasSubstr("sim/Config/Vessels/ShuttlePB.cfg: error: not refreshed: Config/Vessels is a link"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "elsewhere" / "ShuttlePB.cfg"));
    fs::remove(root_ / "Config/Vessels");
    fs::rename(dir_.Path() / "elsewhere", root_ / "Config/Vessels");
  }

  // Taken back into the folder, with the build's glider taken: nothing left to do.
  fs::rename(root_ / "Config/Vessels/DeltaGlider.cfg.new", root_ / "Config/Vessels/DeltaGlider.cfg");
  const SimResult again = Sim("init --update sim");
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr(links ? "0 replaced, 1 added, 0 kept" : "0 replaced, 0 added, 0 kept"));
  EXPECT_EQ(again.err, "");

  fs::create_directory(dir_.Path() / "plain");
  const SimResult notRoot = Sim("init --update plain");
  EXPECT_EQ(notRoot.code, 1);
  EXPECT_THAT(notRoot.err, HasSubstr("plain is not a simulator folder"));
}

// Standard output on a full disk: the commands ended with 0 as though all had been written.
TEST_F(ToolCommandsTest, AFailedWriteToStandardOutputFailsTheCommand) {
  FlyDemo();
  for (const char *args : {"check habana", "report checkpoints/logs", "report --csv checkpoints/logs",
                           "report --json checkpoints/logs", "run --until 1", "--help"}) {
    SCOPED_TRACE(args);
    const fs::path err = capture_.Path() / "stderr";
    const std::string command = "cd " + Quote(root_.string()) + " && " + Quote(vtest::SimProgram()) + " " + args +
                                " >/dev/full 2>" + Quote(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_THAT(vtest::ReadFile(err), HasSubstr("vantrel-sim: error: cannot write to standard output"));
  }
}

TEST_F(ToolCommandsTest, VersionAndEachCommandsHelp) {
  const SimResult version = Sim("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_THAT(version.out, ::testing::MatchesRegex("vantrel-sim [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  struct Case {
    const char *command;
    std::vector<const char *> words;
  };
  const std::vector<Case> cases = {
      {"init --help", {"DIR", "--update"}},
      {"run --help", {"SCENARIO", "--root", "--until", "--step", "--render", "--save", "--world", "--deletion"}},
      {"check --help", {"TRACK", "--strict", "--speed", "--step", "--root"}},
      {"report --help", {"LOG", "--csv", "--json", "--html", "--best"}},
      {"--help", {"init", "run", "check", "report", "--version", "--quiet", "--verbose"}},
  };
  for (const Case &c : cases) {
    const SimResult r = Sim(c.command);
    EXPECT_EQ(r.code, 0) << c.command;
    for (const char *w : c.words) EXPECT_THAT(r.out, HasSubstr(w)) << c.command;
  }
  EXPECT_THAT(Sim("check --help").out, Not(HasSubstr("--deletion")));
}

// help and help COMMAND: "help" was taken for a scenario, and the usage lines said what the
// commands did not take ("init [DIR...]" for one folder).
TEST_F(ToolCommandsTest, HelpAndHelpCommandSayWhatEachCommandTakes) {
  const SimResult help = Sim("help");
  ASSERT_EQ(help.code, 0) << help.err;
  EXPECT_EQ(help.out, Sim("--help").out);
  struct Case {
    const char *command, *usage;
  };
  const std::vector<Case> cases = {
      {"run", "vantrel-sim [run] [SCENARIO] [options]"},
      {"init", "vantrel-sim init [--update] DIR"},
      {"check", "vantrel-sim check TRACK... [options]"},
      {"report", "vantrel-sim report LOG... [options]"},
      {"help", "vantrel-sim help [COMMAND]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_THAT(help.out, HasSubstr("\n  " + std::string(c.usage) + "  "));
    const SimResult own = Sim(std::string("help ") + c.command);
    EXPECT_EQ(own.code, 0);
    EXPECT_EQ(own.out, Sim(std::string(c.command) + " --help").out);
    EXPECT_THAT(own.out, HasSubstr("Usage: " + std::string(c.usage) + "\n"));
    EXPECT_THAT(own.out, HasSubstr("Exit codes: 0 "));
    // CLI11's own words for what a positional holds ("TEXT ...", "[DIR...]") say nothing true.
    EXPECT_THAT(own.out, Not(::testing::ContainsRegex("TEXT|\\.\\.\\.\\]|SUBCOMMAND")));
  }
  // The one table, as the commands hold it, and how a scenario is told from a command.
  EXPECT_THAT(help.out, HasSubstr("  0  done (warnings allowed)\n"));
  EXPECT_THAT(help.out, HasSubstr("  2  a bad command line\n"));
  EXPECT_THAT(help.out, HasSubstr("refused as an unknown command"));
  EXPECT_THAT(help.out, HasSubstr("\"file:line: error|warning: message\""));
  EXPECT_THAT(Sim("help check").out, HasSubstr("1 errors (a track missing or unreadable among them), or warnings "
                                               "with --strict"));
}

// "vantrel-sim chek course" said "more than one scenario given: chek and course".
TEST_F(ToolCommandsTest, AMistypedCommandIsRefusedWithTheOneMeantAndScenariosStillFly) {
  dir_.Write("sim/Scenarios/quit.scn",
             "BEGIN_SHIPS\nGL-01:DeltaGlider\nEND\nEND_SHIPS\nBEGIN_EVENTS\n  1 QUIT\nEND_EVENTS\n");
  struct Case {
    std::string args;
    int code;
    std::string said;  // on standard error; empty: the flight, on standard output
  };
  const std::vector<Case> cases = {
      {"chek course", 2, "vantrel-sim: error: unknown command 'chek'; did you mean 'check'?\n"},
      {"--root sim repot logs --csv", 2, "vantrel-sim: error: unknown command 'repot'; did you mean 'report'?\n"},
      {"hlep", 2, "vantrel-sim: error: unknown command 'hlep'; did you mean 'help'?\n"},
      {"-q Init x", 2, "vantrel-sim: error: unknown command 'Init'; did you mean 'init'?\n"},
      {"help chek", 2, "vantrel-sim: error: unknown command 'chek'; did you mean 'check'?\n"},
      {"--root sim nowhere", 2,
       "vantrel-sim: error: unknown command 'nowhere', and no scenario by that name (tried " +
           (dir_.Path() / "nowhere").string() + " and " + (root_ / "Scenarios/nowhere").string() +
           "); vantrel-sim help lists the commands\n"},
      // A word with a dot or a slash is a scenario, and so is a plain word that names one.
      {"--root sim nowhere.scn", 1, "vantrel-sim: error: no scenario nowhere.scn (tried "},
      {"--root sim Vantrel/nowhere", 1, "vantrel-sim: error: no scenario Vantrel/nowhere (tried "},
      {"run chek --root sim", 1, "vantrel-sim: error: no scenario chek (tried "},
      {"--root sim check habana", 2,
       "vantrel-sim: error: the command check comes before its options: vantrel-sim check [options]\n"},
      {"quit --root sim", 0, ""},
      {"--root sim Vantrel/quit", 1, "vantrel-sim: error: no scenario Vantrel/quit (tried "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const SimResult r = Sim(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.said.empty()) {
      EXPECT_THAT(r.out, HasSubstr("Flew "));
    } else {
      EXPECT_THAT(r.err, ::testing::StartsWith(c.said));
    }
  }
  // A scenario goes before a command it looks like: one named chek flies.
  dir_.Write("sim/Scenarios/chek.scn", vtest::ReadFile(root_ / "Scenarios/quit.scn"));
  const SimResult chek = Sim("chek --root sim");
  EXPECT_EQ(chek.code, 0) << chek.err;
  EXPECT_THAT(chek.out, HasSubstr("Flew " + (root_ / "Scenarios/chek.scn").string()));
}

// Every command by the one table of exit codes (0 done, 1 findings, 2 a bad command line), and
// every line it says on standard error in the one shape, from each room that says something.
TEST_F(ToolCommandsTest, EveryCommandHoldsTheExitCodesAndTheDiagnosticShape) {
  FlyDemo();
  std::string warned = Track("habana.chkpt");
  warned.replace(warned.find("Checkpoint_2_MaxSpeed = 0"), 25, "Checkpoint_2_MaxSpeed = 0.5");
  dir_.Write("warned.chkpt", warned);
  std::string broken = Track("habana.chkpt");
  broken.replace(broken.find("CheckpointCount = 7"), 19, "CheckpointCount = 8");
  dir_.Write("broken.chkpt", broken);
  dir_.Write("sim/checkpoints/broken.chkpt", broken);
  dir_.Write("junk.html", "<html>not a race</html>");
  fs::create_directories(dir_.Path() / "nologs");
  fs::create_directories(dir_.Path() / "folder");
  dir_.Write("sim/Scenarios/bad.scn", "BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Landed Pluto\nEND\nEND_SHIPS\n");
  dir_.Write("sim/Scenarios/warn.scn",
             "BEGIN_SHIPS\nGL-01:DeltaGlider\nEND\nEND_SHIPS\nBEGIN_MFD Left\n  TYPE User\n  MODE Vantrel X\n"
             "END_MFD\nBEGIN_EVENTS\n  0.5 INPUT nobody\n  1 QUIT\nEND_EVENTS\n");
  std::string demo = vtest::ReadFile(root_ / "Scenarios/Vantrel/Habana Sprint.scn");
  std::string typo = demo, course = demo;
  for (std::size_t at; (at = typo.find("INPUT habana\n")) != std::string::npos;) typo.replace(at, 12, "INPUT havana");
  for (std::size_t at; (at = course.find("INPUT habana\n")) != std::string::npos;)
    course.replace(at, 12, "INPUT broken");
  dir_.Write("sim/Scenarios/typo.scn", typo);
  dir_.Write("sim/Scenarios/course.scn", course);
  const fs::path lost = InitRoot("lost");
  fs::remove_all(lost / "checkpoints" / "logs");
  dir_.Write("lost/checkpoints/logs", "not a folder\n");

  struct Case {
    std::string args;
    int code;
    std::string said;  // a line of standard error holds it; empty: nothing is said
  };
  const std::vector<Case> cases = {
      // 0: done, warnings allowed.
      {"help", 0, ""},
      {"help report", 0, ""},
      {"check --help", 0, ""},
      {"--version", 0, ""},
      {"check warned.chkpt", 0, "warned.chkpt:"},
      {"report sim/checkpoints/logs", 0, ""},
      {"--root sim --until 3", 0, ""},
      {"--root sim warn", 0, "warn.scn:7: warning: no MFD mode named 'Vantrel X'"},
      {"--root sim warn", 0, "warn.scn:10: warning: t=0.5 s: no input box is open"},
      {"--root sim typo --until 3", 0, "typo.scn:68: warning: INPUT havana names no track"},
      {"init fresh", 0, ""},
      // 1: findings.
      {"check --strict warned.chkpt", 1, ": warning: 'Checkpoint_2_MaxSpeed': '0.5' reads as 0"},
      {"check broken.chkpt", 1, "broken.chkpt:5: error: CheckpointCount is 8"},
      {"check nosuch.chkpt", 1, "nosuch.chkpt: error: no such track file"},
      {"report junk.html", 1, "junk.html: error: not read: "},
      {"report nologs", 1, "vantrel-sim: error: no race logs (.html) in the folder nologs"},
      {"report sim/checkpoints/logs --html no/such/folder/race.html", 1, "vantrel-sim: error: cannot write the page "},
      {"--root sim bad", 1, "Scenarios/bad.scn:3: error: unknown body 'Pluto'"},
      {"--root sim course --until 3", 1, "checkpoints/broken.chkpt:5: error: CheckpointCount is 8"},
      {"run nowhere --root sim", 1, "vantrel-sim: error: no scenario nowhere (tried "},
      {"--root sim --until 3 --save folder", 1, "vantrel-sim: error: option --save: "},
      {"--root lost --until 3", 1, "vantrel-sim: warning: race logs cannot be written to "},
      {"--root lost --until 3", 1, "vantrel-sim: error: race logs cannot be written to "},
      {"init sim", 1, "vantrel-sim: error: sim is not empty"},
      // 2: a bad command line.
      {"chek habana", 2, "vantrel-sim: error: unknown command 'chek'; did you mean 'check'?"},
      {"help chek", 2, "vantrel-sim: error: unknown command 'chek'"},
      {"help run init", 2, "vantrel-sim: error: help takes one command, not 2"},
      {"--bogus", 2, "vantrel-sim: error: unknown option --bogus"},
      {"--root sim a.scn b.scn", 2, "vantrel-sim: error: more than one scenario given: a.scn and b.scn"},
      {"--root sim ''", 2, "vantrel-sim: error: an empty scenario name"},
      {"--root sim --until=-1", 2, "vantrel-sim: error: option --until: must not be negative"},
      {"--root nowhere", 2, "vantrel-sim: error: option --root: no such folder: nowhere"},
      {"init", 2, "vantrel-sim: error: init needs a folder"},
      {"init a b", 2, "vantrel-sim: error: init takes one folder, not 2"},
      {"check", 2, "vantrel-sim: error: check needs a track"},
      {"check --speed fast warned.chkpt", 2, "vantrel-sim: error: option --speed: not a number: fast"},
      {"check warned.chkpt --body Pluto", 2, "vantrel-sim: error: option --body: no body Pluto"},
      {"report", 2, "vantrel-sim: error: report needs a race log"},
      {"report --csv --json junk.html", 2, "vantrel-sim: error: "},
      {"report junk.html --root nowhere", 2, "vantrel-sim: error: option --root: no such folder: nowhere"},
  };
  const std::regex shape("(vantrel-sim|[^:]+(:[0-9]+)?): (error|warning): .+");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const SimResult r = Sim(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    bool said = c.said.empty() && r.err.empty();
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(std::regex_match(line, shape)) << line;
      said = said || (!c.said.empty() && line.find(c.said) != std::string::npos);
      // An error always ends the command with more than 0.
      if (c.code == 0) {
        EXPECT_THAT(line, Not(HasSubstr(": error: ")));
      }
    }
    EXPECT_TRUE(said) << r.err;
  }
}

TEST_F(ToolCommandsTest, RunChecksCoursesAndOutputsBeforeItFlies) {
  // A mistake in the demo's course is reported before the flight, which still flies; its error
  // fails the run.
  std::string track = Track("habana.chkpt");
  track.replace(track.find("Checkpoint_3_AltThresh"), 22, "Checkpoint_3_AltTresh");
  dir_.Write("sim/checkpoints/habana.chkpt", track);
  const SimResult flown = Sim("--root sim");
  EXPECT_EQ(flown.code, 1);
  EXPECT_THAT(flown.err, ::testing::ContainsRegex(
                             "(^|\n)checkpoints/habana.chkpt:[0-9]+: warning: unknown key "
                             "'Checkpoint_3_AltTresh' is never read; did you mean 'Checkpoint_3_AltThresh'\\?"));
  EXPECT_THAT(flown.err, ::testing::ContainsRegex("(^|\n)checkpoints/habana.chkpt:[0-9]+: error: checkpoint 3 "));
  EXPECT_THAT(flown.out, HasSubstr("Flew "));

  // A mistyped name in the scenario's input box.
  std::string demo = vtest::ReadFile(root_ / "Scenarios/Vantrel/Habana Sprint.scn");
  for (std::size_t at; (at = demo.find("INPUT habana\n")) != std::string::npos;) demo.replace(at, 12, "INPUT havana");
  dir_.Write("sim/Scenarios/typo.scn", demo);
  EXPECT_THAT(Sim("typo --root sim").err,
              ::testing::ContainsRegex("typo.scn:[0-9]+: warning: INPUT havana names no track: there is no "
                                       "checkpoints/havana.chkpt"));

  // An output that cannot be written fails the run before it flies: no race log is written.
  dir_.Write("file", "");
  const SimResult unwritable = Sim("--root sim --render file/renders");
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_THAT(unwritable.err, HasSubstr("option --render: "));
  EXPECT_THAT(unwritable.out, Not(HasSubstr("Flew ")));
  fs::create_directory(dir_.Path() / "folder");
  EXPECT_THAT(Sim("--root sim --save folder").err, HasSubstr("option --save: "));
  EXPECT_THAT(Sim("--root sim --world file/world.json").err, HasSubstr("option --world: "));

  // Mistakes that used to mislead: a missing END_SHIPS, an activated plug-in that is not there.
  dir_.Write("sim/Scenarios/open.scn",
             "BEGIN_SHIPS\nME:DeltaGlider\nEND\nBEGIN_FLIGHTPLAN ME\n  START 2\nEND_FLIGHTPLAN\n");
  const SimResult open = Sim("open --root sim");
  EXPECT_EQ(open.code, 1);
  EXPECT_THAT(open.err, HasSubstr("open.scn:4: error: BEGIN_SHIPS of line 1 has no END_SHIPS before BEGIN_FLIGHTPLAN"));
  dir_.Write("sim/Orbiter.cfg", "ACTIVE_MODULES\n  VantrelMFDX\nEND_MODULES\n");
  EXPECT_THAT(Sim("--root sim").err, HasSubstr("sim/Orbiter.cfg: warning: activates the plug-in VantrelMFDX, but "
                                               "there is no "));
}

// Appended to a copy of the report page: what a reader would see, measured in the browser.
constexpr const char *kPageCheck = R"(<script>
window.addEventListener('load', () => {
  const root = document.documentElement, width = root.clientWidth;
  const plots = [...document.querySelectorAll('svg.plot')];
  const over = [...document.querySelectorAll('body *')]
      .filter(e => !e.closest('.scroll') && e.tagName !== 'SCRIPT' && e.getBoundingClientRect().right > width + 1)
      .map(e => e.tagName + '.' + (e.getAttribute('class') || ''));
  const out = document.createElement('pre');
  out.id = 'vantrel-check';
  out.textContent = 'scrolls=' + (root.scrollWidth > width) + ' plots=' + plots.length +
      ' narrow=' + plots.filter(s => s.getBoundingClientRect().width < 100).length +
      ' legend=' + document.querySelectorAll('.legend li').length +
      ' stops=' + document.querySelectorAll('g.stop').length +
      ' bands=' + document.querySelectorAll('g.band').length +
      ' limits=' + document.querySelectorAll('g.limit').length +
      ' images=' + document.images.length + ' scripts=' + (document.scripts.length - 1) +
      ' overflow=' + JSON.stringify(over);
  document.body.appendChild(out);
  const height = document.createElement('pre');
  height.id = 'vantrel-height';
  height.textContent = root.scrollHeight;
  document.body.appendChild(height);
});
</script>)";

TEST_F(ToolCommandsTest, TheReportPageShowsInABrowserAtEveryWidthWithNothingOverflowing) {
  const std::optional<fs::path> chromium = vtest::FindChromium();
  if (!chromium) GTEST_SKIP() << "chromium is not on PATH and VANTREL_CHROMIUM is not set";
  // Two runs that finish, then the same two stopped halfway: four runs, two of each vessel.
  FlyDemo();
  ASSERT_EQ(Sim("--root sim --quiet --until 150").code, 0);
  const SimResult made = Sim("report sim/checkpoints/logs --html race.html --quiet");
  ASSERT_EQ(made.code, 0) << made.err;
  std::string page = dir_.Read("race.html");
  const std::size_t end = page.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  page.insert(end, kPageCheck);
  dir_.Write("check.html", page);

  const fs::path shots = VANTREL_REPORT_SHOTS;
  fs::create_directories(shots);
  auto browse = [&](const std::string &what, const std::string &page, const std::string &output) {
    return vtest::Browse(*chromium, what, dir_.Path() / page, dir_.Path() / output,
                         dir_.Path() / ("profile-" + output));
  };
  // A desktop window, a narrow one and a phone's.
  for (const int width : {1280, 720, 420}) {
    SCOPED_TRACE(width);
    const std::string dump = "dom-" + std::to_string(width) + ".html";
    ASSERT_EQ(browse("--window-size=" + std::to_string(width) + ",900 --dump-dom", "check.html", dump), 0);
    const std::string dom = dir_.Read(dump);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dom, m, std::regex("<pre id=\"vantrel-check\">([^<]*)</pre>"))) << "the check ran";
    // Every band of the course's seven checkpoints, the limits of the five that have one; each
    // stopped run marked on the map and the three plots.
    EXPECT_EQ(m[1].str(),
              "scrolls=false plots=4 narrow=0 legend=4 stops=8 bands=7 limits=5 images=0 scripts=0 overflow=[]");
    ASSERT_TRUE(std::regex_search(dom, m, std::regex("<pre id=\"vantrel-height\">([0-9]+)</pre>")));
    const std::string height = m[1];

    // The whole page as one picture, kept in the build tree to be looked at.
    const fs::path png = shots / ("report-" + std::to_string(width) + ".png");
    fs::remove(png);
    ASSERT_EQ(browse("--window-size=" + std::to_string(width) + "," + height + " --screenshot=" + Quote(png.string()),
                     "race.html", "shot-" + std::to_string(width) + ".txt"),
              0);
    const std::string shot = vtest::ReadFile(png);
    ASSERT_GT(shot.size(), 24u);
    EXPECT_EQ(shot.substr(1, 3), "PNG");
  }
}

}  // namespace
