// The part of files.h that is the same on every system: what a FileResult says.
#include "platform/files.h"

#include <cstdint>

#include "platform/files_system.h"

namespace platform {

// Turns the recorded problem into a phrase for a message, filling in the place, size limit or
// system error where the case needs it; None gives an empty text.
std::string FileResult::Text() const {
  constexpr std::uintmax_t kMiB = std::uintmax_t{1} << 20;
  const std::string it = where.empty() ? std::string("it") : where;
  switch (problem) {
    case FileProblem::None:
      return "";
    case FileProblem::Missing:
      return "there is no such file";
    case FileProblem::Folder:
      return it + " is a folder, not a regular file";
    case FileProblem::NotRegular:
      return it + " is not a regular file";
    case FileProblem::Link:
      return it + " is a link, which is never written through";
    case FileProblem::TooLarge:
      // Whole mebibytes only: 2097152 reads "2 MiB", 1500000 stays in bytes. The first test keeps
      // a limit of 0 from reading "0 MiB".
      if (limit >= kMiB && limit % kMiB == 0) return "it is larger than " + std::to_string(limit / kMiB) + " MiB";
      return "it is larger than " + std::to_string(limit) + " bytes";
    case FileProblem::Failed:
      return SystemErrorText(systemError);
  }
  // Reached only by a value outside the listed cases.
  return "";
}

}  // namespace platform
