// vantrel-sim's commands: "init" lays out a simulator folder from the one the build made; "run"
// loads the folder's plug-ins, flies a scenario in it and reports what it wrote.
#include "commands.h"
#include "course_check.h"
#include "folder_update.h"
#include "ghosts.h"
#include "png.h"
#include "race_summary.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "simhost/catalogue.h"
#include "simhost/log_check.h"
#include "simhost/modules.h"
#include "simhost/render.h"
#include "simhost/scenario.h"
#include "simhost/scenario_paths.h"
#include "simhost/scenario_player.h"
#include "simhost/sim.h"
#include "simhost/text.h"
#include "tools/check_command.h"
#include "tools/race_log_reader.h"
#include "tools/report_command.h"

namespace vsim {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// When the process started (static objects are made before main): the real-time factor of the
// whole process counts from here.
const Clock::time_point g_processStart = Clock::now();

Verbosity verbosity = Verbosity::Normal;

using simhost::Severity;

// In the system's own form: on Windows with backslashes only, whatever separators it was made of.
std::string Shown(const fs::path &path) { return simhost::Printable(fs::path(path).make_preferred().string()); }

// A tool's messages, then its output; both escaped for a terminal unless the output is data.
void Print(const std::string &err, const std::string &out, bool outIsData) {
  std::fputs(simhost::PrintableLines(err).c_str(), stderr);
  std::fflush(stderr);
  std::fputs(outIsData ? out.c_str() : simhost::PrintableLines(out).c_str(), stdout);
}

// The simulator folder that the build (<build>/root beside <build>/bin) or the install
// (<prefix>/share/vantrel/root beside <prefix>/bin) laid out.
std::optional<fs::path> BundledRoot() {
  const std::optional<fs::path> exe = platform::ExecutablePath();
  if (!exe) return std::nullopt;
  std::error_code ec;
  const fs::path bin = exe->parent_path();
  for (const fs::path &candidate : {bin / ".." / "root", bin / ".." / "share" / "vantrel" / "root"})
    if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec);
  return std::nullopt;
}

bool Inside(const fs::path &path, const fs::path &folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return true;
}

// A scenario as given, then below ROOT/Scenarios/; each also with ".scn" added.
std::optional<fs::path> FindScenario(const std::string &given, const fs::path &root, std::string &tried) {
  std::vector<fs::path> candidates{fs::absolute(given), root / "Scenarios" / given};
  if (fs::path(given).extension() != ".scn") {
    candidates.push_back(fs::absolute(given + ".scn"));
    candidates.push_back(root / "Scenarios" / (given + ".scn"));
  }
  std::error_code ec;
  for (const fs::path &c : candidates)
    if (fs::is_regular_file(c, ec)) return c;
  tried = candidates[0].string() + " and " + candidates[1].string();
  return std::nullopt;
}

// Size and time of every file in the log folder, to tell which logs the run wrote.
using FileStamps = std::map<std::string, std::pair<std::uintmax_t, std::optional<std::int64_t>>>;

FileStamps Stamps(const fs::path &dir) {
  FileStamps out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    out[it->path().string()] = {it->file_size(ec), platform::LastWriteTime(it->path())};
  }
  return out;
}

// Simulation time on the terminal's last line, for long runs.
class Progress {
 public:
  explicit Progress(double until)
      : until_(until), enabled_(platform::IsTerminal(stderr) && verbosity != Verbosity::Quiet), last_(Clock::now()) {}

  void Update(double t) {
    if (!enabled_ || (++frames_ & 63) != 0) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(500)) return;
    last_ = now;
    std::fprintf(stderr, "\r  simulation time %.1f of %.1f s (%.0f%%)\x1b[K", t, until_,
                 until_ > 0.0 ? 100.0 * t / until_ : 100.0);
    std::fflush(stderr);
    shown_ = true;
  }

  void Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  double until_;
  bool enabled_;
  bool shown_ = false;
  long long frames_ = 0;
  Clock::time_point last_;
};

fs::path OutputPath(const std::string &given) { return given.empty() ? fs::path() : fs::absolute(given); }

