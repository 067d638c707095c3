// Reading scenario files: every section parsed into the model and checked before any of it is
// applied, so a bad file is refused whole with the file and line of the first problem.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/files.h"
#include "reader.h"
#include "simhost/scenario_paths.h"

namespace simhost::scenario_reader {

Reader::Reader(std::shared_ptr<const std::string> text, const std::string &file, const ScenarioWorld &world)
    : world_(world) {
  out_.file = file;
  std::string_view all = *text;
  // Editors on Windows may start a UTF-8 file with a byte order mark; the simulator's own files
  // have none, nor does a save.
  if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);
  out_.text = std::move(text);
  textEnd_ = semicolonFrom_ = semicolon_ = all.data() + all.size();
  // A scenario is text: a NUL byte would end the line for the simulator and for every C string
  // a name of it becomes, so what is saved would not read back the same.
  if (const std::size_t nul = all.find('\0'); nul != std::string_view::npos)
    throw Failure{static_cast<int>(std::count(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(nul), '\n')) + 1,
                  "a NUL byte: a scenario is a text file"};
  // The lines are views into the text: a scenario of thousands of ships copies none of them.
  out_.lines.reserve(all.size() / 24 + 16);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view raw = all.substr(start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    out_.lines.push_back(raw);
    start = end + 1;
  }
  out_.ships.reserve(out_.lines.size() / 8);
  shipIndex_.Reserve(out_.lines.size() / 8);  // no rehash while the ships are read
}

namespace {

struct KnownSection {
  std::string_view head;
  SectionKind kind;
};

// The sections this reader knows by their BEGIN line: the simulator's, then the stand-in's own.
constexpr KnownSection kSections[] = {
    {"BEGIN_DESC", SectionKind::Description},
    {"BEGIN_HYPERDESC", SectionKind::Kept},
    {"BEGIN_URLDESC", SectionKind::Kept},
    {"BEGIN_ENVIRONMENT", SectionKind::Environment},
    {"BEGIN_FOCUS", SectionKind::Focus},
    {"BEGIN_CAMERA", SectionKind::Kept},
    {"BEGIN_HUD", SectionKind::Kept},
    {"BEGIN_MFD", SectionKind::Display},
    {"BEGIN_PANEL", SectionKind::Kept},
    {"BEGIN_VC", SectionKind::Kept},
    {"BEGIN_ExtMFD", SectionKind::KeptToEnd},
    {"BEGIN_SHIPS", SectionKind::Ships},
    {"BEGIN_FLIGHTPLAN", SectionKind::FlightPlan},
    {"BEGIN_REPLAY", SectionKind::Replay},
    {"BEGIN_GHOST", SectionKind::Ghost},
    {"BEGIN_EVENTS", SectionKind::Events},
};

std::string_view FirstWord(std::string_view line) {
  line = TrimBlanks(line);
  std::size_t n = 0;
  while (n < line.size() && !IsBlank(line[n])) ++n;
  return line.substr(0, n);
}

}  // namespace

SectionKind SectionOf(std::string_view head) {
  if (head.size() <= 6 || !StartsWithNoCase(head, "BEGIN_")) return SectionKind::None;
  for (const KnownSection &k : kSections)
    if (EqualsNoCase(head, k.head)) return k.kind;
  return SectionKind::PluginBlock;
}

std::optional<std::string_view> OpensKnownSection(std::string_view line) {
  // Most lines are told apart by their first letter.
  if (line.empty() || FoldCase(line.front()) != 'b') return std::nullopt;
  const std::string_view head = FirstWord(line);
  const SectionKind kind = SectionOf(head);
  if (kind == SectionKind::None || kind == SectionKind::PluginBlock) return std::nullopt;
  return head;
}

Scenario Reader::Run() {
  for (i_ = 0; i_ < out_.lines.size(); ++i_) {
    const std::string line = Clean(i_);
    if (line.empty()) continue;
    Words w(line, Number(i_));
    const std::string head = *w.Next();
    switch (const SectionKind kind = SectionOf(head)) {
      case SectionKind::Description:
        Description();
        break;
      case SectionKind::Focus:
        Focus();
        break;
      case SectionKind::Ships:
        Ships();
        shipsRead_ = true;
        break;
      case SectionKind::Environment:
        Environment();
        break;
      case SectionKind::Display:
        Display(w);
        break;
      case SectionKind::FlightPlan:
        FlightPlan(w);
        break;
      case SectionKind::Replay:
        Replay(w);
        break;
      case SectionKind::Ghost:
        Ghost(w);
        break;
      case SectionKind::Events:
        Events();
        break;
      case SectionKind::Kept:
      case SectionKind::KeptToEnd:
      case SectionKind::PluginBlock:
        // The simulator seeks the sections it knows and skips the rest; a save gives them back.
        Keep(head, kind);
        break;
      case SectionKind::None:
        throw Failure{Number(i_), "unexpected line outside a section: " + Quote(line)};
    }
  }
  CheckReferences();
  return std::move(out_);
}

void Reader::SkipTo(const std::string &end, const std::string &begin, std::optional<std::size_t> openAt) {
  const std::size_t open = openAt.value_or(i_);
  for (++i_; i_ < out_.lines.size(); ++i_)
    if (EqualsNoCase(Clean(i_), end)) return;
  throw Failure{Number(open), begin + " without " + end};
}

std::optional<std::string> Reader::SectionLine(const std::string &end, std::size_t open, const std::string &begin) {
  for (++i_; i_ < out_.lines.size(); ++i_) {
    std::string line = Clean(i_);
    if (line.empty()) continue;
    if (EqualsNoCase(line, end)) return std::nullopt;
    return line;
  }
  throw Failure{Number(open), begin + " without " + end};
}

