// vantrel-sim's commands: "init" lays out a simulator folder from the one the build made; "run"
// loads the folder's plug-ins, flies a scenario in it and reports what it wrote.
#include "commands.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "simhost/plugins.h"
#include "simhost/render.h"
#include "simhost/scenario.h"
#include "simhost/scenario_player.h"
#include "simhost/sim.h"
#include "tools/check_command.h"
#include "tools/report_command.h"

namespace vsim {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Verbosity verbosity = Verbosity::Normal;

void Say(const std::string &message) { std::fprintf(stderr, "vantrel-sim: %s\n", message.c_str()); }

// The simulator folder that the build (<build>/root beside <build>/bin) or the install
// (<prefix>/share/vantrel/root beside <prefix>/bin) laid out.
std::optional<fs::path> BundledRoot() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const fs::path bin = exe.parent_path();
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
using FileStamps = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

FileStamps Stamps(const fs::path &dir) {
  FileStamps out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    out[it->path().string()] = {it->file_size(ec), it->last_write_time(ec)};
  }
  return out;
}

// Simulation time on the terminal's last line, for long runs.
class Progress {
 public:
  explicit Progress(double until)
      : until_(until), enabled_(isatty(STDERR_FILENO) == 1 && verbosity != Verbosity::Quiet), last_(Clock::now()) {}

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

// The root a command works with: --root, else the current folder when it holds Modules/, else the
// folder the build or install laid out. None, with the exit code, when there is none.
std::optional<fs::path> FindRoot(const std::string &given, int &code) {
  std::error_code ec;
  fs::path root;
  if (!given.empty()) {
    root = fs::absolute(given);
    if (!fs::is_directory(root, ec)) {
      Say("option --root: no such folder: " + given);
      code = kExitUsage;
      return std::nullopt;
    }
  } else if (fs::is_directory(fs::current_path() / "Modules", ec)) {
    root = fs::current_path();
  } else if (std::optional<fs::path> bundled = BundledRoot()) {
    root = *bundled;
  } else {
    Say("no simulator folder: run in one (it holds Modules/), give --root, or make one with vantrel-sim init DIR");
    code = kExitFailed;
    return std::nullopt;
  }
  return fs::weakly_canonical(root, ec);
}

fs::path OutputPath(const std::string &given) { return given.empty() ? fs::path() : fs::absolute(given); }

}  // namespace

void SetVerbosity(Verbosity v) { verbosity = v; }

namespace {

// init --update: the modules and vessel classes of an existing folder replaced by the build's;
// tracks, scenarios, logs and Orbiter.cfg are the user's and stay.
int Update(const fs::path &dir, const fs::path &source, const std::string &given) {
  std::error_code ec;
  if (!fs::is_directory(dir / "Modules", ec)) {
    Say(given + " is not a simulator folder (it has no Modules/); lay one out with vantrel-sim init " + given);
    return kExitFailed;
  }
  if (fs::equivalent(dir, source, ec)) {
    Say(given + " is the folder the build laid out; it is up to date already");
    return kExitFailed;
  }
  const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                       fs::copy_options::copy_symlinks;
  std::size_t files = 0;
  for (const char *sub : {"Modules", "Config"}) {
    for (fs::recursive_directory_iterator it(source / sub, ec), end; !ec && it != end; it.increment(ec))
      files += it->is_regular_file(ec);
    fs::copy(source / sub, dir / sub, options, ec);
    if (ec) {
      Say("cannot refresh " + (dir / sub).string() + ": " + ec.message());
      return kExitFailed;
    }
  }
  if (verbosity != Verbosity::Quiet)
    std::printf("Refreshed %zu files of Modules/ and Config/ in %s (from %s).\n", files, dir.string().c_str(),
                source.string().c_str());
  return kExitOk;
}

}  // namespace

