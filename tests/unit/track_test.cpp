// Track files: the line rules of the key/value reader, the checkpoint keys, name resolution and
// what a load does to the race and the marker vessels.
#include <gmock/gmock.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "plugin/track/key_value_file.h"
#include "plugin/track/track_loader.h"
#include "tests/support/test_world.h"
#include "tests/support/watchdog.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Names come in the order the world lists its vessels, so the ElementsAre checks below also fix
// the order in which markers are created.
std::vector<std::string> VesselNames() {
  std::vector<std::string> out;
  for (const simhost::Vessel *v : simhost::Sim::Get().world.Vessels()) out.push_back(v->name);
  return out;
}

// Puts one flying racer into a simulated world and gives the tests a scratch folder, a race state
// to load into and builders for small track files. Tests that go through the input box take their
// record from FindOrCreateRacerView instead of using the fixture's own view.
class TrackTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
    // The base class goes first: the deletion mode and the racer below both need its world.
    WorldTest::SetUp();
    // Tests list the vessels straight after a load or a delete, so a deleted vessel has to be gone
    // at once.
    sim().world.SetDeletion(simhost::Deletion::Immediate);
    racer = Flying("GL-01", -82.4, 23.0, 1500.0, 120.0);
    view = std::make_unique<RacerView>(racer);
  }
  void TearDown() override {
    // Registered records refer to vessels, so they are dropped while the world still stands.
    ClearRegistry();
    WorldTest::TearDown();
  }
  RaceState &Race() { return *view->race; }
  KeyValueFile Read(const std::string &content) {
    // Load gets the bare name, so this works as long as relative paths resolve inside the scratch
    // folder. A second Read overwrites the same file.
    dir.Write("kv.txt", content);
    KeyValueFile file;
    file.Load("kv.txt");
    return file;
  }
  // A track whose checkpoints stand at longitudes 0, 1, 2, ... named C1, C2, ...
  std::string Track(int count, int defined) {
    // The announced count and the number of defined checkpoints are separate, so a file can
    // promise more or fewer than it holds. Track(0, 2) says 0 and still defines C1 at longitude 0
    // and C2 at longitude 1.
    std::string text = "CheckpointCount = " + std::to_string(count) + "\n";
    for (int n = 1; n <= defined; ++n) {
      const std::string k = "Checkpoint_" + std::to_string(n) + "_";
      text += k + "Lon = " + std::to_string(n - 1) + "\n" + k + "Name = C" + std::to_string(n) + "\n";
    }
    return text;
  }

  vtest::ScratchDir dir;
  OBJHANDLE racer = nullptr;
  std::unique_ptr<RacerView> view;
};