// A run from step to step: where it flies, what it writes and what it wrote.
struct Flight {
  fs::path root;
  fs::path scenarioPath;
  fs::path renderDir, saveFile, worldFile;  // empty: not asked for
  fs::path ghostLog;                        // --ghost; empty: none
  std::optional<RaceWatch> watch;           // what the racers did, for the summary
  vtools::ReadCourses courses;              // read by the check before the flight, for the summary
  std::vector<simhost::RenderShot> shots;   // every display of every render, for the index
  fs::path logs;
  std::optional<std::string> logsUnwritable;  // why no race log can be written, found before the flight
  FileStamps logsBefore;
  int failures = 0;
  std::vector<std::string> renders, saved;
  std::string worldWritten;
  double endTime = 0.0;  // [s] of simulation time
  double wall = 0.0;     // [s]
  bool done = false;     // the end has been taken
};

// The simulator folder: --root, the working folder when it holds Modules/, or the bundled one.
// Every command that works in a folder finds it so. Without one, the exit code and why.
struct Located {
  fs::path root;
  int code = kExitOk;
  std::string problem;
};

Located LocateRoot(const std::string &given) {
  Located out;
  std::error_code ec;
  if (!given.empty()) {
    out.root = fs::absolute(given);
    if (!fs::is_directory(out.root, ec)) return {{}, kExitUsage, "option --root: no such folder: " + given};
  } else if (fs::is_directory(fs::current_path() / "Modules", ec)) {
    out.root = fs::current_path();
  } else if (std::optional<fs::path> bundled = BundledRoot()) {
    out.root = *bundled;
  } else {
    return {{},
            kExitFailed,
            "no simulator folder: run in one (it holds Modules/), give --root, or make one with vantrel-sim init DIR"};
  }
  out.root = fs::weakly_canonical(out.root, ec);
  return out;
}

int FindRoot(const std::string &given, fs::path &root) {
  Located located = LocateRoot(given);
  if (located.code != kExitOk) {
    TellError(located.problem);
    return located.code;
  }
  root = std::move(located.root);
  return kExitOk;
}

int FindScenarioFile(const RunRequest &request, Flight &flight) {
  std::error_code ec;
  if (request.scenario.empty()) {
    flight.scenarioPath = flight.root / kDemoScenario;
    if (!fs::is_regular_file(flight.scenarioPath, ec)) {
      TellError(std::string("no scenario given, and the bundled demo race \"") + kDemoScenario + "\" is not in " +
                flight.root.string() + ": name a scenario to fly");
      return kExitFailed;
    }
    return kExitOk;
  }
  std::string tried;
  std::optional<fs::path> found = FindScenario(request.scenario, flight.root, tried);
  if (!found) {
    TellError("no scenario " + request.scenario + " (tried " + tried + ")");
    return kExitFailed;
  }
  flight.scenarioPath = *found;
  return kExitOk;
}

// Why no file can be written in the folder, or nothing: a file is made there, written and removed.
std::optional<std::string> CannotWrite(const fs::path &folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return std::string(fs::exists(folder, ec) ? "it is not a folder" : "it is missing");
  const fs::path probe = folder / (".vantrel-sim-probe-" + std::to_string(platform::ProcessId()));
  errno = 0;
  std::FILE *f = std::fopen(probe.string().c_str(), "wx");
  if (!f) return std::string(std::strerror(errno ? errno : EACCES));
  const bool wrote = std::fputc('x', f) != EOF && std::fflush(f) == 0;
  const int writeError = errno;
  const bool closed = std::fclose(f) == 0;
  fs::remove(probe, ec);
  if (!wrote || !closed) return std::string(std::strerror(wrote ? errno : writeError));
  return std::nullopt;
}

