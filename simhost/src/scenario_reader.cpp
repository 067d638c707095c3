// Reading scenario files: every section parsed into the model and checked before any of it is
// applied, so a bad file is refused whole with the file and line of the first problem.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "simhost/host_files.h"
#include "simhost/scenario.h"

namespace simhost {
namespace {

namespace fs = std::filesystem;

// Thrown inside the reader only; ParseScenario turns it into a ScenarioProblem.
struct Failure {
  // 0 when the thrower does not know the line, as in SideFrom and Latitude. The section that
  // called them fills it in before the failure leaves it.
  int line;
  std::string message;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns a view into the same characters, so the text behind s must outlive the result.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<double> ParseDouble(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars accepts "inf" and "nan" and stops without an error at trailing text, hence the
  // tests of the end and of finiteness.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "+3" and "-3" are taken, "2.5" is not, since the point is left over. The only limit on the value
// is the range of int.
std::optional<int> ParseInt(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

// The words of a line: blank-separated, or a "quoted text" for names with blanks.
class Words {
 public:
  // Keeps a view, not a copy: the line must live as long as the Words, which is why callers hold
  // the cleaned line in a variable of their own.
  Words(std::string_view text, int line) : rest_(text), line_(line) {}

  std::optional<std::string> Next() {
    rest_ = TrimView(rest_);
    if (rest_.empty()) return std::nullopt;
    // For "Big Bird" 5, quotes included, the first word is Big Bird and the next is 5. A quote
    // counts only at the start of a word; inside one it is an ordinary character.
    if (rest_.front() == '"') {
      const std::size_t close = rest_.find('"', 1);
      if (close == std::string_view::npos) throw Failure{line_, "a quote is not closed"};
      // Two quotes side by side give an empty word rather than none, so callers that need content
      // go through Need.
      std::string word(rest_.substr(1, close - 1));
      rest_.remove_prefix(close + 1);
      return word;
    }
    std::size_t n = 0;
    while (n < rest_.size() && !IsBlank(rest_[n])) ++n;
    std::string word(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return word;
  }

  // The next word, which must be there.
  std::string Need(const std::string &what) {
    std::optional<std::string> w = Next();
    // An empty quoted word counts as missing too.
    if (!w || w->empty()) throw Failure{line_, "missing " + what};
    return *w;
  }

  double Number(const std::string &what) {
    const std::string w = Need(what);
    const std::optional<double> v = ParseDouble(w);
    if (!v) throw Failure{line_, what + " is not a number: " + Quote(w)};
    return *v;
  }

  // Everything after the words taken so far, blanks around it removed.
  std::string Rest() const { return std::string(TrimView(rest_)); }
  // Looks without taking, so it can be asked before each optional word.
  bool AtEnd() const { return TrimView(rest_).empty(); }
  void End(const std::string &what) const {
    if (!AtEnd()) throw Failure{line_, "unexpected " + Quote(TrimView(rest_)) + " after " + what};
  }

 private:
  std::string_view rest_;
  int line_;
};

// A name as written after a keyword: quoted, or the rest of the line.
std::string NameFrom(Words &w, int line, const std::string &what) {
  // Rest only copies and takes nothing off w, so a quoted name is still there for Need to read.
  // For the same reason w is not at its end after an unquoted name, and callers must not call End
  // then.
  std::string rest = w.Rest();
  if (!rest.empty() && rest.front() == '"') {
    std::string name = w.Need(what);
    w.End(what);
    return name;
  }
  if (rest.empty()) throw Failure{line, "missing " + what};
  return rest;
}

// Knows no line number and throws 0 for an unknown side; Display and Events catch that and put in
// the line.
int SideFrom(Words &w) {
  const std::string word = w.Need("display side (Left or Right)");
  std::optional<int> side = ParseSide(word);
  if (!side) throw Failure{0, "unknown display side " + Quote(word) + " (Left or Right)"};
  return *side;
}

double Latitude(Words &w) {
  const double lat = w.Number("latitude");
  if (lat < -90.0 || lat > 90.0) throw Failure{0, "latitude out of range: " + FormatNumber(lat, 9)};
  return lat;
}

// Looks at the characters alone and never at the disk. An empty text passes, so RENDER may come
// without a label.
bool SafeFileName(std::string_view s) {
  return s.find('/') == std::string_view::npos && s.find('\\') == std::string_view::npos && s != "." && s != "..";
}

// Walks the lines once with the cursor i_, which all section methods share. Each is entered with
// i_ on its BEGIN line and must leave it on its END line, because the loop in Run then steps on by
// one. Results gather in out_, and names that refer to ships are checked only at the end.
class Reader {
 public:
  // Splits the whole text first, so any section can name a line by its index. Empty lines are kept
  // to hold the numbering true. The Sim is held by reference and must outlive the reader.
  Reader(std::string_view text, const std::string &file, const Sim &sim) : sim_(sim) {
    out_.file = file;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(start, end - start);
      // Files with CR LF line ends leave a CR here, which would otherwise go into the stored
      // lines.
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      out_.lines.emplace_back(raw);
      // Steps over the line break. With "a\nb" start goes 0, 2, 4 and the loop ends; a break at
      // the very end adds no extra empty line.
      start = end + 1;
    }
  }

  Scenario Run() {
    for (i_ = 0; i_ < out_.lines.size(); ++i_) {
      const std::string line = Clean(i_);
      if (line.empty()) continue;
      Words w(line, Number(i_));
      // Dereferenced without a test: a cleaned line that is not empty must hold at least one word.
      const std::string head = *w.Next();
      if (EqualsNoCase(head, "BEGIN_DESC")) {
        Description();
      } else if (EqualsNoCase(head, "BEGIN_FOCUS")) {
        Focus();
      } else if (EqualsNoCase(head, "BEGIN_SHIPS")) {
        Ships();
      } else if (EqualsNoCase(head, "BEGIN_MFD")) {
        Display(w);
      } else if (EqualsNoCase(head, "BEGIN_FLIGHTPLAN")) {
        FlightPlan(w);
      } else if (EqualsNoCase(head, "BEGIN_REPLAY")) {
        Replay(w);
      } else if (EqualsNoCase(head, "BEGIN_EVENTS")) {
        Events();
      } else if (head.size() > 6 && EqualsNoCase(std::string_view(head).substr(0, 6), "BEGIN_")) {
        // BEGIN_FOO is closed by END_FOO: substr(6) drops the "BEGIN_". A bare "BEGIN_" names no
        // section, and the length test sends it to the error below.
        SkipTo("END_" + head.substr(6), head);  // the simulator ignores sections it does not know
      } else {
        throw Failure{Number(i_), "unexpected line outside a section: " + Quote(line)};
      }
    }
    // Has to wait until every section is read, since a focus or a display may stand before the
    // ships it names.
    CheckReferences();
    // Moves the result out, so Run works once per Reader.
    return std::move(out_);
  }

 private:
  // Indexes count from 0, the lines in messages from 1.
  static int Number(std::size_t index) { return static_cast<int>(index + 1); }
  // Cleans a copy on each call; the stored lines stay as written, for the parts that are kept word
  // for word.
  std::string Clean(std::size_t index) const { return CleanScenarioLine(out_.lines[index]); }

  // Moves i_ to the line that closes the section opened at line `open` (i_ by default).
  void SkipTo(const std::string &end, const std::string &begin, std::optional<std::size_t> openAt = {}) {
    // Used for the message alone. Display has moved past its BEGIN line when it skips and so
    // passes that index itself; the search still starts after i_.
    const std::size_t open = openAt.value_or(i_);
    for (++i_; i_ < out_.lines.size(); ++i_)
      if (EqualsNoCase(Clean(i_), end)) return;
    throw Failure{Number(open), begin + " without " + end};
  }

  // The next non-empty line of a section, or none at its end line (i_ then stays on it).
  std::optional<std::string> SectionLine(const std::string &end, std::size_t open, const std::string &begin) {
    for (++i_; i_ < out_.lines.size(); ++i_) {
      std::string line = Clean(i_);
      if (line.empty()) continue;
      if (EqualsNoCase(line, end)) return std::nullopt;
      return line;
    }
    // Reports the opening line, which is more use than the end of the file where the search ran
    // out.
    throw Failure{Number(open), begin + " without " + end};
  }

  // Only the test for END_DESC uses the cleaned line. The text itself keeps its indents and its
  // empty lines, so SectionLine, which skips empty ones, will not do here.
  void Description() {
    const std::size_t open = i_;
    for (++i_; i_ < out_.lines.size(); ++i_) {
      if (EqualsNoCase(Clean(i_), "END_DESC")) return;
      std::string_view line = out_.lines[i_];  // kept as written, for the save
      while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
      out_.description.emplace_back(line);
    }
    throw Failure{Number(open), "BEGIN_DESC without END_DESC"};
  }

  void Focus() {
    const std::size_t open = i_;
    while (std::optional<std::string> line = SectionLine("END_FOCUS", open, "BEGIN_FOCUS")) {
      Words w(*line, Number(i_));
      const std::string key = *w.Next();
      if (!EqualsNoCase(key, "Ship")) throw Failure{Number(i_), "unknown item " + Quote(key) + " in BEGIN_FOCUS"};
      // A later Ship line replaces an earlier one.
      out_.focus = NameFrom(w, Number(i_), "focus vessel name");
      // Remembered because whether the ship exists is known only in CheckReferences.
      focusLine_ = Number(i_);
    }
  }

  void Ships() {
    const std::size_t open = i_;
    while (std::optional<std::string> header = SectionLine("END_SHIPS", open, "BEGIN_SHIPS")) {
      ShipEntry ship;
      ship.line = Number(i_);
      // The first colon splits the header: "Alpha:Glider" gives the name Alpha and the class
      // Glider. With no colon the whole line is the name and the class stays empty, which is
      // allowed; a colon with nothing after it is refused below.
      const std::size_t colon = header->find(':');
      ship.name = std::string(TrimView(std::string_view(*header).substr(0, colon)));
      if (colon != std::string::npos)
        ship.className = std::string(TrimView(std::string_view(*header).substr(colon + 1)));
      if (ship.name.empty()) throw Failure{ship.line, "a ship needs a name (NAME:CLASS)"};
      // Quotes enclose names elsewhere (focus, displays, events): a saved file could not name it.
      if (ship.name.front() == '"') throw Failure{ship.line, "a ship name must not begin with a quote"};
      if (colon != std::string::npos && ship.className.empty())
        throw Failure{ship.line, "ship " + ship.name + " has an empty class name"};
      // Names are compared exactly, so Alpha and ALPHA are two ships, although keywords ignore
      // case.
      for (const ShipEntry &other : out_.ships)
        if (other.name == ship.name)
          throw Failure{ship.line, "ship " + ship.name + " is already defined at line " + std::to_string(other.line)};
      // Leaves i_ on the ship's END, so the next SectionLine finds the next header or END_SHIPS.
      // The ship is added to the list only after its items were read, which is why the search
      // above cannot meet the ship itself.
      ShipItems(ship);
      out_.ships.push_back(std::move(ship));
    }
  }

  // Reads items until END, in any order; an item given twice keeps its last value. Whatever is
  // left out stays at the defaults of ShipEntry.
  void ShipItems(ShipEntry &ship) {
    for (++i_; i_ < out_.lines.size(); ++i_) {
      const std::string line = Clean(i_);
      if (line.empty()) continue;
      const int n = Number(i_);
      if (EqualsNoCase(line, "END")) return;
      // Caught by itself, so that the message speaks of the missing END and not of an unknown
      // item.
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
          // Also run when STATUS names no body, so the default body has to exist in the Sim as
          // well.
          if (!sim_.FindBody(ship.body)) throw Failure{n, "unknown body " + Quote(ship.body)};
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
          // A colon suggests that this is the next ship's header, such as "Beta:Glider" read while
          // still inside Alpha, so the message hints at a missing END.
          const bool header = line.find(':') != std::string::npos;
          throw Failure{n,
                        "unknown item " + Quote(key) + " in ship " + ship.name + (header ? " (a missing END?)" : "")};
        }
        // Nothing may follow an item's values: "ALT 5 6" is refused here.
        w.End(key);
      } catch (Failure &f) {
        // Caught by reference, so the plain throw passes on the same object with its line filled
        // in.
        if (f.line == 0) f.line = n;
        throw;
      }
    }
    throw Failure{ship.line, "ship " + ship.name + " has no END"};
  }

  // Ends in one of three ways: at END_MFD without a mode, which is refused; at MODE, which accepts
  // the block and jumps to its end; or at a TYPE other than User, which drops the block with a
  // warning.
  void Display(Words &header) {
    const std::size_t open = i_;
    DisplayBlock d;
    d.line = Number(i_);
    try {
      d.side = SideFrom(header);
    } catch (Failure &f) {
      // Set without testing for 0, because the side can only stand on the header line.
      f.line = d.line;
      throw;
    }
    // An empty name stands for the focus vessel. Unquoted, the rest of the line is the name,
    // blanks included; only a quoted one goes on to NameFrom to lose its quotes.
    d.vessel = header.Rest();
    if (!d.vessel.empty() && d.vessel.front() == '"') d.vessel = NameFrom(header, d.line, "vessel name");
    // TYPE may be left out: the block is then read as a User display.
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
        // The rest of the line and not one word, since a mode's name may hold blanks.
        d.mode = w.Rest();
        if (d.mode.empty()) throw Failure{Number(i_), "missing mode name"};
        if (!sim_.FindMode(d.mode)) throw Failure{Number(i_), UnknownMode(d.mode)};
        haveMode = true;
        // With endLine this marks the lines after MODE as a half-open range of indexes into
        // out_.lines. MODE at index 10 and END_MFD at 14 give 11 up to but not including 14; both
        // are equal when nothing lies between. The lines are not interpreted here.
        d.firstLine = i_ + 1;
        SkipTo("END_MFD", "BEGIN_MFD", open);
        break;
      } else {
        throw Failure{Number(i_), "expected TYPE or MODE in BEGIN_MFD, not " + Quote(key)};
      }
    }
    // True only when the loop ran out of lines; both breaks leave i_ on a line of the file, and
    // SkipTo throws by itself.
    if (i_ >= out_.lines.size()) throw Failure{Number(open), "BEGIN_MFD without END_MFD"};
    if (!haveMode) throw Failure{d.line, "a display of TYPE User needs a MODE line"};
    d.endLine = i_;
    out_.displays.push_back(std::move(d));
  }

