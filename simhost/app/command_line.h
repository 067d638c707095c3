// The vantrel-sim command line: what was asked for, and the help text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "simhost/options.h"
#include "simhost/result.h"

namespace vsim {

inline constexpr const char *kDemoScenario = "Scenarios/Vantrel/Habana Sprint.scn";
inline constexpr double kDefaultStep = 0.02;  // [s]

// How much the command says: errors and warnings always, the summary unless quiet.
enum class Verbosity { Quiet, Normal, Verbose };

struct RunRequest {
  std::string root;      // empty: the default root
  std::string scenario;  // empty: the bundled demo
  double until = 600.0;  // [s]
  double step = kDefaultStep;
  std::string renderDir;
  std::string saveFile;
  std::string worldFile;
  simhost::Deletion deletion = simhost::Deletion::Deferred;
  std::string ghostLog;  // a race log flown again beside the focus vessel; empty: none
  bool png = false;      // renders also as PNG
};

struct InitRequest {
  std::string dir;
  bool update = false;  // refresh the modules and classes of an existing folder
};

struct CheckRequest {
  std::vector<std::string> tracks;
  std::string root;    // for tracks named as the instrument is given them; empty: the default root
  double speed = 0.0;  // [m/s] for the frame-skip test; 0: each checkpoint's MaxSpeed
  double step = kDefaultStep;
  bool strict = false;  // warnings fail the check
  std::string body;     // the body the courses are flown on, for their lengths; empty: Earth
};

struct ReportRequest {
  std::vector<std::string> logs;  // files, or folders of logs
  std::string root;               // where checkpoints/logs/best.json lives; empty: the default root
  bool csv = false, json = false;
  std::string htmlFile;
  bool best = false;
  std::vector<std::string> courses;  // the courses' track files; empty: found from the logs
  std::string body;                  // for distances no log gives; empty: Earth
};

struct CommandLine {
  enum class Kind { Run, Init, Check, Report, Help };
  Kind kind = Kind::Run;
  Verbosity verbosity = Verbosity::Normal;
  RunRequest run;
  InitRequest init;
  CheckRequest check;
  ReportRequest report;
  std::string helpText;  // for Help: the help or version text asked for
};

// Whether the run finds a scenario by a word, in the folder --root names (empty: the default);
// refused with what was tried.
using ScenarioLookup = std::function<simhost::Result<>(const std::string &word, const std::string &root)>;

// Refused with a message that names the offending option or word. Without a command, a first
// word with neither dot nor slash that the lookup finds no scenario by is a command mistyped.
simhost::Result<CommandLine> ParseCommandLine(const std::vector<std::string> &args, const ScenarioLookup &lookup);
// The help of a command, or with none (or no such command) the whole command line's.
std::string HelpText(const std::string &command = {});

}  // namespace vsim