TEST_F(TrackTest, LineRules) {
  // Each row looks up one key in three ways: text, double and int. The two number readings stop at
  // different places: "1e3" is 1000 as a double but 1 as an int, which ends at the 'e', and
  // "1e999" is infinite as a double and again 1 as an int. Ints out of range clamp to INT_MAX or
  // INT_MIN. For 300 ones the number expected is that of the first 255, since the value is cut
  // before it is converted.
  const struct {
    const char *what;
    std::string file;
    const char *key;
    std::string text;
    double number;
    int integer;
  } cases[] = {
      {"a comment is cut", "Name = Gate ; the first\n", "Name", "Gate", 0.0, 0},
      {"a ';' inside a name cuts it", "Name = Gate;2\n", "Name", "Gate", 0.0, 0},
      {"a commented line is skipped", "; Name = X\nName = Y\n", "Name", "Y", 0.0, 0},
      {"CR LF", "A = 1\r\nB = 2 km\r\n", "B", "2 km", 2.0, 2},
      {"CR LF, no final line feed", "A = 1\r\nB = 2", "B", "2", 2.0, 2},
      {"spaces anywhere in a key", "  Check point_1 _Lon   = -82.35\n", "Checkpoint_1_Lon", "-82.35", -82.35, -82},
      {"a tab before '='", "CheckpointCount\t= 3\n", "CheckpointCount", "Not Found", 0.0, 0},
      {"key case is folded, value case kept", "checkpointcount = Two Words\n", "CheckpointCount", "Two Words", 0.0, 0},
      {"the first of duplicate keys counts", "R = 10\nr = 20\nR = 30\n", "R", "10", 10.0, 10},
      {"a value \"Not Found\" reads as missing", "N = Not Found\n", "N", "Not Found", 0.0, 0},
      {"a missing key", "A = 1\n", "B", "Not Found", 0.0, 0},
      {"a leading zero makes another key", "Checkpoint_01_Lon = 5\n", "Checkpoint_1_Lon", "Not Found", 0.0, 0},
      {"runs of spaces and '='", "Name = Big   Bad == Wolf =\n", "Name", "Big Bad Wolf", 0.0, 0},
      {"'=' at the start of a line", "= Name = x\n", "Name", "x", 0.0, 0},
      {"a line of '=' only", "===\nA = 1\n", "A", "1", 1.0, 1},
      {"an empty value", "Name =\n", "Name", "", 0.0, 0},
      {"no '=' at all", "Name\n", "Name", "", 0.0, 0},
      {"120.7 as an integer", "S = 120.7\n", "S", "120.7", 120.7, 120},
      {"a number then a unit", "D = 12.5 km\n", "D", "12.5 km", 12.5, 12},
      {"two words", "D = 1 000\n", "D", "1 000", 1.0, 1},
      {"an exponent", "D = 1e3\n", "D", "1e3", 1000.0, 1},
      {"not a number", "D = fast\n", "D", "fast", 0.0, 0},
      {"signs", "D = +5.5\n", "D", "+5.5", 5.5, 5},
      {"two signs", "D = -+5\n", "D", "-+5", 0.0, 0},
      {"a tab is no blank of the line, but the number skips it", "D =\t7\n", "D", "\t7", 7.0, 7},
      {"beyond int", "D = 99999999999\n", "D", "99999999999", 99999999999.0, INT_MAX},
      {"below int", "D = -99999999999\n", "D", "-99999999999", -99999999999.0, INT_MIN},
      {"beyond double", "D = 1e999\n", "D", "1e999", HUGE_VAL, 1},
      {"below double", "D = -1e-999\n", "D", "-1e-999", -0.0, -1},
      {"a value is cut at 255", "N = " + std::string(300, 'v') + "\n", "N", std::string(255, 'v'), 0.0, 0},
      // Numbers are read from the value's first word: these must read as the whole text does.
      {"a tab, then the number as a second word", "D =\t 7\n", "D", "\t 7", 7.0, 7},
      {"a number cut at 255", "D = " + std::string(300, '1') + "\n", "D", std::string(255, '1'),
       ParseLeadingDouble(std::string(255, '1')), INT_MAX},
      {"a long key in another case", "CHECKPOINT_12_LON = 5\ncheckpoint_12_lat = 6\n", "Checkpoint_12_Lat", "6", 6.0,
       6},
  };
  for (const auto &c : cases) {
    const KeyValueFile file = Read(c.file);
    // A missing key returns the text "Not Found", so a value of exactly those words cannot be told
    // from a missing one here. Both number lookups then give 0.
    EXPECT_EQ(file.GetValueText(c.key), c.text) << c.what;
    EXPECT_EQ(file.GetDouble(c.key), c.number) << c.what;
    EXPECT_EQ(file.GetInt(c.key), c.integer) << c.what;
  }
}

