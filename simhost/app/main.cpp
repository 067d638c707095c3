// vantrel-sim: the stand-in simulator's command.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  vsim::CommandLine command;
  std::string error;
  if (!vsim::ParseCommandLine(args, command, error)) {
    std::fprintf(stderr, "vantrel-sim: %s\n", error.c_str());
    return vsim::kExitUsage;
  }
  vsim::SetVerbosity(command.verbosity);
  try {
    switch (command.kind) {
      case vsim::CommandLine::Kind::Help:
        std::fputs(command.helpText.c_str(), stdout);
        return vsim::kExitOk;
      case vsim::CommandLine::Kind::Init:
        return vsim::Init(command.init);
      case vsim::CommandLine::Kind::Run:
        return vsim::Run(command.run);
      case vsim::CommandLine::Kind::Check:
        return vsim::CheckTracks(command.check);
      case vsim::CommandLine::Kind::Report:
        return vsim::ReportLogs(command.report);
    }
  } catch (const std::exception &x) {
    std::fprintf(stderr, "vantrel-sim: %s\n", x.what());
  }
  return vsim::kExitFailed;
}
