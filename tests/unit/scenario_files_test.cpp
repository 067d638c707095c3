// Files that scenarios name, and what vantrel-sim reads back after a flight: paths kept below the
// root, only regular files of bounded size, race logs known by their names, names made safe to
// print.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "simhost/log_check.h"
#include "simhost/scenario.h"
#include "simhost/scenario_paths.h"
#include "simhost/scenario_player.h"
#include "tests/support/test_world.h"
#include "tests/support/watchdog.h"

namespace {

namespace fs = std::filesystem;
using simhost::ScenarioFileUse;
using ::testing::HasSubstr;

TEST(ScenarioPathTest, NamesAsWrittenStayBelowTheRoot) {
  struct Case {
    const char *name;
    bool ok;
  };
  for (const Case &c : {Case{"Scenarios/a.scn", true}, Case{"a.scn", true}, Case{"./flights/a.csv", true},
                        Case{"flights/../a.csv", false}, Case{"..", false}, Case{"../a.scn", false},
                        Case{"/etc/passwd", false}, Case{"/dev/zero", false}, Case{"", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!simhost::ScenarioPathProblem(c.name).has_value(), c.ok);
  }
}

TEST(ScenarioPathTest, ResolvesOnlyRegularFilesBelowTheRoot) {
  vtest::ScratchDir dir;
  const fs::path root = dir.Path() / "root";
  dir.Write("root/flights/lap.csv", "0,0,0,0,0,0\n");
  dir.Write("outside.csv", "0,0,0,0,0,0\n");
  fs::create_symlink(dir.Path() / "outside.csv", root / "flights" / "out.csv");
  fs::create_symlink("lap.csv", root / "flights" / "in.csv");
  fs::create_symlink("/dev/zero", root / "flights" / "zero.csv");
  fs::create_symlink(dir.Path() / "nowhere.scn", root / "flights" / "nowhere.scn");
  ASSERT_EQ(::mkfifo((root / "flights" / "pipe.csv").c_str(), 0600), 0);
  struct Case {
    const char *name;
    ScenarioFileUse use;
    bool ok;
  };
  for (const Case &c :
       {Case{"flights/lap.csv", ScenarioFileUse::Read, true},
        Case{"flights/in.csv", ScenarioFileUse::Read, true},  // a link that stays inside
        Case{"flights/out.csv", ScenarioFileUse::Read, false}, Case{"flights/zero.csv", ScenarioFileUse::Read, false},
        Case{"flights/pipe.csv", ScenarioFileUse::Read, false}, Case{"flights", ScenarioFileUse::Read, false},
        Case{"flights/none.csv", ScenarioFileUse::Read, false},
        Case{"Saved/new/a.scn", ScenarioFileUse::Write, true},  // folders made later
        Case{"flights/lap.csv", ScenarioFileUse::Write, true}, Case{"flights/out.csv", ScenarioFileUse::Write, false},
        Case{"flights/nowhere.scn", ScenarioFileUse::Write, false},  // would create outside
        Case{"flights/pipe.csv", ScenarioFileUse::Write, false}, Case{"flights", ScenarioFileUse::Write, false}}) {
    SCOPED_TRACE(c.name);
    const simhost::Result<fs::path> path = simhost::ResolveScenarioPath(c.name, root, c.use);
    EXPECT_EQ(path.ok(), c.ok) << (path ? "" : path.problem().message);
    if (path) {
      EXPECT_EQ(*path, fs::weakly_canonical(root) / c.name);
    } else {
      EXPECT_THAT(path.problem().message, HasSubstr(c.name));
    }
  }
}

// A FIFO put in place after the check used to make the read wait for a writer for ever.
TEST(ScenarioPathTest, ReadsNeitherFifosNorDevicesNorHugeFiles) {
  vtest::ScratchDir dir;
  const fs::path fifo = dir.Path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const simhost::Result<std::string> fromFifo = simhost::ReadScenarioFile(fifo);
  ASSERT_FALSE(fromFifo);
  EXPECT_THAT(fromFifo.problem().message, HasSubstr("not a regular file"));
  EXPECT_FALSE(simhost::ReadScenarioFile("/dev/zero"));
  EXPECT_FALSE(simhost::ReadScenarioFile(dir.Path()));
  const fs::path big = dir.Write("big.csv", std::string(2000, 'x'));
  const simhost::Result<std::string> tooBig = simhost::ReadScenarioFile(big, 1999);
  ASSERT_FALSE(tooBig);
  EXPECT_THAT(tooBig.problem().message, HasSubstr("larger than"));
  const simhost::Result<std::string> text = simhost::ReadScenarioFile(big, 2000);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 2000u);
}

class ScenarioFileTest : public vtest::WorldTest {};

// The scenario itself was checked, then read with a stream: a FIFO made the read wait for ever,
// /dev/zero grew without end, and a file of any size was read whole. It is read as the files it
// names are now, within their cap.
TEST_F(ScenarioFileTest, TheScenarioIsReadAsTheFilesItNames) {
  const vtest::Watchdog watchdog(60);
  vtest::ScratchDir dir;
  ASSERT_TRUE(vtest::MakeFifo(dir.Path() / "pipe.scn"));
  fs::create_symlink("/dev/zero", dir.Path() / "zero.scn");
  fs::create_directories(dir.Path() / "folder.scn");
  fs::resize_file(dir.Write("big.scn", "BEGIN_SHIPS\n"), simhost::kScenarioFileCap + 1);
  const struct {
    const char *file;
    const char *why;
  } cases[] = {
      {"pipe.scn", "not a regular file"}, {"zero.scn", "not a regular file"}, {"folder.scn", "is a folder"},
      {"big.scn", "larger than 64 MiB"},  {"none.scn", "cannot open"},
  };
  for (const auto &c : cases) {
    const simhost::Result<simhost::Scenario> s = simhost::ReadScenario((dir.Path() / c.file).string(), sim());
    ASSERT_FALSE(s) << c.file;
    EXPECT_EQ(s.problem().file, (dir.Path() / c.file).string());
    EXPECT_THAT(s.problem().message, HasSubstr(c.why)) << c.file;
  }
}

// A byte order mark, as editors on Windows write, made the first line "unexpected": it is read
// past, and a save (in the simulator's own form) has none.
TEST_F(ScenarioFileTest, AByteOrderMarkIsReadPastAndNotSaved) {
  vtest::ScratchDir dir;
  const fs::path file = dir.Write("bom.scn",
                                  "\xEF\xBB\xBF"
                                  "BEGIN_SHIPS\nA\n  STATUS Landed Earth\nEND\nEND_SHIPS\n");
  simhost::Result<simhost::Scenario> s = simhost::ReadScenario(file.string(), sim());
  ASSERT_TRUE(s) << s.problem().Text();
  ASSERT_EQ(s->ships.size(), 1u);
  simhost::ScenarioPlayer player(sim(), std::move(*s));
  player.Start();
  const std::string saved = simhost::ScenarioText(sim(), &player);
  EXPECT_TRUE(saved.starts_with("BEGIN_DESC")) << saved;
  // Elsewhere those bytes are no mark: a line that holds them is refused as before.
  const simhost::Result<simhost::Scenario> later = simhost::ParseScenario(
      "BEGIN_SHIPS\nA\nEND\nEND_SHIPS\n\xEF\xBB\xBF"
      "BEGIN_FOCUS\n",
      "x.scn", sim());
  ASSERT_FALSE(later);
  EXPECT_EQ(later.problem().line, 5);
}

TEST(RaceLogNameTest, RaceLogsAreKnownByTheirNames) {
  EXPECT_TRUE(simhost::IsRaceLogName("habana.chkpt_4-25-2006 13-5-9.html"));
  EXPECT_TRUE(simhost::IsRaceLogName("a_b.chkpt_12-31-2026 0-0-59_17.html"));
  EXPECT_FALSE(simhost::IsRaceLogName("probe-GL-01.html"));
  EXPECT_FALSE(simhost::IsRaceLogName("habana.chkpt_4-25-2006 13-5-9.html.tmp"));
}

TEST(PrintableTest, ControlBytesAreWrittenOut) {
  EXPECT_EQ(simhost::Printable("logs/ev\x1b[2Jil\x07 x.html"), "logs/ev\\x1b[2Jil\\x07 x.html");
  EXPECT_EQ(simhost::Printable(std::string("a\0b\x7f\n", 5)), "a\\x00b\\x7f\\x0a");
  EXPECT_EQ(simhost::Printable("Gr\xc3\xbc\xc3\x9f"
                               "e"),
            "Gr\xc3\xbc\xc3\x9f"
            "e");  // UTF-8 stays
}

}  // namespace
