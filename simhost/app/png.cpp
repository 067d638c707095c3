// rsvg-convert runs without a shell: render names hold blanks and whatever the vessel names hold.
#include "png.h"

#include "platform/files.h"
#include "platform/process.h"

namespace vsim {

bool PngConverterFound() { return platform::ProgramOnPath("rsvg-convert"); }

simhost::Result<> ConvertToPng(const std::vector<std::string> &files, std::vector<std::string> &written) {
  for (const std::string &svg : files) {
    if (!svg.ends_with(".svg")) continue;
    const std::string path = svg.substr(0, svg.size() - 4) + ".png";
    // The converter writes to a pipe, not to the file: the file is written here, through the same
    // rules as every other render.
    std::string png, why;
    const std::optional<int> code = platform::RunProgram({"rsvg-convert", "--format=png", svg}, png, why);
    if (!code) return simhost::Refused("option --png: cannot run rsvg-convert (Debian package librsvg2-bin): " + why);
    if (*code != 0) return simhost::Refused("option --png: rsvg-convert did not convert " + svg);
    if (const platform::FileResult done = platform::ReplaceFile(path, png); !done)
      return simhost::Refused("option --png: cannot write " + path + ": " + done.Text());
    written.push_back(path);
  }
  return simhost::Done{};
}

}  // namespace vsim
