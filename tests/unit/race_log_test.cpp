// The HTML race log: timestamps, file names, the header, escaping and the cases with no file.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "plugin/log/race_log.h"
#include "tests/support/test_world.h"
#include "tests/support/watchdog.h"

namespace {

namespace fs = std::filesystem;

// SYSTEMTIME puts the day of the week third, ahead of the day of the month: 2 is Tuesday and 25
// the date. In a log name this clock reads "4-25-2006 13-5-9".
constexpr SYSTEMTIME kApril25{2006, 4, 2, 25, 13, 5, 9, 0};

class RaceLogTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Log names and headings carry the local time, so the clock is pinned before a race can open a
    // log.
    sim().world.SetLocalClock(kApril25);
    // Opening a log does not create this folder; without it a race gets no file at all.
    fs::create_directories("checkpoints/logs");
  }
  std::unique_ptr<RaceState> Race(OBJHANDLE vessel, const char *trackPath) {
    auto race = std::make_unique<RaceState>(vessel);
    std::snprintf(race->trackPath, sizeof race->trackPath, "%s", trackPath);
    return race;
  }
  // As a member it is constructed before SetUp makes the log folder and destroyed only after
  // TearDown.
  vtest::ScratchDir dir;
};

TEST_F(RaceLogTest, TimestampHasNoLeadingZeros) {
  // The three clocks cover single digits, the largest fields and a midnight of zeros, which must
  // print as "0-0-0" and not vanish.
  const struct {
    SYSTEMTIME clock;
    const char *text;
  } cases[] = {{kApril25, "4-25-2006 13-5-9"},
               {{1999, 12, 5, 31, 23, 59, 59, 0}, "12-31-1999 23-59-59"},
               {{2024, 1, 1, 1, 0, 0, 0, 0}, "1-1-2024 0-0-0"}};
  for (const auto &c : cases) {
    sim().world.SetLocalClock(c.clock);
    char text[64];
    MakeTimestamp(text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  // The clock still stands at the loop's last case, so the full text would be "1-1-2024 0-0-0".
  // Five bytes hold four characters and the terminator, which leaves "1-1-".
  char tiny[5];
  MakeTimestamp(tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "1-1-");
}

TEST_F(RaceLogTest, HeaderOfARaceStart) {
  auto race = Race(Flying("GL-01", 10, 20, 1500, 120), "checkpoints/habana.chkpt");
  // Opening does two jobs: it fills trackFileName from trackPath, and it writes the heading, the
  // timestamp and the start line.
  OpenRaceLog(*race);
  EXPECT_STREQ(race->trackFileName, "habana.chkpt");
  ASSERT_TRUE(race->logFile);
  // The log has to be closed before it is read, since buffered text may not be on disk until then.
  CloseRaceLog(*race);
  EXPECT_EQ(dir.Read("checkpoints/logs/habana.chkpt_4-25-2006 13-5-9.html"),
            "<center><b><h1>habana.chkpt</h1></b></center>"
            "<center><b>4-25-2006 13-5-9</b></center>"
            "<p><h1><center><b>Race started: 0.000000 with GL-01 (DeltaGlider) </b></center></h1></p>");
}

TEST_F(RaceLogTest, TrackFileNameIsTheTextAfterTheLastSeparator) {
  OBJHANDLE v = Landed("R", 0, 0);
  // Both slashes count as separators, also when mixed: in the second path the last one is a
  // backslash, so "oval.txt" remains. A path without a separator is taken whole, and one that ends
  // in a separator leaves an empty name.
  const struct {
    const char *path, *name;
  } cases[] = {{"checkpoints/habana.chkpt", "habana.chkpt"},
               {"checkpoints\\sub/x\\oval.txt", "oval.txt"},
               {"loop", "loop"},
               {"checkpoints/", ""}};
  for (const auto &c : cases) {
    auto race = Race(v, c.path);
    OpenRaceLog(*race);
    EXPECT_STREQ(race->trackFileName, c.name) << c.path;
  }
}

// The brackets are written even when there is no class, with one space between them, so the line
// keeps its form.
TEST_F(RaceLogTest, AVesselWithoutAClassShowsASpace) {
  auto race = Race(Landed("Rover", 0, 0), "checkpoints/a.chkpt");
  OpenRaceLog(*race);
  CloseRaceLog(*race);
  EXPECT_THAT(dir.Read("checkpoints/logs/a.chkpt_4-25-2006 13-5-9.html"),
              ::testing::EndsWith("Race started: 0.000000 with Rover ( ) </b></center></h1></p>"));
}

TEST_F(RaceLogTest, TextsFromFilesAndTheSimulatorAreEscaped) {
  // Vessel name, class name and track name each carry markup characters here, and the checkpoint
  // name follows below, so a text that skipped the escaping would show in the exact comparison.
  auto race = Race(Landed("<i>Tom</i> & \"Jerry's\"", 0, 0, "<script>"), "checkpoints/a&b<c>.chkpt");
  OpenRaceLog(*race);
  LogCheckpointPassed(*race, "Gate <1> & 'two'", 3.5);
  CloseRaceLog(*race);
  // The file name keeps the track's own name; only what goes into the HTML is escaped.
  EXPECT_EQ(dir.Read("checkpoints/logs/a&b<c>.chkpt_4-25-2006 13-5-9.html"),
            "<center><b><h1>a&amp;b&lt;c&gt;.chkpt</h1></b></center>"
            "<center><b>4-25-2006 13-5-9</b></center>"
            "<p><h1><center><b>Race started: 0.000000 with &lt;i&gt;Tom&lt;/i&gt; &amp; &quot;Jerry&#39;s&quot; "
            "(&lt;script&gt;) </b></center></h1></p>"
            "<p><b><h2><center>Gate &lt;1&gt; &amp; &#39;two&#39; passed at 3.500000 seconds</center></h2></b></p>");
}

// The size counts the terminator. "a&amp;" is six characters, so it fits in 7 bytes but leaves no
// room for the b. In 6 bytes the five-character entity no longer fits after the a, and the result
// stops at "a" instead of ending in half an entity.
TEST(EscapeHtmlTest, CutsBeforeACharacterOrEntityThatDoesNotFit) {
  const struct {
    const char *text;
    std::size_t size;
    const char *escaped;
  } cases[] = {{"plain", 64, "plain"}, {"a<b", 64, "a&lt;b"}, {"a&b", 7, "a&amp;"}, {"a&b", 6, "a"},
               {"abc", 3, "ab"},       {"", 1, ""},           {nullptr, 8, ""},     {"\"'", 64, "&quot;&#39;"}};
  for (const auto &c : cases) {
    // The array is larger than the biggest size tried, 64, so buffer[c.size] is a valid byte in
    // every case. The fill of 'x' makes a write past the given size visible there.
    char buffer[80];
    std::memset(buffer, 'x', sizeof buffer);
    // The comparison uses the returned pointer, so the function has to hand back the escaped text
    // as well as fill the buffer. A null text gives an empty result.
    EXPECT_STREQ(EscapeHtml(c.text, buffer, c.size), c.escaped) << (c.text ? c.text : "null") << " in " << c.size;
    EXPECT_EQ(buffer[c.size], 'x') << "nothing beyond the buffer";
  }
}

TEST_F(RaceLogTest, WithoutTheLogFolderEveryFragmentIsDropped) {
  // SetUp made this folder, so it is taken away again before the race starts.
  fs::remove_all("checkpoints/logs");
  auto race = Race(Landed("R", 0, 0), "checkpoints/habana.chkpt");
  OpenRaceLog(*race);
  EXPECT_FALSE(race->logFile);
  // The track's name is set even though the file could not be opened; it doesn't depend on the
  // log.
  EXPECT_STREQ(race->trackFileName, "habana.chkpt");
  // Callers need no test of logFile: with no file open, appending and the log calls built on it do
  // nothing.
  AppendLog(*race, "%s", "dropped");
  LogTimerStarted(*race, 1.0);
  EXPECT_FALSE(fs::exists("checkpoints/logs")) << "the folder is never created";
}

TEST_F(RaceLogTest, RacesStartedInTheSameSecondGetTheirOwnFiles) {
  OBJHANDLE a = Landed("A", 0, 0), b = Landed("B", 0, 0);
  // A log left by an earlier session in the same second is not emptied either.
  dir.Write("checkpoints/logs/habana.chkpt_4-25-2006 13-5-9.html", "earlier");
  // Both races share track and second, so they compete for one base name. The earlier file holds
  // the plain name, first takes _2, second takes _3, and reopening first takes _4.
  auto first = Race(a, "checkpoints/habana.chkpt");
  auto second = Race(b, "checkpoints/habana.chkpt");
  OpenRaceLog(*first);
  OpenRaceLog(*second);
  // Both logs are open at once here, so text that went to the wrong file would spoil the endings
  // checked below.
  AppendLog(*first, "first");
  AppendLog(*second, "second");
  // A quick stop and start of the same race.
  OpenRaceLog(*first);
  AppendLog(*first, "first again");
  CloseRaceLog(*first);
  CloseRaceLog(*second);

  const std::string logs = "checkpoints/logs/habana.chkpt_4-25-2006 13-5-9";
  EXPECT_EQ(dir.Read(logs + ".html"), "earlier");
  EXPECT_THAT(dir.Read(logs + "_2.html"), ::testing::EndsWith("with A ( ) </b></center></h1></p>first"));
  EXPECT_THAT(dir.Read(logs + "_3.html"), ::testing::EndsWith("with B ( ) </b></center></h1></p>second"));
  EXPECT_THAT(dir.Read(logs + "_4.html"), ::testing::EndsWith("with A ( ) </b></center></h1></p>first again"));
}

// A FIFO at a log's name used to block the existence test, which opened it.
TEST_F(RaceLogTest, NamesThatAreTakenByAnythingAreTestedWithoutOpening) {
  // It lives for the whole test, because opening a FIFO can wait for its other end without limit
  // and would hang the run.
  const vtest::Watchdog watchdog;
  const std::string logs = "checkpoints/logs/habana.chkpt_4-25-2006 13-5-9";
  ASSERT_TRUE(vtest::MakeFifo(dir.Path() / (logs + ".html")));
  fs::create_directories(dir.Path() / (logs + "_2.html"));
  // The link's target does not exist. A test that follows links would call the name free, and
  // opening it for writing would then create "nowhere" in the log folder.
  fs::create_symlink("nowhere", dir.Path() / (logs + "_3.html"));
  auto race = Race(Landed("A", 0, 0), "checkpoints/habana.chkpt");
  OpenRaceLog(*race);
  AppendLog(*race, "mine");
  CloseRaceLog(*race);
  // The FIFO, the folder and the link take the first three names, so the log lands on _4.
  EXPECT_THAT(dir.Read(logs + "_4.html"), ::testing::EndsWith("mine"));
  EXPECT_FALSE(fs::exists(dir.Path() / "checkpoints/logs/nowhere")) << "nothing is written through the link";
}

// After 1,000 names taken in one second a race got no log at all, and every start tried each
// taken name again.
TEST_F(RaceLogTest, ThousandsOfStartsInOneSecondEachGetALog) {
  constexpr int kStarts = 3000;
  const std::string logs = "checkpoints/logs/habana.chkpt_4-25-2006 13-5-9";
  // A name taken by someone else on the way is skipped, not emptied.
  dir.Write(logs + "_1500.html", "not ours");
  OBJHANDLE racer = Landed("A", 0, 0);
  auto race = Race(racer, "checkpoints/habana.chkpt");
  // A second track in the same second has its own run of numbers, which the many starts of the
  // first must not disturb.
  auto other = Race(racer, "checkpoints/other.chkpt");
  for (int i = 0; i < kStarts; ++i) {
    OpenRaceLog(*race);
    ASSERT_TRUE(race->logFile) << "start " << i;
    AppendLog(*race, "race %d", i);
    // This holds for i = 0, 1000 and 2000, so the other track gets three logs: the plain name, _2
    // and _3.
    if (i % 1000 == 0) {
      OpenRaceLog(*other);
      AppendLog(*other, "other %d", i);
    }
  }
  CloseRaceLog(*race);
  CloseRaceLog(*other);
  EXPECT_THAT(dir.Read(logs + ".html"), ::testing::EndsWith("race 0"));
  // Start i takes number i + 1 until the foreign file at 1500 is met: start 1498 gets _1499, start
  // 1499 moves on to _1501, and the last, 2999, gets _3001.
  EXPECT_THAT(dir.Read(logs + "_1499.html"), ::testing::EndsWith("race 1498"));
  EXPECT_EQ(dir.Read(logs + "_1500.html"), "not ours");
  EXPECT_THAT(dir.Read(logs + "_1501.html"), ::testing::EndsWith("race 1499"));
  EXPECT_THAT(dir.Read(logs + "_3001.html"), ::testing::EndsWith("race 2999"));
  EXPECT_THAT(dir.Read("checkpoints/logs/other.chkpt_4-25-2006 13-5-9_3.html"), ::testing::EndsWith("other 2000"));
  std::size_t files = 0;
  for (const auto &entry : fs::directory_iterator("checkpoints/logs")) files += entry.is_regular_file() ? 1 : 0;
  // 3000 logs of the first track, the one foreign file and three logs of the other track make
  // 3004. A name used twice would lower the count.
  EXPECT_EQ(files, std::size_t{kStarts + 1 + 3});

  // The next second starts afresh; a name that came to exist since is still never reused.
  SYSTEMTIME later = kApril25;
  later.wSecond = 10;
  sim().world.SetLocalClock(later);
  OpenRaceLog(*race);
  EXPECT_TRUE(fs::exists("checkpoints/logs/habana.chkpt_4-25-2006 13-5-10.html"));
  CloseRaceLog(*race);
  // Going back to the first second finds the names up to _3001 in use, and the next line takes
  // _3002 as well, so this start has to end at _3003.
  sim().world.SetLocalClock(kApril25);
  dir.Write(logs + "_3002.html", "made meanwhile");
  OpenRaceLog(*race);
  AppendLog(*race, "last");
  CloseRaceLog(*race);
  EXPECT_EQ(dir.Read(logs + "_3002.html"), "made meanwhile");
  EXPECT_THAT(dir.Read(logs + "_3003.html"), ::testing::EndsWith("last"));
}

TEST_F(RaceLogTest, LongFragmentsAreWrittenWhole) {
  auto race = Race(Landed("R", 0, 0), "checkpoints/a.chkpt");
  OpenRaceLog(*race);
  // The tags and the time come on top of these 255 characters. A fragment cut at a fixed length
  // would lose its closing tags, which the expected ending includes.
  const std::string name(255, 'n');
  LogCheckpointPassed(*race, name.c_str(), 1.0);
  CloseRaceLog(*race);
  EXPECT_THAT(dir.Read("checkpoints/logs/a.chkpt_4-25-2006 13-5-9.html"),
              ::testing::EndsWith("<p><b><h2><center>" + name + " passed at 1.000000 seconds</center></h2></b></p>"));
}

}  // namespace
