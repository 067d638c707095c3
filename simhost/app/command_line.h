// The vantrel-sim command line: what was asked for, and the help text.
#pragma once

#include <string>
#include <vector>

#include "simhost/options.h"

namespace vsim {

inline constexpr const char *kDemoScenario = "Scenarios/Vantrel/Habana Sprint.scn";

struct RunRequest {
  std::string root;      // empty: the default root
  std::string scenario;  // empty: the bundled demo
  double until = 600.0;  // [s]
  double step = 0.02;    // [s]
  std::string renderDir;
  std::string saveFile;
  std::string worldFile;
  simhost::Deletion deletion = simhost::Deletion::Deferred;
};

struct CommandLine {
  enum class Kind { Run, Init, Help };
  Kind kind = Kind::Run;
  RunRequest run;
  std::string initDir;
};

// False with a message that names the offending option or word.
bool ParseCommandLine(const std::vector<std::string> &args, CommandLine &out, std::string &error);
std::string HelpText();

}  // namespace vsim