// Whether a file can be written at path: its folder made if need be, the path no folder itself.
bool Writable(const fs::path &path, bool folder, std::string &why) {
  // A device name (NUL, CON, ... on Windows, in any folder) is neither file nor folder; its path
  // (\\.\NUL) has a parent that mingw's create_directories cannot take.
  if (platform::NamesDevice(path)) {
    why = path.string() + (folder ? " is not a folder" : " is not a regular file");
    return false;
  }
  std::error_code ec;
  const fs::path dir = folder ? path : path.parent_path();
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    why = dir.string() + " is not a folder";
    return false;
  }
  if (!fs::create_directories(dir, ec) && ec) {
    why = "cannot make the folder " + dir.string() + ": " + ec.message();
    return false;
  }
  if (!folder && fs::is_directory(path, ec)) {
    why = path.string() + " is a folder";
    return false;
  }
  // Outputs replace their file whole and never write through a link or into a FIFO: refused now
  // rather than after the flight.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!folder && fs::is_symlink(status)) {
    why = path.string() + " is a link, which is never written through";
    return false;
  }
  if (!folder && fs::exists(status) && !fs::is_regular_file(status)) {
    why = path.string() + " is not a regular file";
    return false;
  }
  // The new file is made in the folder and renamed over the old one: the folder must take it.
  if (::access(dir.string().c_str(), W_OK) != 0) {
    why = "cannot write to " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The outputs asked for, checked before anything flies rather than found unwritable at the end.
int CheckOutputs(const Flight &flight) {
  const struct {
    const char *option;
    const fs::path &path;
    bool folder;
  } outputs[] = {
      {"--render", flight.renderDir, true}, {"--save", flight.saveFile, false}, {"--world", flight.worldFile, false}};
  for (const auto &o : outputs) {
    std::string why;
    if (!o.path.empty() && !Writable(o.path, o.folder, why)) {
      TellError(std::string("option ") + o.option + ": " + why);
      return kExitFailed;
    }
  }
  return kExitOk;
}

// Step 1: the folder to fly in and the scenario in it; the run then works in that folder.
int PrepareRoot(const RunRequest &request, Flight &flight) {
  if (const int code = FindRoot(request.root, flight.root); code != kExitOk) return code;
  if (const int code = FindScenarioFile(request, flight); code != kExitOk) return code;
  // Paths on the command line are the user's, from where the command was started.
  flight.renderDir = OutputPath(request.renderDir);
  flight.saveFile = OutputPath(request.saveFile);
  flight.worldFile = OutputPath(request.worldFile);
  flight.ghostLog = OutputPath(request.ghostLog);
  if (const int code = CheckOutputs(flight); code != kExitOk) return code;
  fs::current_path(flight.root);
  flight.logs = flight.root / "checkpoints" / "logs";
  // The folder is left as it is: the plug-in never makes it, so a simulator folder without it
  // loses every log, and the run shows that rather than hiding it.
  flight.logsUnwritable = CannotWrite(flight.logs);
  if (flight.logsUnwritable) {
    std::error_code ec;
    TellWarning("race logs cannot be written to " + flight.logs.string() + ": " + *flight.logsUnwritable +
                (fs::exists(flight.logs, ec) ? std::string()
                                             : "; the instrument never makes the folder, so the race writes no log: "
                                               "make it, or lay out a simulator folder with vantrel-sim init"));
  }
  flight.logsBefore = Stamps(flight.logs);
  return kExitOk;
}

// As the simulator's log does: a ship of a class without a class file flies as a plain vessel,
// which is seldom what the scenario meant (a class the simulator does not ship, a misspelling).
std::vector<simhost::Problem> ClassesWithoutFile(const simhost::Scenario &scenario, simhost::Sim &sim) {
  std::vector<simhost::Problem> out;
  const auto check = [&](const simhost::VesselInit &v, int line) {
    if (!v.className.empty() && !sim.modules.HasClassFile(v.className))
      out.push_back({scenario.file, line,
                     "ship " + v.name + " is of class " + v.className + ", which has no class file (Config/Vessels/" +
                         v.className + ".cfg): it flies as a plain vessel"});
  };
  for (const simhost::ShipEntry &ship : scenario.ships) check(ship.vessel, ship.line);
  for (const simhost::ScenarioEvent &e : scenario.events)
    if (e.verb == simhost::EventVerb::Create && e.created) check(*e.created, e.line);
  return out;
}

// Step 2: a fresh world with the folder's plug-ins, and the scenario read against their modes.
std::optional<simhost::Scenario> ReadScenario(const RunRequest &request, const Flight &flight, simhost::Sim &sim) {
  simhost::Options options;
  options.root = flight.root.string();
  options.step = request.step;
  options.deletion = request.deletion;
  options.readGhostLog = ReadGhostLog;
  sim.Reset(options);
  for (const std::string &name : simhost::MissingPlugins(flight.root.string()))
    Tell(Severity::Warning, {(flight.root / "Orbiter.cfg").string(), 0,
                             "activates the plug-in " + name + ", but there is no " +
                                 (flight.root / "Modules" / "Plugin" / (name + platform::kModuleSuffix)).string()});
  for (const std::string &plugin : simhost::DiscoverPlugins(flight.root.string())) {
    if (const simhost::Result<> loaded = sim.modules.LoadPlugin(plugin); !loaded) {
      Tell(Severity::Warning, {plugin, 0, "plug-in not loaded: " + loaded.problem().Text()});
    } else if (verbosity == Verbosity::Verbose) {
      std::printf("Loaded the plug-in %s\n", plugin.c_str());
    }
  }
  simhost::Result<simhost::Scenario> scenario = simhost::ReadScenario(flight.scenarioPath.string(), sim);
  if (!scenario) {
    Tell(Severity::Error, scenario.problem());
    sim.Shutdown();
    return std::nullopt;
  }
  for (const simhost::Problem &w : scenario->warnings) Tell(Severity::Warning, w);
  for (const simhost::Problem &w : ClassesWithoutFile(*scenario, sim)) Tell(Severity::Warning, w);
  if (verbosity == Verbosity::Verbose)
    for (const simhost::Problem &n : scenario->notes)
      std::printf("%s\n", simhost::Printable(simhost::FormatDiagnostic(Severity::Note, n)).c_str());
  if (!flight.ghostLog.empty())
    if (const simhost::Result<> added = AddCommandLineGhost(*scenario, flight.ghostLog, flight.root); !added) {
      Tell(Severity::Error, added.problem());
      sim.Shutdown();
      return std::nullopt;
    }
  return std::move(*scenario);
}

// What a run writes as it flies: renders at RENDER events, and at its end the last renders, the
// save and the world dump.
class Outputs {
 public:
  Outputs(simhost::Sim &sim, Flight &flight, Progress &progress) : sim_(sim), flight_(flight), progress_(progress) {}

  void Fail(const simhost::Problem &problem) {
    progress_.Clear();
    Tell(Severity::Error, problem);
    ++flight_.failures;
  }

  void Render(const std::string &tag) {
    if (flight_.renderDir.empty()) return;
    const simhost::Result<> done =
        simhost::WriteRenders(sim_, flight_.renderDir.string(), tag, &flight_.renders, &flight_.shots);
    if (!done) Fail(done.problem());
  }

  void AtEnd(const simhost::ScenarioPlayer &player) {
    Render("end");
    if (!flight_.saveFile.empty()) {
      if (const simhost::Result<> saved = simhost::WriteScenarioFile(sim_, &player, flight_.saveFile.string())) {
        flight_.saved.push_back(flight_.saveFile.string());
      } else {
        Fail(saved.problem());
      }
    }
    if (!flight_.worldFile.empty()) {
      std::error_code ec;
      fs::create_directories(flight_.worldFile.parent_path(), ec);
      if (const simhost::Result<> written = simhost::WriteWorldJson(sim_, flight_.worldFile.string())) {
        flight_.worldWritten = flight_.worldFile.string();
      } else {
        Fail(written.problem().message.empty() ? simhost::Refused("cannot write " + flight_.worldFile.string())
                                               : written.problem());
      }
    }
  }

 private:
  simhost::Sim &sim_;
  Flight &flight_;
  Progress &progress_;
};

// Step 3: the scenario's world at time 0, with the player hooked to the outputs and the end.
void BuildWorld(const RunRequest &request, simhost::Sim &sim, simhost::ScenarioPlayer &player, Outputs &outputs,
                Flight &flight, Progress &progress) {
  player.onMessage = [&progress](Severity severity, const simhost::Problem &problem) {
    progress.Clear();
    Tell(severity, problem);
  };
  player.onRender = [&outputs](double, const std::string &tag) { outputs.Render(tag); };
  player.onSaved = [&flight](const std::string &path) { flight.saved.push_back(fs::absolute(path).string()); };
  const long long lastFrame = static_cast<long long>(std::ceil(request.until / request.step - 1e-9));
  // The end is taken where a RENDER or SAVE would be: after the last frame's redraws.
  flight.watch.emplace(lastFrame);
  player.onFrameEnd = [&, lastFrame](double t) {
    progress.Update(t);
    flight.watch->Record(sim);
    if (!sim.QuitRequested() && sim.world.FrameNumber() < lastFrame) return;
    flight.watch->TakeInstruments(sim);
    flight.done = true;
    flight.endTime = t;
    outputs.AtEnd(player);
  };
  player.Start();
}

// Step 4: frames until the end is taken; then the world shuts down, so plug-ins close their logs.
void Fly(simhost::Sim &sim, const simhost::ScenarioPlayer &player, Flight &flight, Progress &progress) {
  const Clock::time_point start = Clock::now();
  while (!flight.done) sim.StepFrame();
  flight.wall = std::chrono::duration<double>(Clock::now() - start).count();
  progress.Clear();
  flight.failures += player.Failures();
  sim.Shutdown();
}

// Every log the run wrote, read back: one that ends inside a fragment or lacks the opening of its
// race was cut short (a full disk, a failed write) and fails the run. The plug-in stays silent
// about its logs, so this is where a lost log is told.
int CheckLogs(const std::vector<std::string> &logs) {
  constexpr std::uintmax_t kLogReadCap = std::uintmax_t{1} << 30;  // [bytes], some thousand hours of racing
  int bad = 0;
  for (const std::string &log : logs) {
    if (!simhost::IsRaceLogName(fs::path(log).filename().string())) continue;  // another plug-in's file
    const simhost::Result<std::string> text = simhost::ReadScenarioFile(log, kLogReadCap);
    if (!text) {
      Tell(Severity::Error, {log, 0, "race log cannot be read back: " + text.problem().Text()});
      ++bad;
      continue;
    }
    const vtools::RaceLogData read = vtools::ParseRaceLog(*text);
    if (read.header && read.problems.empty()) continue;
    std::string problems;
    for (std::size_t i = 0; i < read.problems.size() && i < 3; ++i) problems += (i ? "; " : "") + read.problems[i];
    Tell(Severity::Error,
         {log, 0, "race log is not whole: " + (problems.empty() ? "it lacks the opening of its race" : problems)});
    ++bad;
  }
  return bad;
}

// Step 5: the renders index, and with --png the renders as PNG.
void FinishRenders(const RunRequest &request, Flight &flight) {
  if (flight.renderDir.empty()) return;
  std::vector<std::string> pngs;
  bool allPng = request.png;
  if (request.png)
    if (const simhost::Result<> converted = ConvertToPng(flight.renders, pngs); !converted) {
      Tell(Severity::Error, converted.problem());
      ++flight.failures;
      allPng = false;
    }
  flight.renders.insert(flight.renders.end(), pngs.begin(), pngs.end());
  if (const simhost::Result<> index = simhost::WriteRenderIndex(flight.shots, flight.renderDir.string(), allPng)) {
    flight.renders.push_back((flight.renderDir / "index.html").string());
  } else {
    Tell(Severity::Error, index.problem());
    ++flight.failures;
  }
}

// Step 6: what the run flew and wrote.
int Report(const Flight &flight) {
  std::vector<std::string> logsWritten;
  for (const auto &[path, stamp] : Stamps(flight.logs)) {
    auto before = flight.logsBefore.find(path);
    if (before == flight.logsBefore.end() || before->second != stamp) logsWritten.push_back(path);
  }
  // Even a quiet run tells of a lost log, and of every log lost.
  int badLogs = CheckLogs(logsWritten);
  const bool anyLog = std::any_of(logsWritten.begin(), logsWritten.end(), [](const std::string &log) {
    return simhost::IsRaceLogName(fs::path(log).filename().string());
  });
  if (flight.logsUnwritable && !anyLog && flight.watch && flight.watch->AnyRaceRan()) {
    TellError("race logs cannot be written to " + flight.logs.string() + " (" + *flight.logsUnwritable +
              "): every race of this run lost its log");
    ++badLogs;
  }
  if (verbosity == Verbosity::Quiet) return flight.failures || badLogs ? kExitFailed : kExitOk;
  std::printf("Flew %s: %.2f s of simulation time in %.3f s, %.1f simulated seconds per wall-clock second.\n",
              Shown(flight.scenarioPath).c_str(), flight.endTime, flight.wall,
              flight.endTime / std::max(flight.wall, 1e-9));
  const double whole = std::chrono::duration<double>(Clock::now() - g_processStart).count();
  std::printf("Whole process: %.3f s, %.1f simulated seconds per wall-clock second.\n", whole,
              flight.endTime / std::max(whole, 1e-9));
  std::printf("Race logs written:%s\n", logsWritten.empty() ? " none" : "");
  for (const std::string &log : logsWritten) std::printf("  %s\n", Shown(log).c_str());
  if (flight.watch) {
    const std::vector<std::string> racers = flight.watch->Summary(logsWritten, flight.root.string(), flight.courses);
    if (!racers.empty()) std::printf("Racers:\n");
    for (const std::string &line : racers) std::printf("  %s\n", simhost::Printable(line).c_str());
  }
  if (!flight.renderDir.empty())
    std::printf("Renders: %zu files in %s, shown by %s\n", flight.renders.size(), Shown(flight.renderDir).c_str(),
                Shown(flight.renderDir / "index.html").c_str());
  for (const std::string &s : flight.saved) std::printf("Saved scenario: %s\n", Shown(s).c_str());
  if (!flight.worldWritten.empty()) std::printf("World dump: %s\n", Shown(flight.worldWritten).c_str());
  return flight.failures || badLogs ? kExitFailed : kExitOk;
}

// init --update: the modules and vessel classes of an existing folder brought up to the build's;
// tracks, scenarios, logs and Orbiter.cfg are the user's and stay, and so does every file of
// Modules/ and Config/ changed since init laid it out.
int Update(const fs::path &dir, const fs::path &source, const std::string &given) {
  std::error_code ec;
  if (!fs::is_directory(dir / "Modules", ec)) {
    TellError(given + " is not a simulator folder (it has no Modules/); lay one out with vantrel-sim init " + given);
    return kExitFailed;
  }
  if (fs::equivalent(dir, source, ec)) {
    TellError(given + " is the folder the build laid out; it is up to date already");
    return kExitFailed;
  }
  const FolderUpdate update = UpdateFromBuild(dir, source);
  if (verbosity != Verbosity::Quiet) {
    std::printf("Refreshed Modules/ and Config/ in %s (from %s): %zu replaced, %zu added, %zu kept, %zu up to date.\n",
                Shown(dir).c_str(), Shown(source).c_str(), update.replaced.size(), update.added.size(),
                update.kept.size(), update.upToDate);
    for (const std::string &f : update.replaced) std::printf("  replaced %s\n", simhost::Printable(f).c_str());
    for (const std::string &f : update.added) std::printf("  added %s\n", simhost::Printable(f).c_str());
  }
  for (const std::string &f : update.kept)
    Tell(Severity::Warning, {(fs::path(given) / f).generic_string(), 0,
                             "changed since init laid it out, so kept; the build's is beside it: " +
                                 (fs::path(given) / f).generic_string() + ".new"});
  for (const simhost::Problem &p : update.refused)
    Tell(Severity::Error, {(fs::path(given) / p.file).generic_string(), 0, "not refreshed: " + p.message});
  if (!update.error.empty()) TellError(update.error);
  return update.refused.empty() && update.error.empty() ? kExitOk : kExitFailed;
}

// A body of the system by name for --body, its name as the system spells it and its mean
// radius; nothing changes for an empty name. False, said, when there is no such body.
bool FindBody(const std::string &given, std::string &name, double &radius) {
  if (given.empty()) return true;
  const simhost::BodySpec *body = simhost::FindStockBody(given);
  if (!body) {
    std::string known;
    for (const simhost::BodySpec &b : simhost::StockBodies())
      known += (known.empty() ? "" : ", ") + std::string(b.name);
    TellError("option --body: no body " + given + " in the system (" + known + ")");
    return false;
  }
  name = body->name;
  radius = body->radius;
  return true;
}

// The command that flies the demo race in a folder, as it can be typed: this very program by its
// full path, which no PATH need hold (as the demo's own closing hint has it).
std::string FlyHint(const fs::path &dir, const std::string &scenario) {
  const std::optional<fs::path> exe = platform::ExecutablePath();
  std::vector<std::string> words{exe ? exe->string() : std::string("vantrel-sim")};
  if (!scenario.empty()) words.push_back(scenario);
  return platform::ShellCommandIn(dir, words);
}

// The demo race as a user names it: below Scenarios/, without ".scn".
std::string DemoName() {
  return fs::path(kDemoScenario).lexically_relative("Scenarios").replace_extension().generic_string();
}

}  // namespace

