// The scenario reader's parts, one file each:
//   reader.cpp    the walk over the lines and the sections it knows by their BEGIN line, the
//                 checks across sections (a focus on no ship falls back to the first ship),
//                 ParseScenario and ReadScenario
//   words.cpp     numbers, names, sides and statuses as the lines write them
//   sections.cpp  BEGIN_DESC, BEGIN_FOCUS, BEGIN_SHIPS and BEGIN_MFD; a ship's block ends only at
//                 END, and any line of it that is no generic item is the class's
//   pilots.cpp    BEGIN_FLIGHTPLAN and BEGIN_REPLAY
//   events.cpp    BEGIN_EVENTS
//   ghosts.cpp    BEGIN_GHOST
//   simulator.cpp BEGIN_ENVIRONMENT (a Date that gives no date flies the default one), the
//                 sections kept as they came and plug-in blocks (BEGIN_<plug-in> ... END), what
//                 ships need of the whole file (orbits at the date, recorded flights, docked places),
//                 and the files sections name: found by the rules of scenario_paths.h, each read
//                 once however many sections name it (FindNamed, RecordingAt, RowsAt, GhostRunAt)
//   replay_csv.cpp, keys.cpp  recorded flights and key names
// Beside the reader: ship_items.cpp reads a ship block's generic items, docked_groups.cpp finds
// the ships that move together.
//
// Where a change goes:
//   a new section  its model in scenario.h (a member of Scenario), a row of kSections and a
//                  method here with its branch in Reader::Run, its checks against other sections
//                  in CheckReferences, what it does at time 0 or later in player.cpp, and how a
//                  save writes it in writer.cpp
//   a new ship item  ship_items.cpp (Item, ItemNamed and the Read* that takes its kind); what a
//                  save must give back of it goes into the player's KeptShip
//   a new event    Reader::Event, EventVerb, ScenarioPlayer::Apply
//   a new plug-in callback on scenarios  PluginExports and LoadPlugin (modules/), what the
//                  reader needs to know of it in ScenarioWorld::PluginState, the call in the player
//                  or the writer
// A state, date or recorded sample beyond what a flight can be (orbit.h, mjd.h,
// flight_recording.h) is refused at its line, as a number that is not one is.
// A problem of the file throws Failure inside the reader; ParseScenario, its boundary, turns it
// into the Result every caller gets. What the reader asks of the world is ScenarioWorld. A line
// the stand-in keeps without acting on it is said in Scenario::notes (verbose output).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "simhost/displays.h"
#include "simhost/scenario.h"
#include "simhost/text.h"

namespace simhost::scenario_reader {

// Thrown inside the reader only; ParseScenario turns it into its Problem. `file` is empty for a
// line of the scenario itself, else the file it names that holds the problem.
struct Failure {
  Failure(int at, std::string what, std::string in = {}) : line(at), message(std::move(what)), file(std::move(in)) {}
  int line;
  std::string message;
  std::string file;
};

// A problem of another file the scenario names, thrown as the reader's own.
[[noreturn]] inline void Fail(const Problem &p) { throw Failure{p.line, p.message, p.file}; }

// What a BEGIN_ line opens. Kept: written back as it came, up to END_<name>; KeptToEnd: the
// same up to a plain END; PluginBlock: any other name, a plug-in's block up to END (or END_<name>).
enum class SectionKind {
  None,
  Description,
  Focus,
  Ships,
  Environment,
  Display,
  FlightPlan,
  Replay,
  Ghost,
  Events,
  Kept,
  KeptToEnd,
  PluginBlock
};
SectionKind SectionOf(std::string_view head);
// The BEGIN_ word of a cleaned line that can only open a section this reader knows; none for
// any other line. A block that meets one has lost its end line.
std::optional<std::string_view> OpensKnownSection(std::string_view line);

std::optional<double> ParseDouble(std::string_view s);
std::optional<int> ParseInt(std::string_view s);
std::string Quote(std::string_view s);

// The words of a line: blank-separated, or a "quoted text" for names with blanks.
class Words {
 public:
  Words(std::string_view text, int line) : rest_(text), line_(line) {}

