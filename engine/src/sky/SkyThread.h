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

  // Runs `job` on the sky thread after every job posted before it.
  void Post(std::function<void()> job);

 private:
  SkyThread();
  void Run();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace engine