void Tell(Severity severity, const simhost::Problem &problem) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", simhost::Printable(simhost::FormatDiagnostic(severity, problem)).c_str());
}

simhost::Result<> ScenarioFound(const std::string &word, const std::string &root) {
  if (word.empty()) return simhost::Refused("an empty name");
  const Located located = LocateRoot(root);
  if (located.code != kExitOk) return simhost::Done{};  // the run says why there is no folder
  std::string tried;
  if (FindScenario(word, located.root, tried)) return simhost::Done{};
  return simhost::Refused("tried " + tried);
}

void SetVerbosity(Verbosity v) { verbosity = v; }

int Init(const InitRequest &request) {
  const std::string &given = request.dir;
  const std::optional<fs::path> source = BundledRoot();
  if (!source) {
    TellError("cannot find the simulator folder the build laid out (<build>/root beside the command)");
    return kExitFailed;
  }
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(fs::absolute(given), ec);
  if (request.update) return Update(dir, *source, given);
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      TellError(given + " exists and is not a folder");
      return kExitFailed;
    }
    if (!fs::is_empty(dir, ec)) {
      TellError(given + " is not empty; init lays out a fresh folder");
      return kExitFailed;
    }
  }
  if (Inside(dir, *source)) {
    TellError(given + " lies inside " + source->string() + ", the folder it would be laid out from");
    return kExitFailed;
  }
  fs::create_directories(dir);
  const auto copyTree = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
  for (const char *sub : {"Modules", "Config", "Scenarios"}) {
    if (fs::is_directory(*source / sub, ec)) {
      fs::copy(*source / sub, dir / sub, copyTree);
    } else {
      fs::create_directories(dir / sub);
    }
  }
  fs::create_directories(dir / "Modules" / "Plugin");
  // Sample tracks, without the logs of earlier runs.
  fs::create_directories(dir / "checkpoints" / "logs");
  for (fs::directory_iterator it(*source / "checkpoints", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == "logs") continue;
    fs::copy(it->path(), dir / "checkpoints" / it->path().filename(), copyTree);
  }
  if (fs::is_regular_file(*source / "Orbiter.cfg", ec)) fs::copy_file(*source / "Orbiter.cfg", dir / "Orbiter.cfg");
  // What init --update may later replace: the files as laid out now.
  if (const simhost::Result<> recorded = RecordLaidOut(dir, *source); !recorded)
    Tell(Severity::Warning, recorded.problem());
  if (verbosity != Verbosity::Quiet) {
    std::printf("Laid out a simulator folder in %s (from %s).\n", Shown(dir).c_str(), Shown(*source).c_str());
    if (fs::is_regular_file(dir / kDemoScenario, ec)) {
      std::printf("Fly the demo race there:\n  %s\n", simhost::Printable(FlyHint(dir, DemoName())).c_str());
    } else {
      std::printf("Fly a scenario of its Scenarios/ there, named without .scn:\n  %s NAME\n",
                  simhost::Printable(FlyHint(dir, {})).c_str());
    }
  }
  return kExitOk;
}

