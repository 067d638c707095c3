// The track check: a table of courses broken one mistake at a time and what each one gives, the
// frame-skip test, and the bundled tracks, which must be clean.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/drawn_text.h"
#include "tests/support/test_world.h"
#include "tools/track_check.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Severity = vtools::Diagnostic::Severity;

// Three gates, every key set; line numbers below count from this text's first line.
const std::vector<std::string> kGood = {
    "; a good course",                  // 1
    "CheckpointCount = 3",              // 2
    "Checkpoint_1_Name = Gate",         // 3
    "Checkpoint_1_Lon = -82.35",        // 4
    "Checkpoint_1_Lat = 23.02",         // 5
    "Checkpoint_1_Alt = 1500",          // 6
    "Checkpoint_1_AltThresh = 400",     // 7
    "Checkpoint_1_Radius = 800",        // 8
    "Checkpoint_1_MaxSpeed = 260",      // 9
    "Checkpoint_1_AltWarnDist = 4000",  // 10
    "Checkpoint_2_Name = Pylon",        // 11
    "Checkpoint_2_Lon = -82.28",        // 12
    "Checkpoint_2_Lat = 23.06",         // 13
    "Checkpoint_2_Alt = 1200",          // 14
    "Checkpoint_2_AltThresh = 300",     // 15
    "Checkpoint_2_Radius = 600",        // 16
    "Checkpoint_3_Name = Finish",       // 17
    "Checkpoint_3_Lon = -82.20",        // 18
    "Checkpoint_3_Lat = 23.10",         // 19
    "Checkpoint_3_Alt = 1000",          // 20
    "Checkpoint_3_AltThresh = 300",     // 21
    "Checkpoint_3_Radius = 600",        // 22
    "Checkpoint_3_VelWarnDist = 3000",  // 23
};

// One diagnostic a case must produce. The line counts from 1 in the written file, and 0 stands for
// a finding tied to no line, as when the count key is absent. The text is matched as a substring,
// so a row may quote only the telling part of a message.
struct Expected {
  int line;
  Severity severity;
  const char *text;
};

// Each element ends in its own newline, so element i of the vector lands on line i + 1 of the
// file. An empty element still takes up a line, which is how a case drops a key without shifting
// the numbers of the keys after it.
std::string Join(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}

// kGood with line n (from 1) replaced; an empty replacement keeps the line empty.
std::vector<std::string> With(std::vector<std::pair<int, std::string>> changes) {
  // Works on a copy, so kGood stays whole for the cases built after this one.
  std::vector<std::string> lines = kGood;
  // Line numbers run from 1 and the vector from 0, so {7, ...} replaces element 6, the AltThresh
  // line. Nothing checks the range: n must lie between 1 and the 23 lines of kGood.
  for (const auto &[n, text] : changes) lines[static_cast<std::size_t>(n - 1)] = text;
  return lines;
}

// Runs the checker through a real file, as CheckTrackFile takes a path and not text. GoogleTest
// builds a new fixture for each test, so tests do not share a scratch folder, while the cases
// inside one test all write to the same file name.
class TrackCheckTest : public ::testing::Test {
 protected:
  // Settings left out mean the checker's defaults; the mistake table relies on them for its 0.02 s
  // frame step and the leg test for Earth.
  vtools::TrackCheck Check(const std::string &text, const vtools::TrackCheckSettings &settings = {}) {
    return vtools::CheckTrackFile(dir_.Write("t.chkpt", text).string(), settings);
  }
  // Also serves the last test as a path that exists but is a folder.
  vtest::ScratchDir dir_;
};

