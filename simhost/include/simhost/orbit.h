// Two-body motion around a body and the body's rotation. Scenarios give states in the ecliptic
// frame (left-handed: +x towards the vernal equinox, +y towards the ecliptic north, +z completing
// it); vessels fly in the body's rotating frame (longitude east, latitude, radius).
#pragma once

#include <optional>
#include <string>

#include "host/orbiter_api.h"
#include "simhost/catalogue.h"

namespace simhost {

namespace vec {
inline VECTOR3 Add(const VECTOR3 &a, const VECTOR3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VECTOR3 Sub(const VECTOR3 &a, const VECTOR3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VECTOR3 Scale(const VECTOR3 &a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double Dot(const VECTOR3 &a, const VECTOR3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VECTOR3 Cross(const VECTOR3 &a, const VECTOR3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(const VECTOR3 &a);
}  // namespace vec

struct Matrix3 {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  VECTOR3 operator*(const VECTOR3 &v) const;
  Matrix3 operator*(const Matrix3 &o) const;
  Matrix3 Transposed() const;
};

struct StateVector {
  VECTOR3 r{};  // position relative to the body [m]
  VECTOR3 v{};  // velocity [m/s]
};

// How far from its body's centre, and how fast, a state may put a vessel. No orbit about a body
// of the system lies beyond the Sun's sphere of influence, about a light-year; nothing flies
// faster than light. Within them the coast's squares and products of distances and speeds (up to
// 1e33) stay far from overflow.
inline constexpr double kMaxStateDistance = 1e16;      // [m]
inline constexpr double kMaxStateSpeed = 299792458.0;  // [m/s]

// What puts the state beyond them, or not finite, as a clause ("it lies 2e+20 m from the
// centre, farther than 1e+16 m"); nothing for a state a coast can fly.
std::optional<std::string> StateProblem(const StateVector &s);

// A place over the body's surface and the motion relative to the rotating body.
struct SurfaceState {
  double lon = 0.0;     // [rad], east positive
  double lat = 0.0;     // [rad]
  double radius = 0.0;  // from the body's centre [m]
  double east = 0.0;    // velocity components [m/s]
  double north = 0.0;
  double up = 0.0;
};

// The body's orientation at a date: from its rotating frame into the ecliptic frame, and how
// that rotation changes per second.
struct BodyOrientation {
  Matrix3 rotation;
  Matrix3 rate;  // d(rotation)/dt [1/s]
};
BodyOrientation OrientationAt(const BodySpec &body, double mjd);

SurfaceState ToSurface(const BodyOrientation &o, const StateVector &ecliptic);
StateVector FromSurface(const BodyOrientation &o, const SurfaceState &surface);

// Unit vector of a direction in the body's rotating frame.
VECTOR3 SurfaceDirection(double lon, double lat);

// ELEMENTS as scenarios give them, angles in radians here.
struct OrbitalElements {
  double a = 0.0;      // semi-major axis [m]; negative for a hyperbola
  double e = 0.0;      // eccentricity
  double i = 0.0;      // inclination [rad]
  double node = 0.0;   // longitude of the ascending node [rad]
  double varpi = 0.0;  // longitude of periapsis [rad]
  double L = 0.0;      // mean longitude at the epoch [rad]
  double epoch = 0.0;  // [MJD]
};

// A coasting trajectory around a point mass: Kepler's equation in universal variables, which
// holds for ellipses, hyperbolas and the straight fall alike. Each state is computed from the
// initial one, so nothing drifts.
class KeplerOrbit {
 public:
  // None for a non-positive mu, a position at the centre, or a state with a StateProblem.
  static std::optional<KeplerOrbit> FromState(const StateVector &initial, double mu);
  // The state at the epoch; none also for elements that give no orbit (e < 0, a of the wrong sign).
  static std::optional<StateVector> StateFromElements(const OrbitalElements &el, double mu);

  // The state dt seconds after the initial one (dt may be negative).
  StateVector At(double dt) const;
  // The time from the initial state until the trajectory comes in to `radius` from the centre,
  // when it does so before its closest approach; none when it recedes or stays farther out.
  std::optional<double> TimeToRadius(double radius) const;
  // [s]; infinity for an unbound trajectory.
  double Period() const { return period_; }
  const StateVector &Initial() const { return initial_; }
  double Mu() const { return mu_; }

 private:
  KeplerOrbit(const StateVector &initial, double mu);
  double SolveChi(double dt) const;
  // The state dt after the initial one, in legs where one would lose its digits; each leg
  // spends one of `budget`.
  StateVector Coasted(double dt, int &budget) const;

  StateVector initial_;
  double mu_ = 0.0;
  double r0_ = 0.0;
  double sigma0_ = 0.0;  // r0 . v0 / sqrt(mu)
  double alpha_ = 0.0;   // 1 / a [1/m]
  double period_ = 0.0;
};

}  // namespace simhost