  // Lists the modes that do exist, so that a misspelt name or a plug-in that was not loaded can be
  // told from the message.
  std::string UnknownMode(const std::string &mode) const {
    std::string known;
    for (const MfdMode &m : sim_.Modes()) known += (known.empty() ? "" : ", ") + m.name;
    return "no MFD mode named " + Quote(mode) +
           " (modes of the loaded plug-ins: " + (known.empty() ? std::string("none") : known) + ")";
  }

  // Waypoints are kept in the order written, and START may stand before, between or after them, or
  // be left out.
  void FlightPlan(Words &header) {
    const std::size_t open = i_;
    FlightPlanSection plan;
    plan.line = Number(i_);
    plan.vessel = NameFrom(header, plan.line, "vessel name");
    while (std::optional<std::string> line = SectionLine("END_FLIGHTPLAN", open, "BEGIN_FLIGHTPLAN")) {
      const int n = Number(i_);
      Words w(*line, n);
      const std::string key = *w.Next();
      try {
        if (EqualsNoCase(key, "START")) {
          plan.start = w.Number("start time");
          if (plan.start < 0.0) throw Failure{n, "start time must not be negative"};
        } else if (EqualsNoCase(key, "WAYPOINT")) {
          Waypoint p;
          p.lon = w.Number("longitude");
          p.lat = Latitude(w);
          p.alt = w.Number("altitude");
          p.airspeed = w.Number("airspeed");
          // Zero is refused here, although a ship's own AIRSPEED may be zero.
          if (p.airspeed <= 0.0) throw Failure{n, "a waypoint's airspeed must be positive"};
          plan.waypoints.push_back(p);
        } else {
          throw Failure{n, "unknown item " + Quote(key) + " in BEGIN_FLIGHTPLAN (START or WAYPOINT)"};
        }
        w.End(key);
      } catch (Failure &f) {
        if (f.line == 0) f.line = n;
        throw;
      }
    }
    if (plan.waypoints.empty()) throw Failure{plan.line, "a flight plan needs at least one WAYPOINT"};
    out_.flightPlans.push_back(std::move(plan));
  }

