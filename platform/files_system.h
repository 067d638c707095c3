// What each system's files.cpp gives the part of files.h that is the same on every system.
#pragma once

#include <string>

namespace platform {

// The system's own text for the error code of a FileResult (errno on POSIX, GetLastError on
// Windows); 0 stands for a failed write or read that gave none.
std::string SystemErrorText(int code);

}  // namespace platform
