// The track reader on its own, as a track checker uses it: every surviving line with its number,
// key and value text, and the course keys read as the loader reads them. Built a second time
// linking nothing but the reader library, which shows it makes no host calls.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plugin/track/course_reader.h"
#include "plugin/track/key_value_file.h"
#include "plugin/track/track_paths.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Gives a test its own scratch folder and turns a string into a loaded KeyValueFile: Read writes
// the text to disk and loads it back, and Lines flattens the surviving records into strings that a
// matcher can compare in one go. The tests then check those records, the typed checkpoint reads
// built on them, and the one-pass course readers, which must agree with the lookups to the byte.
class TrackReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Both builds of these tests may run at once: the folder carries the process too.
    dir_ = fs::temp_directory_path() / ("vantrel-reader-" + std::to_string(getpid()) + "-" + std::string(info->name()));
    // A run that was killed leaves its folder behind, and a process number can come round again,
    // so old contents go before the folder is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  KeyValueFile Read(const std::string &content) {
    const fs::path path = dir_ / "track.chkpt";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // Load opens the file. Binary mode keeps CR LF and lone CR bytes as the test wrote them.
    std::ofstream(path, std::ios::binary) << content;
    KeyValueFile file;
    file.Load(path.c_str());
    return file;
  }
  static std::vector<std::string> Lines(const KeyValueFile &file) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < file.LineCount(); ++i) {
      const KeyValueLine line = file.LineAt(i);
      // One string per record, such as "4 [Checkpoint_1_Name] [Morro Castle east] first". The
      // brackets make an empty key or value visible, and the last word appears when the record's
      // first flag is set.
      out.push_back(std::to_string(line.number) + " [" + line.key + "] [" + line.valueText + "]" +
                    (line.first ? " first" : ""));
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(TrackReaderTest, EverySurvivingLineWithItsNumberKeyAndValueText) {
  const KeyValueFile file = Read(
      "; a comment line\n"
      "CheckpointCount = 2\r\n"
      "\n"
      "  Check point_1 _Name =  Morro   Castle = east ; the fort\n"
      "checkpointcount = 9\n"
      "====\n"
      "  = orphan value\n"
      "NoValue\n"
      "Checkpoint_1_Lon = -82.35");
  EXPECT_THAT(Lines(file),
              ElementsAre("2 [CheckpointCount] [2] first", "4 [Checkpoint_1_Name] [Morro Castle east] first",
                          "5 [checkpointcount] [9]", "7 [] [orphan value]", "8 [NoValue] [] first",
                          "9 [Checkpoint_1_Lon] [-82.35] first"));
  // Indexes start at 0 and line numbers at 1, so a number of 0 cannot be mistaken for a real line.
  EXPECT_EQ(file.LineAt(file.LineCount()).number, 0u) << "beyond the lines: an empty line record";
  // A value text is cut as lookups cut it.
  const KeyValueFile longValue = Read("Name = " + std::string(300, 'x') + "\n");
  ASSERT_EQ(longValue.LineCount(), 1u);
  // Three hundred letters exceed the limit on a value, so this compares two cut texts: the line
  // record and the lookup have to cut at the same place.
  EXPECT_EQ(longValue.LineAt(0).valueText, longValue.GetValueText("Name"));
  EXPECT_EQ(longValue.LineAt(0).valueText.size(), kMaxValueText);
}

TEST_F(TrackReaderTest, TheCourseKeysAsTheLoaderReadsThem) {
  EXPECT_EQ(kCheckpointCountKey, "CheckpointCount");
  // The order matters to the loop below, which hands out rising values in it. A suffix that is
  // added or moved shifts the expected numbers.
  EXPECT_THAT(kCheckpointKeySuffixes, ElementsAre("Lon", "Lat", "Alt", "AltThresh", "Radius", "MaxSpeed", "AltWarnDist",
                                                  "VelWarnDist", "Name", "Heading"));
  EXPECT_EQ(CheckpointKey(12, "AltThresh"), "Checkpoint_12_AltThresh");

  std::string text = "CheckpointCount = 2\n";
  // The value also steps on for Name, where it is not written: Lon gets 1.5, VelWarnDist 8.5, Name
  // skips 9.5 and Heading gets 10.5. Halves are exact in binary and in to_string's six decimals,
  // so the checks can use plain equality.
  double value = 1.5;
  for (const auto suffix : kCheckpointKeySuffixes) {
    text +=
        CheckpointKey(2, suffix) + " = " + (suffix == "Name" ? std::string("Gate B") : std::to_string(value)) + "\n";
    value += 1.0;
  }
  const KeyValueFile file = Read(text);
  EXPECT_EQ(ReadCheckpointCount(file), 2);
  // Checkpoints are numbered from 1. The count covers number 1 although the file has no key for
  // it, so it reads as zeros and an empty name.
  const Checkpoint first = ReadCheckpoint(file, 1);
  EXPECT_EQ(first.longitude, 0.0);
  EXPECT_STREQ(first.name, "");
  const Checkpoint c = ReadCheckpoint(file, 2);
  EXPECT_EQ(c.longitude, 1.5);
  EXPECT_EQ(c.latitude, 2.5);
  EXPECT_EQ(c.altitude, 3.5);
  EXPECT_EQ(c.altitudeThreshold, 4.5);
  EXPECT_EQ(c.radius, 5.5);
  EXPECT_EQ(c.maxSpeed, 6.0) << "whole numbers: the fraction goes";
  EXPECT_EQ(c.altitudeWarnDistance, 7.0);
  EXPECT_EQ(c.speedWarnDistance, 8.0);
  EXPECT_STREQ(c.name, "Gate B");
  EXPECT_EQ(c.heading, 10.5);
}

TEST_F(TrackReaderTest, CountsOutsideTheLimitsReadAsNone) {
  const std::string padding(300, ' ');
  // Two bounds are at work, a fixed limit and the file's size in bytes. For "400" the file has 18
  // + 3 + 300 = 321 bytes, fewer than the count, so it reads as 0, while "3" passes. 2147483648 is
  // one more than a 32-bit int can hold.
  const struct {
    std::string count;
    int read;
  } cases[] = {{"3", 3}, {"-1", 0}, {"0", 0}, {"abc", 0}, {"262145", 0}, {"2147483648", 0}, {"400", 0}};
  for (const auto &c : cases) {
    // 300 bytes of blanks: a count up to about 320 fits the file's size.
    const KeyValueFile file = Read("CheckpointCount = " + c.count + padding);
    EXPECT_EQ(ReadCheckpointCount(file), c.read) << c.count;
  }
  // The limit itself is still accepted. The file carries as many blanks as the count asks for, so
  // the size bound cannot be what decides here.
  EXPECT_EQ(ReadCheckpointCount(Read("CheckpointCount = " + std::to_string(kMaxCheckpointCount) +
                                     std::string(kMaxCheckpointCount, ' '))),
            kMaxCheckpointCount);
}

// The course as the lookups read it: the count, then each checkpoint from its ten keys.
std::vector<Checkpoint> LookedUp(const KeyValueFile &file) {
  std::vector<Checkpoint> course;
  // The count is read once, and checkpoints run from 1 to the count inclusive. A refused count
  // reads as 0 and gives an empty course.
  for (int n = 1, count = ReadCheckpointCount(file); n <= count; ++n) course.push_back(ReadCheckpoint(file, n));
  return course;
}

// Byte for byte, the names' unused ends and the bits of NaN included.
bool SameCourse(const std::vector<Checkpoint> &a, const std::vector<Checkpoint> &b) {
  // The sizes are compared first, so memcmp does not read past the shorter course, and two empty
  // courses skip it because data() may then be null. Comparing fields with == would fail on equal
  // NaNs and would miss a differing sign of zero.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Checkpoint)) == 0);
}

std::string Described(const std::string &text) {
  std::string out;
  // Some cases run to hundreds of kilobytes, so a failure message shows the first 600 characters,
  // with line feeds spelled out to keep it on one line.
  for (const char c : text.substr(0, 600)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + (text.size() > 600 ? "..." : "");
}

// The one-pass reader against the lookups, from a file and from text.
void ExpectReadAsLookedUp(const fs::path &dir, const std::string &text) {
  const fs::path path = dir / "course.chkpt";
  std::ofstream(path, std::ios::binary) << text;
  KeyValueFile file;
  file.Load(path.c_str());
  // The lookups set the expectation, and both one-pass entry points are held to it for the same
  // content. This proves agreement, not particular values; those are pinned by the tests that
  // spell them out.
  const std::vector<Checkpoint> expected = LookedUp(file);
  EXPECT_TRUE(SameCourse(ReadCourseFile(path.c_str()), expected)) << Described(text);
  EXPECT_TRUE(SameCourse(ReadCourseText(text), expected)) << Described(text);
}

TEST_F(TrackReaderTest, OnePassReadsTheCourseTheLookupsRead) {
  // Defines one key each for checkpoints 1 and 2, to be placed before or after different count
  // lines.
  const std::string tail = "Checkpoint_1_Lon = 5\nCheckpoint_2_Name = B\n";
  // The count may come late, repeat or be refused, so a single pass cannot rely on knowing it when
  // it meets a checkpoint. The count of 99 stands in a file of 64 bytes; the one of 262145 has
  // more blanks behind it than its value, so file size does not refuse it. In the last case 20
  // bytes and 65530 semicolons reach 65550, past the first chunk end at 65536, and the 200000 '='
  // span several chunks.
  const std::string cases[] = {
      "",
      "CheckpointCount = 2\n" + tail,
      tail + "CheckpointCount = 2\n",  // the count after its checkpoints
      tail + "CheckpointCount = 1\n",  // checkpoints beyond a late count
      "CheckpointCount = 2\ncheckpointcount = 5\n" + tail,
      "checkpoint COUNT = 2\nCHECKPOINT_1_lon = 7\nCheckpoint_1_Lon = 8\n",  // first line of a key, case aside
      "CheckpointCount = 2\nCheckpoint_01_Lon = 1\nCheckpoint_0_Lon = 2\nCheckpoint_3_Lon = 3\n",
      "CheckpointCount = 3 laps\nCheckpoint_2_Lat = 12.5 km\nCheckpoint_2_Alt = 1 000\n",
      "CheckpointCount = 1\nCheckpoint_1_MaxSpeed = 120.7\nCheckpoint_1_AltWarnDist = -3e2\n",
      "CheckpointCount = 1\nCheckpoint_1_Radius = Not Found\nCheckpoint_1_Name = Not Found\n",
      "CheckpointCount = 1\nCheckpoint_1_Radius =\t5\nCheckpoint_1_Heading = \t\n",
      "CheckpointCount = 1\nCheckpoint_1_Lon = nan\nCheckpoint_1_Lat = -inf\nCheckpoint_1_Alt = 1e400\n",
      "CheckpointCount = 1\nCheckpoint_1_Name =  Morro   Castle = east ; the fort\n",
      "CheckpointCount = 1\r\nCheckpoint_1_Lon = 3\r\nCheckpoint_1_Name = crlf\r",
      "CheckpointCount = 1\nCheck point_1 _Lon = 4\nCheckpoint_1_Lat\t= 5\n",
      "==CheckpointCount==1==\nCheckpoint_1_Lon 6\n",
      "CheckpointCount = 1\nCheckpoint_1_Name = " + std::string(300, 'n') + "\n",
      std::string("CheckpointCount = 1\nCheckpoint_1_Name = a\0b\n", 38),
      "CheckpointCount = 0\n" + tail,
      "CheckpointCount = -4\n" + tail,
      "CheckpointCount = 99\n" + tail,  // more than the file has bytes
      "CheckpointCount = 262145" + std::string(262200, ' ') + "\n",
      "CheckpointCount = 2\nCheckpoint_1000000_Lon = 1\nCheckpoint_2_Lonx = 1\nCheckpoint_2_ = 1\nCheckpoint__Lon = "
      "1\n",
      // Lines across the reader's 64 KiB chunks, and one longer than a chunk.
      "CheckpointCount = 2\n" + std::string(65530, ';') + "\nCheckpoint_2_Lon = 9\n" + std::string(200000, '=') +
          "\nCheckpoint_2_Lat = 10\nCheckpoint_1_Name = " + std::string(70000, 'x'),
  };
  for (const std::string &text : cases) ExpectReadAsLookedUp(dir_, text);
}

TEST_F(TrackReaderTest, OnePassReadsGeneratedFilesAsTheLookupsDo) {
  // Files of the pieces that the rules treat differently, in any order and case.
  const std::vector<std::string> keys = {"CheckpointCount",
                                         "checkpointcount",
                                         "Checkpoint_1_Lon",
                                         "CHECKPOINT_1_LAT",
                                         "Checkpoint_2_Alt",
                                         "Checkpoint_2_AltThresh",
                                         "checkpoint_3_radius",
                                         "Checkpoint_3_MaxSpeed",
                                         "Checkpoint_1_AltWarnDist",
                                         "Checkpoint_2_VelWarnDist",
                                         "Checkpoint_3_Name",
                                         "Checkpoint_1_Heading",
                                         "Checkpoint_03_Lon",
                                         "Checkpoint_4_Lon",
                                         " Check point_2_Lon ",
                                         "Other",
                                         ""};
  const std::vector<std::string> values = {"3",
                                           "2",
                                           "-82.35",
                                           "12.5 km",
                                           "1e3",
                                           "+7",
                                           "--1",
                                           ".5",
                                           "5.",
                                           "Not Found",
                                           "\t4",
                                           "",
                                           "Gate  of   Kings",
                                           "a=b",
                                           "nan",
                                           "999999999999999999999",
                                           "0.1000000000000000055511151231257827",
                                           "1;comment"};
  const std::vector<std::string> ends = {"\n", "\r\n", "\n\n", ";note\n", " \n"};
  // A fixed seed gives a build the same files on every run, so a failure can be repeated.
  std::mt19937 random(27);
  const auto pick = [&](const std::vector<std::string> &from) { return from[random() % from.size()]; };
  for (int file = 0; file < 400; ++file) {
    std::string text;
    const int lines = static_cast<int>(random() % 40);
    // One time in eight the '=' is left out, and key and value run together into one key text.
    // With no lines drawn the text stays empty, which is a case too.
    for (int i = 0; i < lines; ++i) text += pick(keys) + (random() % 8 ? " = " : "") + pick(values) + pick(ends);
    // The line ends above all finish with a line feed, so these blanks form a last line without
    // one.
    if (random() % 4 == 0) text += std::string(random() % 200, ' ');  // room for a larger count
    ExpectReadAsLookedUp(dir_, text);
  }
}

// The typed-name rule the input box, check and the pre-flight check share.
TEST(TrackPathsTest, TypedNamesResolveBelowCheckpoints) {
  // One more letter makes 64 characters, and the name is then refused whole, not cut to fit.
  const std::string longest(45, 'a');  // checkpoints/ + 45 + .chkpt = 63 characters
  // The extension is added unless a dot stands after the first character: ".hidden" gets it, while
  // "tracks.old/oval" does not, though its dot is in the folder part. A parent component is
  // refused with either kind of slash.
  const struct {
    std::string typed;
    const char *path;  // null: refused
  } cases[] = {
      {"habana", "checkpoints/habana.chkpt"},
      {"habana.txt", "checkpoints/habana.txt"},
      {".hidden", "checkpoints/.hidden.chkpt"},
      {"tracks.old/oval", "checkpoints/tracks.old/oval"},
      {"/etc/passwd", "checkpoints//etc/passwd.chkpt"},  // below checkpoints/ all the same
      {longest, "checkpoints/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.chkpt"},
      {longest + "a", nullptr},
      {"", nullptr},
      {"../outside.chkpt", nullptr},
      {"sub\\..\\x", nullptr},
  };
  for (const auto &c : cases) {
    // The preset text shows that a refused name leaves the caller's buffer as it was.
    char path[kTrackPathSize] = "untouched";
    EXPECT_EQ(TypedTrackPath(c.typed.c_str(), path), c.path != nullptr) << c.typed;
    EXPECT_STREQ(path, c.path ? c.path : "untouched") << c.typed;
  }
}

// The saved TRACK rule, with the files that open named by the test: the first word, then the
// rest of the line; "none" and refused paths end the read, a path the instrument refuses is
// never asked about.
TEST(TrackPathsTest, SavedTrackValuesReadAsTheInstrumentReadsThem) {
  using V = SavedTrackVerdict;
  // Stands in for the disk: a path opens exactly when it is listed here.
  const std::vector<std::string> opens = {"checkpoints/w.chkpt", "checkpoints/my dir/b.chkpt", "S a"};
  // For " checkpoints/my dir/b.chkpt  " the first word, "checkpoints/my", does not open, so the
  // whole rest is tried without its trailing blanks, and that loads. When neither opens, the path
  // reported is the first word, as with "checkpoints/my other". "none" matches in any case and
  // keeps its spelling.
  const struct {
    std::string value;
    V verdict;
    const char *path;
  } cases[] = {
      {"", V::NoCourse, ""},
      {"   ", V::NoCourse, ""},
      {" none", V::NoCourse, "none"},
      {" NONE trailing", V::NoCourse, "NONE"},
      {" checkpoints/w.chkpt", V::Loads, "checkpoints/w.chkpt"},
      {" checkpoints/w.chkpt junk", V::Loads, "checkpoints/w.chkpt"},
      {" checkpoints/my dir/b.chkpt  ", V::Loads, "checkpoints/my dir/b.chkpt"},
      {"S a", V::Loads, "S a"},  // "TRACKS a": the value starts right after the key
      {" checkpoints/missing.chkpt", V::Unreadable, "checkpoints/missing.chkpt"},
      {" checkpoints/my other", V::Unreadable, "checkpoints/my"},
      {" /etc/passwd", V::Refused, "/etc/passwd"},
      {" \\habana.chkpt", V::Refused, "\\habana.chkpt"},
      {" C:habana.chkpt", V::Refused, "C:habana.chkpt"},
      {" checkpoints/../../etc/passwd", V::Refused, "checkpoints/../../etc/passwd"},
      {" ..\\my dir.chkpt", V::Refused, "..\\my"},
      {" missing /my dir.chkpt", V::Unreadable, "missing"},
      {" " + std::string(64, 'x'), V::TooLong, ""},
  };
  for (const auto &c : cases) {
    std::vector<std::string> asked;
    // The callback notes each path it is asked about before answering, so the loop can check
    // afterwards what would have reached the file system.
    const SavedTrack read = ResolveSavedTrack(c.value, [&](const char *path) {
      asked.emplace_back(path);
      return std::find(opens.begin(), opens.end(), path) != opens.end();
    });
    EXPECT_EQ(read.verdict, c.verdict) << c.value;
    // A value that is too long has its verdict checked alone; the empty path in its row is a
    // filler.
    if (c.verdict != V::TooLong) {
      EXPECT_EQ(read.path, c.path) << c.value;
    }
    for (const std::string &a : asked) EXPECT_FALSE(HasParentComponent(a.c_str()) || IsAbsoluteTrackPath(a)) << a;
  }
}

}  // namespace
