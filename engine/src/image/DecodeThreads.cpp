#include "image/DecodeThreads.h"

#include <algorithm>

namespace engine {

namespace {

// A quarter of the cores, one to four: decoding is a side job next to the rendering.
unsigned threadCount() { return std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u); }

}  // namespace

DecodeThreads& DecodeThreads::Instance() {
  static DecodeThreads threads;
  return threads;
}

DecodeThreads::DecodeThreads() {
  for (unsigned i = 0; i < threadCount(); ++i) threads_.emplace_back([this] { Run(); });
}

DecodeThreads::~DecodeThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  posted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DecodeThreads::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

void DecodeThreads::AwaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void DecodeThreads::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    job();
    job = nullptr;  // whatever the job held goes before the thread counts as idle
    lock.lock();
    --running_;
    if (jobs_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace engine