  void Replay(Words &header) {
    const std::size_t open = i_;
    ReplaySection replay;
    replay.line = Number(i_);
    replay.vessel = NameFrom(header, replay.line, "vessel name");
    // Lines count from 1, so 0 can mean that no FILE line was seen.
    int fileLine = 0;
    std::string written;
    while (std::optional<std::string> line = SectionLine("END_REPLAY", open, "BEGIN_REPLAY")) {
      const int n = Number(i_);
      Words w(*line, n);
      const std::string key = *w.Next();
      if (EqualsNoCase(key, "FILE")) {
        // The rest of the line, so a path with blanks needs no quotes.
        written = w.Rest();
        if (written.empty()) throw Failure{n, "missing replay file name"};
        fileLine = n;
      } else if (EqualsNoCase(key, "OFFSET")) {
        replay.offset = w.Number("offset");
        w.End(key);
      } else {
        throw Failure{n, "unknown item " + Quote(key) + " in BEGIN_REPLAY (FILE or OFFSET)"};
      }
    }
    if (!fileLine) throw Failure{replay.line, "a replay needs a FILE line"};
    // Loaded after the section's end, so FILE and OFFSET may come in either order.
    LoadReplay(replay, written, fileLine);
    out_.replays.push_back(std::move(replay));
  }

