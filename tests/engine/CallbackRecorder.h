// Records what an engine's rendering thread reports through its three callbacks, and lets a
// test wait (with a generous bound, so a fault fails instead of hanging) for a condition.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/RaytraceImpl.h"

namespace engine {

struct RenderEvent {
  enum Kind { Published, Finished, Message } kind;
  int32_t sampleCount = 0;  // the engine's count when the event came
  std::wstring text;        // for messages
  uint32_t imageWidth = 0;  // for published passes: the image as a reader copies it
  uint32_t imageHeight = 0;
  std::vector<uint8_t> image;
  uint32_t resetSerial = 0;  // of the image published when the event came
};

class CallbackRecorder {
 public:
  explicit CallbackRecorder(RaytraceImpl& engine);

  // Waits until `done` holds for the events so far; false when it never did.
  bool WaitFor(const std::function<bool(const std::vector<RenderEvent>&)>& done);
  // Until `count` finishes have come, the last one with its message.
  bool WaitForFinishes(size_t count);
  std::vector<RenderEvent> Events();
  std::vector<RenderEvent> EventsOf(RenderEvent::Kind kind);
  void Clear();
  // Every termination test reports progress: an idle thread reports none.
  size_t ProgressReports() const { return progressReports_; }
  // The fractions reported, in order.
  std::vector<float> Progress();

 private:
  static void OnFinish(void* context, bool finished);
  static void OnProgress(void* context, float fraction);
  static void OnMessage(void* context, const wchar_t* text);
  void Add(RenderEvent event);

  RaytraceImpl& engine_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RenderEvent> events_;
  std::atomic<size_t> progressReports_{0};
  std::vector<float> progress_;
};

size_t CountFinishes(const std::vector<RenderEvent>& events);

}  // namespace engine
