// vantrel-sim check: track files in, diagnostics out. Standard types only, for the app.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tools/track_check.h"

namespace vtools {

struct CheckCommand {
  std::vector<std::string> tracks;  // paths, or names as typed into the instrument
  std::string root;                 // the simulator's folder, where typed names are looked up; may be empty
  TrackCheckSettings settings;
  bool strict = false;
  bool quiet = false;    // no summary line per file
  bool verbose = false;  // each course's length and its legs too
};

// The file a track argument names: as given, else as the instrument resolves a typed name, below
// root (checkpoints/NAME, or checkpoints/NAME.chkpt when it carries no extension); else whatever
// stands at the given path (a FIFO, a folder), for the check to say what it is. Empty when there
// is nothing.
std::string ResolveTrack(const std::string &given, const std::string &root);

// 0 clean (or only warnings without strict); 1 errors, or warnings with strict.
int RunCheck(const CheckCommand &command, std::ostream &out, std::ostream &err);

}  // namespace vtools
