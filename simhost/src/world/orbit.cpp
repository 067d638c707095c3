// Body rotation and two-body coasting.
#include "simhost/orbit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace simhost {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDay = 86400.0;  // [s]
// Legs of one coast at most, and how far the terms of Kepler's equation may outgrow what they
// sum to before a leg is split (a million: six of its sixteen digits lost).
constexpr int kMaxLegs = 64;
constexpr double kDigitsKept = 1e6;

// Rotation about the y axis by a, and its derivative with respect to a; the sense is the one of
// the simulator's left-handed frames (x towards z is positive).
Matrix3 RotY(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Matrix3 r;
  r.m[0][0] = c, r.m[0][1] = 0, r.m[0][2] = -s;
  r.m[1][0] = 0, r.m[1][1] = 1, r.m[1][2] = 0;
  r.m[2][0] = s, r.m[2][1] = 0, r.m[2][2] = c;
  return r;
}

Matrix3 RotYRate(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Matrix3 r;
  r.m[0][0] = -s, r.m[0][1] = 0, r.m[0][2] = -c;
  r.m[1][0] = 0, r.m[1][1] = 0, r.m[1][2] = 0;
  r.m[2][0] = c, r.m[2][1] = 0, r.m[2][2] = -s;
  return r;
}

Matrix3 RotX(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Matrix3 r;
  r.m[1][1] = c, r.m[1][2] = -s;
  r.m[2][1] = s, r.m[2][2] = c;
  return r;
}

Matrix3 ScaleM(const Matrix3 &a, double k) {
  Matrix3 r = a;
  for (auto &row : r.m)
    for (double &x : row) x *= k;
  return r;
}

Matrix3 AddM(const Matrix3 &a, const Matrix3 &b) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j] + b.m[i][j];
  return r;
}

// Whole turns dropped first, so that a date years from the epoch keeps its precision.
double Turns(double days, double periodDays) {
  const double turns = days / periodDays;
  return kTwoPi * (turns - std::floor(turns));
}