int Init(const InitRequest &request) {
  const std::string &given = request.dir;
  const std::optional<fs::path> source = BundledRoot();
  if (!source) {
    Say("cannot find the simulator folder the build laid out (<build>/root beside the command)");
    return kExitFailed;
  }
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(fs::absolute(given), ec);
  if (request.update) return Update(dir, *source, given);
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      Say(given + " exists and is not a folder");
      return kExitFailed;
    }
    if (!fs::is_empty(dir, ec)) {
      Say(given + " is not empty; init lays out a fresh folder");
      return kExitFailed;
    }
  }
  if (Inside(dir, *source)) {
    Say(given + " lies inside " + source->string() + ", the folder it would be laid out from");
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
  if (verbosity != Verbosity::Quiet)
    std::printf("Laid out a simulator folder in %s (from %s).\nFly a scenario there: cd %s && vantrel-sim SCENARIO\n",
                dir.string().c_str(), source->string().c_str(), dir.string().c_str());
  return kExitOk;
}

int Run(const RunRequest &request) {
  std::error_code ec;
  int code = kExitOk;
  const std::optional<fs::path> found = FindRoot(request.root, code);
  if (!found) return code;
  const fs::path root = *found;

  fs::path scenarioPath;
  if (request.scenario.empty()) {
    scenarioPath = root / kDemoScenario;
    if (!fs::is_regular_file(scenarioPath, ec)) {
      Say(std::string("no scenario given, and the bundled demo race \"") + kDemoScenario + "\" is not in " +
          root.string() + " (yet): name a scenario to fly");
      return kExitFailed;
    }
  } else {
    std::string tried;
    std::optional<fs::path> found = FindScenario(request.scenario, root, tried);
    if (!found) {
      Say("no scenario " + request.scenario + " (tried " + tried + ")");
      return kExitFailed;
    }
    scenarioPath = *found;
  }
  // Paths on the command line are the user's, from where the command was started.
  const fs::path renderDir = OutputPath(request.renderDir);
  const fs::path saveFile = OutputPath(request.saveFile);
  const fs::path worldFile = OutputPath(request.worldFile);

  fs::current_path(root);
  const fs::path logs = root / "checkpoints" / "logs";
  fs::create_directories(logs, ec);
  const FileStamps logsBefore = Stamps(logs);

  simhost::Sim &sim = simhost::Sim::Get();
  simhost::Options options;
  options.root = root.string();
  options.step = request.step;
  options.deletion = request.deletion;
  sim.Reset(options);
  for (const std::string &plugin : simhost::DiscoverPlugins(root.string())) {
    std::string why;
    if (!sim.LoadPlugin(plugin, &why)) Say("warning: plug-in " + plugin + " not loaded: " + why);
  }

  simhost::ScenarioProblem problem;
  std::optional<simhost::Scenario> scenario = simhost::ReadScenario(scenarioPath.string(), sim, &problem);
  if (!scenario) {
    Say(problem.Text());
    sim.Shutdown();
    return kExitFailed;
  }
  for (const simhost::ScenarioProblem &w : scenario->warnings) Say("warning: " + w.Text());

  int failures = 0;
  std::vector<std::string> renders, saved;
  std::string worldWritten;
  Progress progress(request.until);
  simhost::ScenarioPlayer player(sim, std::move(*scenario));
  auto fail = [&](const std::string &message) {
    progress.Clear();
    Say(message);
    ++failures;
  };
  auto render = [&](const std::string &tag) {
    std::string error;
    if (!renderDir.empty() && !simhost::WriteRenders(sim, renderDir.string(), tag, &renders, &error)) fail(error);
  };
  player.onMessage = [&](const std::string &message) {
    progress.Clear();
    Say(message);
  };
  player.onRender = [&](double, const std::string &tag) { render(tag); };
  player.onSaved = [&](const std::string &path) { saved.push_back(fs::absolute(path).string()); };

  const long long lastFrame = static_cast<long long>(std::ceil(request.until / request.step - 1e-9));
  bool done = false;
  double endTime = 0.0;
  // The end is taken where a RENDER or SAVE would be: after the last frame's redraws.
  player.onFrameEnd = [&](double t) {
    progress.Update(t);
    if (!sim.QuitRequested() && sim.FrameNumber() < lastFrame) return;
    done = true;
    endTime = t;
    render("end");
    std::string error;
    if (!saveFile.empty()) {
      if (simhost::WriteScenarioFile(sim, &player, saveFile.string(), &error)) {
        saved.push_back(saveFile.string());
      } else {
        fail(error);
      }
    }
    if (!worldFile.empty()) {
      fs::create_directories(worldFile.parent_path(), ec);
      if (simhost::WriteWorldJson(sim, worldFile.string(), &error)) {
        worldWritten = worldFile.string();
      } else {
        fail(worldFile.string() + ": " + (error.empty() ? std::string("not written") : error));
      }
    }
  };

  player.Start();
  const Clock::time_point start = Clock::now();
  while (!done) sim.StepFrame();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  progress.Clear();
  failures += player.Failures();
  sim.Shutdown();  // plug-ins stop and close their logs

  std::vector<std::string> logsWritten;
  const FileStamps logsAfter = Stamps(logs);
  for (const auto &[path, stamp] : logsAfter) {
    auto before = logsBefore.find(path);
    if (before == logsBefore.end() || before->second != stamp) logsWritten.push_back(path);
  }

  if (verbosity == Verbosity::Quiet) return failures ? kExitFailed : kExitOk;
  std::printf("Flew %s: %.2f s of simulation time in %.3f s, %.1f simulated seconds per wall-clock second.\n",
              scenarioPath.string().c_str(), endTime, wall, endTime / std::max(wall, 1e-9));
  std::printf("Race logs written:%s\n", logsWritten.empty() ? " none" : "");
  for (const std::string &log : logsWritten) std::printf("  %s\n", log.c_str());
  if (!renderDir.empty()) std::printf("Renders: %zu files in %s\n", renders.size(), renderDir.string().c_str());
  for (const std::string &s : saved) std::printf("Saved scenario: %s\n", s.c_str());
  if (!worldWritten.empty()) std::printf("World dump: %s\n", worldWritten.c_str());
  return failures ? kExitFailed : kExitOk;
}

