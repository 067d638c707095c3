// PNG copies of SVG renders, made by rsvg-convert (Debian librsvg2-bin).
#pragma once

#include <string>
#include <vector>

#include "simhost/result.h"

namespace vsim {

// Whether rsvg-convert is on PATH, so --png can be refused before the flight.
bool PngConverterFound();

// Converts every .svg of `files` to a .png beside it; the PNGs made are appended to `written`.
// Refused with the reason at the first that fails (rsvg-convert missing, a picture it refuses).
simhost::Result<> ConvertToPng(const std::vector<std::string> &files, std::vector<std::string> &written);

}  // namespace vsim
