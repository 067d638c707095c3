// The instrument's controls: one table per page gives the button labels, the menu lines and the
// keys, and every button press becomes the key of the same command.
#include <algorithm>
#include <array>
#include <cstdint>

#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "plugin/track/track_loader.h"

namespace {

// The map's zoom stays a power of two inside these, far beyond any use: unbounded, halving ends
// at 0 and doubling at infinity, and neither comes back.
constexpr double kMinMapZoom = 0x1p-60;
constexpr double kMaxMapZoom = 0x1p60;

struct Command {
  const char *label;
  const char *menuLine;
  char shortcut;
  DWORD key;
  bool (VantrelMFD::*run)();
};

template <std::size_t N>
constexpr std::array<MFDBUTTONMENU, N> MenuOf(const std::array<Command, N> &commands) {
  std::array<MFDBUTTONMENU, N> menu{};
  for (std::size_t i = 0; i < N; ++i) menu[i] = MFDBUTTONMENU{commands[i].menuLine, nullptr, commands[i].shortcut};
  return menu;
}

constexpr std::array<Command, 6> kRaceCommands = {{
    {"PG", "switch page", 'P', OAPI_KEY_P, &VantrelMFD::NextPage},
    {"TOG", "start/pause race", 'S', OAPI_KEY_S, &VantrelMFD::ToggleRaceCommand},
    {"LOD", "load checkpoint file", 'L', OAPI_KEY_L, &VantrelMFD::LoadTrackCommand},
    {"RES", "reset race", 'R', OAPI_KEY_R, &VantrelMFD::ResetRaceCommand},
    {"CK-", "info previous checkpoint", '[', OAPI_KEY_LBRACKET, &VantrelMFD::PreviousCheckpoint},
    {"CK+", "info next checkpoint", ']', OAPI_KEY_RBRACKET, &VantrelMFD::NextCheckpoint},
}};
constexpr std::array<Command, 3> kContestantCommands = {{
    {"PG", "switch page", 'P', OAPI_KEY_P, &VantrelMFD::NextPage},
    {"TG-", "prev. target", '[', OAPI_KEY_LBRACKET, &VantrelMFD::PreviousTarget},
    {"TG+", "next target", ']', OAPI_KEY_RBRACKET, &VantrelMFD::NextTarget},
}};
constexpr std::array<Command, 3> kMapCommands = {{
    {"PG", "switch page", 'P', OAPI_KEY_P, &VantrelMFD::NextPage},
    {"ZIN", "zoom in", 'Z', OAPI_KEY_Z, &VantrelMFD::ZoomIn},
    {"ZOU", "zoom out", 'X', OAPI_KEY_X, &VantrelMFD::ZoomOut},
}};
constexpr auto kRaceMenu = MenuOf(kRaceCommands);
constexpr auto kContestantMenu = MenuOf(kContestantCommands);
constexpr auto kMapMenu = MenuOf(kMapCommands);

struct PageTable {
  const Command *commands;
  const MFDBUTTONMENU *menu;
  int count;
};

const PageTable *TableOf(int page) {
  static const PageTable tables[] = {
      {kRaceCommands.data(), kRaceMenu.data(), static_cast<int>(kRaceCommands.size())},
      {kContestantCommands.data(), kContestantMenu.data(), static_cast<int>(kContestantCommands.size())},
      {kMapCommands.data(), kMapMenu.data(), static_cast<int>(kMapCommands.size())},
  };
  return page >= 0 && page < 3 ? &tables[page] : nullptr;
}

char g_inputTitle[] = "Enter checkpoint filename: (ex. 'habana.chkpt')";

// index + 1 when that is below count, else 0; unsigned, so an index beyond the list wraps too.
int StepUp(int index, std::uint32_t count) {
  const std::uint32_t next = static_cast<std::uint32_t>(index) + 1u;
  return next < count ? static_cast<int>(next) : 0;
}

// index - 1, or the last entry when index is 0.
int StepDown(int index, std::uint32_t count) {
  return index == 0 ? static_cast<int>(count - 1) : static_cast<int>(static_cast<std::int64_t>(index) - 1);
}

}  // namespace

bool VantrelMFD::ConsumeKeyBuffered(DWORD key) {
  if (!LiveView()) return false;
  // The page key works on every page, whatever the page value.
  if (key == OAPI_KEY_P) return NextPage();
  const PageTable *table = TableOf(view->page);
  if (!table) return false;
  for (int i = 0; i < table->count; ++i)
    if (table->commands[i].key == key) return (this->*table->commands[i].run)();
  return false;
}

bool VantrelMFD::ConsumeButton(int bt, int event) {
  if (!(event & PANEL_MOUSE_LBDOWN) || !LiveView()) return false;
  const PageTable *table = TableOf(view->page);
  if (!table || bt < 0 || bt >= table->count) return false;
  return ConsumeKeyBuffered(table->commands[bt].key);
}

char *VantrelMFD::ButtonLabel(int bt) {
  if (!LiveView()) return nullptr;
  const PageTable *table = TableOf(view->page);
  if (!table || bt < 0 || bt >= table->count) return nullptr;
  // The host's signature wants a mutable pointer; it only reads the label.
  return const_cast<char *>(table->commands[bt].label);
}

int VantrelMFD::ButtonMenu(const MFDBUTTONMENU **menu) const {
  if (!LiveView()) return 0;
  const PageTable *table = TableOf(view->page);
  if (!table) return 0;
  if (menu) *menu = table->menu;
  return table->count;
}

bool VantrelMFD::NextPage() {
  const std::int64_t next = static_cast<std::int64_t>(view->page) + 1;
  view->page = next >= 3 ? 0 : static_cast<int>(next);
  InvalidateDisplay();
  InvalidateButtons();
  return true;
}

bool VantrelMFD::ToggleRaceCommand() {
  ToggleRace(*view->race);
  return true;
}

bool VantrelMFD::LoadTrackCommand() {
  // The track loads later, when the host hands the typed text to TrackNameEntered.
  NoteInputBox(view);
  oapiOpenInputBox(g_inputTitle, TrackNameEntered, nullptr, 20, view);
  return true;
}

bool VantrelMFD::ResetRaceCommand() {
  ResetRace(*view->race);
  return true;
}

bool VantrelMFD::PreviousCheckpoint() {
  const auto n = static_cast<std::uint32_t>(view->race->checkpoints.size());
  if (n == 0) return false;
  view->shownCheckpoint = StepDown(view->shownCheckpoint, n);
  return true;
}

bool VantrelMFD::NextCheckpoint() {
  view->shownCheckpoint = StepUp(view->shownCheckpoint, static_cast<std::uint32_t>(view->race->checkpoints.size()));
  return true;
}

bool VantrelMFD::PreviousTarget() {
  const DWORD count = oapiGetVesselCount();
  if (count < 2) return true;
  view->targetIndex = StepDown(view->targetIndex, count);
  return true;
}

bool VantrelMFD::NextTarget() {
  view->targetIndex = StepUp(view->targetIndex, oapiGetVesselCount());
  return true;
}

bool VantrelMFD::ZoomIn() {
  view->mapZoom = std::min(view->mapZoom + view->mapZoom, kMaxMapZoom);
  return true;
}

bool VantrelMFD::ZoomOut() {
  view->mapZoom = std::max(view->mapZoom * 0.5, kMinMapZoom);
  return true;
}