TEST_F(TrackTest, TextValuesAndConversions) {
  const KeyValueFile file = Read("A = Not Found\nB = not found\nC =\nD = Gate  of   Kings\n");
  char text[256];
  // Unlike GetValueText, GetText turns a missing value into an empty string, so a name on screen
  // would not read "Not Found".
  file.GetText("A", text, sizeof text);
  EXPECT_STREQ(text, "");
  file.GetText("B", text, sizeof text);
  EXPECT_STREQ(text, "not found") << "only the exact text counts as missing";
  file.GetText("missing", text, sizeof text);
  EXPECT_STREQ(text, "");
  file.GetText("D", text, sizeof text);
  EXPECT_STREQ(text, "Gate of Kings");
  char small[5] = "xxxx";
  // The size includes the terminator: 4 leaves room for three letters, and "Gate of Kings" becomes
  // "Gat".
  file.GetText("D", small, 4);
  EXPECT_STREQ(small, "Gat");

  EXPECT_TRUE(std::isinf(Read("D = inf\n").GetDouble("D")));
  EXPECT_TRUE(std::isnan(Read("D = nan\n").GetDouble("D")));
  // The number ends at the 'x', so what is read is the leading 0, not sixteen.
  EXPECT_EQ(Read("D = 0x10\n").GetDouble("D"), 0.0) << "decimal only";

  // Numbers out of the range of a double, long enough that only the conversion sees them whole.
  EXPECT_EQ(ParseLeadingDouble("0." + std::string(400, '0') + "1"), 0.0);
  // A result beyond the largest double, about 1.8e308, becomes infinity with the text's sign; one
  // below the smallest becomes zero. Digits and exponent count together: "0.00001e400" is 1e395
  // and overflows, although its digits alone are small, and "12345e-400" is about 1.2e-396 and
  // vanishes.
  EXPECT_EQ(ParseLeadingDouble("1" + std::string(400, '0') + ".5"), HUGE_VAL);
  EXPECT_EQ(ParseLeadingDouble("-1" + std::string(400, '0')), -HUGE_VAL);
  EXPECT_EQ(ParseLeadingDouble("0.00001e400"), HUGE_VAL);
  EXPECT_EQ(ParseLeadingDouble("12345e-400"), 0.0);
  // Leading blanks are skipped and reading ends at the 'x'. INT_MIN has no positive counterpart in
  // an int, so a parser that built the magnitude in an int before negating it would overflow here.
  EXPECT_EQ(ParseLeadingInt("  -2147483648x"), INT_MIN);
}

// Plain decimals take a short way of their own; it must give the very double the full
// conversion gives, and leave everything else to it.
TEST_F(TrackTest, PlainDecimalsReadAsTheFullConversionReadsThem) {
  // Picked for the edges of a plain decimal: a missing digit on either side of the point, an
  // exponent with no digits, a second point, trailing letters. The long ones stand on both sides
  // of 15 digits, the length up to which a double holds any decimal integer exactly.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "7",
                                    "007.50",
                                    "5.",
                                    ".5",
                                    "-.5",
                                    "1.5e3",
                                    "2E-4",
                                    "3e",
                                    "1.2.3",
                                    "12abc",
                                    "9.x",
                                    "-12.5",
                                    "+36.0000",
                                    "0.3",
                                    "0.1",
                                    "1e+2",
                                    "4.5E",
                                    "123456789012345",
                                    "1234567890123456",
                                    "99999999999999.9",
                                    "0.000000000000001",
                                    "0.0000000000000001"};
  // A fixed seed keeps the generated texts the same from run to run of one build.
  std::mt19937_64 random(18);
  char text[64];
  for (int k = 0; k < 20000; ++k) {
    const double v = std::uniform_real_distribution<double>(-2e5, 2e5)(random);
    // The tails test where a number ends: "e" without digits is not an exponent and is left
    // unread, while "e2" multiplies by 100. With 0 decimals the "." belongs to the number; after
    // decimals it ends it.
    const char *tails[] = {"", " deg", "e", "e2", ";", "."};
    // At most a sign, six digits, a point, 13 decimals and a four-letter tail, so 64 bytes hold it
    // without a cut that would change the case.
    std::snprintf(text, sizeof text, "%.*f%s", static_cast<int>(random() % 14), v, tails[random() % 6]);
    texts.emplace_back(text);
  }
  for (const std::string &t : texts) {
    // std::from_chars accepts a minus but no plus, so either sign is taken off here and a minus is
    // applied to the result below. The view points into t, which outlives it. front() needs a text
    // that isn't empty, which holds for the whole list.
    const std::string_view digits = t.front() == '+' || t.front() == '-' ? std::string_view(t).substr(1) : t;
    double expected = 0.0;
    std::from_chars(digits.data(), digits.data() + digits.size(), expected, std::chars_format::general);
    if (t.front() == '-') expected = -expected;
    const double got = ParseLeadingDouble(t);
    EXPECT_EQ(got, expected) << t;
    // 0.0 and -0.0 compare equal, so the line above would let "-0" lose its sign; this check
    // catches that.
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << t;
  }
}