  void LoadReplay(ReplaySection &replay, const std::string &written, int line) {
    std::vector<fs::path> candidates{fs::path(written)};
    if (fs::path(written).is_relative()) {
      const fs::path dir = fs::path(out_.file).parent_path();
      // For the scenario runs/a.scn and FILE b.csv, b.csv is tried first from the working folder,
      // then runs/b.csv. An absolute path is tried once, and so is one from a scenario given by
      // its bare name, where both would be the same.
      if (!dir.empty()) candidates.push_back(dir / written);
    }
    for (const fs::path &p : candidates) {
      std::ifstream in(p, std::ios::binary);
      if (!in) continue;
      std::stringstream ss;
      ss << in.rdbuf();
      replay.file = p.string();
      ScenarioProblem problem;
      // The first file that opens decides: if its content is refused, the next candidate is not
      // tried. A ScenarioProblem is thrown and not a Failure because the fault lies in the
      // recording, with a file and line of its own.
      if (!ParseReplayCsv(ss.str(), replay.file, replay.samples, &problem)) throw problem;
      return;
    }
    throw Failure{line, "cannot open replay file " + Quote(written)};
  }

  void Events() {
    const std::size_t open = i_;
    while (std::optional<std::string> line = SectionLine("END_EVENTS", open, "BEGIN_EVENTS")) {
      const int n = Number(i_);
      try {
        // Kept in the order of the file; the times are not sorted or compared here.
        out_.events.push_back(Event(*line, n));
      } catch (Failure &f) {
        if (f.line == 0) f.line = n;
        throw;
      }
    }
  }

