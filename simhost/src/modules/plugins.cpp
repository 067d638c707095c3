// Plug-ins: loaded from their libraries, called at the start, every frame and at the end.
#include <filesystem>
#include <vector>

#include "libraries.h"
#include "simhost/modules.h"
#include "simhost/text.h"
#include "simhost/world.h"

namespace simhost {

// Holds the entry points of plug-ins and calls them from loading to the end of the run. LoadPlugin
// looks up the exports and AddPlugin stores them, then calls init. CallPreSteps serves plug-ins
// first and vessel interfaces after them. The vessels sit in two parallel arrays, preStepped_ and
// preSteppedVessels_, where a null interface marks a retired one until the arrays are compacted.
// Shutdown runs the exit functions before it closes any library.
void Modules::AddPlugin(const PluginExports &exports, void *dl) {
  pluginExports_.push_back(exports);
  pluginExports_.back().library = dl;
  // The simulator names a plug-in's scenario block after its module file.
  if (exports.module.empty()) pluginExports_.back().module = std::filesystem::path(exports.name).stem().string();
  if (exports.init) {
    World::ModuleCallScope scope(world_);
    exports.init(static_cast<HINSTANCE>(dl));
  }
}

Result<> Modules::LoadPlugin(const std::string &path) {
  std::string error;
  void *dl = OpenLibrary(path, &error);
  if (!dl) return Refused(error);
  PluginExports e;
  e.name = path;
  e.init = reinterpret_cast<void (*)(HINSTANCE)>(LibrarySymbol(dl, "opcDLLInit"));
  e.exit = reinterpret_cast<void (*)(HINSTANCE)>(LibrarySymbol(dl, "opcDLLExit"));
  e.preStep = reinterpret_cast<void (*)(double, double, double)>(LibrarySymbol(dl, "opcPreStep"));
  e.loadState = reinterpret_cast<void (*)(FILEHANDLE)>(LibrarySymbol(dl, "opcLoadState"));
  e.saveState = reinterpret_cast<void (*)(FILEHANDLE)>(LibrarySymbol(dl, "opcSaveState"));
  // Any one of the five is enough to keep the library.
  if (!e.init && !e.exit && !e.preStep && !e.loadState && !e.saveState) {
    CloseLibrary(dl);
    return Refused(path + " exports none of opcDLLInit, opcDLLExit, opcPreStep, opcLoadState, opcSaveState");
  }
  AddPlugin(e, dl);
  return Done{};
}

const PluginExports *Modules::PluginNamed(std::string_view module) const {
  for (const PluginExports &p : pluginExports_)
    if (EqualsNoCase(p.module, module)) return &p;
  return nullptr;
}

void Modules::CallPreSteps(double t) {
  World::ModuleCallScope scope(world_);
  const double step = world_.Step();
  // t is in seconds and a day has 86400, so t = 43200 adds 0.5 to the start date.
  const double mjd = world_.StartMjd() + t / 86400.0;
  for (const PluginExports &p : pluginExports_)
    if (p.preStep) p.preStep(t, step, mjd);
  // Vessels made meanwhile wait for the next frame; those retired meanwhile are skipped.
  const std::size_t n = preStepped_.size();
  for (std::size_t i = 0; i < n; ++i)
    if (VESSEL2 *iface = preStepped_[i]) iface->clbkPreStep(t, step, mjd);
  // Compacting waits until the loop is over, as moving entries during it would shift the indices
  // still to be visited.
  if (retiredPreSteps_ > 0) DropRetiredPreSteps();
}

// Both arrays move in step and keep their order: A, null, C becomes A, C. Retire finds vessels by
// binary search, which relies on that order.
void Modules::DropRetiredPreSteps() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < preStepped_.size(); ++i)
    if (preStepped_[i]) {
      preStepped_[kept] = preStepped_[i];
      preSteppedVessels_[kept++] = preSteppedVessels_[i];
    }
  preStepped_.resize(kept);
  preSteppedVessels_.resize(kept);
  retiredPreSteps_ = 0;
}

void Modules::Shutdown() {
  classFiles_.clear();
  preStepped_.clear();
  preSteppedVessels_.clear();
  retiredPreSteps_ = 0;
  // Plug-ins exit in reverse order of loading, so a later one ends before those it may build on.
  for (auto it = pluginExports_.rbegin(); it != pluginExports_.rend(); ++it)
    if (it->exit) it->exit(static_cast<HINSTANCE>(it->library));
  // The list is emptied before the libraries close, so it never holds pointers into unloaded code.
  std::vector<PluginExports> plugins = std::move(pluginExports_);
  pluginExports_.clear();
  for (const PluginExports &p : plugins) CloseLibrary(p.library);
  for (auto &m : vesselModules_) CloseLibrary(m->dl);
  vesselModules_.clear();
}

}  // namespace simhost