// Compares the whole list of findings by position, not just whether one is present. A new check
// that also fires on one of these courses therefore breaks its row, and so does a change in the
// order of the findings.
TEST_F(TrackCheckTest, EachMistakeIsReportedAtItsLineWithAHint) {
  const auto W = Severity::Warning, E = Severity::Error;
  struct Case {
    const char *what;
    std::vector<std::string> lines;
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"clean", kGood, {}},
      {"a misspelt key",
       With({{7, "Checkpoint_1_AltTresh = 400"}}),
       {{3, E,
         "checkpoint 1 (Gate) has no Checkpoint_1_AltThresh: it defaults to 0 m, which leaves the band no height"},
        {7, W, "unknown key 'Checkpoint_1_AltTresh' is never read; did you mean 'Checkpoint_1_AltThresh'?"}}},
      {"a field in another case and with blanks reads fine", With({{7, "checkpoint_1_ALT thresh = 400"}}), {}},
      {"a number with a leading zero is never asked for",
       With({{16, "Checkpoint_02_Radius = 600"}}),
       {{11, E, "checkpoint 2 (Pylon) has no Checkpoint_2_Radius: it defaults to 0 m"},
        {16, W, "did you mean 'Checkpoint_2_Radius'?"}}},
      {"a mistyped prefix",
       With({{12, "Chekpoint_2_Lon = -82.28"}}),
       {{11, E,
         "checkpoint 2 (Pylon) has no Checkpoint_2_Lon: it defaults to 0°, so the checkpoint stands on the prime "
         "meridian; line 12 was probably meant for it"},
        {12, W, "unknown key 'Chekpoint_2_Lon' is never read; did you mean 'Checkpoint_2_Lon'?"}}},
      {"a key that is nothing like ours", With({{1, "Author = me"}}), {{1, W, "unknown key 'Author' is never read"}}},
      {"a negative AltThresh",
       With({{15, "Checkpoint_2_AltThresh = -300"}}),
       {{15, E, "checkpoint 2 (Pylon): AltThresh -300 leaves the band no height"}}},
      {"a missing checkpoint",
       {kGood[0], kGood[1], kGood[2], kGood[3], kGood[4],  kGood[5],  kGood[6],  kGood[7],  "",        "",       "", "",
        "",       "",       "",       "",       kGood[16], kGood[17], kGood[18], kGood[19], kGood[20], kGood[21]},
       {{17, E, "checkpoint 2 is not defined: the numbers jump from 1 to 3; it stands at 0°, 0°"}}},
      {"a count above the checkpoints defined",
       With({{2, "CheckpointCount = 5"}}),
       {{2, E,
         "CheckpointCount is 5 but only checkpoints up to 3 are defined: the race can never be completed; did "
         "you mean 'CheckpointCount = 3'?"}}},
      {"a count below them",
       With({{2, "CheckpointCount = 2"}}),
       {{2, W,
         "CheckpointCount is 2 but checkpoints up to 3 are defined: 3 is never read; did you mean "
         "'CheckpointCount = 3'?"}}},
      {"a misspelt count key",
       With({{2, "CheckpointCont = 3"}}),
       {{2, W, "unknown key 'CheckpointCont' is never read; did you mean 'CheckpointCount'?"},
        {2, E,
         "no CheckpointCount: the file defines no course; the count was probably meant to be 'CheckpointCont' "
         "(line 2)"}}},
      {"no count at all",
       With({{2, ""}}),
       {{0, E,
         "no CheckpointCount: the file defines no course; add "
         "'CheckpointCount = 3'"}}},
      {"a count that is no number",
       With({{2, "CheckpointCount = three"}}),
       {{2, E, "'CheckpointCount': 'three' is not a number and reads as 0"},
        {2, E, "CheckpointCount 0 defines no course"}}},
      {"values that do not parse whole",
       With({{8, "Checkpoint_1_Radius = 0.8 km"},
             {9, "Checkpoint_1_MaxSpeed = 260.5"},
             {12, "Checkpoint_2_Lon = west"},
             {14, "Checkpoint_2_Alt ="}}),
       {{8, W, "'Checkpoint_1_Radius': '0.8 km' reads as 0.8 (the rest is ignored)"},
        {8, E,
         "Radius 0.8 m can be flown through without a frame inside it: at 260 m/s and 0.02 s frames a vessel "
         "moves 5.2 m between frames (its MaxSpeed); make it at least 5.2 m"},
        {9, W, "'Checkpoint_1_MaxSpeed': '260.5' reads as 260 (a whole number: the fraction is dropped)"},
        {12, E, "'Checkpoint_2_Lon': 'west' is not a number and reads as 0"},
        {14, W, "'Checkpoint_2_Alt' has no value and reads as 0"},
        {14, W, "the band's lower edge Alt - AltThresh = -300 m lies below the surface"}}},
      {"a band below the surface, a negative radius and warning distances",
       With({{6, "Checkpoint_1_Alt = 300"},
             {8, "Checkpoint_1_Radius = -800"},
             {10, "Checkpoint_1_AltWarnDist = -1"},
             {23, "Checkpoint_3_VelWarnDist = -3000"}}),
       {{6, W, "checkpoint 1 (Gate): the band's lower edge Alt - AltThresh = -100 m lies below the surface"},
        {8, E, "checkpoint 1 (Gate): Radius -800 is negative; no vessel can pass"},
        {10, W, "AltWarnDist -1 is negative; the altitude warning never blinks"},
        {23, W, "checkpoint 3 (Finish): VelWarnDist -3000 is negative; the speed warning never blinks"}}},
      {"a checkpoint at 0, 0 from missing keys",
       With({{12, ""}, {13, ""}}),
       {{11, E,
         "checkpoint 2 (Pylon) has neither Checkpoint_2_Lon nor Checkpoint_2_Lat: both default to 0°, so it stands "
         "at 0°, 0°"}}},
      // Each key a checkpoint needs used to be missed alone: a checkpoint without its Lat stood
      // on the equator, thousands of kilometres off, and the check said nothing.
      {"no Lat",
       With({{19, ""}}),
       {{17, E,
         "checkpoint 3 (Finish) has no Checkpoint_3_Lat: it defaults to 0°, so the checkpoint stands on the "
         "equator"}}},
      {"no Lon, and the line meant for it",
       With({{4, "Checkpoint_1_Lng = -82.35"}}),
       {{3, E,
         "checkpoint 1 (Gate) has no Checkpoint_1_Lon: it defaults to 0°, so the checkpoint stands on the "
         "prime meridian; line 4 was probably meant for it"},
        {4, W, "unknown key 'Checkpoint_1_Lng' is never read; did you mean 'Checkpoint_1_Lon'?"}}},
      {"no Name",
       With({{11, ""}}),
       {{12, W,
         "checkpoint 2 has no Checkpoint_2_Name: it defaults to no name, so the instrument and the race log "
         "show none"}}},
      // A key the whole course leaves out is said once: a course along the equator may mean it.
      {"no Lat anywhere",
       With({{5, ""}, {13, ""}, {19, ""}}),
       {{2, W,
         "no checkpoint has a Checkpoint_n_Lat: each defaults to 0°, so the course runs along the equator; give the "
         "latitudes if that is not meant"}}},
      {"no Name anywhere",
       With({{3, ""}, {11, ""}, {17, ""}}),
       {{2, W, "no checkpoint has a Checkpoint_n_Name: each defaults to no name"}}},
      // The band about 0 m is said once, as the missing key, not again as a band below the surface.
      {"no Alt",
       With({{20, ""}}),
       {{17, W,
         "checkpoint 3 (Finish) has no Checkpoint_3_Alt: it defaults to 0 m, which centres the band on the "
         "surface"}}},
      {"a key given twice",
       With({{1, "Checkpoint_3_Radius = 5"}}),
       {{22, W, "'Checkpoint_3_Radius' repeats the key of line 1; only the first line counts"}}},
      {"not a number at all",
       With({{18, "Checkpoint_3_Lon = nan"}}),
       {{18, E, "checkpoint 3 (Finish): Lon is NaN; no vessel can pass it"}}},
      {"a tab in a key", With({{1, "\tAuthor = me"}}), {{1, W, "unknown key '\\tAuthor' is never read"}}},
      {"a negative speed limit",
       With({{9, "Checkpoint_1_MaxSpeed = -5"}}),
       {{9, E, "MaxSpeed -5 is negative; no vessel can pass"}}},
  };
  for (const Case &c : cases) {
    // All rows share the assertions below, so the failing row can be told only by this name.
    SCOPED_TRACE(c.what);
    const vtools::TrackCheck check = Check(Join(c.lines));
    // Must be an ASSERT: the loop below indexes check.diagnostics by the expected count, and a
    // shorter list would be read past its end. A mismatch ends the whole test, so later rows are
    // not run.
    ASSERT_EQ(check.diagnostics.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const vtools::Diagnostic &d = check.diagnostics[i];
      EXPECT_EQ(d.line, c.expected[i].line) << d.message;
      EXPECT_EQ(d.severity, c.expected[i].severity) << d.message;
      EXPECT_THAT(d.message, HasSubstr(c.expected[i].text));
    }
  }
}