int Run(const RunRequest &request) {
  Flight flight;
  if (const int code = PrepareRoot(request, flight); code != kExitOk) return code;
  if (request.png && !PngConverterFound()) {
    TellError("option --png: rsvg-convert is not on PATH (Debian package librsvg2-bin)");
    return kExitFailed;
  }
  simhost::Sim &sim = simhost::Sim::Get();
  if (verbosity == Verbosity::Verbose)
    std::printf("Flying %s in %s\n", flight.scenarioPath.string().c_str(), flight.root.string().c_str());
  std::optional<simhost::Scenario> scenario = ReadScenario(request, flight, sim);
  if (!scenario) return kExitFailed;
  CourseCheckOutput courses{Tell, nullptr, &flight.courses};
  if (verbosity == Verbosity::Verbose)
    courses.note = [](const std::string &line) { std::printf("%s\n", simhost::Printable(line).c_str()); };
  // A course with errors fails the run, which still flies it as the instrument would.
  const int courseErrors = CheckCourses(*scenario, flight.root, request.step, courses);
  Progress progress(request.until);
  Outputs outputs(sim, flight, progress);
  simhost::ScenarioPlayer player(sim, std::move(*scenario));
  BuildWorld(request, sim, player, outputs, flight, progress);
  Fly(sim, player, flight, progress);
  FinishRenders(request, flight);
  const int status = Report(flight);
  return courseErrors > 0 ? kExitFailed : status;
}

