// How a world is set up: deletion, frame step, displays and the simulator folder.
#pragma once

#include <string>

#include "host/windows_types.h"

namespace simhost {

enum class Deletion { Deferred, Immediate };

struct Options {
  Deletion deletion = Deletion::Deferred;
  double step = 0.02;            // frame step [s]
  double refreshInterval = 1.0;  // display refresh [s]
  DWORD displayWidth = 256;      // [px]
  DWORD displayHeight = 256;     // [px]
  std::string root;              // the simulator's folder: Config/, Modules/; empty = none
};

}  // namespace simhost