bool Finite(const VECTOR3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Stumpff's functions C(z) and S(z).
void Stumpff(double z, double &c, double &s) {
  if (std::abs(z) < 1e-3) {
    c = 1.0 / 2 - z / 24 + z * z / 720 - z * z * z / 40320;
    s = 1.0 / 6 - z / 120 + z * z / 5040 - z * z * z / 362880;
  } else if (z > 0) {
    const double q = std::sqrt(z);
    c = (1 - std::cos(q)) / z;
    s = (q - std::sin(q)) / (q * z);
  } else {
    const double q = std::sqrt(-z);
    c = (std::cosh(q) - 1) / -z;
    s = (std::sinh(q) - q) / (q * -z);
  }
}

// Kepler's equation for the eccentric anomaly, elliptic and hyperbolic.
double EccentricAnomaly(double M, double e) {
  double E = e < 0.8 ? M + e * std::sin(M) : std::numbers::pi * (M < 0 ? -1 : 1);
  for (int k = 0; k < 100; ++k) {
    const double step = (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
    E -= step;
    if (std::abs(step) < 1e-15 * std::max(1.0, std::abs(E))) break;
  }
  return E;
}

double HyperbolicAnomaly(double M, double e) {
  double H = std::asinh(M / e);
  for (int k = 0; k < 200; ++k) {
    const double step = (e * std::sinh(H) - H - M) / (e * std::cosh(H) - 1);
    H -= step;
    if (std::abs(step) < 1e-15 * std::max(1.0, std::abs(H))) break;
  }
  return H;
}

}  // namespace

namespace {
BodyOrientation Compute(const BodySpec &body, double mjd);
}  // namespace

double vec::Norm(const VECTOR3 &a) { return std::sqrt(Dot(a, a)); }

VECTOR3 Matrix3::operator*(const VECTOR3 &v) const {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix3 Matrix3::operator*(const Matrix3 &o) const {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
  return r;
}

Matrix3 Matrix3::Transposed() const {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
  return r;
}

BodyOrientation OrientationAt(const BodySpec &body, double mjd) {
  // Every vessel around a body asks for the same moment within a frame: the last answer is kept.
  struct Last {
    const char *name = nullptr;
    double period = 0, tilt = 0, node = 0, offset = 0, precession = 0, mjd = 0;
    BodyOrientation o;
  };
  static thread_local Last last;
  if (last.name == body.name.data() && last.mjd == mjd && last.period == body.rotationPeriod &&
      last.tilt == body.obliquity && last.node == body.equatorNode && last.offset == body.rotationOffset &&
      last.precession == body.precessionPeriod)
    return last.o;
  last = {body.name.data(),
          body.rotationPeriod,
          body.obliquity,
          body.equatorNode,
          body.rotationOffset,
          body.precessionPeriod,
          mjd,
          Compute(body, mjd)};
  return last.o;
}

namespace {

BodyOrientation Compute(const BodySpec &body, double mjd) {
  const double days = mjd - kMjdJ2000;
  double node = body.equatorNode, nodeRate = 0.0;  // [rad], [rad/s]
  double precessed = 0.0;                          // how far the node moved since the epoch [rad]
  if (body.precessionPeriod != 0.0) {
    precessed = days / body.precessionPeriod * kTwoPi;
    node += precessed;
    nodeRate = kTwoPi / (body.precessionPeriod * kDay);
  }
  // The sidereal period is the one against the stars: the part of the precession along the axis
  // comes off the rotation angle.
  const double cosTilt = std::cos(body.obliquity);
  double spin = 0.0, spinRate = 0.0;  // [rad], [rad/s]
  if (body.rotationPeriod != 0.0) {
    spin = body.rotationOffset + Turns(days, body.rotationPeriod / kDay);
    spinRate = kTwoPi / body.rotationPeriod;
  }
  spin -= precessed * cosTilt;
  spinRate -= nodeRate * cosTilt;

  const Matrix3 tilt = RotX(body.obliquity);
  BodyOrientation o;
  o.rotation = RotY(node) * tilt * RotY(spin);
  o.rate =
      AddM(ScaleM(RotYRate(node) * tilt * RotY(spin), nodeRate), ScaleM(RotY(node) * tilt * RotYRate(spin), spinRate));
  return o;
}

}  // namespace

VECTOR3 SurfaceDirection(double lon, double lat) {
  const double cl = std::cos(lat);
  return {cl * std::cos(lon), std::sin(lat), cl * std::sin(lon)};
}

SurfaceState ToSurface(const BodyOrientation &o, const StateVector &s) {
  const Matrix3 back = o.rotation.Transposed();
  const VECTOR3 r = back * s.r;
  const VECTOR3 v = back * vec::Sub(s.v, o.rate * r);
  SurfaceState out;
  out.radius = vec::Norm(r);
  out.lon = std::atan2(r.z, r.x);
  out.lat = out.radius > 0.0 ? std::asin(std::clamp(r.y / out.radius, -1.0, 1.0)) : 0.0;
  const double sl = std::sin(out.lon), cl = std::cos(out.lon);
  const double sp = std::sin(out.lat), cp = std::cos(out.lat);
  out.east = -sl * v.x + cl * v.z;
  out.north = -sp * cl * v.x + cp * v.y - sp * sl * v.z;
  out.up = cp * cl * v.x + sp * v.y + cp * sl * v.z;
  return out;
}

StateVector FromSurface(const BodyOrientation &o, const SurfaceState &s) {
  const double sl = std::sin(s.lon), cl = std::cos(s.lon);
  const double sp = std::sin(s.lat), cp = std::cos(s.lat);
  const VECTOR3 r = vec::Scale(SurfaceDirection(s.lon, s.lat), s.radius);
  const VECTOR3 v{-sl * s.east - sp * cl * s.north + cp * cl * s.up, cp * s.north + sp * s.up,
                  cl * s.east - sp * sl * s.north + cp * sl * s.up};
  return {o.rotation * r, vec::Add(o.rotation * v, o.rate * r)};
}

KeplerOrbit::KeplerOrbit(const StateVector &initial, double mu) : initial_(initial), mu_(mu) {
  r0_ = vec::Norm(initial.r);
  sigma0_ = vec::Dot(initial.r, initial.v) / std::sqrt(mu);
  alpha_ = 2.0 / r0_ - vec::Dot(initial.v, initial.v) / mu;
  period_ =
      alpha_ > 0.0 ? kTwoPi / (std::sqrt(mu) * alpha_ * std::sqrt(alpha_)) : std::numeric_limits<double>::infinity();
}

std::optional<std::string> StateProblem(const StateVector &s) {
  if (!Finite(s.r) || !Finite(s.v)) return "its position or velocity is not a number";
  // Components first: a square of 1e200 would overflow on the way to the length.
  auto length = [](const VECTOR3 &v) {
    const double largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    return largest > 1e150 ? largest : vec::Norm(v);
  };
  char text[160];
  if (const double r = length(s.r); r > kMaxStateDistance) {
    std::snprintf(text, sizeof text, "it lies %.10g m from the centre, farther than %g m", r, kMaxStateDistance);
    return std::string(text);
  }
  if (const double v = length(s.v); v > kMaxStateSpeed) {
    std::snprintf(text, sizeof text, "it moves at %.10g m/s, faster than light (%.0f m/s)", v, kMaxStateSpeed);
    return std::string(text);
  }
  return std::nullopt;
}

std::optional<KeplerOrbit> KeplerOrbit::FromState(const StateVector &initial, double mu) {
  if (!(mu > 0.0) || !std::isfinite(mu) || StateProblem(initial)) return std::nullopt;
  if (!(vec::Norm(initial.r) > 0.0)) return std::nullopt;
  return KeplerOrbit(initial, mu);
}

double KeplerOrbit::SolveChi(double dt) const {
  const double sqrtMu = std::sqrt(mu_);
  // F(chi) = sqrt(mu) (t(chi) - dt) rises with chi (its slope is the radius), so a bracket and
  // Newton steps that fall back to halving always converge.
  auto F = [&](double chi, double &slope) {
    const double z = alpha_ * chi * chi;
    double c, s;
    Stumpff(z, c, s);
    slope = sigma0_ * chi * (1 - z * s) + (1 - alpha_ * r0_) * chi * chi * c + r0_;
    const double f = sigma0_ * chi * chi * c + (1 - alpha_ * r0_) * chi * chi * chi * s + r0_ * chi - sqrtMu * dt;
    return std::isfinite(f) ? f : (chi > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max());
  };
  if (dt == 0.0) return 0.0;
  double slope = 0.0;
  double guess = alpha_ > 0.0 ? sqrtMu * alpha_ * dt : sqrtMu * dt / r0_;
  if (alpha_ < 0.0) {
    // Far out on a hyperbola the time grows with the exponential of chi: the guess from its
    // logarithm is close where the straight-line one is too far by orders of magnitude.
    const double a = 1.0 / alpha_, sign = dt > 0 ? 1.0 : -1.0;
    const double q = -2.0 * mu_ * alpha_ * dt / (sigma0_ * sqrtMu + sign * std::sqrt(-mu_ * a) * (1 - r0_ * alpha_));
    const double hyperbolic = sign * std::sqrt(-a) * std::log(q);
    if (q > 1.0 && std::isfinite(hyperbolic)) guess = hyperbolic;
  }
  if (guess == 0.0) guess = dt > 0 ? 1e-12 : -1e-12;
  double lo = 0.0, hi = guess;
  if (dt < 0) std::swap(lo, hi);
  for (int k = 0; k < 200 && F(hi, slope) < 0; ++k) hi = hi > 0 ? hi * 2 : hi / 2 + 1.0;
  for (int k = 0; k < 200 && F(lo, slope) > 0; ++k) lo = lo < 0 ? lo * 2 : lo / 2 - 1.0;
  double chi = std::clamp(guess, lo, hi);
  // Newton's step where it shrinks the bracket fast, halving where it would leave it or crawl
  // (from far out on the steep side of a hyperbola each Newton step gains only a little): the
  // bracket at least halves every other step, so the solution is found within the steps given.
  double step = hi - lo, before = step;
  for (int k = 0; k < 400; ++k) {
    const double f = F(chi, slope);
    if (f == 0.0) return chi;
    (f < 0 ? lo : hi) = chi;
    const double newton = f / slope;
    const double next = chi - newton;
    const bool useful = std::isfinite(next) && next > lo && next < hi && std::abs(2 * newton) <= std::abs(before);
    before = step;
    step = useful ? newton : chi - 0.5 * (lo + hi);
    const double moved = chi - step;
    if (moved == chi || moved <= lo || moved >= hi || std::abs(step) <= 1e-15 * std::abs(chi)) return moved;
    chi = moved;
  }
  return chi;
}

StateVector KeplerOrbit::At(double dt) const {
  // An ellipse repeats: only the time into the current revolution matters.
  if (std::isfinite(period_)) dt = std::remainder(dt, period_);
  int budget = kMaxLegs;
  return Coasted(dt, budget);
}

StateVector KeplerOrbit::Coasted(double dt, int &budget) const {
  --budget;
  const double chi = SolveChi(dt);
  const double z = alpha_ * chi * chi;
  double c, s;
  Stumpff(z, c, s);
  const double sqrtMu = std::sqrt(mu_);
  // Coming in almost straight from far out and past the body, the terms of Kepler's equation
  // grow far beyond the time they sum to and leave it no digits: the coast is then flown in two
  // legs, each from where the one before ended, until every leg keeps its digits.
  const double largest =
      std::max(std::abs(sigma0_ * chi * chi * c), std::abs((1 - alpha_ * r0_) * chi * chi * chi * s));
  if (largest > kDigitsKept * (sqrtMu * std::abs(dt) + r0_ * std::abs(chi)) && budget >= 2) {
    const double half = 0.5 * dt;
    const StateVector middle = Coasted(half, budget);
    if (const std::optional<KeplerOrbit> rest = FromState(middle, mu_); rest && budget >= 1)
      return rest->Coasted(dt - half, budget);
    return middle;
  }
  const double f = 1 - chi * chi * c / r0_;
  const double g = dt - chi * chi * chi * s / sqrtMu;
  const VECTOR3 r = vec::Add(vec::Scale(initial_.r, f), vec::Scale(initial_.v, g));
  const double rn = std::max(vec::Norm(r), 1e-300);
  const double fdot = sqrtMu / (rn * r0_) * (z * chi * s - chi);
  const double gdot = 1 - chi * chi * c / rn;
  return {r, vec::Add(vec::Scale(initial_.r, fdot), vec::Scale(initial_.v, gdot))};
}

std::optional<double> KeplerOrbit::TimeToRadius(double radius) const {
  if (!(sigma0_ < 0.0)) return std::nullopt;  // receding: the closest approach is behind
  // The closest approach is h^2 / (mu (1 + e)), with e^2 = 1 - alpha h^2 / mu.
  const VECTOR3 h = vec::Cross(initial_.r, initial_.v);
  const double p = vec::Dot(h, h) / mu_;
  if (!(p / (1.0 + std::sqrt(std::max(0.0, 1.0 - p * alpha_))) < radius)) return std::nullopt;
  if (r0_ <= radius) return 0.0;
  // Until the radius is reached it falls; from then on to the closest approach it is below, and
  // after it rises (within one revolution): the first time it is below or rises is the one.
  auto there = [&](double t) {
    const StateVector s = At(t);
    return !(vec::Norm(s.r) >= radius && vec::Dot(s.r, s.v) < 0.0);
  };
  const double speed = vec::Norm(initial_.v);
  const double scale =
      std::min(speed > 0.0 ? r0_ / speed : std::numeric_limits<double>::infinity(), std::sqrt(r0_ * r0_ * r0_ / mu_));
  const double latest = std::isfinite(period_) ? period_ : 1e6 * scale;
  double lo = 0.0, hi = 1e-9 * scale;
  while (!there(hi)) {
    if (hi >= latest) return std::nullopt;
    lo = hi;
    hi = std::min(2 * hi, latest);
  }
  for (int k = 0; k < 200 && hi - lo > 1e-12 * hi; ++k) (there(0.5 * (lo + hi)) ? hi : lo) = 0.5 * (lo + hi);
  return hi;
}

std::optional<StateVector> KeplerOrbit::StateFromElements(const OrbitalElements &el, double mu) {
  const double values[] = {el.a, el.e, el.i, el.node, el.varpi, el.L, el.epoch, mu};
  for (double x : values)
    if (!std::isfinite(x)) return std::nullopt;
  if (!(mu > 0.0) || el.e < 0.0 || el.e == 1.0 || el.a == 0.0) return std::nullopt;
  const double e = el.e, A = std::abs(el.a);
  const double omega = el.varpi - el.node;  // argument of periapsis
  double M = el.L - el.varpi;               // mean anomaly at the epoch
  double xp, yp, vxp, vyp;                  // in the orbit's plane, x towards periapsis
  if (e < 1.0) {
    if (el.a < 0.0) return std::nullopt;
    M = std::remainder(M, kTwoPi);
    const double E = EccentricAnomaly(M, e);
    const double root = std::sqrt(1 - e * e);
    const double r = A * (1 - e * std::cos(E));
    const double k = std::sqrt(mu * A) / r;
    xp = A * (std::cos(E) - e), yp = A * root * std::sin(E);
    vxp = -k * std::sin(E), vyp = k * root * std::cos(E);
  } else {
    const double H = HyperbolicAnomaly(M, e);
    const double root = std::sqrt(e * e - 1);
    const double r = A * (e * std::cosh(H) - 1);
    const double k = std::sqrt(mu * A) / r;
    xp = A * (e - std::cosh(H)), yp = A * root * std::sinh(H);
    vxp = -k * std::sinh(H), vyp = k * root * std::cosh(H);
  }
  // Into the right-handed ecliptic frame (Z north), then y and z swapped for the left-handed one.
  const double cO = std::cos(el.node), sO = std::sin(el.node);
  const double cw = std::cos(omega), sw = std::sin(omega);
  const double ci = std::cos(el.i), si = std::sin(el.i);
  const VECTOR3 P{cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
  const VECTOR3 Q{-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};
  auto toFrame = [&](double a, double b) {
    const VECTOR3 rh = vec::Add(vec::Scale(P, a), vec::Scale(Q, b));
    return VECTOR3{rh.x, rh.z, rh.y};
  };
  return StateVector{toFrame(xp, yp), toFrame(vxp, vyp)};
}

}  // namespace simhost
