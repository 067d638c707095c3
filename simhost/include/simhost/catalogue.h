// The stock solar system: bodies with their size, mass and rotation, and the surface bases with
// their landing pads, as scenarios name them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace simhost {

constexpr double kGravitationalConstant = 6.67259e-11;  // [m^3 kg^-1 s^-2]
constexpr double kMjdJ2000 = 51544.5;                   // the epoch of the rotation values [MJD]

struct BodySpec {
  std::string_view name;
  std::string_view parent;  // the body it circles; empty for the Sun
  double radius;            // mean radius [m]
  double mass;              // [kg]
  double rotationPeriod;    // sidereal [s]; negative: retrograde; 0: does not rotate
  double obliquity;         // angle between the rotation axis and the ecliptic north [rad]
  double equatorNode;       // longitude of the equator's ascending node on the ecliptic at J2000 [rad]
  double rotationOffset;    // rotation angle at J2000 [rad]
  double precessionPeriod;  // of the equator's node about the ecliptic north [days]; 0: none
  double distance;          // mean distance from the parent [m], for a coarse global position

  double Mu() const { return kGravitationalConstant * mass; }  // [m^3/s^2]
  double SurfaceGravity() const { return Mu() / (radius * radius); }
};

std::span<const BodySpec> StockBodies();
// Letter case ignored; null when the system has no such body.
const BodySpec *FindStockBody(std::string_view name);

struct PadOffset {
  double east;   // [m] from the base's centre
  double north;  // [m]
};

struct BaseSpec {
  std::string_view name;
  std::string_view body;
  double lon;  // centre [deg]
  double lat;  // [deg]
  std::span<const PadOffset> pads;
};

std::span<const BaseSpec> StockBases();
// The base of that name on that body (letter case ignored), or null.
const BaseSpec *FindBase(std::string_view body, std::string_view name);
// Longitude and latitude [rad] of pad `pad` (counted from 1) on a body of this radius [m]; none
// when the base has no such pad.
std::optional<std::array<double, 2>> PadPosition(const BaseSpec &base, int pad, double radius);

}  // namespace simhost
