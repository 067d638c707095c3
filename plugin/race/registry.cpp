// The registry of racing vessels and the per-frame step over it.
#include "plugin/race/registry.h"

#include <algorithm>
#include <unordered_map>

#include "plugin/race/race_engine.h"
#include "plugin/track/markers.h"

namespace {

RaceRegistry &Registry() {
  static RaceRegistry registry;
  return registry;
}

// The record of each vessel handle: every redraw of every display asks, so the answer must not
// take a walk over the list. The list keeps the order; this only finds.
std::unordered_map<OBJHANDLE, RacerView *> &ByVessel() {
  static std::unordered_map<OBJHANDLE, RacerView *> index;
  return index;
}

// Views whose input box is open, and the addresses of views freed while theirs was: an address
// can come back for the next record, and the old box must not load into that one.
std::vector<const RacerView *> &OpenBoxes() {
  static std::vector<const RacerView *> views;
  return views;
}
std::vector<const RacerView *> &StaleBoxes() {
  static std::vector<const RacerView *> views;
  return views;
}

bool Contains(const std::vector<const RacerView *> &views, const RacerView *view) {
  return std::find(views.begin(), views.end(), view) != views.end();
}

void Forget(const RacerView *view) {
  if (!Contains(OpenBoxes(), view)) return;
  std::erase(OpenBoxes(), view);
  StaleBoxes().push_back(view);
}

}  // namespace

const RaceRegistry &RegistryRecords() { return Registry(); }

RacerView *FindRacerView(OBJHANDLE vessel) {
  const auto &index = ByVessel();
  const auto it = index.find(vessel);
  return it == index.end() ? nullptr : it->second;
}

bool IsRegisteredView(const RacerView *view) {
  for (const auto &record : Registry())
    if (record.get() == view) return true;
  return false;
}

void NoteInputBox(const RacerView *view) {
  std::erase(StaleBoxes(), view);
  if (!Contains(OpenBoxes(), view)) OpenBoxes().push_back(view);
}

bool AcceptsTypedName(const RacerView *view) { return IsRegisteredView(view) && !Contains(StaleBoxes(), view); }

void InputBoxAnswered(const RacerView *view) { std::erase(OpenBoxes(), view); }

RacerView *FindOrCreateRacerView(OBJHANDLE vessel) {
  if (RacerView *view = FindRacerView(vessel)) return view;
  RaceRegistry &registry = Registry();
  // The list's room first, then the index entry: if either allocation fails, neither holds the
  // record, and the append itself cannot fail.
  if (registry.size() == registry.capacity()) registry.reserve(std::max<std::size_t>(8, 2 * registry.size()));
  auto view = std::make_unique<RacerView>(vessel);
  ByVessel().emplace(vessel, view.get());
  registry.push_back(std::move(view));
  return registry.back().get();
}

void PruneRegistry() {
  // One pass that asks about every record once: two neighbours that go together are both freed.
  std::erase_if(Registry(), [](const std::unique_ptr<RacerView> &view) {
    if (oapiIsVessel(view->race->vessel)) return false;
    Forget(view.get());
    ByVessel().erase(view->race->vessel);
    return true;
  });
}

void ClearRegistry() {
  ForgetMarkerWalk();
  ByVessel().clear();
  Registry().clear();
  // The plug-in stops: no box of this registry loads anything any more.
  OpenBoxes().clear();
  StaleBoxes().clear();
}

void RegistryPreStep() {
  // A new frame: the host may have removed the vessels deleted in the last one.
  ForgetMarkerWalk();
  PruneRegistry();
  RaceRegistry &registry = Registry();
  for (std::size_t i = 0; i < registry.size(); ++i) StepRace(*registry[i]->race);
}