  std::optional<std::string> Next() {
    rest_ = TrimBlanks(rest_);
    if (rest_.empty()) return std::nullopt;
    if (rest_.front() == '"') {
      const std::size_t close = rest_.find('"', 1);
      if (close == std::string_view::npos) throw Failure{line_, "a quote is not closed"};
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
  std::string Rest() const { return std::string(TrimBlanks(rest_)); }
  // The same as a view into the text the words were read from.
  std::string_view RestView() const { return TrimBlanks(rest_); }
  bool AtEnd() const { return TrimBlanks(rest_).empty(); }
  void End(const std::string &what) const {
    if (!AtEnd()) throw Failure{line_, "unexpected " + Quote(TrimBlanks(rest_)) + " after " + what};
  }

 private:
  std::string_view rest_;
  int line_;
};

// A name as written after a keyword: quoted, or the rest of the line.
std::string NameFrom(Words &w, int line, const std::string &what);
int SideFrom(Words &w);
double Latitude(Words &w);
// Landed (true) or Flying; `item` names the word in the message about anything else.
bool LandedFrom(Words &w, int line, const std::string &item);
bool SafeFileName(std::string_view s);

// Ship names to their index in Scenario::ships, in one open-addressed array: a scenario of
// thousands of ships allocates once for them. The names are views that must outlive the index.
class ShipNames {
 public:
  void Reserve(std::size_t ships);
  // Adds the name; if a ship has it already, that ship's index instead.
  std::optional<std::size_t> Add(std::string_view name, std::size_t index);
  std::optional<std::size_t> Find(std::string_view name) const;

 private:
  struct Slot {
    std::string_view name;  // no data: free
    std::size_t index = 0;
  };
  std::size_t SlotOf(std::string_view name) const;  // where the name is, or the free slot it would take
  void Rehash(std::size_t slots);

  std::vector<Slot> slots_;  // a power of two, at most half of them used
  std::size_t used_ = 0;
};

class Reader {
 public:
  Reader(std::shared_ptr<const std::string> text, const std::string &file, const ScenarioWorld &world);
  Scenario Run();

 private:
  static int Number(std::size_t index) { return static_cast<int>(index + 1); }
  std::string Clean(std::size_t index) const { return CleanScenarioLine(out_.lines[index]); }

  // reader.cpp: walking the lines, and the checks across sections.
  // Moves i_ to the line that closes the section opened at line `open` (i_ by default).
  void SkipTo(const std::string &end, const std::string &begin, std::optional<std::size_t> openAt = {});
  // The next non-empty line of a section, or none at its end line (i_ then stays on it).
  std::optional<std::string> SectionLine(const std::string &end, std::size_t open, const std::string &begin);
  // The same as a view into the file's text, for sections of many lines.
  std::optional<std::string_view> SectionView(std::string_view end, std::size_t open, const std::string &begin);
  const ShipEntry *Ship(const std::string &name) const;
  void CheckReferences();

  // sections.cpp: BEGIN_DESC, BEGIN_FOCUS, BEGIN_SHIPS, BEGIN_MFD.
  void Description();
  void Focus();
  void Ships();
  void ShipItems(ShipEntry &ship);
  void FinishShip(ShipEntry &ship, int statusLine, int baseLine);
  std::string_view KeptText(std::size_t index) const;
  std::string_view ClassText(std::size_t index) const;
  // Lines of the file's text only (out_.lines).
  std::string_view CleanView(std::string_view raw);
  const char *NextSemicolon(const char *from);
  void Display(Words &header);
  std::string UnknownMode(const std::string &mode) const;

  // pilots.cpp: BEGIN_FLIGHTPLAN and BEGIN_REPLAY.
  void FlightPlan(Words &header);
  void Replay(Words &header);
  void LoadReplay(ReplaySection &replay, const std::string &written, int line);

  // simulator.cpp: BEGIN_ENVIRONMENT, the sections kept as they came, and what the ships need
  // from the whole file (the date, the recordings).
  void Environment();
  void Keep(const std::string &head, SectionKind kind);
  void NoteBlock(KeptSection &block, int line);
  void ResolveShips();
  void FindRecording(ShipEntry &ship);
  void CheckDockedPlaces();
  // The file `name` names below the first of `bases` where something stands at it (the rules
  // of scenario_paths.h), or why it is refused; nothing when no base has it.
  std::optional<Result<std::filesystem::path>> FindNamed(const std::string &name,
                                                         const std::vector<std::filesystem::path> &bases) const;
  // What a file holds, read once however many sections name it (within the cap of every file a
  // scenario names): a recorder's file with the world's body of each of its references, a
  // replay's rows, a race log's run. A file that cannot be read is the Problem; one that reads
  // but holds a mistake stops the reader with its own file and line.
  struct SharedRecording {
    std::shared_ptr<const FlightRecording> recording;
    std::vector<const Body *> bodies;
  };
  Result<SharedRecording> RecordingAt(const std::filesystem::path &path);
  Result<std::shared_ptr<const std::vector<ReplaySample>>> RowsAt(const std::filesystem::path &path,
                                                                  const std::string &name);
  Result<std::shared_ptr<const GhostRun>> GhostRunAt(const std::filesystem::path &path);
  // ghosts.cpp: BEGIN_GHOST, and what may name a ghost.
  void Ghost(Words &header);
  const GhostSection *GhostNamed(const std::string &name) const;
  void CheckGhosts();

  // events.cpp: BEGIN_EVENTS.
  void Events();
  // `line` is a view into the file's text, which the event's source then views too.
  ScenarioEvent Event(std::string_view line, int n);
  void SetEvent(Words &w, ScenarioEvent &e, int n);
  void Create(Words &w, ScenarioEvent &e, int n);

  const ScenarioWorld &world_;
  Scenario out_;
  std::size_t i_ = 0;
  int focusLine_ = 0;
  bool shipsRead_ = false;  // BEGIN_SHIPS has been read: kept sections after it go after it
  ShipNames shipIndex_;     // the names as the file's text holds them
  // Plug-in blocks' names, letter case folded, to the line of the first block of each.
  std::unordered_map<std::string, int> blockLines_;
  std::unordered_map<std::string_view, const GhostSection *> ghostIndex_;  // built by CheckGhosts
  // What files named by the scenario hold, by where they lie.
  std::unordered_map<std::string, SharedRecording> recordings_;
  std::unordered_map<std::string, std::shared_ptr<const std::vector<ReplaySample>>> rows_;
  std::unordered_map<std::string, std::shared_ptr<const GhostRun>> ghostRuns_;
  // The ship being read: its kept and class lines, gathered here and handed over in one piece.
  std::vector<std::string_view> keptLines_, classLines_;
  // The file's text, and the first ';' at or after semicolonFrom_ (textEnd_: none).
  const char *textEnd_ = nullptr;
  const char *semicolonFrom_ = nullptr;
  const char *semicolon_ = nullptr;
};

}  // namespace simhost::scenario_reader
