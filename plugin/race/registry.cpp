// The registry of racing vessels and the per-frame step over it.
#include "plugin/race/registry.h"

#include "plugin/race/race_engine.h"

namespace {

RaceRegistry &Registry() {
  static RaceRegistry registry;
  return registry;
}

}  // namespace

const RaceRegistry &RegistryRecords() { return Registry(); }

RacerView *FindOrCreateRacerView(OBJHANDLE vessel) {
  RaceRegistry &registry = Registry();
  for (const auto &view : registry)
    if (view->race->vessel == vessel) return view.get();
  registry.push_back(std::make_unique<RacerView>(vessel));
  return registry.back().get();
}

void PruneRegistry() {
  // One pass that asks about every record once: two neighbours that go together are both freed.
  std::erase_if(Registry(), [](const std::unique_ptr<RacerView> &view) { return !oapiIsVessel(view->race->vessel); });
}

void ClearRegistry() { Registry().clear(); }

void RegistryPreStep() {
  PruneRegistry();
  RaceRegistry &registry = Registry();
  for (std::size_t i = 0; i < registry.size(); ++i) StepRace(*registry[i]->race);
}