std::optional<std::string_view> Reader::SectionView(std::string_view end, std::size_t open, const std::string &begin) {
  for (++i_; i_ < out_.lines.size(); ++i_) {
    const std::string_view line = CleanView(out_.lines[i_]);
    if (line.empty()) continue;
    if (EqualsNoCase(line, end)) return std::nullopt;
    return line;
  }
  throw Failure{Number(open), begin + " without " + std::string(end)};
}

const ShipEntry *Reader::Ship(const std::string &name) const {
  const std::optional<std::size_t> at = shipIndex_.Find(name);
  return at ? &out_.ships[*at] : nullptr;
}

void ShipNames::Reserve(std::size_t ships) {
  std::size_t slots = 16;
  while (slots < 2 * ships) slots *= 2;
  if (slots > slots_.size()) Rehash(slots);
}

std::optional<std::size_t> ShipNames::Add(std::string_view name, std::size_t index) {
  if (2 * (used_ + 1) > slots_.size()) Rehash(std::max<std::size_t>(16, 2 * slots_.size()));
  Slot &slot = slots_[SlotOf(name)];
  if (slot.name.data()) return slot.index;
  slot = {name, index};
  ++used_;
  return std::nullopt;
}

std::optional<std::size_t> ShipNames::Find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const Slot &slot = slots_[SlotOf(name)];
  return slot.name.data() ? std::optional<std::size_t>(slot.index) : std::nullopt;
}

std::size_t ShipNames::SlotOf(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  const std::size_t hash = std::hash<std::string_view>{}(name);
  std::size_t i = hash & mask;
  while (slots_[i].name.data() && slots_[i].name != name) i = (i + 1) & mask;
  return i;
}

void ShipNames::Rehash(std::size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  for (const Slot &s : old)
    if (s.name.data()) slots_[SlotOf(s.name)] = s;
}

void Reader::CheckReferences() {
  ResolveShips();
  if (!out_.focus.empty() && !Ship(out_.focus)) {
    // As the simulator does: the focus goes to a vessel of the scenario, here the first.
    const std::string first = out_.ships.empty() ? std::string() : out_.ships.front().vessel.name;
    out_.warnings.push_back({out_.file, focusLine_,
                             "focus on " + out_.focus + ", which is not a ship of the scenario: " +
                                 (first.empty() ? std::string("there is no ship to take it")
                                                : "the focus is on " + first + ", the first ship")});
    out_.focus = first;
  }
  for (const DisplayBlock &d : out_.displays) {
    if (d.vessel.empty() && out_.ships.empty()) throw Failure{d.line, "no focus vessel for this display"};
    if (!d.vessel.empty() && !Ship(d.vessel)) throw Failure{d.line, "display of unknown ship " + d.vessel};
  }
  std::unordered_map<std::string_view, int> piloted;  // ship -> the line of its pilot's section
  auto pilot = [&](const std::string &vessel, int line) {
    if (!Ship(vessel)) throw Failure{line, "pilot for unknown ship " + vessel};
    const auto [other, added] = piloted.try_emplace(vessel, line);
    if (!added)
      throw Failure{line, "ship " + vessel + " already has a pilot (line " + std::to_string(other->second) + ")"};
  };
  for (const FlightPlanSection &p : out_.flightPlans) pilot(p.vessel, p.line);
  for (const ReplaySection &r : out_.replays) pilot(r.vessel, r.line);
  CheckGhosts();
  // The names CREATE gives, gathered once: every other event may name one.
  std::unordered_set<std::string_view> created;
  for (const ScenarioEvent &e : out_.events)
    if (e.verb == EventVerb::Create) created.insert(e.vessel);
  for (const ScenarioEvent &e : out_.events) {
    if (e.vessel.empty() || e.verb == EventVerb::Create || Ship(e.vessel) || GhostNamed(e.vessel)) continue;
    if (!created.count(e.vessel)) throw Failure{e.line, "unknown vessel " + e.vessel};
  }
}

}  // namespace simhost::scenario_reader

namespace simhost {

using scenario_reader::Failure;
using scenario_reader::Reader;

namespace fs = std::filesystem;

namespace {

// The reader's own failures are thrown inside it and stop here, its boundary.
Result<Scenario> Parse(std::shared_ptr<const std::string> text, const std::string &file, const ScenarioWorld &world) {
  try {
    Reader reader(std::move(text), file, world);
    return reader.Run();
  } catch (const Failure &f) {
    return Problem{f.file.empty() ? file : f.file, f.line, f.message};
  } catch (const std::exception &x) {
    return Problem{file, 0, x.what()};
  }
}

}  // namespace

Result<Scenario> ParseScenario(std::string_view text, const std::string &file, const ScenarioWorld &world) {
  return Parse(std::make_shared<const std::string>(text), file, world);
}

Result<Scenario> ReadScenario(const std::string &path, const ScenarioWorld &world) {
  // As every file it names: a regular file, opened without waiting, within the same cap.
  std::string text;
  const platform::FileResult read = platform::ReadFile(path, kScenarioFileCap, text);
  if (read.problem == platform::FileProblem::Folder) return Problem{path, 0, "is a folder, not a scenario file"};
  if (read.problem == platform::FileProblem::Missing) return Problem{path, 0, "cannot open the scenario file"};
  if (!read) return Problem{path, 0, "cannot read the scenario file: " + read.Text()};
  return Parse(std::make_shared<const std::string>(std::move(text)), path, world);
}

}  // namespace simhost