TEST(TextTest, SplitAndJoin) {
  // Separators at the ends and in a row yield no empty pieces, and blanks inside a piece stay when
  // the separator is '='.
  EXPECT_THAT(SplitText("==a=b c==d=", "="), ElementsAre("a", "b c", "d"));
  EXPECT_THAT(SplitText("  one  two ", " "), ElementsAre("one", "two"));
  EXPECT_THAT(SplitText("", " "), ElementsAre());
  EXPECT_THAT(SplitText("===", "="), ElementsAre());
  const std::vector<std::string> words = {"a", "b", "c"};
  EXPECT_EQ(JoinWords(words, 0), "a b c");
  // The second argument is the index of the first word to join. An index at or past the end gives
  // an empty string and no error.
  EXPECT_EQ(JoinWords(words, 2), "c");
  EXPECT_EQ(JoinWords(words, 3), "");
  EXPECT_EQ(JoinWords(words, 9), "");
  // The joined text is held to 255 characters: 200, one blank, and 54 of the second word.
  EXPECT_EQ(JoinWords({std::string(200, 'x'), std::string(200, 'y')}, 0),
            std::string(200, 'x') + " " + std::string(54, 'y'));
}

TEST_F(TrackTest, CheckpointKeys) {
  // Several lines must have no effect: "01" is another key than "1", number 0 is below the range
  // and number 4 lies beyond the count of 3. Checkpoint 2 is left out on purpose, to show what a
  // gap reads as.
  const std::string track =
      "; Habana sprint\n"
      "CheckpointCount = 3\n"
      "Checkpoint_1_Lon = -82.35\n"
      "Checkpoint_1_Lat = 23.05\n"
      "Checkpoint_1_Alt = 1500\n"
      "Checkpoint_1_AltThresh = 250.5\n"
      "Checkpoint_1_Radius = 800\n"
      "Checkpoint_1_MaxSpeed = 120.7\n"
      "Checkpoint_1_AltWarnDist = 3000.9\n"
      "Checkpoint_1_VelWarnDist = 2000\n"
      "Checkpoint_1_Name = Morro   Castle ; the start\n"
      "Checkpoint_1_Heading = 45.5\n"
      "Checkpoint_01_Lon = 99\n"
      "Checkpoint_0_Lon = 98\n"
      "Checkpoint_3_Lon = -82.1\n"
      "Checkpoint_3_Name = Finish\n"
      "Checkpoint_4_Lon = 97\n"
      "Checkpoint_4_Name = Never\n";
  dir.Write("checkpoints/habana.chkpt", track);
  LoadTrack("checkpoints/habana.chkpt", Race());
  ASSERT_EQ(Race().checkpoints.size(), 3u);
  const Checkpoint &first = Race().checkpoints[0];
  EXPECT_EQ(first.longitude, -82.35);
  EXPECT_EQ(first.latitude, 23.05);
  EXPECT_EQ(first.altitude, 1500.0);
  EXPECT_EQ(first.altitudeThreshold, 250.5);
  EXPECT_EQ(first.radius, 800.0);
  // Speed limit and warning distances are read as whole numbers, so 120.7 becomes 120 and 3000.9
  // becomes 3000, whereas the altitude threshold above keeps its .5.
  EXPECT_EQ(first.maxSpeed, 120.0);
  EXPECT_EQ(first.altitudeWarnDistance, 3000.0);
  EXPECT_EQ(first.speedWarnDistance, 2000.0);
  EXPECT_STREQ(first.name, "Morro Castle");
  EXPECT_EQ(first.heading, 45.5);
  // Checkpoint 2 has no keys: all zero, an empty name.
  const Checkpoint &second = Race().checkpoints[1];
  EXPECT_EQ(second.longitude, 0.0);
  EXPECT_EQ(second.latitude, 0.0);
  EXPECT_EQ(second.radius, 0.0);
  EXPECT_STREQ(second.name, "");
  EXPECT_EQ(Race().checkpoints[2].longitude, -82.1);
  EXPECT_STREQ(Race().checkpoints[2].name, "Finish");

  // The same file with CR LF line ends reads the same.
  std::string crlf;
  // Rebuilds the same track with CR LF, so any difference in the result can come from the line
  // ends alone.
  for (char ch : track) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  dir.Write("checkpoints/habana-dos.chkpt", crlf);
  // A second race state for the same racer, so that both courses exist side by side for the
  // comparison.
  RaceState dos(racer);
  LoadTrack("checkpoints/habana-dos.chkpt", dos);
  ASSERT_EQ(dos.checkpoints.size(), 3u);
  // The comparison covers whole records, so the unused end of each name has to hold the same bytes
  // in both loads as well.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::memcmp(&dos.checkpoints[i], &Race().checkpoints[i], sizeof(Checkpoint)), 0) << i;
}

