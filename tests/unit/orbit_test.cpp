// The stock system's catalogue, body rotation, two-body coasting and dates.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "simhost/catalogue.h"
#include "simhost/coast.h"
#include "simhost/mjd.h"
#include "simhost/orbit.h"

namespace {

using namespace simhost;
constexpr double kRad = std::numbers::pi / 180.0;

double Distance(const VECTOR3 &a, const VECTOR3 &b) { return vec::Norm(vec::Sub(a, b)); }

TEST(Catalogue, BodiesAndBases) {
  const BodySpec *earth = FindStockBody("earth");
  ASSERT_NE(earth, nullptr);
  EXPECT_EQ(earth->name, "Earth");
  EXPECT_NEAR(earth->SurfaceGravity(), 9.8203, 1e-4);
  EXPECT_NEAR(FindStockBody("Moon")->SurfaceGravity(), 1.623, 1e-3);
  EXPECT_LT(FindStockBody("Venus")->rotationPeriod, 0.0);  // retrograde
  const char *names[] = {"Sun", "Mercury", "Venus",    "Earth",    "Moon",   "Mars",  "Phobos", "Deimos", "Jupiter",
                         "Io",  "Europa",  "Ganymede", "Callisto", "Saturn", "Titan", "Uranus", "Neptune"};
  for (const char *n : names) {
    const BodySpec *b = FindStockBody(n);
    ASSERT_NE(b, nullptr) << n;
    EXPECT_GT(b->radius, 0.0) << n;
    EXPECT_TRUE(b->parent.empty() || FindStockBody(b->parent)) << n;
  }
  EXPECT_EQ(FindStockBody("Vulcan"), nullptr);

  ASSERT_NE(FindBase("Moon", "brighton beach"), nullptr);
  EXPECT_EQ(FindBase("Earth", "Brighton Beach"), nullptr);  // a base belongs to one body
  EXPECT_EQ(FindBase("Mars", "Olympus")->pads.size(), 3u);
  EXPECT_EQ(FindBase("Earth", "Cape Canaveral")->pads.size(), 10u);

  // Habana's second pad lies 60 m east and 120 m north of the centre.
  const BaseSpec &habana = *FindBase("Earth", "Habana");
  const auto pad = PadPosition(habana, 2, earth->radius);
  ASSERT_TRUE(pad);
  EXPECT_NEAR(((*pad)[0] - habana.lon * kRad) * earth->radius * std::cos(habana.lat * kRad), 60.0, 1e-6);
  EXPECT_NEAR(((*pad)[1] - habana.lat * kRad) * earth->radius, 120.0, 1e-6);
  EXPECT_FALSE(PadPosition(habana, 0, earth->radius));
  EXPECT_FALSE(PadPosition(habana, 5, earth->radius));
}

TEST(Dates, Forms) {
  EXPECT_EQ(*DateToMjd("MJD", 51982.029), 51982.029);
  EXPECT_NEAR(*DateToMjd("jd", 2451545.0), 51544.5, 1e-9);
  EXPECT_NEAR(*DateToMjd("JE", 2000.0), 51544.5, 1e-9);
  EXPECT_NEAR(*DateToMjd("JE", 2001.0), 51544.5 + 365.25, 1e-9);
  EXPECT_FALSE(DateToMjd("GPS", 1.0));
  EXPECT_FALSE(DateToMjd("MJD", NAN));
  EXPECT_DOUBLE_EQ(MjdAt(51544.5, 43200.0), 51545.0);
}

TEST(BodyRotation, FramesAndRates) {
  const BodySpec &earth = *FindStockBody("Earth");
  // At the epoch Earth's axis leans by the obliquity away from the ecliptic north towards -z
  // (the equator's node is the vernal equinox, +x).
  const BodyOrientation j2000 = OrientationAt(earth, kMjdJ2000);
  const VECTOR3 pole = j2000.rotation * VECTOR3{0, 1, 0};
  EXPECT_NEAR(pole.x, 0.0, 1e-12);
  EXPECT_NEAR(pole.y, std::cos(earth.obliquity), 1e-12);
  EXPECT_NEAR(pole.z, std::sin(earth.obliquity), 1e-12);

  // A place at rest on the equator moves east at the rotation speed, and is back after a
  // sidereal day (Mars: no precession moves its axis meanwhile).
  const double mjd = 55300.25;
  const SurfaceState still{0.3, 0.0, earth.radius, 0.0, 0.0, 0.0};
  const StateVector s0 = FromSurface(OrientationAt(earth, mjd), still);
  EXPECT_NEAR(vec::Norm(s0.v), 2 * std::numbers::pi * earth.radius / earth.rotationPeriod, 1e-3);
  const BodySpec &mars = *FindStockBody("Mars");
  const SurfaceState onMars{0.3, 0.2, mars.radius, 0.0, 0.0, 0.0};
  const VECTOR3 m0 = FromSurface(OrientationAt(mars, mjd), onMars).r;
  const VECTOR3 m1 = FromSurface(OrientationAt(mars, mjd + mars.rotationPeriod / kSecondsPerDay), onMars).r;
  EXPECT_LT(Distance(m0, m1), 0.01);

  // Surface to ecliptic and back, on bodies that turn either way and lean far; the rate matrix
  // against a finite difference of the rotation.
  for (const char *name : {"Earth", "Venus", "Uranus", "Moon", "Io"}) {
    const BodySpec &b = *FindStockBody(name);
    const BodyOrientation o = OrientationAt(b, mjd);
    const SurfaceState in{-2.5, 0.7, b.radius + 1500.0, 120.0, -40.0, 7.5};
    const SurfaceState out = ToSurface(o, FromSurface(o, in));
    EXPECT_NEAR(out.lon, in.lon, 1e-12) << name;
    EXPECT_NEAR(out.lat, in.lat, 1e-12) << name;
    EXPECT_NEAR(out.radius, in.radius, 1e-6) << name;
    EXPECT_NEAR(out.east, in.east, 1e-6) << name;
    EXPECT_NEAR(out.north, in.north, 1e-6) << name;
    EXPECT_NEAR(out.up, in.up, 1e-6) << name;
    const double dt = 1.0;  // [s]
    const BodyOrientation later = OrientationAt(b, mjd + dt / kSecondsPerDay);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(o.rate.m[i][j], (later.rotation.m[i][j] - o.rotation.m[i][j]) / dt, 1e-8) << name;
  }
}

struct OrbitCase {
  const char *what;
  StateVector s;
};

// Energy and angular momentum, which a coast keeps.
double Energy(const StateVector &s, double mu) { return vec::Dot(s.v, s.v) / 2 - mu / vec::Norm(s.r); }

TEST(KeplerOrbit, CoastsAndComesBack) {
  const double mu = FindStockBody("Earth")->Mu();
  const OrbitCase cases[] = {
      {"circular", {{6.771e6, 0, 0}, {0, 0, std::sqrt(mu / 6.771e6)}}},
      {"eccentric and inclined", {{7.0e6, 1.0e6, -2.0e6}, {-1500.0, 4000.0, 8200.0}}},
      {"low and fast, leaning", {{-4.0e6, 3.0e6, 3.9e6}, {2000.0, 6500.0, -3000.0}}},
  };
  for (const OrbitCase &c : cases) {
    const auto orbit = KeplerOrbit::FromState(c.s, mu);
    ASSERT_TRUE(orbit) << c.what;
    ASSERT_TRUE(std::isfinite(orbit->Period())) << c.what;
    const StateVector back = orbit->At(orbit->Period());
    EXPECT_LT(Distance(back.r, c.s.r), 1.0) << c.what;
    EXPECT_LT(Distance(back.v, c.s.v), 1e-3) << c.what;
    const VECTOR3 h0 = vec::Cross(c.s.r, c.s.v);
    for (double t : {13.0, 600.0, 2345.6, -777.0, 1.0e7}) {
      const StateVector s = orbit->At(t);
      EXPECT_NEAR(Energy(s, mu), Energy(c.s, mu), 1e-6 * std::abs(Energy(c.s, mu))) << c.what << " t=" << t;
      EXPECT_LT(Distance(vec::Cross(s.r, s.v), h0), 1e-7 * vec::Norm(h0)) << c.what << " t=" << t;
    }
  }
  // A circular orbit's period.
  EXPECT_NEAR(KeplerOrbit::FromState(cases[0].s, mu)->Period(),
              2 * std::numbers::pi * std::sqrt(std::pow(6.771e6, 3) / mu), 1e-6);
}

// The universal-variable coast against the classical Kepler's equation: elements advanced by
// their mean motion give the same state as coasting from the elements' state.
TEST(KeplerOrbit, AgreesWithKeplersEquation) {
  const double mu = FindStockBody("Earth")->Mu();
  struct Case {
    const char *what;
    OrbitalElements el;
  };
  const Case cases[] = {
      {"ellipse", {8.0e6, 0.2, 30 * kRad, 40 * kRad, 100 * kRad, 10 * kRad, 51544.5}},
      {"near circle, retrograde", {6.734919e6, 0.0009, 120 * kRad, 169 * kRad, 328 * kRad, 122 * kRad, 51544.5}},
      {"hyperbola", {-2.0e7, 1.6, 10 * kRad, 5 * kRad, 50 * kRad, 50 * kRad - 0.3, 51544.5}},
  };
  for (const Case &c : cases) {
    const auto start = KeplerOrbit::StateFromElements(c.el, mu);
    ASSERT_TRUE(start) << c.what;
    const auto orbit = KeplerOrbit::FromState(*start, mu);
    const double n = std::sqrt(mu / std::pow(std::abs(c.el.a), 3));  // mean motion [rad/s]
    for (double dt : {60.0, 1800.0, 5400.0}) {
      OrbitalElements later = c.el;
      later.L += n * dt;
      const StateVector expected = *KeplerOrbit::StateFromElements(later, mu);
      const StateVector got = orbit->At(dt);
      EXPECT_LT(Distance(got.r, expected.r), 1e-3) << c.what << " dt=" << dt;
      EXPECT_LT(Distance(got.v, expected.v), 1e-6) << c.what << " dt=" << dt;
    }
  }
  // The ascending node: at argument of latitude 0 the vessel crosses the ecliptic there, heading
  // north (+y in the left-handed frame).
  const OrbitalElements node{7.0e6, 0.0, 50 * kRad, 70 * kRad, 70 * kRad, 70 * kRad, 51544.5};
  const StateVector s = *KeplerOrbit::StateFromElements(node, mu);
  EXPECT_NEAR(s.r.x, 7.0e6 * std::cos(70 * kRad), 1e-3);
  EXPECT_NEAR(s.r.y, 0.0, 1e-3);
  EXPECT_NEAR(s.r.z, 7.0e6 * std::sin(70 * kRad), 1e-3);
  EXPECT_GT(s.v.y, 0.0);
}

// Far out on a hyperbola, and past a body on a path almost straight at it, a coast keeps its
// energy and angular momentum: the solver used to stop short of the answer (an escape read
// 1e116 m after 11 days) and to leave Kepler's equation no digits on a fast approach.
TEST(KeplerOrbit, HyperbolasKeepTheirEnergyFarOutAndPastTheBody) {
  struct Case {
    const char *what;
    const char *body;
    StateVector s;
    double t;
  };
  const Case cases[] = {
      {"an escape, 11 days on", "Earth", {{1e7, 0, 0}, {0, 0, 1e4}}, 1e6},
      {"an escape, 30 years on", "Earth", {{1e7, 0, 0}, {0, 0, 1e4}}, 1e9},
      {"an escape at a tenth of light speed, a year on", "Moon", {{2e6, 0, 0}, {0, 3e7, 0}}, 3.2e7},
      {"a fly-by of the Sun, almost straight at it", "Sun", {{1e12, 0, 0}, {-1e6, 1e4, 0}}, 2e6},
      {"a fly-by of Earth, a millionth of a radian off", "Earth", {{1e12, 0, 0}, {-1e6, 1.0, 0}}, 2e6},
      {"straight at Callisto, nearly there", "Callisto", {{1e8, 0, 0}, {-1778279.41, 0, 0}}, 51.314528180000018},
  };
  for (const Case &c : cases) {
    const double mu = FindStockBody(c.body)->Mu();
    const auto orbit = KeplerOrbit::FromState(c.s, mu);
    ASSERT_TRUE(orbit) << c.what;
    const StateVector s = orbit->At(c.t);
    const double scale = vec::Dot(c.s.v, c.s.v) / 2 + mu / vec::Norm(c.s.r);
    EXPECT_NEAR(Energy(s, mu), Energy(c.s, mu), 1e-6 * scale) << c.what;
    const VECTOR3 h0 = vec::Cross(c.s.r, c.s.v);
    EXPECT_LE(Distance(vec::Cross(s.r, s.v), h0), 1e-6 * vec::Norm(c.s.r) * vec::Norm(c.s.v)) << c.what;
  }
}

TEST(KeplerOrbit, FallsStraightAndRefusesNonsense) {
  const double mu = FindStockBody("Moon")->Mu();
  const double r0 = 1.738e6 + 10000.0;
  const auto fall = KeplerOrbit::FromState({{r0, 0, 0}, {0, 0, 0}}, mu);
  ASSERT_TRUE(fall);
  // Near the start the fall is the one under constant gravity.
  const StateVector s = fall->At(10.0);
  EXPECT_NEAR(s.r.x, r0 - 0.5 * mu / (r0 * r0) * 100.0, 0.01);
  EXPECT_NEAR(s.r.y, 0.0, 1e-9);

  EXPECT_FALSE(KeplerOrbit::FromState({{0, 0, 0}, {1, 0, 0}}, mu));
  EXPECT_FALSE(KeplerOrbit::FromState({{1e7, 0, 0}, {1, 0, 0}}, 0.0));
  EXPECT_FALSE(KeplerOrbit::FromState({{NAN, 0, 0}, {1, 0, 0}}, mu));
  EXPECT_FALSE(KeplerOrbit::StateFromElements({7e6, -0.1, 0, 0, 0, 0, 51544.5}, mu));
  EXPECT_FALSE(KeplerOrbit::StateFromElements({-7e6, 0.1, 0, 0, 0, 0, 51544.5}, mu));
  EXPECT_FALSE(KeplerOrbit::StateFromElements({7e6, 1.0, 0, 0, 0, 0, 51544.5}, mu));
}

// A glider let go at 1500 m with 220 m/s over the ground falls like a stone and comes to rest
// where it meets the mean sphere; a circular orbit keeps its height.
TEST(Coast, FallsAndTouchesDown) {
  const BodySpec &earth = *FindStockBody("Earth");
  const double mjd = 55245.7;
  const SurfaceState start{-82.45 * kRad,
                           22.99 * kRad,
                           earth.radius + 1500.0,
                           220.0 * std::sin(72 * kRad),
                           220.0 * std::cos(72 * kRad),
                           0.0};
  auto coast = Coast::Make(earth, mjd, 0.0, FromSurface(OrientationAt(earth, mjd), start));
  ASSERT_TRUE(coast);
  const SurfaceFix f0 = coast->At(0.0);
  EXPECT_NEAR(f0.alt, 1500.0, 1e-6);
  EXPECT_NEAR(f0.airspeed, 220.0, 1e-6);
  EXPECT_NEAR(f0.heading, 72 * kRad, 1e-9);
  EXPECT_FALSE(f0.landed);
  double t = 0.0;
  while (!coast->At(t).landed && t < 100.0) t += 0.02;
  const double fall = std::sqrt(2 * 1500.0 / earth.SurfaceGravity());  // flat ground, no rotation
  ASSERT_TRUE(coast->TouchdownTime());
  EXPECT_NEAR(*coast->TouchdownTime(), fall, 0.02 * fall);
  EXPECT_LE(*coast->TouchdownTime(), t);
  const SurfaceFix rest = coast->At(t + 50.0);
  EXPECT_TRUE(rest.landed);
  EXPECT_EQ(rest.alt, 0.0);
  EXPECT_EQ(rest.airspeed, 0.0);
  const double moved =
      std::acos(vec::Dot(SurfaceDirection(start.lon, start.lat), SurfaceDirection(rest.lon, rest.lat))) * earth.radius;
  EXPECT_NEAR(moved, 220.0 * fall, 0.03 * 220.0 * fall);
  // At rest it turns with the body.
  const StateVector still = coast->StateAt(t + 100.0);
  EXPECT_NEAR(vec::Norm(still.r), earth.radius, 1e-3);

  // Let go below the surface: at rest at once.
  const SurfaceState under{0.1, 0.2, earth.radius - 5.0, 0.0, 0.0, 0.0};
  auto buried = Coast::Make(earth, mjd, 3.0, FromSurface(OrientationAt(earth, MjdAt(mjd, 3.0)), under));
  EXPECT_TRUE(buried->At(3.0).landed);

  // So fast at a small moon that it would cross it between two frames: it comes down on the
  // near side when it reaches it, not on through the moon.
  const BodySpec &deimos = *FindStockBody("Deimos");
  auto plunge = Coast::Make(deimos, mjd, 0.0, {{1e8, 0, 0}, {-1e6, 0, 0}});
  ASSERT_TRUE(plunge);
  for (double tt = 0.0; tt < 200.0; tt += 0.02) plunge->At(tt);
  ASSERT_TRUE(plunge->TouchdownTime());
  EXPECT_NEAR(*plunge->TouchdownTime(), (1e8 - deimos.radius) / 1e6, 1e-3);
  EXPECT_TRUE(plunge->At(200.0).landed);
  EXPECT_NEAR(vec::Norm(plunge->StateAt(200.0).r), deimos.radius, 1e-3);

  const double r = earth.radius + 400e3;
  auto orbit = Coast::Make(earth, mjd, 0.0, {{r, 0, 0}, {0, 0, std::sqrt(earth.Mu() / r)}});
  for (double tt : {0.0, 600.0, 3000.0, 20000.0}) {
    EXPECT_NEAR(orbit->At(tt).alt, 400e3, 1e-3) << tt;
    EXPECT_FALSE(orbit->At(tt).landed);
  }
}

}  // namespace