int ReportLogs(const ReportRequest &request) {
  vtools::ReportCommand command;
  command.logs = request.logs;
  command.courses = request.courses;
  if (!FindBody(request.body, command.body, command.bodyRadius)) return kExitUsage;
  std::error_code rootError;
  if (!request.root.empty() || fs::is_directory(fs::current_path() / "Modules", rootError)) {
    fs::path root;
    if (const int code = FindRoot(request.root, root); code != kExitOk) return code;
    command.checkpointsDir = (root / "checkpoints").string();
  }
  command.csv = request.csv;
  command.json = request.json;
  command.htmlFile = request.htmlFile;
  command.quiet = verbosity == Verbosity::Quiet;
  if (request.best) {
    fs::path root;
    if (const int code = FindRoot(request.root, root); code != kExitOk) return code;
    std::error_code ec;
    if (!fs::is_directory(root / "checkpoints" / "logs", ec)) {
      TellError("option --best: " + (root / "checkpoints" / "logs").string() + " is not a folder");
      return kExitFailed;
    }
    command.bestFile = (root / "checkpoints" / "logs" / "best.json").string();
  }
  std::ostringstream out, err;
  const int status = vtools::RunReport(command, out, err);
  // Names come from logs: what reaches a terminal has its control bytes written out. JSON holds
  // none; CSV is data, kept as it is where it goes to a file or a program.
  const bool data = request.json || (request.csv && !platform::IsTerminal(stdout));
  Print(err.str(), out.str(), data);
  return status;
}

int CheckTracks(const CheckRequest &request) {
  vtools::CheckCommand command;
  command.tracks = request.tracks;
  command.settings.speed = request.speed;
  command.settings.step = request.step;
  command.strict = request.strict;
  command.quiet = verbosity == Verbosity::Quiet;
  command.verbose = verbosity == Verbosity::Verbose;
  if (!FindBody(request.body, command.settings.body, command.settings.bodyRadius)) return kExitUsage;
  // Names as typed into the instrument are looked up below the root's checkpoints/, when there is one.
  std::error_code ec;
  if (!request.root.empty() || fs::is_directory(fs::current_path() / "Modules", ec)) {
    fs::path root;
    if (const int code = FindRoot(request.root, root); code != kExitOk) return code;
    command.root = root.string();
  }
  std::ostringstream out, err;
  const int status = vtools::RunCheck(command, out, err);
  // Values in diagnostics come from the track file.
  Print(err.str(), out.str(), false);
  return status;
}

}  // namespace vsim