TEST_F(TrackTest, NameResolution) {
  const std::string long45(45, 'a'), long46(46, 'a');
  // Files are also written for names that must be refused, such as outside.chkpt and the one with
  // 46 letters. They exist, so a refusal comes from the name rule and not from a missing file. On
  // Linux a backslash is an ordinary character in a file name, which lets that file be made too.
  for (const std::string &file : std::vector<std::string>{
           "checkpoints/habana.chkpt", "checkpoints/habana.txt", "checkpoints/x.chkpt", "checkpoints/.hidden.chkpt",
           "checkpoints/tracks.old/oval", "checkpoints/sub/loop.chkpt", "checkpoints/..hidden", "outside.chkpt",
           "checkpoints/..\\outside.chkpt", "checkpoints/" + long45 + ".chkpt", "checkpoints/" + long46 + ".chkpt"})
    dir.Write(file, "CheckpointCount = 1\n");
  // Of the refused names, "missing" obeys the name rules and fails because no such file was
  // written. "..hidden" is accepted: two dots at the start of a longer component are not a parent
  // component.
  const struct {
    std::string typed;
    const char *path;  // null: refused
  } cases[] = {
      {"habana", "checkpoints/habana.chkpt"},
      {"habana.chkpt", "checkpoints/habana.chkpt"},
      {"habana.txt", "checkpoints/habana.txt"},
      {"x", "checkpoints/x.chkpt"},
      {".hidden", "checkpoints/.hidden.chkpt"},
      {"tracks.old/oval", "checkpoints/tracks.old/oval"},
      {"sub/loop", "checkpoints/sub/loop.chkpt"},
      {"..hidden", "checkpoints/..hidden"},
      {"missing", nullptr},
      {"", nullptr},
      {"../outside", nullptr},
      {"..\\outside", nullptr},
      {"sub/../habana", nullptr},
      {"..", nullptr},
      {"sub/..", nullptr},
      {long45, "checkpoints/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.chkpt"},
      {long46, nullptr},
      {std::string(300, 'b'), nullptr},
  };
  RacerView *registered = FindOrCreateRacerView(racer);
  for (const auto &c : cases) {
    RaceState &race = *registered->race;
    // Every case starts from a fresh state that is marked as racing. An accepted name resets it to
    // idle, and a refused one leaves it racing with the path still "none", so the two outcomes
    // cannot be confused.
    race = RaceState(racer);
    race.status = kRaceRacing;
    // The callback takes a writable C string, so the typed text is copied and terminated here.
    std::vector<char> text(c.typed.begin(), c.typed.end());
    text.push_back('\0');
    const bool accepted = TrackNameEntered(nullptr, text.data(), registered);
    EXPECT_EQ(accepted, c.path != nullptr) << c.typed;
    if (c.path) {
      EXPECT_STREQ(race.trackPath, c.path) << c.typed;
      EXPECT_EQ(race.status, kRaceIdle) << c.typed;
    } else {
      EXPECT_STREQ(race.trackPath, "none") << c.typed;
      EXPECT_EQ(race.status, kRaceRacing) << "nothing changes for " << c.typed;
    }
  }
  char name[] = "habana";
  // Without a record or without a text there is nothing to load, and the call returns false.
  EXPECT_FALSE(TrackNameEntered(nullptr, name, nullptr));
  EXPECT_FALSE(TrackNameEntered(nullptr, nullptr, registered));
  // The box outlived its vessel: the freed record is never touched.
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  sim().world.DeleteVessel(racer);
  // Pruning frees the record of the deleted vessel. From here the pointer may be compared with
  // live records but must not be followed.
  PruneRegistry();
  EXPECT_FALSE(TrackNameEntered(nullptr, name, registered));
}

