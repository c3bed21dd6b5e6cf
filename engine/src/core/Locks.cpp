#include "engine/Locks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/SteadyClock.h"

namespace engine {

namespace {

// Static storage: the locks outlive every engine, so a reader that copies the published image
// after the last engine has gone still finds a valid lock.
std::timed_mutex l_mtxChangeParams;
std::timed_mutex l_mtxColorBuffer;
std::timed_mutex l_mtxPauseState;

std::atomic<ServePendingWorkHook> servePendingWork{nullptr};
// Waits in progress on this thread: a served block may itself wait for a lock.
thread_local int waitsInProgress = 0;

constexpr double kServeSeconds = 0.01;
constexpr std::chrono::milliseconds kBlockingWait{10};
// Before serving, a waiter sleeps this long on the lock itself: a holder that lets go soon (a
// parameter update between two passes) hands the lock over at its release.
constexpr std::chrono::milliseconds kBriefWait{1};
// How long a rendering thread gives way to waiting setters at most: a setter serving its loop
// comes back to the lock within a serving slice, unless the work it serves runs long (a modal
// alert), and the thread must not stall on that.
constexpr std::chrono::milliseconds kGiveWayAtMost{50};

// The setters waiting for the parameter lock. A rendering thread takes that lock again as soon
// as a pass is traced, microseconds after letting go of it when the view is tiny; a setter that
// tries it only between slices of serving its loop would lose to it pass after pass. So the
// rendering threads let every waiting setter have the lock first.
class WaitingSetters {
 public:
  void Arrive() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void Leave() {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    left_.notify_all();
  }
  void GiveWay() {
    if (count_.load() == 0) return;
    std::unique_lock lock(mutex_);
    left_.wait_for(lock, kGiveWayAtMost, [this] { return count_.load() == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  std::atomic<int> count_{0};  // written under mutex_; read without it for the quick look
};

WaitingSetters changeParamsSetters;

// The parameter lock's times: its holder's take (one holder at a time, so one value), and the
// longest hold and setter's wait since they were last taken, in nanoseconds.
int64_t paramsHeldSince = 0;
std::atomic<int64_t> longestParamsHold{0};
std::atomic<int64_t> longestSetterWait{0};

void NoteLongest(std::atomic<int64_t>& longest, int64_t nanoseconds) {
  int64_t seen = longest.load(std::memory_order_relaxed);
  while (nanoseconds > seen && !longest.compare_exchange_weak(seen, nanoseconds, std::memory_order_relaxed)) {
  }
}

// `setters`: where this waiter counts while it waits, if anywhere.
void TakeServing(std::timed_mutex& mutex, WaitingSetters* setters = nullptr) {
  if (mutex.try_lock()) return;
  ++waitsInProgress;
  if (setters) setters->Arrive();
  struct WaitEnds {
    WaitingSetters* setters;
    ~WaitEnds() {
      --waitsInProgress;
      if (setters) setters->Leave();
    }
  } waitEnds{setters};
  for (;;) {
    if (mutex.try_lock_for(kBriefWait)) return;
    ServePendingWorkHook hook = servePendingWork.load(std::memory_order_acquire);
    if (hook && hook(kServeSeconds)) continue;
    // Nothing to serve on this thread: sleep on the lock itself rather than spin, so that the
    // holder's release wakes us at once.
    if (mutex.try_lock_for(kBlockingWait)) return;
  }
}

}  // namespace

void SetServePendingWorkHook(ServePendingWorkHook hook) {
  servePendingWork.store(hook, std::memory_order_release);
}

bool InsideLockWait() { return waitsInProgress > 0; }

void Lock_ChangeParams() {
  const int64_t asked = SteadyNowNs();
  TakeServing(l_mtxChangeParams, &changeParamsSetters);
  paramsHeldSince = SteadyNowNs();
  NoteLongest(longestSetterWait, paramsHeldSince - asked);
}
void Lock_ChangeParamsAfterSetters() {
  changeParamsSetters.GiveWay();
  TakeServing(l_mtxChangeParams);
  paramsHeldSince = SteadyNowNs();
}
void Unlock_ChangeParams() {
  NoteLongest(longestParamsHold, SteadyNowNs() - paramsHeldSince);
  l_mtxChangeParams.unlock();
}

ParamsLockTimes TakeParamsLockTimes() {
  return {static_cast<double>(longestParamsHold.exchange(0)) / 1e9,
          static_cast<double>(longestSetterWait.exchange(0)) / 1e9};
}
void Lock_ColorBuffer() { TakeServing(l_mtxColorBuffer); }
void Unlock_ColorBuffer() { l_mtxColorBuffer.unlock(); }
void Lock_PauseState() { TakeServing(l_mtxPauseState); }
void Unlock_PauseState() { l_mtxPauseState.unlock(); }

}  // namespace engine
