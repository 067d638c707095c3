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

RacerView *FindRacerView(OBJHANDLE vessel) {
  for (const auto &view : Registry())
    if (view->race->vessel == vessel) return view.get();
  return nullptr;
}

bool IsRegisteredView(const RacerView *view) {
  for (const auto &record : Registry())
    if (record.get() == view) return true;
  return false;
}

RacerView *FindOrCreateRacerView(OBJHANDLE vessel) {
  if (RacerView *view = FindRacerView(vessel)) return view;
  RaceRegistry &registry = Registry();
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
