// The cloud maps seeded so far, shared by every layer of the process that asks for the same
// field. Seeding is deterministic, so a layer made again with the same settings (a sky preset
// chosen again, another window's sky) takes the map already seeded instead of seeding it anew,
// which costs tens of milliseconds for each map.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "skykit/CloudLayer.h"

namespace SilverLining {

// Everything a seeded map depends on.
struct CloudSeed {
  CloudTypes type;
  int size;
  uint32_t seed;
  double length, width, density;
  bool infinite;
  bool operator==(const CloudSeed&) const = default;
};

// The map for `key`: the one kept from an earlier seeding, or a new one that `seed` fills; null
// when `seed` gives up (answers false).
std::shared_ptr<const CloudMap> SeededCloudMap(const CloudSeed& key, const std::function<bool(CloudMap&)>& seed);

}  // namespace SilverLining
