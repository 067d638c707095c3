// Geodesy on its own, and the checkpoint accessors against a live vessel in the stand-in.
#include <climits>
#include <cmath>
#include <cstring>

#include "plugin/geo/geodesy.h"
#include "tests/support/test_world.h"

namespace {

// The distance along a sphere, with no vessel or world: the formula alone.
TEST(GreatCircle, DistancesOnASphere) {
  const double pi = std::acos(-1.0);
  struct Case {
    double lon1, lat1, lon2, lat2, radius, expected, tolerance;  // [rad], [m], [m]
  };
  const Case cases[] = {
      {0.3, 0.2, 0.3, 0.2, 1000.0, 0.0, 0.0},               // one point, where rounding carries the cosine past 1
      {0.0, 0.0, pi / 2, 0.0, 1.0, pi / 2, 1e-12},          // a quarter of the equator
      {0.0, -pi / 2, 1.0, pi / 2, 2.0, 2.0 * pi, 1e-12},    // pole to pole, whatever the longitudes
      {0.1, 0.4, 0.1 + pi, -0.4, 1.0, pi, 1e-7},            // antipodes, where the cosine is flat
      {pi - 0.01, 0.0, -pi + 0.01, 0.0, 1.0, 0.02, 1e-12},  // across the date line, the short way
      // The cosine form loses digits over short steps: 64 cm on Earth come out within a millimetre.
      {0.0, 0.0, 0.0, 1e-7, 6.371e6, 0.6371, 1e-3},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(GreatCircleDistance(c.lon1, c.lat1, c.lon2, c.lat2, c.radius), c.expected, c.tolerance)
        << c.lon1 << " " << c.lat1 << " to " << c.lon2 << " " << c.lat2;
    EXPECT_EQ(GreatCircleDistance(c.lon1, c.lat1, c.lon2, c.lat2, c.radius),
              GreatCircleDistance(c.lon2, c.lat2, c.lon1, c.lat1, c.radius))
        << "the same both ways";
  }
  EXPECT_TRUE(std::isnan(GreatCircleDistance(std::nan(""), 0.0, 0.0, 0.0, 1.0)));
}

TEST(GreatCircle, TruncationToWholeNumbers) {
  struct Case {
    double value;
    int expected;
  };
  const Case cases[] = {{269.9, 269}, {-0.5, 0}, {-1.5, -1}, {1e300, INT_MAX}, {-1e300, INT_MIN}, {std::nan(""), 0}};
  for (const Case &c : cases) EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.value;
}

class GeoTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    sim().world.AddBody("Unit", 1.0e6, 1.0);  // a 1000 km sphere
    racer = Landed("R", 0.0, 0.0, "", "Unit");
    race = std::make_unique<RaceState>(racer);
  }
  Checkpoint &Add(double lonDeg, double latDeg, const char *name = "") {
    Checkpoint c;
    c.longitude = lonDeg;
    c.latitude = latDeg;
    std::strncpy(c.name, name, sizeof c.name - 1);
    race->checkpoints.push_back(c);
    return race->checkpoints.back();
  }
  // A checkpoint seen from (0, 0) at exactly this initial bearing [deg].
  void AddAtBearing(double bearingDeg) {
    const double b = bearingDeg * kRadPerDeg;
    const double lat = 0.01 * std::cos(b);
    const double dLon = std::asin(std::tan(b) * std::tan(lat));
    Add(dLon / kRadPerDeg, lat / kRadPerDeg);
  }
  OBJHANDLE racer = nullptr;
  std::unique_ptr<RaceState> race;
};

