// The sections that lay out the world at time 0: description, focus, ships and displays.
#include "reader.h"

#include <cstring>

#include "simhost/catalogue.h"
#include "simhost/units.h"

namespace simhost::scenario_reader {

void Reader::Description() {
  const std::size_t open = i_;
  for (++i_; i_ < out_.lines.size(); ++i_) {
    if (EqualsNoCase(Clean(i_), "END_DESC")) return;
    std::string_view line = out_.lines[i_];  // kept as written, for the save
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    out_.description.emplace_back(line);
  }
  throw Failure{Number(open), "BEGIN_DESC without END_DESC"};
}

void Reader::Focus() {
  const std::size_t open = i_;
  while (std::optional<std::string> line = SectionLine("END_FOCUS", open, "BEGIN_FOCUS")) {
    Words w(*line, Number(i_));
    const std::string key = *w.Next();
    if (!EqualsNoCase(key, "Ship")) throw Failure{Number(i_), "unknown item " + Quote(key) + " in BEGIN_FOCUS"};
    out_.focus = NameFrom(w, Number(i_), "focus vessel name");
    focusLine_ = Number(i_);
  }
}

void Reader::Ships() {
  const std::size_t open = i_;
  for (++i_;; ++i_) {
    if (i_ >= out_.lines.size()) throw Failure{Number(open), "BEGIN_SHIPS without END_SHIPS"};
    const std::string_view header = CleanView(out_.lines[i_]);
    if (header.empty()) continue;
    if (EqualsNoCase(header, "END_SHIPS")) return;
    // Built in its place: an entry is large, and a file that fails is thrown away whole.
    ShipEntry &ship = out_.ships.emplace_back();
    ship.line = Number(i_);
    const std::size_t colon = header.find(':');
    const std::string_view name = TrimBlanks(header.substr(0, colon));  // in the text, for the index
    ship.vessel.name = std::string(name);
    if (colon != std::string::npos) ship.vessel.className = std::string(TrimBlanks(header.substr(colon + 1)));
    if (ship.vessel.name.empty()) throw Failure{ship.line, "a ship needs a name (NAME:CLASS)"};
    // A section header here means END_SHIPS was left out; read as a ship it would mislead.
    if (ship.vessel.className.empty() && ship.vessel.name.size() > 6 &&
        EqualsNoCase(ship.vessel.name.substr(0, 6), "BEGIN_"))
      throw Failure{ship.line, "BEGIN_SHIPS of line " + std::to_string(Number(open)) + " has no END_SHIPS before " +
                                   ship.vessel.name.substr(0, ship.vessel.name.find(' '))};
    // Quotes enclose names elsewhere (focus, displays, events): a saved file could not name it.
    if (ship.vessel.name.front() == '"') throw Failure{ship.line, "a ship name must not begin with a quote"};
    if (colon != std::string::npos && ship.vessel.className.empty())
      throw Failure{ship.line, "ship " + ship.vessel.name + " has an empty class name"};
    if (const std::optional<std::size_t> known = shipIndex_.Add(name, out_.ships.size() - 1))
      throw Failure{ship.line, "ship " + ship.vessel.name + " is already defined at line " +
                                   std::to_string(out_.ships[*known].line)};
    ShipItems(ship);
  }
}

void Reader::ShipItems(ShipEntry &ship) {
  int statusLine = ship.line, baseLine = ship.line;
  keptLines_.clear();
  classLines_.clear();
  for (++i_; i_ < out_.lines.size(); ++i_) {
    const std::string_view line = CleanView(out_.lines[i_]);
    if (line.empty()) continue;
    const int n = Number(i_);
    // Every line of every ship is asked whether it ends it: the length answers most of them.
    if (line.size() == 3 && EqualsNoCase(line, "END")) {
      // Each list in one piece of the size it needs.
      ship.items.keptLines.assign(keptLines_.begin(), keptLines_.end());
      ship.items.classLines.assign(classLines_.begin(), classLines_.end());
      FinishShip(ship, statusLine, baseLine);
      return;
    }
    if (line.size() == 9 && EqualsNoCase(line, "END_SHIPS"))
      throw Failure{n, "ship " + ship.vessel.name + " has no END"};
    // A class may write any line, a NAME:CLASS one too; only a section of the file's own shows
    // that END (and END_SHIPS) were left out.
    if (const std::optional<std::string_view> section = OpensKnownSection(line))
      throw Failure{n, "ship " + ship.vessel.name + " of line " + std::to_string(ship.line) + " has no END before " +
                           std::string(*section)};
    const Result<ItemKind> kind = ReadShipItem(line, ship.items);
    if (!kind) throw Failure{n, kind.problem().message};
    switch (*kind) {
      case ItemKind::Generic:
        if (StartsWithNoCase(line, "STATUS")) statusLine = n;
        if (StartsWithNoCase(line, "BASE")) baseLine = n;
        break;
      case ItemKind::Kept:
        keptLines_.push_back(KeptText(i_));
        break;
      case ItemKind::Class:
        classLines_.push_back(ClassText(i_));
        break;
    }
  }
  throw Failure{ship.line, "ship " + ship.vessel.name + " has no END before the end of the file"};
}

// Kept lines go back as they were written, comment and all, without the blanks around them.
std::string_view Reader::KeptText(std::size_t index) const { return TrimBlanks(out_.lines[index]); }

// A class's line keeps its indent too: classes indent the lines that belong to the one above.
std::string_view Reader::ClassText(std::size_t index) const {
  std::string_view line = out_.lines[index];
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// The comment cut at ';' and the blanks around the rest removed, without a copy.
std::string_view Reader::CleanView(std::string_view raw) {
  const char *semicolon = NextSemicolon(raw.data());
  if (semicolon < raw.data() + raw.size()) raw = raw.substr(0, static_cast<std::size_t>(semicolon - raw.data()));
  return TrimBlanks(raw);
}

// Most lines hold no comment: one search finds the next ';' for every line up to it, instead of
// a search through each line.
const char *Reader::NextSemicolon(const char *from) {
  if (from < semicolonFrom_ || from > semicolon_) {
    semicolonFrom_ = from;
    const void *found = std::memchr(from, ';', static_cast<std::size_t>(textEnd_ - from));
    semicolon_ = found ? static_cast<const char *>(found) : textEnd_;
  }
  return semicolon_;
}

// The items that need the world: the body, the base and its pad; what the stand-in's own fields
// of the entry are.
void Reader::FinishShip(ShipEntry &ship, int statusLine, int baseLine) {
  ::simhost::ShipItems &it = ship.items;
  VesselInit &v = ship.vessel;
  const Body *body = world_.FindBody(it.body);
  if (!body) throw Failure{statusLine, "unknown body " + Quote(it.body)};
  v.body = body->name;
  v.landed = it.status == ShipStatus::Landed;
  v.orbiting = it.status == ShipStatus::Orbiting;
  v.heading = WrapTwoPi(it.heading * kRadPerDeg);
  v.alt = v.landed ? 0.0 : it.alt;
  v.airspeed = it.airspeed;
  v.mass = it.mass;
  double lon = it.lon, lat = it.lat;  // [deg]
  if (!it.base.empty()) {
    const BaseSpec *base = FindBase(body->name, it.base);
    if (!base) throw Failure{baseLine, "unknown base " + Quote(it.base) + " on " + body->name};
    it.base = std::string(base->name);
    if (it.pad > 0) {
      const std::optional<std::array<double, 2>> pad = PadPosition(*base, it.pad, body->radius);
      if (!pad)
        throw Failure{baseLine, it.base + " has pads 1 to " + std::to_string(base->pads.size()) + ", not " +
                                    std::to_string(it.pad)};
      lon = (*pad)[0] / kRadPerDeg;
      lat = (*pad)[1] / kRadPerDeg;
    } else {
      lon = base->lon;
      lat = base->lat;
    }
  }
  v.lon = lon * kRadPerDeg;
  v.lat = lat * kRadPerDeg;
  if (it.status == ShipStatus::Orbiting && !it.rpos && !it.elements && it.docks.empty() && !it.attached)
    throw Failure{statusLine, "ship " + ship.vessel.name + " is orbiting but has no RPOS and RVEL, or ELEMENTS"};
}

void Reader::Display(Words &header) {
  const std::size_t open = i_;
  DisplayBlock d;
  d.line = Number(i_);
  const std::string which = header.Need("display (Left, Right or a number)");
  if (const std::optional<int> side = ParseSide(which)) {
    d.side = *side;
  } else if (const std::optional<int> number = ParseInt(which); number && *number >= 1 && *number <= 99) {
    d.side = *number == 2 ? MFD_RIGHT : MFD_LEFT;
    if (*number >= 3) d.number = *number;
  } else {
    throw Failure{d.line, "unknown display side " + Quote(which) + " (Left, Right or a number)"};
  }
  d.vessel = header.Rest();
  if (!d.vessel.empty() && d.vessel.front() == '"') d.vessel = NameFrom(header, d.line, "vessel name");
  bool haveMode = false, haveType = false;
  for (++i_; i_ < out_.lines.size(); ++i_) {
    const std::string line = Clean(i_);
    if (line.empty()) continue;
    if (EqualsNoCase(line, "END_MFD")) break;
    Words w(line, Number(i_));
    const std::string key = *w.Next();
    if (EqualsNoCase(key, "TYPE") && !haveType) {
      d.type = w.Need("display type");
      haveType = true;
      if (!EqualsNoCase(d.type, "User")) {
        // One of the simulator's own modes: shown by its name, its lines kept.
        d.runnable = false;
        d.firstLine = i_ + 1;
        SkipTo("END_MFD", "BEGIN_MFD", open);
        break;
      }
      d.type = "User";
    } else if (EqualsNoCase(key, "MODE")) {
      d.mode = w.Rest();
      if (d.mode.empty()) throw Failure{Number(i_), "missing mode name"};
      haveMode = true;
      d.firstLine = i_ + 1;
      d.runnable = d.number == 0 && world_.HasMode(d.mode);
      if (!world_.HasMode(d.mode))
        out_.warnings.push_back({out_.file, Number(i_), UnknownMode(d.mode) + ": the display shows its name only"});
      SkipTo("END_MFD", "BEGIN_MFD", open);
      break;
    } else {
      throw Failure{Number(i_), "expected TYPE or MODE in BEGIN_MFD, not " + Quote(key)};
    }
  }
  if (i_ >= out_.lines.size()) throw Failure{Number(open), "BEGIN_MFD without END_MFD"};
  if (d.runnable && !haveMode) throw Failure{d.line, "a display of TYPE User needs a MODE line"};
  d.endLine = i_;
  if (!d.runnable)
    for (std::size_t k = d.firstLine; k < d.endLine; ++k) d.keptLines.emplace_back(TrimBlanks(out_.lines[k]));
  out_.displays.push_back(std::move(d));
}

std::string Reader::UnknownMode(const std::string &mode) const {
  std::string known;
  for (const std::string &m : world_.ModeNames()) known += (known.empty() ? "" : ", ") + m;
  return "no MFD mode named " + Quote(mode) +
         " (modes of the loaded plug-ins: " + (known.empty() ? std::string("none") : known) + ")";
}

}  // namespace simhost::scenario_reader
