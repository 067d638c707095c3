// Placeholder until plug-in discovery lands.
#include "simhost/plugins.h"

namespace simhost {

std::vector<std::string> DiscoverPlugins(const std::string &) { return {}; }

}  // namespace simhost
