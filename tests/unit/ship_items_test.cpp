// The generic items of a ship block: what each sets, what is kept for the save, what is the class's.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "simhost/ship_items.h"

namespace {

using namespace simhost;

// Builds a ShipItems as a scenario reader would: lines go in one by one, and those answered as
// Kept are stored here by the caller. keptLines holds views, so the lines must outlive the result;
// the string literals passed in do.
ShipItems Read(std::initializer_list<const char *> lines) {
  ShipItems ship;
  for (const char *line : lines) {
    const simhost::Result<ItemKind> kind = ReadShipItem(line, ship);
    // A refused line is noted and the loop goes on. The problem is looked up just when there is
    // one, as a good result holds a kind instead.
    EXPECT_TRUE(kind.ok()) << line << ": " << (kind ? "" : kind.problem().message);
    if (kind && *kind == ItemKind::Kept) ship.keptLines.emplace_back(line);
  }
  return ship;
}

TEST(ShipItems, LandedOnAPad) {
  const ShipItems s = Read({"STATUS Landed Moon", "BASE Brighton Beach:3", "HEADING 174.13", "FUEL 1.000", "GEAR 1 1.0",
                            "NOSECONE 0 0.0000"});
  EXPECT_EQ(s.status, ShipStatus::Landed);
  EXPECT_EQ(s.body, "Moon");
  EXPECT_EQ(s.base, "Brighton Beach");
  EXPECT_EQ(s.pad, 3);
  EXPECT_EQ(s.heading, 174.13);
  EXPECT_EQ(*s.fuel, 1.0);
  // FUEL both sets a value and is kept as text: the double 1.0 alone could not give back the three
  // decimals of "1.000".
  EXPECT_EQ(s.keptLines, (std::vector<std::string_view>{"FUEL 1.000"}));
  EXPECT_EQ(s.classLines.size(), 0u);  // the caller keeps class lines
}

TEST(ShipItems, OrbitingWithEverything) {
  // The first line is in lower case on purpose: the item name and the status word must match
  // whatever their case.
  const ShipItems s = Read({"status orbiting Earth", "RPOS -236208.37 -6108112.27 2819159.58",
                            "RVEL -6277.716 -1669.486 -4127.136", "AROT 80.45 -42.60 139.61", "VROT 0.1 -0.02 0",
                            "PRPLEVEL 0:0.25 1:1.0", "IDS 0:1 100 1:2 100", "NAVFREQ 0 0", "XPDR 466", "THLEVEL 0:0.5",
                            "DOCKINFO 0:1,ISS 1:0,Tug", "ATTACHED 0:2,Carrier", "FLIGHTDATA"});
  EXPECT_EQ(s.status, ShipStatus::Orbiting);
  // Both vectors are optional and dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(s.rpos && s.rvel);
  EXPECT_EQ(s.rpos->y, -6108112.27);
  EXPECT_EQ(s.rvel->z, -4127.136);
  EXPECT_EQ(s.arot.z, 139.61);
  EXPECT_EQ(s.vrot.x, 0.1);
  // With 0:0.25 1:1.0 the fuel is the level of tank 0, neither the last one read nor a mean.
  EXPECT_EQ(*s.fuel, 0.25);
  ASSERT_EQ(s.docks.size(), 2u);
  EXPECT_EQ(s.docks[1].vessel, "Tug");
  // In "0:1,ISS" the first number is the ship's own dock and the second the dock of the other
  // vessel, hence 1.
  EXPECT_EQ(s.docks[0].otherDock, 1);
  EXPECT_EQ(s.attached->vessel, "Carrier");
  EXPECT_EQ(s.attached->otherDock, 2);
  // FLIGHTDATA has no value; its presence sets the flag. STATUS, RPOS and RVEL set values too but
  // are missing from the kept list below.
  EXPECT_TRUE(s.flightData);
  // Everything not modelled comes back as it was, in order.
  EXPECT_EQ(s.keptLines,
            (std::vector<std::string_view>{"AROT 80.45 -42.60 139.61", "VROT 0.1 -0.02 0", "PRPLEVEL 0:0.25 1:1.0",
                                           "IDS 0:1 100 1:2 100", "NAVFREQ 0 0", "XPDR 466", "THLEVEL 0:0.5",
                                           "DOCKINFO 0:1,ISS 1:0,Tug", "ATTACHED 0:2,Carrier", "FLIGHTDATA"}));
}

TEST(ShipItems, ElementsAndStandInItems) {
  const ShipItems s = Read({"STATUS Orbiting Moon", "ELEMENTS 2238000.0 0.00000 90.000 0.000 0.000 0.000 51544.5"});
  ASSERT_TRUE(s.elements);
  EXPECT_EQ(s.elements->a, 2238000.0);
  // The angles of ELEMENTS are turned into radians on reading: 90 degrees gives pi/2. The
  // semi-major axis and the epoch stay as written.
  EXPECT_NEAR(s.elements->i, 1.5707963, 1e-6);
  EXPECT_EQ(s.elements->epoch, 51544.5);
  const ShipItems f = Read({"STATUS Flying Mars", "POS -135.3 12.85", "ALT 2500", "AIRSPEED 240", "MASS 9000"});
  EXPECT_EQ(f.status, ShipStatus::Flying);
  EXPECT_TRUE(f.hasPos);
  // POS gives longitude before latitude, so 12.85 is the latitude, still in degrees at this stage.
  EXPECT_EQ(f.lat, 12.85);
  EXPECT_EQ(f.alt, 2500.0);
  EXPECT_EQ(f.airspeed, 240.0);
  EXPECT_EQ(*f.mass, 9000.0);
}

TEST(ShipItems, ClassLinesAndErrors) {
  ShipItems ship;
  for (const char *line : {"GEAR 1 1.0", "ARM_STATUS 0.5 0 0", "AFCMODE 7", "SKIN BLUE", "TANKCONFIG 1"})
    EXPECT_EQ(*ReadShipItem(line, ship), ItemKind::Class) << line;
  struct Case {
    const char *line;
    const char *words;
  };
  // Refusals by count, by form and by range. "POS 10 95" has its two numbers but a latitude beyond
  // 90, and "nan" is a word from_chars would take, so it must be turned down separately.
  const Case cases[] = {
      {"STATUS Hovering Earth", "unknown STATUS 'Hovering'"},
      {"POS 10", "POS needs 2 numbers"},
      {"POS 10 95", "latitude out of range"},
      {"RPOS 1 2 x", "z is not a number: 'x'"},
      {"RVEL 1 2 3 4", "unexpected '4'"},
      {"ELEMENTS 7e6 0.1 0 0 0 0", "7 numbers"},
      {"ELEMENTS 7e6 -0.1 0 0 0 0 51544.5", "eccentricity"},
      {"ELEMENTS -7e6 0.1 0 0 0 0 51544.5", "give no orbit"},
      {"BASE Habana:two", "pad"},
      {"BASE :2", "base name"},
      {"PRPLEVEL 0-1", "tank:level"},
      {"DOCKINFO 0:1", "dock:dock,vessel"},
      {"ATTACHED 0:x,Carrier", "child:parent,vessel"},
      {"AIRSPEED -3", "negative"},
      {"HEADING nan", "not a number"},
  };
  for (const Case &c : cases) {
    const simhost::Result<ItemKind> kind = ReadShipItem(c.line, ship);
    ASSERT_FALSE(kind.ok()) << c.line;
    const std::string &error = kind.problem().message;
    EXPECT_NE(error.find(c.words), std::string::npos) << c.line << ": " << error;
  }
}

// Numbers read on the short path for plain decimals must be the very doubles from_chars gives,
// so a read and saved scenario does not drift in the last bit.
TEST(ShipItems, NumbersAreReadAsFromCharsReadsThem) {
  // The edges of the short path: signed zeros, leading zeros, 15 and 16 digits, a point with no
  // digit on one side, exponents, and 1e400, which overflows a double and must be refused.
  std::vector<std::string> words = {"0",
                                    "-0",
                                    "0.0",
                                    "-0.000",
                                    "1",
                                    "+2.5",
                                    "007.10",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.1",
                                    "0.3",
                                    "-0.7",
                                    "6778000.0",
                                    "99999999999999.9",
                                    "0.000000000000001",
                                    "1.5e3",
                                    "-2E-4",
                                    ".5",
                                    "5.",
                                    "1e400",
                                    "12345678901234567890.5"};
  std::mt19937_64 random(14);
  char text[64];
  for (int k = 0; k < 20000; ++k) {
    const double v = std::uniform_real_distribution<double>(-1e7, 1e7)(random);
    // Gives 0 to 11 decimals; the longest text is 21 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 12), v);
    words.emplace_back(text);
  }
  for (const std::string &w : words) {
    ShipItems ship;
    const simhost::Result<ItemKind> kind = ReadShipItem("HEADING " + w, ship);
    // from_chars takes no leading plus while the reader does, so the sign is cut off for the
    // reference value alone.
    const std::string_view digits = w.front() == '+' ? std::string_view(w).substr(1) : std::string_view(w);
    double expected = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    // A word counts as a number if it is used up to its end and the value is finite; where
    // from_chars fails that, the reader must refuse as well.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(expected)) {
      EXPECT_FALSE(kind.ok()) << w;
      continue;
    }
    ASSERT_TRUE(kind.ok()) << w << ": " << kind.problem().message;
    ASSERT_EQ(*kind, ItemKind::Generic) << w;
    // -0.0 compares equal to 0.0, so a lost minus sign would pass the next check unseen.
    EXPECT_EQ(std::signbit(ship.heading), std::signbit(expected)) << w;
    EXPECT_EQ(ship.heading, expected) << w;
  }
}

}  // namespace
