// The threads on which texture files are decoded: a few, shared by every model, so that a model
// naming a hundred large files neither starts a hundred threads nor takes every core from the
// rendering.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class DecodeThreads {
 public:
  static DecodeThreads& Instance();
  ~DecodeThreads();  // drops the jobs not yet begun and waits for those running

  void Post(std::function<void()> job);
  // Blocks until no job is waiting or running.
  void AwaitIdle();

 private:
  DecodeThreads();
  void Run();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  int running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace engine
