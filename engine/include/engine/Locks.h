// The three process-wide locks through which the engines' threads meet. All engines share
// them. Order: Lock_ChangeParams may be held while Lock_ColorBuffer (or the sky's mutex) is
// taken, never the reverse; Lock_PauseState is never held with another; none is recursive.
//
// Taking a lock never freezes the main thread: while the lock is held elsewhere, the waiting
// thread serves its own pending work (timers, posted blocks, calls from the host) through the
// installed hook, 0.01 s at a time, and that work may itself call into an engine. Before each
// slice it sleeps a millisecond on the lock, which a short holder's release hands to it.
#pragma once

namespace engine {

// Serves the calling thread's pending work for at most `seconds` without dispatching user
// input. Returns false when the calling thread has no loop to serve (it is then left to the
// lock to wait efficiently). Called on whichever thread waits for a lock.
using ServePendingWorkHook = bool (*)(double seconds);

// Installs the hook for the whole process (null: no thread has a loop to serve).
void SetServePendingWorkHook(ServePendingWorkHook hook);

// True while a call further up the calling thread's stack waits for one of the locks. Work
// served then runs in the middle of that call, which goes on with its engine and its callers'
// objects once the lock is free: such work must not destroy them.
bool InsideLockWait();

// The queued parameters of every engine and their application, the replacement of path-tracer
// objects, and picking. A pass judges its termination (comparing images) and reports without it.
void Lock_ChangeParams();
// The rendering threads' take before a pass: every setter already waiting for the lock has it
// first, so that a thread retaking it pass after pass cannot keep a setter waiting.
void Lock_ChangeParamsAfterSetters();
void Unlock_ChangeParams();
// The parameter lock's longest hold and a setter's longest wait for it (seconds), since the
// last call, which starts the next count; for benchmarks and tools. Waits of the rendering
// threads' takes are not counted: only a setter's wait holds up a main thread.
struct ParamsLockTimes {
  double longestHold = 0;
  double longestSetterWait = 0;
};
ParamsLockTimes TakeParamsLockTimes();
// The published 8-bit image and its size.
void Lock_ColorBuffer();
void Unlock_ColorBuffer();
// The engines' pause states.
void Lock_PauseState();
void Unlock_PauseState();

// Holds one of the locks for a scope.
class EngineLockGuard {
 public:
  using Operation = void (*)();
  EngineLockGuard(Operation lock, Operation unlock) : unlock_(unlock) { lock(); }
  ~EngineLockGuard() { unlock_(); }
  EngineLockGuard(const EngineLockGuard&) = delete;
  EngineLockGuard& operator=(const EngineLockGuard&) = delete;

 private:
  Operation unlock_;
};

struct ChangeParamsGuard : EngineLockGuard {
  ChangeParamsGuard() : EngineLockGuard(Lock_ChangeParams, Unlock_ChangeParams) {}
};
struct PassParamsGuard : EngineLockGuard {
  PassParamsGuard() : EngineLockGuard(Lock_ChangeParamsAfterSetters, Unlock_ChangeParams) {}
};
struct ColorBufferGuard : EngineLockGuard {
  ColorBufferGuard() : EngineLockGuard(Lock_ColorBuffer, Unlock_ColorBuffer) {}
};
struct PauseStateGuard : EngineLockGuard {
  PauseStateGuard() : EngineLockGuard(Lock_PauseState, Unlock_PauseState) {}
};

}  // namespace engine
