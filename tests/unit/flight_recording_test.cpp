// Reading the recorder's .pos files and the path between their samples.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "simhost/flight_recording.h"
#include "simhost/mjd.h"
#include "tests/support/watchdog.h"

namespace {

using namespace simhost;
constexpr double kPi = std::numbers::pi;

const char kTwoRefs[] =
    "STARTMJD 55000.5\n"
    "REF Earth\n"
    "FRM EQUATORIAL\n"
    "CRD POLAR\n"
    "0.01 6371100.5 -1.4 0.49 -120.5 4.5e-005 5.2e-005\n"
    "2.5 6370800 -1.39989 0.49013 -119 4.4e-005 5.1E-05\n"
    "\n"
    "STARTMJD 55000.6\n"
    "REF Moon\n"
    "FRM EQUATORIAL\n"
    "CRD POLAR\n"
    "9 1740000 0.5 -0.1 0 0 0\n";

TEST(PosFile, ReadsHeadersThatComeAgain) {
  const auto rec = ParsePosFile(kTwoRefs, "two.pos");
  ASSERT_TRUE(rec) << rec.problem().Text();
  EXPECT_EQ(*rec->startMjd, 55000.5);
  ASSERT_EQ(rec->refs.size(), 2u);
  EXPECT_EQ(rec->refs[1], "Moon");
  ASSERT_EQ(rec->samples.size(), 3u);
  EXPECT_EQ(rec->samples[1].dLat, 5.1e-5);
  EXPECT_EQ(rec->samples[1].ref, 0u);
  EXPECT_EQ(rec->samples[2].ref, 1u);
  EXPECT_EQ(rec->samples[2].radius, 1740000.0);
}

TEST(PosFile, RefusesWithTheLine) {
  const std::string head = "REF Earth\nFRM EQUATORIAL\nCRD POLAR\n";
  const std::string sample = "1 6371000 0 0 0 0 0\n";
  struct Case {
    std::string text;
    int line;
    const char *words;
  };
  const Case cases[] = {
      {"REF Earth\nFRM ECLIPTIC\nCRD POLAR\n" + sample, 2, "ECLIPTIC"},
      {"REF Earth\nFRM EQUATORIAL\nCRD CARTESIAN\n" + sample, 3, "CARTESIAN"},
      {"REF Earth\nCRD POLAR\n" + sample, 3, "before the REF, FRM and CRD"},
      {head + "1 6371000 0 0 0 0\n", 4, "7 numbers"},
      {head + "1 6371000 0 0 0 0 0 8\n", 4, "7 numbers"},
      {head + "1 6371000 0 zero 0 0 0\n", 4, "'zero'"},
      {head + "1 6371000 0 nan 0 0 0\n", 4, "'nan'"},
      {head + sample + "0.5 6371000 0 0 0 0 0\n", 5, "goes back"},
      {head + "1 -5 0 0 0 0 0\n", 4, "radius"},
      {head + "ATT 1 2 3\n", 4, "unknown line 'ATT'"},
      {head + "STARTMJD soon\n", 4, "STARTMJD"},
      {head, 0, "no samples"},
      // Finite but huge: the curve between such samples, and the coast after them, were not.
      {head + "-1e308 6371000 0 0 0 0 0\n", 4, "sample time"},
      {head + "1e13 6371000 0 0 0 0 0\n1.1e13 6371000 0 0 0 0 0\n", 5, "sample time"},
      {head + "1 1e300 0 0 0 0 0\n", 4, "radius"},
      {head + "1 6371000 0 0 -4e8 0 0\n", 4, "faster than light"},
      {head + "1 6371000 0 0 0 1e300 0\n", 4, "longitude rate"},
      {head + "1 6371000 0 0 0 0 -2e6\n", 4, "latitude rate"},
      {head + "1 6371000 0 4.9e162 0 0 0\n", 4, "beyond a pole"},
      {head + "STARTMJD 1e300\n" + sample, 4, "STARTMJD"},
  };
  for (const Case &c : cases) {
    const auto rec = ParsePosFile(c.text, "bad.pos");
    ASSERT_FALSE(rec) << c.text;
    const simhost::Problem &problem = rec.problem();
    EXPECT_EQ(problem.file, "bad.pos");
    EXPECT_EQ(problem.line, c.line) << c.text;
    EXPECT_NE(problem.message.find(c.words), std::string::npos) << problem.message;
  }
}

// A recording that names 400,000 references took minutes (every REF line searched all the
// references before it); it reads in a moment now, with each reference once and its first line.
TEST(PosFile, ManyReferencesReadInTimeLinearInTheFile) {
  const vtest::Watchdog watchdog(60);
  constexpr int kReferences = 400000;
  std::string text = "FRM EQUATORIAL\nCRD POLAR\n";
  for (int k = 0; k < kReferences; ++k) text += "REF Body" + std::to_string(k) + "\n";
  text += "REF Body7\n1 6371000 0 0 0 0 0\n";
  const auto rec = ParsePosFile(text, "refs.pos");
  ASSERT_TRUE(rec) << rec.problem().Text();
  ASSERT_EQ(rec->refs.size(), static_cast<std::size_t>(kReferences));
  EXPECT_EQ(rec->refs[kReferences - 1], "Body399999");
  EXPECT_EQ(rec->refLines[kReferences - 1], kReferences + 2);
  EXPECT_EQ(rec->samples.back().ref, 7u);
}

// A trajectory whose coordinates are cubics in time: the Hermite curve through two samples is
// the trajectory itself.
struct Cubic {
  double c0, c1, c2, c3;
  double At(double t) const { return c0 + t * (c1 + t * (c2 + t * c3)); }
  double Rate(double t) const { return c1 + t * (2 * c2 + t * 3 * c3); }
};
const Cubic kRadius{6.3721e6, -150.0, 0.8, -0.002};
const Cubic kLon{3.1415, 1e-4, -2e-7, 3e-9};  // crosses +pi to -pi
const Cubic kLat{0.4, 2e-5, 1e-7, -4e-10};

PosSample SampleAt(double t) {
  return {
      t, kRadius.At(t), std::remainder(kLon.At(t), 2 * kPi), kLat.At(t), kRadius.Rate(t), kLon.Rate(t), kLat.Rate(t),
      0};
}

TEST(Playback, HermiteCurveThroughSamples) {
  const PosSample a = SampleAt(0.0), b = SampleAt(8.0);
  for (double t : {0.0, 1.0, 3.3, 4.0, 7.9, 8.0}) {
    const RecordedPoint p = Interpolate(a, b, t);
    EXPECT_NEAR(p.radius, kRadius.At(t), 1e-6) << t;
    EXPECT_NEAR(std::remainder(p.lon - kLon.At(t), 2 * kPi), 0.0, 1e-12) << t;
    EXPECT_GT(p.lon, -kPi);
    EXPECT_LE(p.lon, kPi);
    EXPECT_NEAR(p.lat, kLat.At(t), 1e-12) << t;
    EXPECT_NEAR(p.dRadius, kRadius.Rate(t), 1e-8) << t;
    EXPECT_NEAR(p.dLon, kLon.Rate(t), 1e-14) << t;
    // Airspeed and heading over the rotating body from the curve's rates.
    const double east = p.radius * std::cos(p.lat) * kLon.Rate(t), north = p.radius * kLat.Rate(t);
    EXPECT_NEAR(p.Airspeed(), std::sqrt(east * east + north * north + kRadius.Rate(t) * kRadius.Rate(t)), 1e-6);
    EXPECT_NEAR(p.Heading(), std::atan2(east, north), 1e-9);
  }
}

// Between any two samples a file may hold, the point is finite and on the body: a curve over
// the widest span at the fastest rates, over a pole, or across samples a hair apart used to
// overflow or pass the pole.
TEST(Playback, EveryPointBetweenSamplesIsAPlace) {
  const double c = kMaxStateSpeed, w = kMaxAngularRate, far = kMaxStateDistance, T = kMaxRecordingTime;
  struct Case {
    const char *what;
    PosSample a, b;
  };
  const Case cases[] = {
      {"the widest span at the fastest rates", {-T, far, kPi, 1.5, c, w, -w, 0}, {T, 1.0, -kPi, -1.5, -c, -w, w, 0}},
      {"over a pole", {0.0, 6.4e6, 0.0, 1.5, 0.0, 0.0, 0.2, 0}, {10.0, 6.4e6, 0.0, 1.56, 0.0, 0.0, 0.2, 0}},
      {"a nanosecond apart, far away", {0.0, far, 1.0, 0.0, c, w, w, 0}, {1e-9, 1.0, -1.0, 1.0, -c, -w, -w, 0}},
      {"longitudes of any size", {0.0, 6.4e6, 1e300, 0.0, 0.0, w, 0.0, 0}, {1.0, 6.4e6, -1e300, 0.0, 0.0, -w, 0.0, 0}},
  };
  for (const Case &k : cases)
    for (int i = 0; i <= 64; ++i) {
      const double t = k.a.t + (k.b.t - k.a.t) * i / 64.0;
      const RecordedPoint p = Interpolate(k.a, k.b, t);
      const double values[] = {p.radius, p.lon, p.lat, p.dRadius, p.dLon, p.dLat, p.Airspeed(), p.Heading()};
      for (double v : values) EXPECT_TRUE(std::isfinite(v)) << k.what << " t=" << t;
      EXPECT_LE(std::abs(p.lat), kPi / 2) << k.what << " t=" << t;
    }
}

TEST(Playback, CursorForwardsBackwardsAndPastTheEnd) {
  FlightRecording rec;
  rec.refs = {"Earth"};
  for (double t : {0.5, 1.0, 1.004, 3.0, 7.5, 8.0, 8.0, 12.0}) rec.samples.push_back(SampleAt(t));
  RecordingCursor cursor(rec);
  // Before the first sample the vessel holds it.
  EXPECT_EQ(cursor.At(0.0).radius, rec.samples[0].radius);
  for (double t : {0.6, 1.002, 2.0, 5.0, 8.0, 9.0, 11.99, 4.0, 0.7, 10.0}) {
    const RecordedPoint p = cursor.At(t);
    EXPECT_NEAR(p.radius, kRadius.At(t), 1e-5) << t;
    EXPECT_NEAR(p.lat, kLat.At(t), 1e-11) << t;
  }
  EXPECT_FALSE(cursor.Ended(12.0));
  EXPECT_TRUE(cursor.Ended(12.01));
  EXPECT_EQ(cursor.At(20.0).radius, rec.samples.back().radius);
  EXPECT_EQ(cursor.EndTime(), 12.0);
}

// Played back with an offset, then past the last sample the vessel coasts on from where and
// as fast as the recording left it: in orbit it keeps going, without a jump.
TEST(Playback, OffsetThenCoast) {
  const BodySpec &earth = *FindStockBody("Earth");
  const double r = earth.radius + 350e3;
  const double ground = std::sqrt(earth.Mu() / r) - r * 2 * kPi / earth.rotationPeriod;  // prograde, equator
  auto rec = std::make_shared<FlightRecording>();
  rec->refs = {"Earth"};
  for (int k = 0; k <= 10; ++k) {
    const double t = 5.0 * k;
    rec->samples.push_back({t, r, -1.0 + ground / r * t, 0.0, 0.0, ground / r, 0.0, 0});
  }
  RecordedFlight flight(rec, {earth}, 20.0, 55000.0);
  std::size_t ref = 9;
  const SurfaceFix a = flight.At(10.0, ref);  // recording time 30
  EXPECT_EQ(ref, 0u);
  EXPECT_NEAR(a.lon, -1.0 + ground / r * 30.0, 1e-12);
  EXPECT_NEAR(a.alt, 350e3, 1e-6);
  EXPECT_NEAR(a.airspeed, ground, 1e-6);
  EXPECT_NEAR(a.heading, kPi / 2, 1e-9);
  const SurfaceFix end = flight.At(30.0, ref);
  const SurfaceFix past = flight.At(30.02, ref);
  EXPECT_NEAR(past.alt, end.alt, 0.01);
  EXPECT_NEAR(past.lon - end.lon, ground / r * 0.02, 1e-7);
  EXPECT_NEAR(flight.At(3000.0, ref).alt, 350e3, 5e3);  // close to circular
  EXPECT_FALSE(flight.At(3000.0, ref).landed);
}

// A recording that ends all but at the body's centre used to coast on from there to places that
// were not numbers; with no digits left for an orbit it holds its last sample.
TEST(Playback, PastAnEndAtTheBodysCentreItHoldsTheLastPlace) {
  const BodySpec &earth = *FindStockBody("Earth");
  auto rec = std::make_shared<FlightRecording>();
  rec->refs = {"Earth"};
  rec->samples.push_back({0.0, 7.0, 0.0, 0.7, 0.0, 0.0, 25.0, 0});
  rec->samples.push_back({30.0, 6e-157, 7.0 - 2 * kPi, 0.0, 0.0, 0.0, 0.0, 0});
  RecordedFlight flight(rec, {earth}, 0.0, 55000.0);
  std::size_t ref = 9;
  for (double t : {30.9375, 31.0, 100.0}) {
    const SurfaceFix f = flight.At(t, ref);
    const double values[] = {f.lon, f.lat, f.alt, f.airspeed, f.heading, f.verticalSpeed};
    for (double v : values) EXPECT_TRUE(std::isfinite(v)) << t;
    EXPECT_NEAR(f.lon, 7.0 - 2 * kPi, 1e-12) << t;
    EXPECT_NEAR(f.alt, -earth.radius, 1e-3) << t;
  }
}

}  // namespace
