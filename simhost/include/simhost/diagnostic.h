// The one shape of everything a command says about a problem, whichever room found it:
// "file:line: error: message" for a line of a file, "file: error: message" for a file as a
// whole, "vantrel-sim: error: message" where no file is at fault (the command line, a folder,
// an output not written, the run as a whole). Warnings say "warning" in the same place, and what
// --verbose adds about a line (kept without being acted on) "note".
#pragma once

#include <string>

#include "simhost/result.h"

namespace simhost {

enum class Severity { Note, Warning, Error };

inline std::string FormatDiagnostic(Severity severity, const Problem &problem) {
  return (problem.file.empty() ? std::string("vantrel-sim") : problem.Where()) +
         (severity == Severity::Error     ? ": error: "
          : severity == Severity::Warning ? ": warning: "
                                          : ": note: ") +
         problem.message;
}

}  // namespace simhost
