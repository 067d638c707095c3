// The stock system's values. Rotation epochs and nodes are zero where the system gives none;
// Earth's rotation angle and precession make state vectors and recorded flights of the same
// moment agree (checked against recordings to a few metres).
#include "simhost/catalogue.h"

#include <cmath>

#include "simhost/text.h"
#include "simhost/units.h"

namespace simhost {
namespace {

// Keeps fixed tables of bodies, bases and landing pads and answers lookups into them. The tables
// have static storage, so the spans and pointers handed out stay valid for the whole run and are
// never the caller's to free. A base is found by body and name, then goes with a pad number and
// its body's radius to PadPosition, which turns metres on the ground into longitude and latitude.
constexpr double kDay = 86400.0;  // [s]

// Synchronous moons turn once per revolution.
constexpr BodySpec kBodies[] = {
    // name, parent, radius, mass, period, obliquity, node, offset, precession, distance
    {"Sun", "", 6.96e8, 1.9889194444e30, 25.38 * kDay, 0.1265364, 0.0, 0.0, 0.0, 0.0},
    {"Mercury", "Sun", 2.4394e6, 3.301880e23, 5067034.512, 0.0005931973805, 0.0, 0.0, 0.0, 5.7909e10},
    {"Venus", "Sun", 6.05184e6, 4.86855374e24, -20996797.02, 0.021624781, 0.0, 0.0, 0.0, 1.08209e11},
    {"Earth", "Sun", 6.37101e6, 5.973698968e24, 86164.10132, 0.4090928023, 0.0, 4.88948754, -9413040.4, 1.49598e11},
    {"Moon", "Earth", 1.738e6, 7.347673176382784e22, 2360588.15, 0.02692416821, 0.0, 0.0, 0.0, 3.844e8},
    {"Mars", "Sun", 3.39e6, 6.418542e23, 88642.66435, 0.4397415938, 0.0, 0.0, 0.0, 2.27939e11},
    {"Phobos", "Mars", 11.1e3, 10.8e15, 27553.83426, 0.0, 0.0, 0.0, 0.0, 9.376e6},
    {"Deimos", "Mars", 6.5e3, 1.8e15, 109074.8814, 0.0, 0.0, 0.0, 0.0, 2.3463e7},
    {"Jupiter", "Sun", 6.9911e7, 1.8986111e27, 13500.3, 0.05443758224, 0.0, 0.0, 0.0, 7.78547e11},
    {"Io", "Jupiter", 1.821e6, 8.933e22, 1.769138 * kDay, 0.0, 0.0, 0.0, 0.0, 4.217e8},
    {"Europa", "Jupiter", 1.565e6, 4.797e22, 3.551181 * kDay, 0.0, 0.0, 0.0, 0.0, 6.709e8},
    {"Ganymede", "Jupiter", 2.634e6, 1.482e23, 7.154553 * kDay, 0.0, 0.0, 0.0, 0.0, 1.0704e9},
    {"Callisto", "Jupiter", 2.403e6, 1.076e23, 16.689018 * kDay, 0.0, 0.0, 0.0, 0.0, 1.8827e9},
    {"Saturn", "Sun", 5.8232e7, 5.6846272e26, 38362.40004, 0.4665349048, 0.0, 0.0, 0.0, 1.43345e12},
    {"Titan", "Saturn", 2.575e6, 1.35e23, 15.945421 * kDay, 0.0, 0.0, 0.0, 0.0, 1.22187e9},
    {"Uranus", "Sun", 2.5362e7, 8.6832054e25, -62064.0, 1.436025521, 0.0, 0.0, 0.0, 2.87246e12},
    {"Neptune", "Sun", 2.4624e7, 1.024569e26, 57996.0, 0.49712071, 0.0, 0.0, 0.0, 4.49506e12},
};

constexpr PadOffset kHabanaPads[] = {{60, 0}, {60, 120}, {-60, 60}, {-60, 180}};
constexpr PadOffset kCanaveralPads[] = {{6851.61, -2367.58}, {6908.18, -2311.01}, {7070, -2234}, {7130, -2234},
                                        {7190, -2234},       {7250, -2234},       {7100, -2326}, {7160, -2326},
                                        {7220, -2326},       {7280, -2326}};
constexpr PadOffset kBrightonPads[] = {{200, 0},  {100, -173.21}, {-100, -173.21},
                                       {-200, 0}, {-100, 173.21}, {100, 173.21}};
constexpr PadOffset kOlympusPads[] = {{0, 0}, {100, 0}, {200, 0}};

// Longitude and latitude are in degrees here, east and north positive; PadPosition converts them
// to radians. Bases refer to their body by name alone, so that text must match an entry of
// kBodies.
constexpr BaseSpec kBases[] = {
    {"Habana", "Earth", -82.40, 23.00, kHabanaPads},
    {"Cape Canaveral", "Earth", -80.65165, 28.58438, kCanaveralPads},
    {"Brighton Beach", "Moon", -33.4375, 41.125, kBrightonPads},
    {"Olympus", "Mars", -135.43, 12.74, kOlympusPads},
};

}  // namespace

std::span<const BodySpec> StockBodies() { return kBodies; }

// Case is ignored, so "earth" finds Earth. An unknown name gives null, which callers must check
// before use.
const BodySpec *FindStockBody(std::string_view name) {
  for (const BodySpec &b : kBodies)
    if (EqualsNoCase(b.name, name)) return &b;
  return nullptr;
}

std::span<const BaseSpec> StockBases() { return kBases; }

// Both names must match, so bases on different bodies could share a name.
const BaseSpec *FindBase(std::string_view body, std::string_view name) {
  for (const BaseSpec &b : kBases)
    if (EqualsNoCase(b.body, body) && EqualsNoCase(b.name, name)) return &b;
  return nullptr;
}

std::optional<std::array<double, 2>> PadPosition(const BaseSpec &base, int pad, double radius) {
  // Pads count from 1. Testing pad < 1 first keeps a negative number from turning into a huge
  // index in the cast, and !(radius > 0.0) rejects NaN as well as zero and below.
  if (pad < 1 || static_cast<std::size_t>(pad) > base.pads.size() || !(radius > 0.0)) return std::nullopt;
  const PadOffset &p = base.pads[static_cast<std::size_t>(pad - 1)];
  const double lat = base.lat * kRadPerDeg + p.north / radius;
  // Circles of latitude shrink with the cosine, so the same metres span more longitude away from
  // the equator: 200 m east at Brighton Beach (latitude 41.125) is about 1.53e-4 rad, against
  // 1.15e-4 on the Moon's equator. The base's own latitude serves for all its pads.
  const double lon = base.lon * kRadPerDeg + p.east / (radius * std::cos(base.lat * kRadPerDeg));
  return std::array<double, 2>{lon, lat};
}

}  // namespace simhost
