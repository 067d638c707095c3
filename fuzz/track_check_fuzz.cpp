// Any bytes as a track file for the check: every diagnostic names a line of the file (or none),
// and the course it reports is the one the reader's count allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/track_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // In the scratch folder: the fuzzer runs from the source tree.
  static const std::string path = (vfuzz::Scratch() / "track.chkpt").string();
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  vtools::TrackCheckSettings settings;
  settings.speed = 250.0;
  const vtools::TrackCheck check = vtools::CheckTrackFile(path, settings);
  std::size_t lines = 1;
  for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  for (const vtools::Diagnostic &d : check.diagnostics) {
    if (d.line < 0 || static_cast<std::size_t>(d.line) > lines) std::abort();
    if (vtools::FormatDiagnostic(check, d).empty()) std::abort();
  }
  if (check.checkpoints < 0 || static_cast<std::size_t>(check.checkpoints) > size) std::abort();
  std::remove(path.c_str());
  return 0;
}