int Report(const ReportRequest &request) {
  vtools::ReportCommand command;
  command.logs = request.logs;
  command.csv = request.csv;
  command.json = request.json;
  command.htmlFile = request.htmlFile;
  command.quiet = verbosity == Verbosity::Quiet;
  if (request.best) {
    int code = kExitOk;
    const std::optional<fs::path> root = FindRoot(request.root, code);
    if (!root) return code;
    std::error_code ec;
    if (!fs::is_directory(*root / "checkpoints" / "logs", ec)) {
      Say("option --best: " + (*root / "checkpoints" / "logs").string() + " is not a folder");
      return kExitFailed;
    }
    command.bestFile = (*root / "checkpoints" / "logs" / "best.json").string();
  }
  std::ostringstream out, err;
  const int status = vtools::RunReport(command, out, err);
  std::fputs(err.str().c_str(), stderr);
  std::fputs(out.str().c_str(), stdout);
  return status;
}

int Check(const CheckRequest &request) {
  vtools::CheckCommand command;
  command.tracks = request.tracks;
  command.settings.speed = request.speed;
  command.settings.step = request.step;
  command.strict = request.strict;
  command.quiet = verbosity == Verbosity::Quiet;
  // Names as typed into the instrument are looked up below the root's checkpoints/, when there is one.
  std::error_code ec;
  int code = kExitOk;
  if (!request.root.empty() || fs::is_directory(fs::current_path() / "Modules", ec)) {
    const std::optional<fs::path> root = FindRoot(request.root, code);
    if (!root) return code;
    command.checkpointsDir = (*root / "checkpoints").string();
  }
  std::ostringstream out, err;
  const int status = vtools::RunCheck(command, out, err);
  std::fputs(err.str().c_str(), stderr);
  std::fflush(stderr);
  std::fputs(out.str().c_str(), stdout);
  return status;
}

}  // namespace vsim
