// What vantrel-sim does: lay out a simulator folder, fly a scenario, check tracks, report race logs.
#pragma once

#include <string>

#include "command_line.h"
#include "simhost/diagnostic.h"
#include "simhost/result.h"

namespace vsim {

// The exit codes of every command (the help and doc/vantrel-sim.md give the same table): 0 done; 1
// findings: a scenario or a track with errors, a failed flight, a race log lost or not read, an
// output not written (with check --strict, warnings too); 2 a bad command line. Every error a
// command tells ends it with 1 or 2; warnings alone never do, save with --strict.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Every diagnostic reaches standard error through here, after what standard output holds, in
// the one shape; names in it come from scenarios, tracks and logs, so its control bytes are
// written out.
void Tell(simhost::Severity severity, const simhost::Problem &problem);
inline void TellError(const std::string &message) { Tell(simhost::Severity::Error, simhost::Refused(message)); }
inline void TellWarning(const std::string &message) { Tell(simhost::Severity::Warning, simhost::Refused(message)); }

// Whether the run would find a scenario by this word, in the folder --root gives (empty: the
// default one); refused with what was tried. A word of no folder it can tell passes.
simhost::Result<> ScenarioFound(const std::string &word, const std::string &root);

// What the commands say besides errors and warnings; set once before a command runs.
void SetVerbosity(Verbosity verbosity);

int Init(const InitRequest &request);
int Run(const RunRequest &request);
int CheckTracks(const CheckRequest &request);
int ReportLogs(const ReportRequest &request);

}  // namespace vsim
