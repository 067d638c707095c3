// The module-wide registry of racing vessels: one RacerView per vessel on which the instrument was
// opened, in order of creation, and the step that advances every race before each frame.
#pragma once

#include <memory>
#include <vector>

#include "plugin/race/race_state.h"

using RaceRegistry = std::vector<std::unique_ptr<RacerView>>;

// The records in registry order (read-only: only the functions below change the list).
const RaceRegistry &RegistryRecords();

// The vessel's record, or null when it has none.
RacerView *FindRacerView(OBJHANDLE vessel);
// True while the record is still held by the registry (records go with their vessels).
bool IsRegisteredView(const RacerView *view);
// The load command opened the host's input box for the view.
void NoteInputBox(const RacerView *view);
// A typed name may load into the view: it is registered, and it is not a newer record at the
// address of one that was freed while its box was open (that box's text is not for it).
bool AcceptsTypedName(const RacerView *view);
// The view's box took its text and closed.
void InputBoxAnswered(const RacerView *view);
// The vessel's record, created and appended the first time. The registry keeps ownership.
RacerView *FindOrCreateRacerView(OBJHANDLE vessel);
// Frees the record of every vessel that no longer exists; the others keep their order.
void PruneRegistry();
// Frees every record (closing their logs) and empties the list.
void ClearRegistry();
// The per-frame step: prune, then one frame of every remaining race in registry order.
void RegistryPreStep();