// A box outlived its vessel and a newer record took the freed one's address (as the allocator
// usually arranges): the typed name used to load into that other vessel's race.
TEST_F(TrackTest, ABoxOfAFreedRecordLoadsIntoNoNewerOne) {
  dir.Write("checkpoints/habana.chkpt", Track(3, 3));
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  // The pointer is kept past the record's life on purpose, as an open input box would keep it.
  RacerView *opened = FindOrCreateRacerView(racer);
  NoteInputBox(opened);  // as the load command does
  sim().world.DeleteVessel(racer);
  PruneRegistry();
  // The new record may or may not land on the freed address. The checks below hold in both cases,
  // so the test does not depend on the allocator.
  RacerView *newer = FindOrCreateRacerView(Flying("GL-02", 10.0, 10.0, 1500.0, 120.0));
  char name[] = "habana";
  EXPECT_FALSE(TrackNameEntered(nullptr, name, opened));
  EXPECT_STREQ(newer->race->trackPath, "none");
  // With a box noted for the new record the same name loads, which shows that the refusal above
  // was due to the stale box and not to the name or the file.
  NoteInputBox(newer);
  EXPECT_TRUE(TrackNameEntered(nullptr, name, newer));
  EXPECT_STREQ(newer->race->trackPath, "checkpoints/habana.chkpt");
}

TEST_F(TrackTest, AFileWithoutCheckpointsResetsTheRaceButKeepsTheCourse) {
  dir.Write("checkpoints/three.chkpt", Track(3, 3));
  LoadTrack("checkpoints/three.chkpt", Race());
  ASSERT_EQ(Race().checkpoints.size(), 3u);
  // Kept as the reference for every case below. With three checkpoints the first becomes Start,
  // the last Finish, and the one between is "Checkpoint 1".
  const std::vector<std::string> markers = VesselNames();
  ASSERT_THAT(markers, ElementsAre("GL-01", "MERX_Start", "MERX_Checkpoint 1", "MERX_Finish"));

  // The last row swaps the first 19 characters, "CheckpointCount = 1", for a count too large for
  // an int and leaves the line feed in place. Several rows also define checkpoints, to show that
  // these are not taken up without a valid count.
  const struct {
    const char *what;
    std::string content;
  } cases[] = {
      {"no count", "Checkpoint_1_Lon = 5\n"},
      {"count 0", "CheckpointCount = 0\n" + Track(0, 2)},
      {"a negative count", "CheckpointCount = -3\n"},
      {"a count above the limit", Track(kMaxCheckpointCount + 1, 1)},
      {"a count beyond int", Track(1, 1).replace(0, 19, "CheckpointCount = 99999999999")},
  };
  for (const auto &c : cases) {
    dir.Write("checkpoints/empty.chkpt", c.content);
    // The toggle starts a race only from idle, so each round needs the load before it to have
    // reset the status; the ASSERT below stops the test if that fails. The checkpoint index is set
    // to 2 so that its reset can be seen.
    ToggleRace(Race());
    Race().nextCheckpoint = 2;
    ASSERT_EQ(Race().status, kRaceRacing);
    LoadTrack("checkpoints/empty.chkpt", Race());
    EXPECT_EQ(Race().status, kRaceIdle) << c.what;
    EXPECT_EQ(Race().nextCheckpoint, 0) << c.what;
    // The path changes to the new file although the course and its markers stay those of the old
    // one.
    EXPECT_STREQ(Race().trackPath, "checkpoints/empty.chkpt") << c.what;
    ASSERT_EQ(Race().checkpoints.size(), 3u) << c.what;
    EXPECT_STREQ(Race().checkpoints[2].name, "C3") << c.what;
    EXPECT_EQ(VesselNames(), markers) << c.what;
  }
  // A file that vanished between the check and the parse reads like one without a count.
  LoadTrack("checkpoints/gone.chkpt", Race());
  EXPECT_EQ(Race().checkpoints.size(), 3u);
}

