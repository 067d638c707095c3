// Ships docked or attached together, found by union-find over their DOCKINFO and ATTACHED links.
#include <algorithm>

#include "simhost/scenario.h"

namespace simhost {

std::vector<std::size_t> DockedGroups(const std::vector<ShipEntry> &ships, const DockPartner &partner) {
  const std::size_t n = ships.size();
  std::vector<std::size_t> group(n);
  for (std::size_t i = 0; i < n; ++i) group[i] = i;
  auto root = [&](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const ShipItems &it = ships[i].items;
    auto join = [&](const std::string &name) {
      const std::optional<std::size_t> other = partner(i, name);
      if (!other) return;
      // The lower root wins, so a group's root is its first ship.
      const std::size_t a = root(i), b = root(*other);
      if (a != b) group[std::max(a, b)] = std::min(a, b);
    };
    for (const DockLink &d : it.docks) join(d.vessel);
    if (it.attached) join(it.attached->vessel);
  }
  for (std::size_t i = 0; i < n; ++i) group[i] = root(i);
  return group;
}

}  // namespace simhost
