// Renders of every open display, as a run takes them at a RENDER event and at its end.
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "simhost/render.h"
#include "simhost/sim.h"

namespace simhost {
namespace {

// Button labels are a few letters; a label without its NUL is cut here.
constexpr std::size_t kMaxLabel = 64;

}  // namespace

std::string RenderStem(const std::string &tag, const std::string &vessel, int side) {
  std::string name = vessel;
  for (char &c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return tag + "-" + name + "-" + SideName(side);
}

Result<> WriteRenders(Sim &sim, const std::string &dir, const std::string &tag, std::vector<std::string> *written,
                      std::vector<RenderShot> *shots) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    return Refused("cannot create " + dir + ": " + ec.message());
  }
  sim.displays.RedrawAll();
  std::optional<Problem> first;  // the first file not written; the others are written all the same
  for (const Vessel *v : sim.world.Vessels()) {
    const std::array<Display, 2> *displays = sim.displays.DisplaysOf(v->handle);
    if (!displays) continue;
    for (const Display &d : *displays) {
      if (!d.mfd) continue;
      const std::string name = RenderStem(tag, v->name, d.side);
      const std::string stem = (fs::path(dir) / name).string();
      if (shots) {
        RenderShot shot{sim.world.SimTime(), tag, v->name, d.side, name, {}};
        for (int bt = 0; bt < static_cast<int>(shot.labels.size()); ++bt)
          if (const char *label = sim.displays.ButtonLabel(v->handle, d.side, bt))
            shot.labels[bt] = Cp1252ToUtf8(std::string_view(label, strnlen(label, kMaxLabel)));
        shots->push_back(std::move(shot));
      }
      for (const std::string &path : {stem + ".svg", stem + ".trace"}) {
        const Result<> done = path.ends_with(".svg") ? WriteSvg(d, path) : WriteTrace(d, path);
        if (done) {
          if (written) written->push_back(path);
        } else if (!first) {
          const std::string &why = done.problem().message;
          first = Refused(path + ": " + (why.empty() ? std::string("not written") : why));
        }
      }
    }
  }
  if (first) return *first;
  return Done{};
}

}  // namespace simhost
