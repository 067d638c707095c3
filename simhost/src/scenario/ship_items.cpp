// Generic ship items: which ones the stand-in acts on, which it only keeps.
#include "simhost/ship_items.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "simhost/text.h"
#include "simhost/units.h"

namespace simhost {
namespace {

// Sorts one line of a ship's block by its first word, stores its values in the ShipItems given,
// and returns an ItemKind or a refusal that says why. ReadShipItem trims the line, takes the key
// off with Word, lets ItemNamed turn it into an Item, and hands the rest to ReadStatus, ReadBase,
// ReadLists or ReadNumbers. Words are taken off the front of one shrinking view, so the order of
// the calls is the order of the fields. Values are stored as they are read, so a refused line may
// have set some of them already.
std::string_view Word(std::string_view &s) {
  std::size_t start = 0;
  while (start < s.size() && IsBlank(s[start])) ++start;
  s.remove_prefix(start);
  std::size_t n = 0;
  while (n < s.size() && !IsBlank(s[n])) ++n;
  const std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

// Plain decimals as scenarios write them ("-12.5", "6778000.0"), read from p on: with at most
// 15 digits the digits and the power of ten are both exact doubles, so one division rounds as
// from_chars does. True when one was read up to `end` or a blank, where p then stands; anything
// else (exponents, long mantissas, inf) is left to from_chars.
bool PlainDecimal(const char *&p, const char *end, double &out) {
  // The end is tested before the first character is looked at, so an empty word is fine. A lone
  // minus leaves count at 0 and is turned down below.
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int count = 0, fraction = -1;  // -1: no point yet; both stop counting past 15
  for (; p != end; ++p) {
    // The subtraction is unsigned, so characters below '0' wrap round to huge values and the one
    // test d < 10 picks out just the ten digits.
    const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (d < 10) {
      digits = digits * 10 + d;
      // Stops at 16, which stands for "too many". The digits of a very long number may wrap by
      // then, but the count makes the result unused.
      count += count <= 15;
      // Counts only once a point was seen: "-12.5" ends with digits 125, count 3 and fraction 1.
      fraction += fraction >= 0 && fraction <= 15;
    } else if (*p == '.' && fraction < 0 && count > 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  // A fraction of 0 means a point with nothing after it, as in "5.", and is left to from_chars
  // too. With at most 15 digits, fraction stays inside the table of powers.
  if (count == 0 || count > 15 || fraction == 0 || (p != end && !IsBlank(*p))) return false;
  static constexpr double kTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // For "-12.5" this is 125 / 10 = 12.5; the sign is put on afterwards.
  const double v = static_cast<double>(digits) / kTen[fraction < 0 ? 0 : fraction];
  out = negative ? -v : v;
  return true;
}

bool ToDouble(std::string_view w, double &out) {
  // from_chars takes no leading plus, so it is dropped first.
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  const char *p = w.data(), *end = w.data() + w.size();
  // PlainDecimal also stops happily at a blank, so p must be compared with the end: the whole of w
  // has to be the number.
  if (PlainDecimal(p, end, out) && p == end) return true;
  const auto [last, ec] = std::from_chars(w.data(), end, out);
  // from_chars reads "inf" and "nan" and stops quietly at trailing text, so both finiteness and
  // the end reached are checked.
  return !w.empty() && ec == std::errc() && last == end && std::isfinite(out);
}

// The next word of rest, taken off it, read as a number in the same pass that finds its end
// where it is a plain decimal; `ok` tells whether it is a number. Empty: no word left.
std::string_view NumberWord(std::string_view &rest, double &out, bool &ok) {
  const char *p = rest.data(), *end = p + rest.size();
  while (p != end && IsBlank(*p)) ++p;
  const char *start = p;
  // On failure p may stand inside the word but never beyond its end, so the loop below can go on
  // from there; start still marks where the word began.
  ok = PlainDecimal(p, end, out);
  if (!ok)
    while (p != end && !IsBlank(*p)) ++p;
  const std::string_view w(start, static_cast<std::size_t>(p - start));
  rest = std::string_view(p, static_cast<std::size_t>(end - p));
  // Second try for words such as "1e3" or "+5", which PlainDecimal declines though they are
  // numbers.
  if (!ok && !w.empty()) ok = ToDouble(w, out);
  return w;
}

// The whole word must be used up: "3.5" stops at the point and is refused, as is a value too large
// for int. A leading plus is not taken.
bool ToInt(std::string_view w, int &out) {
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return !w.empty() && ec == std::errc() && end == w.data() + w.size();
}

// Cut at 80 characters, so a long line cannot swell the message.
std::string Quoted(std::string_view s) { return "'" + std::string(s.substr(0, 80)) + "'"; }

// Parses one number per name from the rest of the line into out; nothing may follow them.
Result<> Numbers(std::string_view rest, double *out, std::initializer_list<const char *> names, std::string_view item) {
  // out needs room for one double per name. The longest list, ELEMENTS, has seven, which is the
  // size of v in ReadNumbers.
  int k = 0;
  for (const char *name : names) {
    bool ok = false;
    const std::string_view w = NumberWord(rest, out[k++], ok);
    // Tested before ok, which is false for a missing word as well: "POS 10" gets the message about
    // the count, "POS 10 x" the one about the latitude.
    if (w.empty()) return Refused(std::string(item) + " needs " + std::to_string(names.size()) + " numbers");
    if (!ok) return Refused(std::string(name) + " is not a number: " + Quoted(w));
  }
  if (!TrimBlanks(rest).empty())
    return Refused("unexpected " + Quoted(TrimBlanks(rest)) + " after " + std::string(item));
  return Done{};
}

// "d:r,name": a port, the partner's port and the partner.
bool Link(std::string_view w, DockLink &link) {
  // The first colon and the first comma split the word, so the vessel's name may hold more of
  // either: "0:1,A:B" gives ports 0 and 1 and the vessel "A:B".
  const std::size_t colon = w.find(':'), comma = w.find(',');
  if (colon == std::string_view::npos || comma == std::string_view::npos || comma < colon) return false;
  link.vessel = std::string(w.substr(comma + 1));
  return ToInt(w.substr(0, colon), link.dock) && ToInt(w.substr(colon + 1, comma - colon - 1), link.otherDock) &&
         link.dock >= 0 && link.otherDock >= 0 && !link.vessel.empty();
}

// The generic items by name. Names match by prefix, and no name is the prefix of another that
// shares its first letter, so the first letter picks the few to compare.
enum class Item {
  None,
  Status,
  Base,
  Pos,
  Heading,
  Alt,
  Airspeed,
  Mass,
  Rpos,
  Rvel,
  Elements,
  Arot,
  Vrot,
  Fuel,
  PrpLevel,
  DockInfo,
  Attached,
  FlightData,
  // Names that are known but whose values are not read; ReadShipItem reports them as Kept.
  Unmodelled
};

Item ItemNamed(std::string_view key) {
  // front() must not be called on an empty view.
  if (key.empty()) return Item::None;
  auto is = [&](std::string_view name) { return StartsWithNoCase(key, name); };
  // The cases are lower-case letters, and a name is compared only under its own letter. A new item
  // put under another case would fall through to None.
  switch (FoldCase(key.front())) {
    case 'a':
      return is("ALT")        ? Item::Alt
             : is("AIRSPEED") ? Item::Airspeed
             : is("AROT")     ? Item::Arot
             : is("ATTACHED") ? Item::Attached
                              : Item::None;
    case 'b':
      return is("BASE") ? Item::Base : Item::None;
    case 'd':
      return is("DOCKINFO") ? Item::DockInfo : Item::None;
    case 'e':
      return is("ELEMENTS") ? Item::Elements : Item::None;
    case 'f':
      return is("FUEL") ? Item::Fuel : is("FLIGHTDATA") ? Item::FlightData : Item::None;
    case 'h':
      return is("HEADING") ? Item::Heading : Item::None;
    case 'i':
      return is("IDS") ? Item::Unmodelled : Item::None;
    case 'm':
      return is("MASS") ? Item::Mass : Item::None;
    case 'n':
      return is("NAVFREQ") ? Item::Unmodelled : Item::None;
    case 'p':
      return is("POS") ? Item::Pos : is("PRPLEVEL") ? Item::PrpLevel : Item::None;
    case 'r':
      return is("RPOS") ? Item::Rpos : is("RVEL") ? Item::Rvel : Item::None;
    case 's':
      return is("STATUS") ? Item::Status : Item::None;
    case 't':
      return is("THLEVEL") ? Item::Unmodelled : Item::None;
    case 'v':
      return is("VROT") ? Item::Vrot : Item::None;
    case 'x':
      return is("XPDR") ? Item::Unmodelled : Item::None;
    default:
      return Item::None;
  }
}

using ItemResult = Result<ItemKind>;

ItemResult ReadStatus(std::string_view rest, ShipItems &ship) {
  const std::string_view status = Word(rest);
  if (StartsWithNoCase(status, "LANDED")) {
    ship.status = ShipStatus::Landed;
  } else if (StartsWithNoCase(status, "ORBITING")) {
    ship.status = ShipStatus::Orbiting;
  } else if (StartsWithNoCase(status, "FLYING")) {
    ship.status = ShipStatus::Flying;
  } else {
    return Refused("unknown STATUS " + Quoted(status) + " (Landed, Orbiting or Flying)");
  }
  const std::string_view body = Word(rest);
  // The body may be left out; ship.body then keeps the value it had.
  if (!body.empty()) ship.body = std::string(body);
  if (!TrimBlanks(rest).empty()) return Refused("unexpected " + Quoted(TrimBlanks(rest)) + " after STATUS");
  return ItemKind::Generic;
}

ItemResult ReadBase(std::string_view rest, ShipItems &ship) {
  // The base's name may hold blanks: "Brighton Beach:1".
  const std::string_view spec = TrimBlanks(rest);
  // Split at the last colon. With none, the whole text is the name and pad stays 0, meaning no pad
  // was given.
  const std::size_t colon = spec.rfind(':');
  ship.base = std::string(TrimBlanks(spec.substr(0, colon)));
  // Reset first, so that a pad from an earlier BASE line does not stay with the new base.
  ship.pad = 0;
  if (colon != std::string_view::npos && !ToInt(TrimBlanks(spec.substr(colon + 1)), ship.pad))
    return Refused("BASE: the pad is not a number: " + Quoted(spec.substr(colon + 1)));
  if (ship.base.empty()) return Refused("BASE needs a base name (BASE <name>:<pad>)");
  if (ship.pad < 0) return Refused("BASE: pads count from 1");
  return ItemKind::Generic;
}

// The items that are numbers and nothing else.
ItemResult ReadNumbers(Item item, std::string_view rest, ShipItems &ship) {
  double v[7] = {};  // filled by Numbers before any use
  auto numbers = [&](std::initializer_list<const char *> names, std::string_view name) {
    return Numbers(rest, v, names, name);
  };
  switch (item) {
    case Item::Pos:
      if (Result<> r = numbers({"longitude", "latitude"}, "POS"); !r) return r.problem();
      // Checked before anything is stored, so a refused POS leaves the ship's place as it was.
      if (v[1] < -90.0 || v[1] > 90.0) return Refused("latitude out of range: " + std::to_string(v[1]));
      ship.lon = v[0], ship.lat = v[1], ship.hasPos = true;
      return ItemKind::Generic;
    case Item::Heading:
      if (Result<> r = numbers({"heading"}, "HEADING"); !r) return r.problem();
      ship.heading = v[0];
      return ItemKind::Generic;
    case Item::Alt:
      if (Result<> r = numbers({"altitude"}, "ALT"); !r) return r.problem();
      ship.alt = v[0];
      return ItemKind::Generic;
    case Item::Airspeed:
      if (Result<> r = numbers({"airspeed"}, "AIRSPEED"); !r) return r.problem();
      if (v[0] < 0.0) return Refused("airspeed must not be negative");
      ship.airspeed = v[0];
      return ItemKind::Generic;
    case Item::Mass:
      if (Result<> r = numbers({"mass"}, "MASS"); !r) return r.problem();
      if (v[0] <= 0.0) return Refused("mass must be positive");
      ship.mass = v[0];
      return ItemKind::Generic;
    case Item::Rpos:
    case Item::Rvel: {
      const bool pos = item == Item::Rpos;
      if (Result<> r = numbers({"x", "y", "z"}, pos ? "RPOS" : "RVEL"); !r) return r.problem();
      // RPOS and RVEL come on separate lines, so each vector is put alone into a fresh state and
      // judged without the other.
      StateVector alone;
      (pos ? alone.r : alone.v) = VECTOR3{v[0], v[1], v[2]};
      if (std::optional<std::string> problem = StateProblem(alone))
        return Refused(std::string(pos ? "RPOS" : "RVEL") + ": " + *problem);
      (pos ? ship.rpos : ship.rvel) = VECTOR3{v[0], v[1], v[2]};
      return ItemKind::Generic;
    }
    case Item::Elements:
      if (Result<> r = numbers({"a", "e", "i", "node", "varpi", "L", "epoch"}, "ELEMENTS"); !r) return r.problem();
      if (v[1] < 0.0) return Refused("ELEMENTS: the eccentricity must not be negative");
      // An ellipse (e below 1) needs a positive axis, and e of exactly 1 has no usable one. An
      // axis of -7e6 is refused with e = 0.1 but passes with e = 1.5.
      if (v[0] == 0.0 || v[1] == 1.0 || (v[1] < 1.0 && v[0] < 0.0))
        return Refused("ELEMENTS: the semi-major axis and eccentricity give no orbit");
      // The five values from i to L are not all angles by position alone: v[2] to v[5] are
      // converted from degrees, while a, e and the epoch go in as read.
      ship.elements =
          OrbitalElements{v[0], v[1], v[2] * kRadPerDeg, v[3] * kRadPerDeg, v[4] * kRadPerDeg, v[5] * kRadPerDeg, v[6]};
      return ItemKind::Generic;
    case Item::Arot:
    case Item::Vrot: {
      const bool attitude = item == Item::Arot;
      if (Result<> r = numbers({"x", "y", "z"}, attitude ? "AROT" : "VROT"); !r) return r.problem();
      (attitude ? ship.arot : ship.vrot) = VECTOR3{v[0], v[1], v[2]};
      return ItemKind::Kept;
    }
    case Item::Fuel:
      if (Result<> r = numbers({"fuel level"}, "FUEL"); !r) return r.problem();
      ship.fuel = v[0];
      return ItemKind::Kept;
    default:
      // ReadShipItem sends only items that have a case above; the default covers the rest of the
      // enum.
      return ItemKind::Class;
  }
}

// The items that list tank levels or links to other vessels.
ItemResult ReadLists(Item item, std::string_view rest, ShipItems &ship) {
  switch (item) {
    case Item::PrpLevel:
      // i:level pairs; the first tank's level is the vessel's fuel.
      for (std::string_view w = Word(rest); !w.empty(); w = Word(rest)) {
        const std::size_t colon = w.find(':');
        int tank = 0;
        double level = 0.0;
        if (colon == std::string_view::npos || !ToInt(w.substr(0, colon), tank) ||
            !ToDouble(w.substr(colon + 1), level))
          return Refused("PRPLEVEL: expected tank:level, not " + Quoted(w));
        // "0:0.75 1:1" sets the fuel to 0.75. Levels of other tanks are checked for form but not
        // stored.
        if (tank == 0) ship.fuel = level;
      }
      return ItemKind::Kept;
    case Item::DockInfo:
      for (std::string_view w = Word(rest); !w.empty(); w = Word(rest)) {
        DockLink link;
        if (!Link(w, link)) return Refused("DOCKINFO: expected dock:dock,vessel, not " + Quoted(w));
        // Links are appended, so a second DOCKINFO line adds to the first, whereas a second
        // ATTACHED line replaces the link.
        ship.docks.push_back(std::move(link));
      }
      return ItemKind::Kept;
    case Item::Attached: {
      DockLink link;
      const std::string_view w = Word(rest);
      if (!Link(w, link) || !TrimBlanks(rest).empty()) return Refused("ATTACHED: expected child:parent,vessel");
      ship.attached = std::move(link);
      return ItemKind::Kept;
    }
    default:
      return ItemKind::Class;
  }
}

}  // namespace

Result<ItemKind> ReadShipItem(std::string_view line, ShipItems &ship) {
  line = TrimBlanks(line);
  // rest starts as a copy of the line, and Word takes the key off it; the readers see just what
  // follows the key.
  std::string_view rest = line;
  const Item item = ItemNamed(Word(rest));
  switch (item) {
    case Item::None:
      return ItemKind::Class;
    case Item::Status:
      return ReadStatus(rest, ship);
    case Item::Base:
      return ReadBase(rest, ship);
    case Item::PrpLevel:
    case Item::DockInfo:
    case Item::Attached:
      return ReadLists(item, rest, ship);
    case Item::FlightData:
      // Only the presence of the item is noted; the text after the key is not looked at.
      ship.flightData = true;
      return ItemKind::Kept;
    case Item::Unmodelled:
      return ItemKind::Kept;
    default:
      return ReadNumbers(item, rest, ship);
  }
}

}  // namespace simhost