  ScenarioEvent Event(const std::string &line, int n) {
    Words w(line, n);
    ScenarioEvent e;
    e.line = n;
    e.time = w.Number("event time");
    if (e.time < 0.0) throw Failure{n, "event time must not be negative"};
    // Taken before the verb is read. Rest leaves the words in place, so source holds the whole
    // event without its time, such as "KEY Alpha Left N".
    e.source = w.Rest();
    const std::string verb = w.Need("event");
    if (EqualsNoCase(verb, "OPEN")) {
      e.verb = EventVerb::Open;
      e.vessel = w.Need("vessel name");
      e.side = SideFrom(w);
      e.text = w.Rest();
      if (e.text.empty()) throw Failure{n, "missing mode name"};
      if (!sim_.FindMode(e.text)) throw Failure{n, UnknownMode(e.text)};
      // Returns before the check at the end: Rest took nothing off w, so End would refuse the
      // mode's name as left over. INPUT, RENDER and SAVE return early for the same reason.
      return e;
    }
    if (EqualsNoCase(verb, "CLOSE")) {
      e.verb = EventVerb::Close;
      e.vessel = w.Need("vessel name");
      e.side = SideFrom(w);
    } else if (EqualsNoCase(verb, "KEY")) {
      e.verb = EventVerb::Key;
      e.vessel = w.Need("vessel name");
      e.side = SideFrom(w);
      const std::string key = w.Need("key");
      // Turned into a code while reading, so an unknown key is reported with its line before the
      // run starts.
      const std::optional<DWORD> code = KeyCode(key);
      if (!code) throw Failure{n, "unknown key " + Quote(key) + " (a letter, a digit, LBRACKET, RBRACKET or 0x..)"};
      e.key = *code;
    } else if (EqualsNoCase(verb, "INPUT")) {
      e.verb = EventVerb::Input;
      e.text = w.Rest();
      return e;
    } else if (EqualsNoCase(verb, "BUTTON")) {
      e.verb = EventVerb::Button;
      e.vessel = w.Need("vessel name");
      e.side = SideFrom(w);
      const std::string number = w.Need("button number");
      // Only the form is checked here, not whether the display has such a button.
      const std::optional<int> button = ParseInt(number);
      if (!button) throw Failure{n, "button number is not an integer: " + Quote(number)};
      e.button = *button;
      // Without this word the event is a press.
      if (std::optional<std::string> flag = w.Next()) {
        if (!EqualsNoCase(*flag, "RELEASE")) throw Failure{n, "unexpected " + Quote(*flag) + " (RELEASE?)"};
        e.release = true;
      }
    } else if (EqualsNoCase(verb, "SET")) {
      e.verb = EventVerb::Set;
      e.vessel = w.Need("vessel name");
      const std::string item = w.Need("item (POS, ALT, AIRSPEED, HEADING or MASS)");
      if (EqualsNoCase(item, "POS")) {
        e.item = SetItem::Pos;
        e.value = w.Number("longitude");
        // POS is the one item with two values: value holds the longitude and value2 the latitude.
        e.value2 = Latitude(w);
      } else if (EqualsNoCase(item, "ALT")) {
        e.item = SetItem::Alt;
        e.value = w.Number("altitude");
      } else if (EqualsNoCase(item, "AIRSPEED")) {
        e.item = SetItem::Airspeed;
        e.value = w.Number("airspeed");
        if (e.value < 0.0) throw Failure{n, "airspeed must not be negative"};
      } else if (EqualsNoCase(item, "HEADING")) {
        e.item = SetItem::Heading;
        e.value = w.Number("heading");
      } else if (EqualsNoCase(item, "MASS")) {
        e.item = SetItem::Mass;
        e.value = w.Number("mass");
        if (e.value <= 0.0) throw Failure{n, "mass must be positive"};
      } else {
        throw Failure{n, "unknown SET item " + Quote(item) + " (POS, ALT, AIRSPEED, HEADING or MASS)"};
      }
    } else if (EqualsNoCase(verb, "FOCUS")) {
      e.verb = EventVerb::Focus;
      e.vessel = w.Need("vessel name");
    } else if (EqualsNoCase(verb, "DELETE")) {
      e.verb = EventVerb::Delete;
      e.vessel = w.Need("vessel name");
    } else if (EqualsNoCase(verb, "CREATE")) {
      e.verb = EventVerb::Create;
      Create(w, e, n);
    } else if (EqualsNoCase(verb, "RENDER")) {
      e.verb = EventVerb::Render;
      e.text = w.Rest();
      if (!SafeFileName(e.text)) throw Failure{n, "a render label must be a plain file name: " + Quote(e.text)};
      return e;
    } else if (EqualsNoCase(verb, "SAVE")) {
      e.verb = EventVerb::Save;
      e.text = w.Rest();
      if (e.text.empty()) throw Failure{n, "missing scenario file name"};
      return e;
    } else if (EqualsNoCase(verb, "QUIT")) {
      e.verb = EventVerb::Quit;
    } else {
      throw Failure{n, "unknown event " + Quote(verb) +
                           " (OPEN, CLOSE, KEY, INPUT, BUTTON, SET, FOCUS, DELETE, CREATE, RENDER, SAVE, QUIT)"};
    }
    // Reached by the verbs whose words were taken one at a time; anything still left on the line
    // is an error.
    w.End(verb);
    return e;
  }

