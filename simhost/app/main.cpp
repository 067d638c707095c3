// vantrel-sim: the stand-in simulator's command.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

namespace {

int RunCommand(const vsim::CommandLine &command) {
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
    vsim::TellError(x.what());
  }
  return vsim::kExitFailed;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<simhost::Result<vsim::CommandLine>> parsed;
  try {
    parsed.emplace(vsim::ParseCommandLine(args, vsim::ScenarioFound));
  } catch (const std::exception &x) {
    vsim::TellError(x.what());
    return vsim::kExitFailed;
  }
  if (!*parsed) {
    vsim::Tell(simhost::Severity::Error, parsed->problem());
    return vsim::kExitUsage;
  }
  const vsim::CommandLine &command = **parsed;
  vsim::SetVerbosity(command.verbosity);
  int status = RunCommand(command);
  // What went to standard output (a report, a summary) is only there once it is flushed: a full
  // disk or a closed pipe then fails the command instead of passing for done.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flushError = errno;
  if (!flushed || std::ferror(stdout)) {
    // The reason is known when the last flush failed; an earlier failed write has told it to nobody.
    vsim::TellError(std::string("cannot write to standard output") +
                    (flushError ? std::string(": ") + std::strerror(flushError) : std::string()));
    if (status == vsim::kExitOk) status = vsim::kExitFailed;
  }
  return status;
}
