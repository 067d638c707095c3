// Finding the plug-ins of a simulator folder.
#pragma once

#include <string>
#include <vector>

namespace simhost {

// Modules/Plugin/<Name>.so of the root: those named in Orbiter.cfg's ACTIVE_MODULES block, or
// all of them when the root has no Orbiter.cfg. Paths in load order.
std::vector<std::string> DiscoverPlugins(const std::string &root);

}  // namespace simhost
