// BEGIN_GHOST: a race log flown again by a vessel of its own.
#include <filesystem>

#include "reader.h"
#include "simhost/scenario_paths.h"

namespace simhost::scenario_reader {

namespace fs = std::filesystem;

// Reads one ghost section into the scenario, checking at once what the section alone can decide
// and loading its race log. Whether its name and racer fit the ships is left to CheckGhosts, which
// runs after the last line has been read, so a ghost may stand before the ships in the file. That
// check also fills ghostIndex_, the map GhostNamed looks in; until then GhostNamed finds nothing.
void Reader::Ghost(Words &header) {
  const std::size_t open = i_;
  GhostSection ghost;
  ghost.line = Number(i_);
  ghost.name = NameFrom(header, ghost.line, "ghost name");
  if (ghost.name.front() == '"') throw Failure{ghost.line, "a ghost name must not begin with a quote"};
  int logLine = 0;
  while (std::optional<std::string> line = SectionLine("END_GHOST", open, "BEGIN_GHOST")) {
    const int n = Number(i_);
    Words w(*line, n);
    const std::string key = *w.Next();
    if (EqualsNoCase(key, "LOG")) {
      ghost.log = w.Rest();
      if (ghost.log.empty()) throw Failure{n, "missing race log name"};
      if (std::optional<std::string> problem = ScenarioPathProblem(ghost.log))
        throw Failure{n, "race log " + Quote(ghost.log) + ": " + *problem};
      logLine = n;
    } else if (EqualsNoCase(key, "RACER")) {
      ghost.racer = NameFrom(w, n, "racer name");
    } else {
      throw Failure{n, "unknown item " + Quote(key) + " in BEGIN_GHOST (LOG or RACER)"};
    }
  }
  // Number counts from 1, so 0 can only mean that no LOG line was read.
  if (!logLine) throw Failure{ghost.line, "a ghost needs a LOG line"};
  if (ghost.racer.empty()) throw Failure{ghost.line, "a ghost needs a RACER line"};
  if (!world_.Settings().readGhostLog) throw Failure{ghost.line, "ghosts cannot fly here: no reader for race logs"};
  const Result<fs::path> path = ResolveScenarioPath(ghost.log, world_.Settings().root, ScenarioFileUse::Read);
  // A refused path and a log that cannot be read both end up as the Problem in run, so the one
  // test below reports either at the LOG line.
  Result<std::shared_ptr<const GhostRun>> run = path ? GhostRunAt(*path) : path.problem();
  if (!run) throw Failure{logLine, "race log " + Quote(ghost.log) + ": " + run.problem().Text()};
  ghost.run = std::move(*run);
  out_.ghosts.push_back(std::move(ghost));
}

const GhostSection *Reader::GhostNamed(const std::string &name) const {
  const auto it = ghostIndex_.find(name);
  return it == ghostIndex_.end() ? nullptr : it->second;
}

void Reader::CheckGhosts() {
  // The index holds views of the names and pointers into out_.ghosts, so no ghost may be added
  // once it is built.
  ghostIndex_.reserve(out_.ghosts.size());
  for (const GhostSection &g : out_.ghosts) {
    if (const ShipEntry *s = Ship(g.name))
      throw Failure{g.line, "ghost " + g.name + " has the name of the ship at line " + std::to_string(s->line)};
    // try_emplace leaves the first entry in place when the name is taken, so the later of two
    // ghosts is the one refused.
    if (!ghostIndex_.try_emplace(g.name, &g).second) throw Failure{g.line, "ghost " + g.name + " is already defined"};
    if (!Ship(g.racer)) throw Failure{g.line, "ghost " + g.name + " races unknown ship " + g.racer};
  }
  // A ghost has no instrument of its own: it never arms a race nor loads a course.
  for (const ScenarioEvent &e : out_.events) {
    const bool instrument = e.verb == EventVerb::Open || e.verb == EventVerb::Key || e.verb == EventVerb::Button;
    if (instrument && GhostNamed(e.vessel)) throw Failure{e.line, "ghost " + e.vessel + " has no displays"};
    if (e.verb == EventVerb::Focus && GhostNamed(e.vessel))
      throw Failure{e.line, "ghost " + e.vessel + " cannot take the focus"};
    if (e.verb == EventVerb::Create && GhostNamed(e.vessel))
      throw Failure{e.line, "vessel " + e.vessel + " is a ghost of this scenario"};
  }
}

}  // namespace simhost::scenario_reader