  // CREATE NAME[:CLASS] Landed|Flying BODY LON LAT [HEADING [ALT [AIRSPEED]]]
  void Create(Words &w, ScenarioEvent &e, int n) {
    // One word, so a name with blanks has to be quoted together with its class: "Big Bird:Glider".
    const std::string id = w.Need("NAME:CLASS");
    const std::size_t colon = id.find(':');
    e.ship.name = id.substr(0, colon);
    if (colon != std::string::npos) e.ship.className = id.substr(colon + 1);
    if (e.ship.name.empty()) throw Failure{n, "a vessel needs a name"};
    const std::string status = w.Need("Landed or Flying");
    if (EqualsNoCase(status, "Landed")) {
      e.ship.landed = true;
    } else if (EqualsNoCase(status, "Flying")) {
      e.ship.landed = false;
    } else {
      throw Failure{n, "unknown status " + Quote(status) + " (Landed or Flying)"};
    }
    // Must be given here, unlike in a ship's STATUS line, because the numbers follow it on the
    // same line.
    e.ship.body = w.Need("body");
    if (!sim_.FindBody(e.ship.body)) throw Failure{n, "unknown body " + Quote(e.ship.body)};
    e.ship.lon = w.Number("longitude");
    e.ship.lat = Latitude(w);
    // The three optional values are told apart by their order alone: "10 20 90 5000" after the
    // body is longitude, latitude, heading and altitude. An altitude therefore cannot be given
    // without a heading before it.
    if (!w.AtEnd()) e.ship.heading = w.Number("heading");
    if (!w.AtEnd()) e.ship.alt = w.Number("altitude");
    if (!w.AtEnd()) e.ship.airspeed = w.Number("airspeed");
    e.ship.line = n;
    e.vessel = e.ship.name;
  }

