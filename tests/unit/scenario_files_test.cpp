// Files that scenarios name, and what vantrel-sim reads back after a flight: paths kept below the
// root, only regular files of bounded size, race logs known by their names, names made safe to
// print.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "simhost/log_check.h"
#include "simhost/scenario_paths.h"
#include "tests/support/test_world.h"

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
