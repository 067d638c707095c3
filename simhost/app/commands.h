// The two things vantrel-sim does: lay out a simulator folder, and fly a scenario.
#pragma once

#include <string>

#include "command_line.h"

namespace vsim {

// Exit codes: 0 done, 1 a problem with a scenario, a folder or an output, 2 a bad command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int Init(const std::string &dir);
int Run(const RunRequest &request);

}  // namespace vsim
