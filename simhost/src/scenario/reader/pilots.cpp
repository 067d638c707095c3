// The sections that give vessels a pilot: flight plans and recorded flights.
#include <filesystem>
#include <system_error>

#include "reader.h"
#include "simhost/scenario_paths.h"

namespace simhost::scenario_reader {

namespace fs = std::filesystem;

// Reads the two kinds of section that give a ship a pilot, and adds each to the scenario only once
// it is complete. FlightPlan keeps its waypoints in file order. Replay gathers the file name and
// offset first, then has LoadReplay find the file and attach either a recording or rows of
// samples. Neither looks the ship up: CheckReferences does so after the whole file is read, and
// refuses a second pilot for the same ship.
void Reader::FlightPlan(Words &header) {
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

void Reader::Replay(Words &header) {
  const std::size_t open = i_;
  ReplaySection replay;
  replay.line = Number(i_);
  replay.vessel = NameFrom(header, replay.line, "vessel name");
  int fileLine = 0;
  std::string written;
  while (std::optional<std::string> line = SectionLine("END_REPLAY", open, "BEGIN_REPLAY")) {
    const int n = Number(i_);
    Words w(*line, n);
    const std::string key = *w.Next();
    if (EqualsNoCase(key, "FILE")) {
      written = w.Rest();
      if (written.empty()) throw Failure{n, "missing replay file name"};
      fileLine = n;
    } else if (EqualsNoCase(key, "OFFSET")) {
      replay.offset = w.Number("offset");
      w.End(key);
      if (std::optional<std::string> problem = OffsetProblem(replay.offset)) throw Failure{n, *problem};
    } else {
      throw Failure{n, "unknown item " + Quote(key) + " in BEGIN_REPLAY (FILE or OFFSET)"};
    }
  }
  if (!fileLine) throw Failure{replay.line, "a replay needs a FILE line"};
  // Loading waits for the end line, so of several FILE lines only the last is opened, and problems
  // are reported there.
  LoadReplay(replay, written, fileLine);
  out_.replays.push_back(std::move(replay));
}

void Reader::LoadReplay(ReplaySection &replay, const std::string &written, int line) {
  if (std::optional<std::string> problem = ScenarioPathProblem(written))
    throw Failure{line, "replay file " + Quote(written) + ": " + *problem};
  // Below the simulator's folder, then below the scenario's own.
  std::vector<fs::path> bases{fs::path(world_.Settings().root)};
  // A scenario named without a folder has an empty parent path and adds no second base.
  if (const fs::path dir = fs::path(out_.file).parent_path(); !dir.empty()) bases.push_back(dir);
  const std::optional<Result<fs::path>> found = FindNamed(written, bases);
  // Two layers of answer: an empty optional means no base has the file, while a Problem inside it
  // means the file was found but refused.
  if (!found) throw Failure{line, "cannot open replay file " + Quote(written)};
  auto refuse = [&](const Problem &p) { throw Failure{line, "replay file " + Quote(written) + ": " + p.Text()}; };
  if (!*found) refuse(found->problem());
  const fs::path &path = **found;
  // A saved scenario names it again, relative to the simulator's folder where it lies below it.
  std::error_code ec;
  // An empty root stands for the current folder. The root is resolved first because
  // lexically_relative compares only the parts of the paths and never asks the disk.
  const fs::path root = fs::weakly_canonical(bases.front().empty() ? fs::current_path(ec) : bases.front(), ec);
  const fs::path below = path.lexically_relative(root);
  // With root /sim, /sim/Flights/a.csv is kept as Flights/a.csv; /data/a.csv would give
  // ../data/a.csv, so the name stays as written.
  replay.file = !below.empty() && *below.begin() != ".." ? below.generic_string() : written;
  // The simulator's recorder files by their extension; CSV rows otherwise.
  if (EqualsNoCase(path.extension().string(), ".pos")) {
    Result<SharedRecording> read = RecordingAt(path);
    if (!read) refuse(read.problem());
    replay.recording = read->recording;
    replay.recordingBodies = std::move(read->bodies);
    return;
  }
  // replay.file goes along as the name of the rows, so it must be settled before this call.
  Result<std::shared_ptr<const std::vector<ReplaySample>>> rows = RowsAt(path, replay.file);
  if (!rows) refuse(rows.problem());
  replay.samples = std::move(*rows);
}

}  // namespace simhost::scenario_reader
