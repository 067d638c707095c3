// The sections that lay out the world at time 0: description, focus, ships and displays.
#include "reader.h"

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
  while (std::optional<std::string> header = SectionLine("END_SHIPS", open, "BEGIN_SHIPS")) {
    ShipEntry ship;
    ship.line = Number(i_);
    const std::size_t colon = header->find(':');
    ship.name = std::string(TrimBlanks(std::string_view(*header).substr(0, colon)));
    if (colon != std::string::npos)
      ship.className = std::string(TrimBlanks(std::string_view(*header).substr(colon + 1)));
    if (ship.name.empty()) throw Failure{ship.line, "a ship needs a name (NAME:CLASS)"};
    // A section header here means END_SHIPS was left out; read as a ship it would mislead.
    if (ship.className.empty() && ship.name.size() > 6 && EqualsNoCase(ship.name.substr(0, 6), "BEGIN_"))
      throw Failure{ship.line, "BEGIN_SHIPS of line " + std::to_string(Number(open)) + " has no END_SHIPS before " +
                                   ship.name.substr(0, ship.name.find(' '))};
    // Quotes enclose names elsewhere (focus, displays, events): a saved file could not name it.
    if (ship.name.front() == '"') throw Failure{ship.line, "a ship name must not begin with a quote"};
    if (colon != std::string::npos && ship.className.empty())
      throw Failure{ship.line, "ship " + ship.name + " has an empty class name"};
    for (const ShipEntry &other : out_.ships)
      if (other.name == ship.name)
        throw Failure{ship.line, "ship " + ship.name + " is already defined at line " + std::to_string(other.line)};
    ShipItems(ship);
    out_.ships.push_back(std::move(ship));
  }
}

void Reader::ShipItems(ShipEntry &ship) {
  for (++i_; i_ < out_.lines.size(); ++i_) {
    const std::string line = Clean(i_);
    if (line.empty()) continue;
    const int n = Number(i_);
    if (EqualsNoCase(line, "END")) return;
    if (EqualsNoCase(line, "END_SHIPS")) throw Failure{n, "ship " + ship.name + " has no END"};
    Words w(line, n);
    const std::string key = *w.Next();
    try {
      if (EqualsNoCase(key, "STATUS")) {
        const std::string status = w.Need("Landed or Flying");
        if (EqualsNoCase(status, "Landed")) {
          ship.landed = true;
        } else if (EqualsNoCase(status, "Flying")) {
          ship.landed = false;
        } else {
          throw Failure{n, "unknown STATUS " + Quote(status) + " (Landed or Flying)"};
        }
        if (std::optional<std::string> body = w.Next()) ship.body = *body;
        if (!sim_.world.FindBody(ship.body)) throw Failure{n, "unknown body " + Quote(ship.body)};
      } else if (EqualsNoCase(key, "POS")) {
        ship.lon = w.Number("longitude");
        ship.lat = Latitude(w);
      } else if (EqualsNoCase(key, "HEADING")) {
        ship.heading = w.Number("heading");
      } else if (EqualsNoCase(key, "ALT")) {
        ship.alt = w.Number("altitude");
      } else if (EqualsNoCase(key, "AIRSPEED")) {
        ship.airspeed = w.Number("airspeed");
        if (ship.airspeed < 0.0) throw Failure{n, "airspeed must not be negative"};
      } else if (EqualsNoCase(key, "MASS")) {
        ship.mass = w.Number("mass");
        if (*ship.mass <= 0.0) throw Failure{n, "mass must be positive"};
      } else {
        const bool header = line.find(':') != std::string::npos;
        throw Failure{n, "unknown item " + Quote(key) + " in ship " + ship.name + (header ? " (a missing END?)" : "")};
      }
      w.End(key);
    } catch (Failure &f) {
      if (f.line == 0) f.line = n;
      throw;
    }
  }
  throw Failure{ship.line, "ship " + ship.name + " has no END"};
}

void Reader::Display(Words &header) {
  const std::size_t open = i_;
  DisplayBlock d;
  d.line = Number(i_);
  try {
    d.side = SideFrom(header);
  } catch (Failure &f) {
    f.line = d.line;
    throw;
  }
  d.vessel = header.Rest();
  if (!d.vessel.empty() && d.vessel.front() == '"') d.vessel = NameFrom(header, d.line, "vessel name");
  bool user = true, haveMode = false;
  std::string type = "User";
  for (++i_; i_ < out_.lines.size(); ++i_) {
    const std::string line = Clean(i_);
    if (line.empty()) continue;
    if (EqualsNoCase(line, "END_MFD")) break;
    Words w(line, Number(i_));
    const std::string key = *w.Next();
    if (EqualsNoCase(key, "TYPE")) {
      type = w.Need("display type");
      user = EqualsNoCase(type, "User");
      if (!user) {
        // The simulator's own display types do not exist here; their blocks are passed over.
        out_.warnings.push_back({out_.file, d.line, "display type " + type + " is not available; block skipped"});
        SkipTo("END_MFD", "BEGIN_MFD", open);
        return;
      }
    } else if (EqualsNoCase(key, "MODE")) {
      d.mode = w.Rest();
      if (d.mode.empty()) throw Failure{Number(i_), "missing mode name"};
      if (!sim_.displays.FindMode(d.mode)) throw Failure{Number(i_), UnknownMode(d.mode)};
      haveMode = true;
      d.firstLine = i_ + 1;
      SkipTo("END_MFD", "BEGIN_MFD", open);
      break;
    } else {
      throw Failure{Number(i_), "expected TYPE or MODE in BEGIN_MFD, not " + Quote(key)};
    }
  }
  if (i_ >= out_.lines.size()) throw Failure{Number(open), "BEGIN_MFD without END_MFD"};
  if (!haveMode) throw Failure{d.line, "a display of TYPE User needs a MODE line"};
  d.endLine = i_;
  out_.displays.push_back(std::move(d));
}

std::string Reader::UnknownMode(const std::string &mode) const {
  std::string known;
  for (const MfdMode &m : sim_.displays.Modes()) known += (known.empty() ? "" : ", ") + m.name;
  return "no MFD mode named " + Quote(mode) +
         " (modes of the loaded plug-ins: " + (known.empty() ? std::string("none") : known) + ")";
}

}  // namespace simhost::scenario_reader