// A course of gates at these positions [deg], every key set; checkpoint n's keys start at line
// 1 + 6 (n - 1) + 1.
std::string Course(const std::vector<std::pair<double, double>> &points) {
  // The count always matches the points given, so these courses draw no finding about the count.
  std::string text = vtest::Format("CheckpointCount = %zu\n", points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::string k = vtest::Format("Checkpoint_%zu_", i + 1);
    // Six lines per checkpoint, in a fixed order with Name first; LineOf depends on that number.
    // The four decimals matter too, since the leg test later cuts out a Lat line by its exact
    // length.
    text += k + vtest::Format("Name = G%zu\n", i + 1) + k + vtest::Format("Lon = %.4f\n", points[i].first) + k +
            vtest::Format("Lat = %.4f\n", points[i].second) + k + "Alt = 1000\n" + k + "AltThresh = 300\n" + k +
            "Radius = 500\n";
  }
  return text;
}
int LineOf(int checkpoint) { return 2 + 6 * (checkpoint - 1); }

// A leg is judged against the course's own shorter legs, so the rows vary both the outlier and the
// even spacing around it.
TEST_F(TrackCheckTest, ALegFarLongerThanTheOthersIsAWarningWithItsLength) {
  // Gates 0.1 degrees apart eastward along 23 N: legs of 10.2 km on Earth.
  const auto along = [](int n) {
    std::vector<std::pair<double, double>> p;
    // One degree of longitude is about 111.2 km at the equator and shrinks with the cosine of the
    // latitude: 0.1 x 111.2 x 0.92 gives the 10.2 km quoted in the messages.
    for (int i = 0; i < n; ++i) p.push_back({-82.3 + 0.1 * i, 23.0});
    return p;
  };
  // Takes the points by value and returns the changed copy. The index runs from 0 while messages
  // count checkpoints from 1, so index 2 moves checkpoint 3.
  const auto with = [](std::vector<std::pair<double, double>> p, std::size_t i, double lon, double lat) {
    p[i] = {lon, lat};
    return p;
  };
  struct Case {
    const char *what;
    std::vector<std::pair<double, double>> points;
    std::vector<std::pair<int, const char *>> warnings;  // line, text
  };
  // A misplaced gate inside the course spoils two legs but is expected once, at its own line. At
  // either end only one leg is long, and the warning sits at the checkpoint where that leg ends:
  // checkpoint 2 when the first gate is wrong. The mistyped latitude gives 112 / 10.2, about 11
  // times the shorter legs.
  const std::vector<Case> cases = {
      {"even legs", along(6), {}},
      {"legs from 5 to 15 km are a course, not a mistake",
       {{-82.3, 23.0}, {-82.25, 23.0}, {-82.1, 23.0}, {-82.0, 23.0}, {-81.85, 23.0}},
       {}},
      {"a longitude's sign flipped inside the course",
       with(along(6), 2, 82.1, 23.0),
       {{LineOf(3),
         "checkpoint 3 (G3) lies 14626 km from checkpoint 2 and 14619 km from checkpoint 4 on Earth, where the "
         "course's shorter legs are about 10.2 km"}}},
      {"a degree mistyped in the last latitude",
       with(along(6), 5, -81.8, 24.0),
       {{LineOf(6),
         "the leg from checkpoint 5 (G5) to checkpoint 6 (G6) is 112 km long on Earth, 11 times the "
         "10.2 km of the course's shorter legs"}}},
      {"the first checkpoint, in a course of three",
       with(along(3), 0, -82.2, 22.0),
       {{LineOf(2), "the leg from checkpoint 1 (G1) to checkpoint 2 (G2) is 111 km long"}}},
      {"two gates at one place measure nothing", {{-82.3, 23.0}, {-82.3, 23.0}, {-82.2, 23.0}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const vtools::TrackCheck check = Check(Course(c.points));
    // The rows carry no severity, so this is what holds every leg finding to a warning.
    EXPECT_EQ(check.Errors(), 0);
    // Guards the indexing below, and for the rows with an empty list it is the check that nothing
    // was reported.
    ASSERT_EQ(check.diagnostics.size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_EQ(check.diagnostics[i].line, c.warnings[i].first);
      EXPECT_THAT(check.diagnostics[i].message, HasSubstr(c.warnings[i].second));
    }
  }
  // A checkpoint out of place by a missing key is told once, as the key it lacks.
  std::string noLat = Course(with(along(6), 2, -82.1, 50.0));
  // Removes the whole line including its newline, so no blank line stays behind. The length comes
  // from the text Course writes for 50.0, and must change with that format. If the key were not
  // found, erase would throw std::out_of_range.
  noLat.erase(noLat.find("Checkpoint_3_Lat"), std::string("Checkpoint_3_Lat = 50.0000\n").size());
  const vtools::TrackCheck missing = Check(noLat);
  // Without its Lat the gate falls to the equator, some 2500 km from its neighbours, so a leg
  // warning would be the second finding here.
  ASSERT_EQ(missing.diagnostics.size(), 1u);
  EXPECT_THAT(missing.diagnostics[0].message, HasSubstr("has no Checkpoint_3_Lat"));
}

TEST_F(TrackCheckTest, LegsAreMeasuredAsTheInstrumentMeasuresThem) {
  // On a 1000 km sphere: a degree east is 17.45 km at bearing 90; due west the instrument's cut
  // to whole degrees gives 269, not 270.
  vtools::TrackCheckSettings small;
  small.body = "Small";
  // In metres, whereas leg lengths come back in kilometres: 1.0e6 m is the 1000 of the expected
  // length below.
  small.bodyRadius = 1.0e6;
  // One degree east, back again, then one degree north: four gates make three legs, one for each
  // bearing tested.
  const vtools::TrackCheck check = Check(Course({{0.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}, {0.0, 1.0}}), small);
  ASSERT_EQ(check.legs.size(), 3u);
  // Arc length is radius times angle, and the factor is one degree in radians.
  EXPECT_NEAR(check.legs[0].length, 1000.0 * 0.017453292519943278, 1e-9);
  // Exact comparison works because bearings are cut to whole degrees.
  EXPECT_EQ(check.legs[0].bearing, 90.0);
  EXPECT_EQ(check.legs[1].bearing, 269.0);
  EXPECT_EQ(check.legs[2].bearing, 0.0);
  EXPECT_DOUBLE_EQ(check.length, check.legs[0].length + check.legs[1].length + check.legs[2].length);
  std::vector<std::string> names;
  // Gates must come back in course order, since a leg's place in its list is what ties it to its
  // two gates.
  for (const vtools::CourseGate &g : check.gates) names.push_back(g.name);
  EXPECT_EQ(names, (std::vector<std::string>{"G1", "G2", "G3", "G4"}));
}

TEST_F(TrackCheckTest, FrameSkipRiskFollowsSpeedAndStep) {
  // Radius in metres, speeds in m/s, step in seconds. A speed of 0 means none was given, and the
  // checkpoint's MaxSpeed is used instead.
  struct Case {
    double radius, maxSpeed, speed, step;
    int errors, warnings;
  };
  // A vessel moves speed x step between frames: through the middle it can miss a circle narrower than
  // that, off the middle one less than twice as wide.
  const std::vector<Case> cases = {
      {0.5, 80, 0, 0.02, 1, 0},    // 1.6 m strides over a 1 m circle
      {1.0, 80, 0, 0.02, 0, 1},    // 1.6 m: through the middle it is inside at one frame at least
      {5.0, 120, 0, 0.1, 1, 0},    // 12 m strides with --step 0.1
      {5.0, 120, 0, 0.02, 0, 0},   // 2.4 m strides
      {5.0, 0, 0, 0.1, 0, 0},      // no limit and no --speed: nothing to test
      {5.0, 0, 300, 0.02, 0, 1},   // --speed 300: 6 m strides
      {5.0, 80, 600, 0.02, 1, 0},  // --speed counts over MaxSpeed
  };
  // With stride = speed x step, a stride above twice the radius is an error, one above the radius
  // only a warning. Radius 5 shows both: 300 x 0.02 = 6 m exceeds 5 but not 10, while 600 x 0.02 =
  // 12 m exceeds 10.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " limit " << c.maxSpeed << " speed " << c.speed
                                    << " step " << c.step);
    std::vector<std::string> lines = kGood;
    lines[7] = "Checkpoint_1_Radius = " + std::to_string(c.radius);
    // Written as a whole number because the key is read as one; a value such as 260.5 earns a
    // warning of its own and would upset the counts.
    lines[8] = "Checkpoint_1_MaxSpeed = " + std::to_string(static_cast<int>(c.maxSpeed));
    vtools::TrackCheckSettings settings;
    settings.speed = c.speed;
    settings.step = c.step;
    const vtools::TrackCheck check = Check(Join(lines), settings);
    // Only checkpoint 1's radius is small; the others (600 m) are safe at any of these speeds.
    EXPECT_EQ(check.Errors(), c.errors);
    EXPECT_EQ(check.Warnings(), c.warnings);
    for (const vtools::Diagnostic &d : check.diagnostics) EXPECT_EQ(d.line, 8) << d.message;
  }
}

