// The sky thread: one per process, on which every simulated sky is drawn. Drawing with the sky
// kit is serialised across engines anyway, so one thread loses nothing, and an engine that goes
// away while its sky is being drawn leaves the rest of the work to this thread instead of
// waiting for it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class SkyThread {
 public:
  static SkyThread& Instance();
  ~SkyThread();  // finishes the jobs already posted

  // Runs `job` on the sky thread after every job posted before it; starts the thread when it
  // is not running.
  void Post(std::function<void()> job);
  // Finishes the jobs already posted and ends the thread; a later Post starts it again. The
  // process calls it before it exits: the graphics library makes some of its objects when
  // the thread first draws, so they die before this static object does, and a drawing still
  // under way when the process exits would meet them dead.
  void Finish();

 private:
  SkyThread() = default;
  void Run();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;  // until the ending thread has run every job
  std::thread thread_;     // none while a Finish waits for it
};

}  // namespace engine
