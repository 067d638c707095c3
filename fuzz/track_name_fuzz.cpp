// Any bytes typed into the instrument's input box as a track name, while a race is under way on
// another track. A name is either loaded from checkpoints/<name> (with ".chkpt" added when it
// carries no extension) and stays below checkpoints/, or refused with the race untouched; a
// name that names a track file there and fits is never refused.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "plugin/race/registry.h"

namespace {

using simhost::Sim;

std::string Track(int count, const char *name) {
  std::string text = "CheckpointCount = " + std::to_string(count) + "\n";
  for (int n = 1; n <= count; ++n)
    text += "Checkpoint_" + std::to_string(n) + "_Name = " + name + "\nCheckpoint_" + std::to_string(n) +
            "_Lon = " + std::to_string(n) + "\n";
  return text;
}

void LayOut() {
  vfuzz::WriteFile("checkpoints/habana.chkpt", Track(3, "Habana"));
  vfuzz::WriteFile("checkpoints/x.chkpt", Track(1, "X"));
  vfuzz::WriteFile("checkpoints/a.txt", Track(2, "A"));
  vfuzz::WriteFile("checkpoints/tracks.old/oval", Track(2, "Oval"));
  vfuzz::WriteFile("checkpoints/sub/deep.chkpt", Track(2, "Deep"));
  vfuzz::WriteFile("checkpoints/.x.chkpt", Track(2, "Hidden"));
  vfuzz::WriteFile("checkpoints/" + std::string(40, 'n') + ".chkpt", Track(2, "Long"));
  // No regular files: opening either could block or read without end.
  mkfifo("checkpoints/pipe.chkpt", 0600);
  std::error_code ec;
  std::filesystem::create_symlink("/dev/zero", "checkpoints/zero.chkpt", ec);
  // Outside checkpoints/: no typed name may reach them.
  vfuzz::WriteFile("outside.chkpt", Track(5, "OUTSIDE"));
  vfuzz::WriteFile("../outside.chkpt", Track(6, "OUTSIDE"));
}

// The path the instrument forms for a typed name.
std::string Resolved(const std::string &typed) {
  const bool extension = typed.find('.', 1) != std::string::npos;
  return "checkpoints/" + typed + (extension ? "" : ".chkpt");
}

bool HasParentPart(const std::string &path) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = path.find_first_of("/\\", start);
    if (path.compare(start, cut == std::string::npos ? std::string::npos : cut - start, "..") == 0) return true;
    if (cut == std::string::npos) return false;
    start = cut + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool laidOut = (LayOut(), true);
  (void)laidOut;

  vfuzz::FreshWorld();
  Sim &sim = Sim::Get();
  const OBJHANDLE racer = vfuzz::AddFlying("GL-01", 50.0, 50.0, 1500.0, 120.0);
  FUZZ_CHECK(vfuzz::OpenInstrument(racer, MFD_LEFT) != nullptr, "the instrument opens");
  RaceState &race = *FindRacerView(racer)->race;
  sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_L);
  sim.displays.EnterInput("habana");
  sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_S);
  FUZZ_CHECK(race.status == 1 && race.checkpoints.size() == 3, "the race under way");
  const vfuzz::RaceFields before(race);
  const std::vector<Checkpoint> course = race.checkpoints;

  FUZZ_CHECK(sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_L), "the load key");
  const std::string_view input = vfuzz::AsText(data, size);
  sim.displays.EnterInput(input);
  const bool loaded = !sim.displays.PendingInput().has_value();

  // What the instrument sees: the text up to its terminator, as much as the host's box holds.
  std::string typed(input.substr(0, input.find('\0')));
  if (typed.size() > 1023) typed.resize(1023);
  const std::string path = typed.empty() ? std::string() : Resolved(typed);
  vfuzz::CheckRace(race);
  for (const Checkpoint &c : race.checkpoints)
    FUZZ_CHECK(std::strcmp(c.name, "OUTSIDE") != 0, "a course from outside checkpoints/: " + typed);

  if (loaded) {
    FUZZ_CHECK(!typed.empty(), "an empty name loaded a track");
    FUZZ_CHECK(path == race.trackPath, "typed " + typed + " gave " + race.trackPath);
    std::error_code ec;
    FUZZ_CHECK(std::filesystem::is_regular_file(path, ec), "a track that is no regular file was opened: " + path);
    FUZZ_CHECK(!HasParentPart(path), "a path that leaves checkpoints/: " + path);
    FUZZ_CHECK(race.status == 0 && race.nextCheckpoint == 0, "a load resets the race");
  } else {
    FUZZ_CHECK(before == vfuzz::RaceFields(race) && vfuzz::SameCourse(course, race.checkpoints),
               "a refused name changed the race: " + typed);
    std::error_code ec;
    const bool isTrack = !path.empty() && std::filesystem::is_regular_file(path, ec);
    FUZZ_CHECK(!isTrack || HasParentPart(path) || path.size() > 63, "a track that fits was refused: " + path);
  }
  vfuzz::EndWorld();
  vfuzz::ClearLogs();
  return 0;
}