// Runs the checker over the shipped files with default settings, then over two paths that cannot
// be read as a track. Both of those must come back as a finding, not as an exception.
TEST_F(TrackCheckTest, TheBundledTracksAreCleanAndAMissingFileIsAnError) {
  // Counted so that the loop cannot pass by finding no tracks at all.
  int tracks = 0;
  // Looks at this one folder without descending into subfolders. The iterator throws if the folder
  // does not exist, which fails the test.
  for (const fs::directory_entry &e : fs::directory_iterator(fs::path(VANTREL_SOURCE_DIR) / "addon" / "checkpoints")) {
    if (e.path().extension() != ".chkpt") continue;
    ++tracks;
    const vtools::TrackCheck check = vtools::CheckTrackFile(e.path().string(), {});
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(check.diagnostics.empty()) << vtools::FormatDiagnostic(check, check.diagnostics.front());
    // An empty list of findings alone would not show that a course was read; more than one
    // checkpoint means there is at least one leg.
    EXPECT_GT(check.checkpoints, 1) << e.path();
  }
  // Adding or removing a bundled track means changing this number.
  EXPECT_EQ(tracks, 3);

  const vtools::TrackCheck missing = vtools::CheckTrackFile("no/such.chkpt", {});
  ASSERT_EQ(missing.diagnostics.size(), 1u);
  // Compared whole, unlike the substring checks elsewhere, so it fixes the printed form as well:
  // path, severity, message, and no line number when the file could not be read.
  EXPECT_EQ(vtools::FormatDiagnostic(missing, missing.diagnostics[0]),
            "no/such.chkpt: error: the instrument cannot read this track: no such file");
  // A folder is no track either: the instrument opens regular files only.
  const vtools::TrackCheck folder = vtools::CheckTrackFile(dir_.Path().string(), {});
  // Needed before the element access below, as an empty list has no element 0.
  ASSERT_EQ(folder.diagnostics.size(), 1u);
  EXPECT_THAT(folder.diagnostics[0].message, HasSubstr("not a regular file"));
}

}  // namespace