  // Matches case exactly. The pointer leads into out_.ships, so it must not be held while ships
  // are still being added.
  const ShipEntry *Ship(const std::string &name) const {
    for (const ShipEntry &s : out_.ships)
      if (s.name == name) return &s;
    return nullptr;
  }

  void CheckReferences() {
    if (!out_.focus.empty() && !Ship(out_.focus)) throw Failure{focusLine_, "focus on unknown ship " + out_.focus};
    for (const DisplayBlock &d : out_.displays) {
      // A display without a name needs some ship that can have the focus.
      if (d.vessel.empty() && out_.ships.empty()) throw Failure{d.line, "no focus vessel for this display"};
      if (!d.vessel.empty() && !Ship(d.vessel)) throw Failure{d.line, "display of unknown ship " + d.vessel};
    }
    std::vector<std::pair<std::string, int>> piloted;
    // Flight plans and replays share one list, so a ship can have one pilot of either kind. Plans
    // are entered first: a ship with both is reported at its replay's line, wherever the two stand
    // in the file.
    auto pilot = [&](const std::string &vessel, int line) {
      if (!Ship(vessel)) throw Failure{line, "pilot for unknown ship " + vessel};
      for (const auto &[name, other] : piloted)
        if (name == vessel)
          throw Failure{line, "ship " + vessel + " already has a pilot (line " + std::to_string(other) + ")"};
      piloted.emplace_back(vessel, line);
    };
    for (const FlightPlanSection &p : out_.flightPlans) pilot(p.vessel, p.line);
    for (const ReplaySection &r : out_.replays) pilot(r.vessel, r.line);
    for (const ScenarioEvent &e : out_.events) {
      // INPUT, RENDER, SAVE and QUIT name no vessel, and CREATE brings its own name, so none of
      // these is looked up.
      if (e.vessel.empty() || e.verb == EventVerb::Create || Ship(e.vessel)) continue;
      // A vessel missing from BEGIN_SHIPS is accepted if some CREATE event makes it, whatever the
      // times of the two events.
      const bool created = std::any_of(out_.events.begin(), out_.events.end(), [&](const ScenarioEvent &c) {
        return c.verb == EventVerb::Create && c.ship.name == e.vessel;
      });
      if (!created) throw Failure{e.line, "unknown vessel " + e.vessel};
    }
  }

  // Asked for bodies and modes only; being const, it cannot be changed by reading a file.
  const Sim &sim_;
  Scenario out_;
  // Index from 0 of the current line in out_.lines; Number turns it into the line shown in
  // messages.
  std::size_t i_ = 0;
  int focusLine_ = 0;
};

// One code may have two names, as "[" and LBRACKET do; the name is compared without regard to
// case.
struct KeyName {
  const char *name;
  DWORD code;
};

// The simulator's key codes are the keyboard's scan codes.
constexpr KeyName kKeys[] = {
    {"1", 0x02},        {"2", 0x03}, {"3", 0x04},        {"4", 0x05}, {"5", 0x06}, {"6", 0x07}, {"7", 0x08},
    {"8", 0x09},        {"9", 0x0A}, {"0", 0x0B},        {"Q", 0x10}, {"W", 0x11}, {"E", 0x12}, {"R", 0x13},
    {"T", 0x14},        {"Y", 0x15}, {"U", 0x16},        {"I", 0x17}, {"O", 0x18}, {"P", 0x19}, {"[", 0x1A},
    {"LBRACKET", 0x1A}, {"]", 0x1B}, {"RBRACKET", 0x1B}, {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20}, {"F", 0x21},
    {"G", 0x22},        {"H", 0x23}, {"J", 0x24},        {"K", 0x25}, {"L", 0x26}, {"Z", 0x2C}, {"X", 0x2D},
    {"C", 0x2E},        {"V", 0x2F}, {"B", 0x30},        {"N", 0x31}, {"M", 0x32},
};

}  // namespace

