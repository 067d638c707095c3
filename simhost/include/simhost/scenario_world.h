// What the scenario reader asks of the world it reads a scenario for: its bodies, the MFD modes
// of its plug-ins and its settings (the folder, the reader of race logs). Reading changes none
// of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/options.h"

namespace simhost {

struct Body;

class ScenarioWorld {
 public:
  virtual const Body *FindBody(std::string_view name) const = 0;
  virtual bool HasMode(std::string_view name) const = 0;
  // The modes' names in the order the plug-ins registered them, for messages.
  virtual std::vector<std::string> ModeNames() const = 0;
  virtual const Options &Settings() const = 0;
  // What a loaded plug-in of that module name (any letter case) does with its scenario block:
  // reads it (opcLoadState), writes it (opcSaveState). None: no plug-in of that name is loaded.
  struct PluginState {
    bool loads = false;
    bool saves = false;
  };
  virtual std::optional<PluginState> PluginStateOf(std::string_view module) const = 0;

 protected:
  ~ScenarioWorld() = default;
};

}  // namespace simhost
