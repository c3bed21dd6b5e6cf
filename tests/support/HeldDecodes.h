// Holds every texture decode on its decoding thread until the test releases it, and counts the
// decodes per file: a decode that takes as long as the test wants, without a huge file. A
// decode run by the caller itself (on the thread that asked for it) would hold that thread;
// after a bound the hold gives up, so that such a test fails instead of hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <set>
#include <mutex>
#include <string>

#include "engine/TextureCache.h"

namespace testsupport {

class HeldDecodes {
 public:
  HeldDecodes() {
    engine::TextureCache::setDecodeHookForTesting([this](const std::string& path) { hold(path); });
  }
  ~HeldDecodes() {
    release();
    engine::TextureCache::setDecodeHookForTesting(nullptr);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ == 0; });
  }
  HeldDecodes(const HeldDecodes&) = delete;
  HeldDecodes& operator=(const HeldDecodes&) = delete;

  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Until a decode of `path` is being held; false when none came within the bound.
  bool awaitHeld(const std::string& path) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return heldPaths_.count(path) > 0; });
  }
  int decodesOf(const std::string& path) {
    std::lock_guard lock(mutex_);
    return decodes_[path];
  }

 private:
  static constexpr std::chrono::seconds kBound{40};

  void hold(const std::string& path) {
    std::unique_lock lock(mutex_);
    ++decodes_[path];
    ++held_;
    heldPaths_.insert(path);
    changed_.notify_all();
    changed_.wait_for(lock, kBound, [this] { return released_; });
    heldPaths_.erase(heldPaths_.find(path));
    --held_;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int held_ = 0;
  std::multiset<std::string> heldPaths_;
  std::map<std::string, int> decodes_;
};

}  // namespace testsupport