TEST_F(TrackTest, ReloadingResetsARunningRaceAndReplacesTheMarkers) {
  dir.Write("checkpoints/two.chkpt", Track(2, 2));
  LoadTrack("checkpoints/two.chkpt", Race());
  ToggleRace(Race());
  // The fields are set by hand to a state with all of them non-zero, so each reset shows, without
  // having to fly the course.
  Race().nextCheckpoint = 1;
  Race().timerRunning = 1;
  Race().raceTime = 12.0;
  Race().finished = 1;
  LoadTrack("checkpoints/two.chkpt", Race());
  EXPECT_EQ(Race().status, kRaceIdle);
  EXPECT_EQ(Race().nextCheckpoint, 0);
  EXPECT_EQ(Race().timerRunning, 0);
  EXPECT_EQ(Race().raceTime, 0.0);
  EXPECT_EQ(Race().finished, 0);
  // The exact list shows that the old markers are gone and not doubled. Two checkpoints give a
  // Start and a Finish with nothing between.
  EXPECT_THAT(VesselNames(), ElementsAre("GL-01", "MERX_Start", "MERX_Finish"));
}

TEST_F(TrackTest, ASecondRacersLoadReplacesTheMarkersOnly) {
  dir.Write("checkpoints/three.chkpt", Track(3, 3));
  // The latitude sets this Finish apart from the one of the first course, which stands at 0.
  dir.Write("checkpoints/two.chkpt", Track(2, 2) + "Checkpoint_2_Lat = 10\n");
  LoadTrack("checkpoints/three.chkpt", Race());
  OBJHANDLE other = Flying("GL-02", 0, 0, 1000, 100);
  RaceState second(other);
  LoadTrack("checkpoints/two.chkpt", second);
  EXPECT_THAT(VesselNames(), ElementsAre("GL-01", "GL-02", "MERX_Start", "MERX_Finish"));
  // The world keeps latitude in radians: 10 degrees are about 0.1745. The comparison is exact, and
  // this factor differs from pi / 180 in its last digits, so it must be the very constant the
  // conversion uses.
  EXPECT_EQ(sim().world.FindByName("MERX_Finish")->lat, 10.0 * 0.017453292519943278);
  // Markers are shared by the whole world, but the first racer's course and path are its own and
  // survive the second load.
  EXPECT_EQ(Race().checkpoints.size(), 3u);
  EXPECT_STREQ(Race().trackPath, "checkpoints/three.chkpt");
}

TEST_F(TrackTest, EmptyAndOverlongPaths) {
  dir.Write("checkpoints/two.chkpt", Track(2, 2));
  LoadTrack("checkpoints/two.chkpt", Race());
  // The race is set running so that an unwanted reset by either load below would show in the
  // status.
  ToggleRace(Race());

  // A path that trackPath cannot hold is refused rather than cut into another file's name.
  const std::string longPath = "checkpoints/" + std::string(60, 'l') + ".chkpt";
  // The file exists and is valid, so its length of 12 + 60 + 6 = 78 characters is the sole reason
  // for the refusal.
  dir.Write(longPath, Track(1, 1));
  LoadTrack(longPath.c_str(), Race());
  EXPECT_STREQ(Race().trackPath, "checkpoints/two.chkpt");
  EXPECT_EQ(Race().status, kRaceRacing);
  EXPECT_EQ(Race().checkpoints.size(), 2u);

  // An empty path only empties the course.
  LoadTrack("", Race());
  EXPECT_TRUE(Race().checkpoints.empty());
  EXPECT_EQ(Race().status, kRaceRacing);
  EXPECT_STREQ(Race().trackPath, "checkpoints/two.chkpt");
  EXPECT_THAT(VesselNames(), ElementsAre("GL-01", "MERX_Start", "MERX_Finish"));
}

