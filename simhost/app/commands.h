// What vantrel-sim does: lay out a simulator folder, fly a scenario, check tracks, report race logs.
#pragma once

#include <string>

#include "command_line.h"

namespace vsim {

// Exit codes: 0 done, 1 a problem with a scenario, a folder or an output, 2 a bad command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// What the commands say besides errors and warnings; set once before a command runs.
void SetVerbosity(Verbosity verbosity);

int Init(const InitRequest &request);
int Run(const RunRequest &request);
int CheckTracks(const CheckRequest &request);
int ReportLogs(const ReportRequest &request);

}  // namespace vsim
