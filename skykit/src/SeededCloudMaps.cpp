#include "SeededCloudMaps.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace SilverLining {
namespace {

// The five sky presets use three distinct fields (4 MiB each at the default map size); one
// more keeps a layer the host sets up itself from pushing one of them out.
constexpr size_t kKeptMaps = 4;

struct Kept {
  CloudSeed key;
  std::shared_ptr<const CloudMap> map;
  uint64_t lastUse;
};

class KeptMaps {
 public:
  std::shared_ptr<const CloudMap> Find(const CloudSeed& key) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == key; });
    if (found == kept_.end()) return nullptr;
    found->lastUse = ++uses_;
    return found->map;
  }
  // Keeps `map` unless another thread kept one for the same key meanwhile; returns the kept one.
  std::shared_ptr<const CloudMap> Keep(const CloudSeed& key, std::shared_ptr<const CloudMap> map) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == key; });
    if (found != kept_.end()) return found->map;
    if (kept_.size() >= kKeptMaps) {
      // A layer still holding the dropped map keeps it alive; only the sharing ends.
      kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                   [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; }));
    }
    kept_.push_back({key, map, ++uses_});
    return map;
  }

 private:
  std::mutex mutex_;
  std::vector<Kept> kept_;
  uint64_t uses_ = 0;
};

KeptMaps& Maps() {
  // Never destroyed: the sky thread may still be seeding while the process exits and its
  // static objects go.
  static auto* maps = new KeptMaps;
  return *maps;
}

}  // namespace

std::shared_ptr<const CloudMap> SeededCloudMap(const CloudSeed& key, const std::function<bool(CloudMap&)>& seed) {
  if (auto kept = Maps().Find(key)) return kept;
  // Seeded outside the lock: two windows seeding different fields need not wait for each other.
  auto map = std::make_shared<CloudMap>();
  if (!seed(*map)) return nullptr;
  return Maps().Keep(key, std::move(map));
}

}  // namespace SilverLining
