#include "LoopSources.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

namespace platform {

namespace {

int makeWakeupFd() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

LoopSources::Clock::duration toDuration(double seconds) {
  return std::chrono::duration_cast<LoopSources::Clock::duration>(
      std::chrono::duration<double>(std::max(0.0, seconds)));
}

}  // namespace

LoopSources::LoopSources() : mainThread_(std::this_thread::get_id()), wakeupFd_(makeWakeupFd()) {}

LoopSources::~LoopSources() { close(wakeupFd_); }

void LoopSources::post(Block block) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(block));
  }
  uint64_t one = 1;
  // A full eventfd counter still leaves the loop awake, so a failed write loses nothing.
  [[maybe_unused]] auto written = write(wakeupFd_, &one, sizeof one);
}

MainLoop::TimerId LoopSources::startTimer(double seconds, bool repeating, Block onFire) {
  auto interval = toDuration(seconds);
  MainLoop::TimerId id = nextId_++;
  timers_.emplace(id, Timer{Clock::now() + interval, interval, repeating, std::move(onFire)});
  sourcesChanged();
  return id;
}

void LoopSources::cancelTimer(MainLoop::TimerId timer) {
  if (timers_.erase(timer)) sourcesChanged();
}

MainLoop::WatchId LoopSources::watchReadable(int fd, Block onReadable) {
  MainLoop::WatchId id = nextId_++;
  watches_.emplace(id, Watch{fd, std::move(onReadable)});
  sourcesChanged();
  return id;
}

void LoopSources::unwatch(MainLoop::WatchId watch) {
  if (watches_.erase(watch)) sourcesChanged();
}

std::vector<int> LoopSources::watchedFds() const {
  std::vector<int> fds;
  for (const auto& [id, watch] : watches_) fds.push_back(watch.fd);
  return fds;
}

std::optional<LoopSources::Clock::time_point> LoopSources::nearestTimer() const {
  std::optional<Clock::time_point> nearest;
  for (const auto& [id, timer] : timers_)
    if (!nearest || timer.due < *nearest) nearest = timer.due;
  return nearest;
}

void LoopSources::servePending(double seconds) {
  auto deadline = Clock::now() + toDuration(seconds);
  // The first round may wait for work until the deadline; later rounds only take what is
  // already ready, so the call returns as soon as nothing is pending.
  if (!serveOnce(deadline)) return;
  while (Clock::now() < deadline && serveOnce(Clock::now())) {
  }
}

bool LoopSources::serveOnce(Clock::time_point deadline) {
  auto now = Clock::now();
  bool workQueued;
  {
    std::lock_guard lock(postedMutex_);
    workQueued = !posted_.empty();
  }
  auto wakeAt = deadline;
  if (auto timer = nearestTimer()) wakeAt = std::min(wakeAt, *timer);

  int timeoutMs = 0;
  if (!workQueued && wakeAt > now) {
    if (wakeAt == Clock::time_point::max()) {
      timeoutMs = -1;
    } else {
      double ms = std::chrono::duration<double, std::milli>(wakeAt - now).count();
      timeoutMs = static_cast<int>(std::min(std::ceil(ms), 3.6e6));
    }
  }

  std::vector<pollfd> fds{{wakeupFd_, POLLIN, 0}};
  std::vector<MainLoop::WatchId> watchIds;
  for (const auto& [id, watch] : watches_) {
    fds.push_back({watch.fd, POLLIN, 0});
    watchIds.push_back(id);
  }
  int ready = poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");

  if (ready > 0 && fds[0].revents) drainWakeup();
  bool served = runPostedBlocks();
  served = fireDueTimers() || served;
  for (size_t i = 0; ready > 0 && i < watchIds.size(); ++i) {
    if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    // An earlier callback of this round may have removed the watch.
    auto found = watches_.find(watchIds[i]);
    if (found == watches_.end()) continue;
    Block onReadable = found->second.onReadable;  // the callback may unwatch itself
    onReadable();
    served = true;
  }
  return served;
}

bool LoopSources::runPostedBlocks() {
  std::deque<Block> batch;
  {
    std::lock_guard lock(postedMutex_);
    batch.swap(posted_);
  }
  // Blocks posted while this batch runs wait for the next round, so a block that re-posts
  // itself cannot starve timers and descriptors.
  for (auto& block : batch) block();
  return !batch.empty();
}

bool LoopSources::fireDueTimers() {
  auto now = Clock::now();
  std::vector<std::pair<Clock::time_point, MainLoop::TimerId>> due;
  for (const auto& [id, timer] : timers_)
    if (timer.due <= now) due.emplace_back(timer.due, id);
  std::sort(due.begin(), due.end());
  for (const auto& [when, id] : due) {
    auto found = timers_.find(id);
    if (found == timers_.end()) continue;  // cancelled by an earlier timer of this round
    Block onFire = found->second.onFire;
    if (found->second.repeating) {
      // A loop that fell behind skips the missed ticks rather than firing them in a burst.
      auto next = found->second.due + found->second.interval;
      found->second.due = next > now ? next : now + found->second.interval;
    } else {
      timers_.erase(found);
    }
    onFire();
  }
  if (!due.empty()) sourcesChanged();
  return !due.empty();
}

void LoopSources::drainWakeup() {
  uint64_t count;
  while (read(wakeupFd_, &count, sizeof count) > 0) {
  }
}

void LoopSources::sourcesChanged() {
  if (onSourcesChanged) onSourcesChanged();
}

}  // namespace platform