// A FIFO used to be opened and waited on for ever; a link to /dev/zero read without end.
TEST_F(TrackTest, OnlyRegularFilesAreOpened) {
  // Opening a FIFO for reading blocks until a writer appears, so the guard is set up before
  // anything is opened.
  const vtest::Watchdog watchdog;
  dir.Write("checkpoints/two.chkpt", Track(2, 2));
  ASSERT_TRUE(vtest::MakeFifo(dir.Path() / "checkpoints/pipe.chkpt"));
  fs::create_symlink("/dev/zero", dir.Path() / "checkpoints/zero.chkpt");
  // A relative link target is resolved from the link's own folder, so this points at
  // checkpoints/two.chkpt. A link is fine as long as what it leads to is a regular file.
  fs::create_symlink("two.chkpt", dir.Path() / "checkpoints/link.chkpt");
  fs::create_directories(dir.Path() / "checkpoints/folder.chkpt");
  RacerView *registered = FindOrCreateRacerView(racer);
  const struct {
    const char *typed;
    bool accepted;
  } cases[] = {{"pipe", false}, {"zero", false}, {"folder", false}, {"link", true}};
  for (const auto &c : cases) {
    RaceState &race = *registered->race;
    race = RaceState(racer);
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.typed);
    EXPECT_EQ(TrackNameEntered(nullptr, text, registered), c.accepted) << c.typed;
    EXPECT_EQ(race.checkpoints.size(), c.accepted ? 2u : 0u) << c.typed;
    const std::string path = std::string("checkpoints/") + c.typed + ".chkpt";
    // The rule is checked at all three entries: the typed name, the readability check and Load
    // itself. Load is called here without the check before it, so it has to turn down such files
    // on its own and report 0 bytes.
    EXPECT_EQ(IsReadableTrackFile(path.c_str()), c.accepted) << c.typed;
    KeyValueFile file;
    file.Load(path.c_str());
    EXPECT_EQ(file.Bytes() != 0, c.accepted) << c.typed;
  }
}

TEST_F(TrackTest, ATrackFileAbove64MiBIsRefused) {
  // Sparse files: the course, then NUL bytes up to the size.
  for (const std::uintmax_t size : {kMaxTrackFileBytes, kMaxTrackFileBytes + 1}) {
    // Writing the course again brings the file back to a few bytes before the next size is set.
    // The returned path is the one that resize_file then works on.
    const fs::path path = dir.Write("checkpoints/big.chkpt", Track(2, 2) + "\n");
    fs::resize_file(path, size);
    // The limit is inclusive: a file of exactly that many bytes still loads, and one byte more is
    // refused whole instead of being read up to the limit.
    const bool fits = size <= kMaxTrackFileBytes;
    EXPECT_EQ(IsReadableTrackFile("checkpoints/big.chkpt"), fits) << size;
    char text[] = "big";
    RacerView *registered = FindOrCreateRacerView(racer);
    *registered->race = RaceState(racer);
    EXPECT_EQ(TrackNameEntered(nullptr, text, registered), fits) << size;
    EXPECT_EQ(registered->race->checkpoints.size(), fits ? 2u : 0u) << size;
    KeyValueFile file;
    file.Load("checkpoints/big.chkpt");
    EXPECT_EQ(file.Bytes(), fits ? size : 0u);
  }
}

TEST_F(TrackTest, LongSingleLinesReadWhole) {
  // Each spans many of the reader's chunks; the last has no line feed at all.
  const std::string words(3 << 20, ' ');
  // The 3 MiB of blanks shrink to one before the 255-character cut is applied; cut the other way
  // round, "second" would be lost. The count on the last line must be read although only blanks
  // follow it.
  KeyValueFile file = Read("Checkpoint_1_Name = first" + words + "second\n" + "CheckpointCount = 7" + words);
  EXPECT_EQ(file.GetValueText("Checkpoint_1_Name"), "first second");
  EXPECT_EQ(file.GetInt("CheckpointCount"), 7);
  const std::string name(2 << 20, 'n');
  file = Read("Checkpoint_1_Name = " + name);
  EXPECT_EQ(file.GetValueText("Checkpoint_1_Name"), name.substr(0, kMaxValueText));
  // Keys are not cut as values are: the lookup key has the full 3 MiB and differs in case, so
  // folding has to cover its whole length. The count after it shows that the reader finds the next
  // line again.
  file = Read(std::string(3 << 20, 'k') + "= 5\nCheckpointCount = 1");
  EXPECT_EQ(file.GetInt(std::string(3 << 20, 'K')), 5) << "a key that long is found too";
  EXPECT_EQ(file.GetInt("CheckpointCount"), 1);
}

}  // namespace
