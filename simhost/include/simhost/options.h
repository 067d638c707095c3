// How a world is set up: deletion, frame step, displays and the simulator folder.
#pragma once

#include <functional>
#include <string>

#include "host/windows_types.h"
#include "simhost/result.h"

namespace simhost {

enum class Deletion { Deferred, Immediate };

struct GhostRun;
// Reads a race log for a ghost; refused with the reason when it holds no race to fly again. The
// log's format is the plug-in's, so the command that knows it supplies the reader.
using GhostLogReader = std::function<Result<GhostRun>(const std::string &path)>;

struct Options {
  Deletion deletion = Deletion::Deferred;
  double step = 0.02;            // frame step [s]
  double refreshInterval = 1.0;  // display refresh [s]
  DWORD displayWidth = 256;      // [px]
  DWORD displayHeight = 256;     // [px]
  std::string root;              // the simulator's folder: Config/, Modules/; empty = none
  GhostLogReader readGhostLog;   // none: scenarios with ghosts are refused
};

}  // namespace simhost