std::string ScenarioProblem::Text() const {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

std::optional<DWORD> KeyCode(std::string_view name) {
  // The table comes first, so "0" is the digit key and not a number; codes have to be written with
  // 0x.
  for (const KeyName &k : kKeys)
    if (EqualsNoCase(name, k.name)) return k.code;
  // The length test refuses a bare "0x".
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned value = 0;
    // Starts behind the prefix, which from_chars does not accept in base 16.
    const char *begin = name.data() + 2, *end = name.data() + name.size();
    const auto [p, ec] = std::from_chars(begin, end, value, 16);
    // "0x1E" gives the same code as "A". Values above 0xFFFF, trailing characters and overflow all
    // end as an unknown key.
    if (ec == std::errc() && p == end && value <= 0xFFFF) return static_cast<DWORD>(value);
  }
  return std::nullopt;
}

bool ParseReplayCsv(std::string_view text, const std::string &file, std::vector<ReplaySample> &samples,
                    ScenarioProblem *error) {
  samples.clear();
  // Every failure goes through here, so samples is empty whenever false is returned; error may be
  // null.
  auto fail = [&](int line, const std::string &message) {
    if (error) *error = {file, line, message};
    samples.clear();
    return false;
  };
  int number = 0;
  bool firstRow = true;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimView(text.substr(start, end - start));
    start = end + 1;
    // Counted before empty lines are skipped, so messages give the line as an editor shows it.
    ++number;
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    // Empty fields are kept: "1,,3" gives three, and a comma at the end of the row adds one more,
    // so both the count and the number test can catch them.
    for (;;) {
      const std::size_t comma = line.find(',', from);
      fields.push_back(
          TrimView(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from)));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    // A first row that does not start with a number names the columns.
    const bool header = firstRow && !ParseDouble(fields[0]);
    // Only the first row that is not empty may be a header; a later row of text is refused like
    // any other bad row.
    firstRow = false;
    if (header) continue;
    if (fields.size() != 6)
      return fail(number, "expected 6 values t,lon,lat,alt,airspeed,heading, found " + std::to_string(fields.size()));
    double v[6];
    for (std::size_t k = 0; k < 6; ++k) {
      const std::optional<double> d = ParseDouble(fields[k]);
      if (!d) return fail(number, "not a number: " + Quote(fields[k]));
      v[k] = *d;
    }
    if (v[2] < -90.0 || v[2] > 90.0) return fail(number, "latitude out of range");
    // Two rows may share a time; only a step back is refused, so the times in samples never
    // decrease.
    if (!samples.empty() && v[0] < samples.back().t) return fail(number, "time goes backwards");
    samples.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
  }
  // A file with nothing but a header ends here too. No single line is to blame, so the line is 0.
  if (samples.empty()) return fail(0, "no rows in the recorded flight");
  return true;
}

std::optional<Scenario> ParseScenario(std::string_view text, const std::string &file, const Sim &sim,
                                      ScenarioProblem *error) {
  // The Reader lives inside the try, so after any throw its half-filled scenario is gone and the
  // caller gets none at all.
  try {
    Reader reader(text, file, sim);
    return reader.Run();
  } catch (const Failure &f) {
    if (error) *error = {file, f.line, f.message};
  } catch (const ScenarioProblem &p) {
    // Comes from LoadReplay and already names the recording's file and line, so it is passed on
    // unchanged.
    if (error) *error = p;
  } catch (const std::exception &x) {
    // Exceptions from the standard library, such as running out of memory, become an ordinary
    // problem without a line.
    if (error) *error = {file, 0, x.what()};
  }
  return std::nullopt;
}

std::optional<Scenario> ReadScenario(const std::string &path, const Sim &sim, ScenarioProblem *error) {
  std::error_code ec;
  // Asked first because on some systems a folder can be opened as a stream and fails only on
  // reading. With ec a missing path does not throw but goes on to the open below, which reports
  // it.
  if (fs::is_directory(path, ec)) {
    if (error) *error = {path, 0, "is a folder, not a scenario file"};
    return std::nullopt;
  }
  // Binary, so line ends arrive as they are in the file; the Reader takes off the CR itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = {path, 0, "cannot open the scenario file"};
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseScenario(ss.str(), path, sim, error);
}

}  // namespace simhost
