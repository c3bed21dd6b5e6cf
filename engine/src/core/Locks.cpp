#include "engine/Locks.h"

#include <atomic>
#include <chrono>
#include <mutex>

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

void TakeServing(std::timed_mutex& mutex) {
  if (mutex.try_lock()) return;
  ++waitsInProgress;
  struct WaitEnds {
    ~WaitEnds() { --waitsInProgress; }
  } waitEnds;
  while (!mutex.try_lock()) {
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

void Lock_ChangeParams() { TakeServing(l_mtxChangeParams); }
void Unlock_ChangeParams() { l_mtxChangeParams.unlock(); }
void Lock_ColorBuffer() { TakeServing(l_mtxColorBuffer); }
void Unlock_ColorBuffer() { l_mtxColorBuffer.unlock(); }
void Lock_PauseState() { TakeServing(l_mtxPauseState); }
void Unlock_PauseState() { l_mtxPauseState.unlock(); }

}  // namespace engine