TEST_F(GeoTest, DistanceAndBearingOnAUnitSphere) {
  Add(1.0, 0.0);
  EXPECT_NEAR(GetDistanceToCheckpoint(*race, 0), 1000.0 * kRadPerDeg, 1e-9);
  EXPECT_NEAR(GetDistanceToCheckpoint(*race, 0), 17.45, 0.005);
  EXPECT_EQ(GetBearingToCheckpoint(*race, 0), 90.0);
  EXPECT_EQ(GetBearingToCurrent(*race), 90.0);

  // From longitude 2 the checkpoint lies due west; the angle comes out a hair beyond -90
  // degrees and cuts to 269.
  Move(racer, 2.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(GetBearingToCheckpoint(*race, 0), 269.0);
}

TEST_F(GeoTest, BearingsCutToWholeDegrees) {
  struct Case {
    double lonDeg, latDeg;
    double expected;
  };
  const Case cases[] = {{0.0, 1.0, 0.0}, {0.0, -1.0, 180.0}, {-1.0, 0.0, 269.0}, {1.0, 1.0, 44.0}};
  for (const Case &c : cases) {
    race->checkpoints.clear();
    Add(c.lonDeg, c.latDeg);
    EXPECT_EQ(GetBearingToCheckpoint(*race, 0), c.expected) << c.lonDeg << " " << c.latDeg;
  }
  const double exact[][2] = {{0.7, 0.0}, {-0.5, 359.0}, {179.6, 179.0}, {359.4, 359.0}};
  for (const auto &e : exact) {
    race->checkpoints.clear();
    AddAtBearing(e[0]);
    EXPECT_EQ(GetBearingToCheckpoint(*race, 0), e[1]) << "exact bearing " << e[0];
  }
}

TEST_F(GeoTest, RelativeBearingIsNotNormalised) {
  AddAtBearing(350.3);
  ASSERT_EQ(GetBearingToCurrent(*race), 350.0);
  sim().world.Find(racer)->heading = 10.0 * kRadPerDeg;
  EXPECT_NEAR(GetRelativeBearing(*race), 10.0 - 350.0, 1e-9);
}

TEST_F(GeoTest, TrackLength) {
  EXPECT_EQ(GetTrackLength(*race), 0.0);

  // One checkpoint: the course is the racer's distance to it and follows the racer.
  Add(1.0, 0.0);
  EXPECT_DOUBLE_EQ(GetTrackLength(*race), GetDistanceToCheckpoint(*race, 0));
  Move(racer, -1.0, 0.0, 0.0, 0.0);
  EXPECT_NEAR(GetTrackLength(*race), 2000.0 * kRadPerDeg, 1e-9);

  // Legs between checkpoints; two at one spot add 0 (the clamp keeps acos defined).
  Add(1.0, 0.0);
  Add(1.0, 1.0);
  EXPECT_NEAR(GetTrackLength(*race), 1000.0 * kRadPerDeg, 1e-9);
  EXPECT_FALSE(std::isnan(GreatCircleDistance(0.3, 0.2, 0.3, 0.2, 1.0)));
}

TEST_F(GeoTest, BeyondTheListGivesNeutralValues) {
  auto expectNeutral = [&](int next) {
    race->nextCheckpoint = next;
    EXPECT_EQ(GetCurrentName(*race), nullptr);
    EXPECT_EQ(GetCurrentAlt(*race), 0.0);
    EXPECT_EQ(GetCurrentRadius(*race), 0.0);
    EXPECT_EQ(GetCurrentAltThreshold(*race), 0.0);
    EXPECT_EQ(GetCurrentMaxSpeed(*race), 0.0);
    EXPECT_EQ(GetCurrentSpeedWarnDistance(*race), 0.0);
    EXPECT_EQ(GetDistanceToCurrent(*race), 0.0);
    EXPECT_EQ(GetBearingToCurrent(*race), 0.0);
    EXPECT_EQ(GetRelativeBearing(*race), 0.0);
    EXPECT_EQ(GetCheckpointName(*race, next), nullptr);
    EXPECT_EQ(GetCheckpointAlt(*race, next), 0.0);
    EXPECT_EQ(GetCheckpointRadius(*race, next), 0.0);
    EXPECT_EQ(GetCheckpointAltThreshold(*race, next), 0.0);
    double lon = 1.0, lat = 1.0;
    GetCheckpointPosRad(*race, next, lon, lat);
    EXPECT_TRUE(std::isfinite(lon) && std::isfinite(lat));
  };
  expectNeutral(0);  // empty list
  Checkpoint &c = Add(1.0, 0.0, "Gate");
  c.altitude = 1500.0;
  c.radius = 250.0;
  c.altitudeThreshold = 100.0;
  c.maxSpeed = 120.0;
  c.speedWarnDistance = 3000.0;
  expectNeutral(1);
  expectNeutral(-1);  // a negative index counts as beyond the list

  race->nextCheckpoint = 0;
  EXPECT_STREQ(GetCurrentName(*race), "Gate");
  EXPECT_EQ(GetCurrentAlt(*race), 1500.0);
  EXPECT_EQ(GetCurrentRadius(*race), 250.0);
  EXPECT_EQ(GetCurrentAltThreshold(*race), 100.0);
  EXPECT_EQ(GetCurrentMaxSpeed(*race), 120.0);
  EXPECT_EQ(GetCurrentSpeedWarnDistance(*race), 3000.0);
}

TEST_F(GeoTest, NonFiniteInputStaysDefined) {
  Add(std::nan(""), 0.0);
  EXPECT_EQ(GetBearingToCheckpoint(*race, 0), 0.0);
  EXPECT_EQ(TruncateToInt(1e300), INT_MAX);
  EXPECT_EQ(TruncateToInt(-1e300), INT_MIN);
  EXPECT_EQ(TruncateToInt(-2.7), -2);
}

TEST_F(GeoTest, AGoneRacerReadsNeutralDistances) {
  Add(1.0, 0.0);
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  sim().world.DeleteVessel(racer);
  EXPECT_EQ(GetDistanceToCheckpoint(*race, 0), 0.0);
}

}  // namespace
