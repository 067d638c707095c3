// init --update: the build's modules and class files brought into a simulator folder without
// losing what the user changed there. init keeps a record of what it laid out (a hash per file);
// a file that still matches it is the build's to replace, any other is the user's and stays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "simhost/result.h"

namespace vsim {

// The record's name in the simulator folder.
inline constexpr const char *kLaidOutRecord = ".vantrel-sim-init";

struct FolderUpdate {
  std::vector<std::string> replaced;      // the build's newer file in place of the one init laid out
  std::vector<std::string> added;         // not there before
  std::vector<std::string> kept;          // changed since init laid it out: the build's is beside it as NAME.new
  std::vector<simhost::Problem> refused;  // never written (a link on the way, not a regular file), and why
  std::size_t upToDate = 0;
  std::string error;  // the update could not be made at all
};

// Records what init laid out in Modules/ and Config/ of dir (copied there from source).
simhost::Result<> RecordLaidOut(const std::filesystem::path &dir, const std::filesystem::path &source);

// Brings every file of source's Modules/ and Config/ into dir, file by file; paths in the result
// are relative to dir.
FolderUpdate UpdateFromBuild(const std::filesystem::path &dir, const std::filesystem::path &source);

}  // namespace vsim
