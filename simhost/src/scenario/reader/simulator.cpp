// The simulator's own sections and what its ship blocks need from the whole file: the date for
// orbits given by elements, the recorded flights of FLIGHTDATA ships.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "reader.h"
#include "simhost/catalogue.h"
#include "simhost/mjd.h"
#include "simhost/scenario_paths.h"
#include "simhost/units.h"

namespace simhost::scenario_reader {
namespace {

namespace fs = std::filesystem;

double MuOf(const Body &b) { return b.spec ? b.spec->Mu() : b.gravity * b.radius * b.radius; }

}  // namespace

void Reader::Environment() {
  const std::size_t open = i_;
  ::simhost::Environment &env = out_.environment;
  env.present = true;
  while (std::optional<std::string> line = SectionLine("END_ENVIRONMENT", open, "BEGIN_ENVIRONMENT")) {
    const int n = Number(i_);
    Words w(*line, n);
    const std::string key = *w.Next();
    if (EqualsNoCase(key, "System")) {
      env.system = w.Rest();
      if (!EqualsNoCase(env.system, "Sol"))
        throw Failure{n, "unknown planetary system " + Quote(env.system) + " (Sol)"};
    } else if (EqualsNoCase(key, "Date")) {
      const std::optional<std::string> kind = w.Next();
      const std::optional<std::string> value = kind ? w.Next() : std::nullopt;
      if (kind && !DateToMjd(*kind, 0.0)) throw Failure{n, "unknown date kind " + Quote(*kind) + " (MJD, JD or JE)"};
      const std::optional<double> date = value ? ParseDouble(*value) : std::nullopt;
      if (!date) {
        // The simulator's scan finds no number and leaves its default (a script may set the date).
        out_.warnings.push_back({out_.file, n,
                                 Quote(*line) + " gives no date: the scenario flies at the default date, MJD " +
                                     FormatNumber(kMjdJ2000, 6)});
        env.dateUnread = true;
        env.otherLines.emplace_back(TrimBlanks(out_.lines[i_]));
        continue;
      }
      w.End("the date");
      env.mjd = DateToMjd(*kind, *date);
      if (std::abs(*env.mjd) > kMaxMjd)
        throw Failure{n, "the date lies beyond MJD " + FormatNumber(-kMaxMjd, 1) + " to " + FormatNumber(kMaxMjd, 1)};
    } else if (EqualsNoCase(key, "Playback")) {
      env.playback = w.Rest();
      if (!SafeFileName(env.playback))
        throw Failure{n, "a playback folder must be a plain name: " + Quote(env.playback)};
    } else {
      env.otherLines.emplace_back(TrimBlanks(out_.lines[i_]));
    }
  }
}

void Reader::Keep(const std::string &head, SectionKind kind) {
  const std::size_t open = i_;
  // The simulator writes BEGIN_ExtMFD with a plain END; a plug-in reads its block up to END.
  const bool block = kind == SectionKind::PluginBlock;
  const std::string end = kind == SectionKind::KeptToEnd ? std::string("END") : "END_" + head.substr(6);
  KeptSection section;
  section.beforeShips = !shipsRead_;
  section.lines.emplace_back(TrimBlanks(out_.lines[i_]));
  for (++i_; i_ < out_.lines.size(); ++i_) {
    std::string_view raw = out_.lines[i_];
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    section.lines.emplace_back(raw);
    const std::string line = Clean(i_);
    if (EqualsNoCase(line, end) || (block && EqualsNoCase(line, "END"))) {
      if (block) {
        section.plugin = head.substr(6);
        section.bodyLine = open + 1;
        section.endLine = i_;
        NoteBlock(section, Number(open));
      }
      out_.kept.push_back(std::move(section));
      return;
    }
    // Read on, the block would take the sections after it for its own.
    if (block)
      if (const std::optional<std::string_view> next = OpensKnownSection(line))
        throw Failure{Number(i_),
                      head + " of line " + std::to_string(Number(open)) + " has no END before " + std::string(*next)};
  }
  throw Failure{Number(open), head + (block ? " without END before the end of the file" : " without " + end)};
}

// What becomes of a plug-in's block, said in verbose output unless its plug-in reads it.
void Reader::NoteBlock(KeptSection &block, int line) {
  std::string folded = block.plugin;
  for (char &c : folded) c = FoldCase(c);
  const auto [first, isFirst] = blockLines_.emplace(std::move(folded), line);
  block.first = isFirst;
  const std::string head = "BEGIN_" + block.plugin;
  std::string note;
  const std::optional<ScenarioWorld::PluginState> plugin = world_.PluginStateOf(block.plugin);
  if (!isFirst) {
    note = "a second " + head + " block (the first is at line " + std::to_string(first->second) +
           "), kept and written back as it came";
  } else if (!plugin) {
    note = head + ": no plug-in " + block.plugin + " is loaded; the block is kept and written back as it came";
  } else if (!plugin->loads) {
    note = head + ": the plug-in " + block.plugin + " does not read its block; " +
           (plugin->saves ? "a save writes what it saves instead" : "the block is kept and written back as it came");
  } else if (!plugin->saves) {
    note = head + ": the plug-in " + block.plugin + " reads its block and saves none; a save writes it back as it came";
  }
  if (!note.empty()) out_.notes.push_back({out_.file, line, note});
}

void Reader::ResolveShips() {
  const double mjd = out_.environment.mjd.value_or(kMjdJ2000);
  for (ShipEntry &ship : out_.ships) {
    const ::simhost::ShipItems &it = ship.items;
    if (it.status == ShipStatus::Orbiting && (it.rpos || it.elements)) {
      const Body &body = *world_.FindBody(ship.vessel.body);
      std::optional<StateVector> state;
      if (it.elements) {
        // Elements hold at their epoch; the ship starts where they put it at the scenario's date,
        // the mean longitude moved on at the mean motion.
        OrbitalElements atDate = *it.elements;
        const double a = std::abs(atDate.a);
        atDate.L += std::sqrt(MuOf(body) / (a * a * a)) * ((mjd - atDate.epoch) * kSecondsPerDay);
        state = KeplerOrbit::StateFromElements(atDate, MuOf(body));
      } else {
        state = StateVector{*it.rpos, it.rvel.value_or(VECTOR3{0.0, 0.0, 0.0})};
      }
      if (std::optional<std::string> beyond = state ? StateProblem(*state) : std::nullopt)
        throw Failure{ship.line, "ship " + ship.vessel.name + ": at the scenario's date " + *beyond};
      std::optional<KeplerOrbit> orbit = state ? KeplerOrbit::FromState(*state, MuOf(body)) : std::nullopt;
      if (!orbit) throw Failure{ship.line, "ship " + ship.vessel.name + ": its position and velocity give no orbit"};
      ship.vessel.state = state;
      ship.vessel.orbit = orbit;
    }
    if (it.flightData) FindRecording(ship);
  }
  CheckDockedPlaces();
}

// An orbiting ship without a state of its own takes its place from the ships it is docked or
// attached to: one of them must have a place.
void Reader::CheckDockedPlaces() {
  const std::size_t n = out_.ships.size();
  auto placeless = [&](const ShipEntry &s) { return s.items.status == ShipStatus::Orbiting && !s.vessel.state; };
  if (std::none_of(out_.ships.begin(), out_.ships.end(), placeless)) return;
  const std::vector<std::size_t> group =
      DockedGroups(out_.ships, [this](std::size_t, const std::string &name) { return shipIndex_.Find(name); });
  std::vector<bool> placed(n, false);
  for (std::size_t i = 0; i < n; ++i)
    if (!placeless(out_.ships[i])) placed[group[i]] = true;
  for (std::size_t i = 0; i < n; ++i)
    if (placeless(out_.ships[i]) && !placed[group[i]])
      throw Failure{out_.ships[i].line, "ship " + out_.ships[i].vessel.name +
                                            " is orbiting but has no RPOS and RVEL, or ELEMENTS, and no ship it is "
                                            "docked or attached to has a place"};
}

// Flights/<folder>/<ship>.pos below the simulator's folder, else below a folder the scenario
// lies in (a scenario read from another simulator's Scenarios/ finds that one's Flights/): each
// with the rules of every file a scenario names, that folder as its root.
void Reader::FindRecording(ShipEntry &ship) {
  const std::string folder =
      out_.environment.playback.empty() ? fs::path(out_.file).stem().string() : out_.environment.playback;
  // The ship's name becomes a file name: one that would lead out of the folder has no recording.
  if (!SafeFileName(ship.vessel.name) || !SafeFileName(folder)) {
    out_.warnings.push_back({out_.file, ship.line, "no recorded flight for " + ship.vessel.name + ": not a file name"});
    return;
  }
  const std::string tail = (fs::path("Flights") / folder / (ship.vessel.name + ".pos")).generic_string();
  std::vector<fs::path> bases;
  if (!world_.Settings().root.empty()) bases.emplace_back(world_.Settings().root);
  std::error_code ec;
  fs::path dir = fs::absolute(fs::path(out_.file), ec).parent_path();
  for (int depth = 0; depth < 8 && !dir.empty(); ++depth) {
    bases.push_back(dir);
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  const std::optional<Result<fs::path>> found = FindNamed(tail, bases);
  if (!found) {
    out_.warnings.push_back(
        {out_.file, ship.line, "no recorded flight " + tail + " for " + ship.vessel.name + ": it flies normally"});
    return;
  }
  Result<SharedRecording> read = *found ? RecordingAt(**found) : Result<SharedRecording>(found->problem());
  if (!read) throw Failure{ship.line, "recorded flight " + Quote(tail) + ": " + read.problem().Text()};
  ship.recording = read->recording;
  ship.recordingBodies = std::move(read->bodies);
  // The recording runs on the date: a scenario saved mid-flight picks it up where it was. Its
  // start date is written to 7 decimals (9 ms), so a difference below that is rounding.
  const double mjd = out_.environment.mjd.value_or(kMjdJ2000);
  const double offset = ship.recording->startMjd ? (mjd - *ship.recording->startMjd) * kSecondsPerDay : 0.0;
  ship.recordingOffset = std::abs(offset) < 0.01 ? 0.0 : offset;
}

std::optional<Result<fs::path>> Reader::FindNamed(const std::string &name, const std::vector<fs::path> &bases) const {
  for (const fs::path &base : bases) {
    std::error_code ec;
    const fs::path given = (base.empty() ? fs::current_path(ec) : base) / name;
    if (fs::symlink_status(given, ec).type() == fs::file_type::not_found) continue;
    // Something stands at the name: it is the file, or refused.
    return ResolveScenarioPath(name, base, ScenarioFileUse::Read);
  }
  return std::nullopt;
}

namespace {

// Where a file lies, the key under which what was read of it is kept: two names of one file
// (through a link, or with "./") read it once.
std::string Where(const fs::path &path) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path.string() : real.string();
}

}  // namespace

Result<Reader::SharedRecording> Reader::RecordingAt(const fs::path &path) {
  const std::string where = Where(path);
  if (const auto known = recordings_.find(where); known != recordings_.end()) return known->second;
  const Result<std::string> text = ReadScenarioFile(path);
  if (!text) return text.problem();
  Result<FlightRecording> rec = ParsePosFile(*text, path.string());
  if (!rec) Fail(rec.problem());
  SharedRecording shared;
  for (std::size_t k = 0; k < rec->refs.size(); ++k) {
    const Body *b = world_.FindBody(rec->refs[k]);
    if (!b) Fail(Problem{path.string(), rec->refLines[k], "unknown body " + Quote(rec->refs[k])});
    shared.bodies.push_back(b);
  }
  shared.recording = std::make_shared<const FlightRecording>(std::move(*rec));
  return recordings_.emplace(where, std::move(shared)).first->second;
}

Result<std::shared_ptr<const std::vector<ReplaySample>>> Reader::RowsAt(const fs::path &path, const std::string &name) {
  const std::string where = Where(path);
  if (const auto known = rows_.find(where); known != rows_.end()) return known->second;
  const Result<std::string> text = ReadScenarioFile(path);
  if (!text) return text.problem();
  Result<std::vector<ReplaySample>> rows = ParseReplayCsv(*text, name);
  if (!rows) Fail(rows.problem());
  return rows_.emplace(where, std::make_shared<const std::vector<ReplaySample>>(std::move(*rows))).first->second;
}

Result<std::shared_ptr<const GhostRun>> Reader::GhostRunAt(const fs::path &path) {
  const std::string where = Where(path);
  if (const auto known = ghostRuns_.find(where); known != ghostRuns_.end()) return known->second;
  Result<GhostRun> run = world_.Settings().readGhostLog(path.string());
  if (!run) return run.problem();
  return ghostRuns_.emplace(where, std::make_shared<const GhostRun>(std::move(*run))).first->second;
}

}  // namespace simhost::scenario_reader
