#include "sky/SkyThread.h"

namespace engine {

SkyThread& SkyThread::Instance() {
  static SkyThread instance;
  return instance;
}

SkyThread::~SkyThread() { Finish(); }

void SkyThread::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // While a Finish waits, the ending thread runs this job too (jobs post jobs).
    if (!stopping_ && !thread_.joinable()) thread_ = std::thread(&SkyThread::Run, this);
  }
  posted_.notify_one();
}

void SkyThread::Finish() {
  std::thread ending;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
    ending = std::move(thread_);
  }
  posted_.notify_one();
  ending.join();
}

void SkyThread::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) {
        stopping_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace engine
