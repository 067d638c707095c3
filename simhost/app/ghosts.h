// Ghosts for vantrel-sim: race logs read back as runs to fly again, and the ghost of --ghost.
#pragma once

#include <filesystem>
#include <string>

#include "simhost/pilots.h"
#include "simhost/result.h"
#include "simhost/scenario.h"

namespace vsim {

// The reader the stand-in's scenarios use for BEGIN_GHOST: the log's telemetry samples and the
// simulation time at which its race timer started. Refused when the log holds no race with one.
simhost::Result<simhost::GhostRun> ReadGhostLog(const std::string &path);

// run --ghost LOG: a ghost of the log racing the scenario's focus vessel (its first ship when it
// names none). LOG is taken from where the command was started; the section names it relative to
// the root when it lies below it. Refused when there is no ship to race or no race.
simhost::Result<> AddCommandLineGhost(simhost::Scenario &scenario, const std::filesystem::path &log,
                                      const std::filesystem::path &root);

}  // namespace vsim
