#include "CallbackRecorder.h"

#include <algorithm>
#include <chrono>

#include "engine/Locks.h"

namespace engine {

CallbackRecorder::CallbackRecorder(RaytraceImpl& engine) : engine_(engine) {
  engine.SetCallbacks({OnFinish, this, OnProgress, this, OnMessage, this});
}

void CallbackRecorder::OnFinish(void* context, bool finished) {
  auto& self = *static_cast<CallbackRecorder*>(context);
  RenderEvent event{finished ? RenderEvent::Finished : RenderEvent::Published,
                    self.engine_.sampleCount()};
  // Copied the way the interface copies it: image, size and serial together, under the lock.
  ColorBufferGuard guard;
  const PublishedImage image = self.engine_.GetImage();
  event.resetSerial = image.resetSerial;
  if (!finished) {
    event.imageWidth = image.width;
    event.imageHeight = image.height;
    if (image.pixels)
      event.image.assign(image.pixels, image.pixels + size_t{image.width} * image.height * 4);
  }
  self.Add(std::move(event));
}

void CallbackRecorder::OnProgress(void* context, float fraction) {
  auto& self = *static_cast<CallbackRecorder*>(context);
  {
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.progress_.push_back(fraction);
  }
  ++self.progressReports_;
}

void CallbackRecorder::OnMessage(void* context, const wchar_t* text) {
  auto& self = *static_cast<CallbackRecorder*>(context);
  self.Add({RenderEvent::Message, self.engine_.sampleCount(), text});
}

void CallbackRecorder::Add(RenderEvent event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  changed_.notify_all();
}

bool CallbackRecorder::WaitFor(const std::function<bool(const std::vector<RenderEvent>&)>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(events_); });
}

bool CallbackRecorder::WaitForFinishes(size_t count) {
  // The finished text follows the finish callback; wait for it too.
  return WaitFor([count](const auto& events) {
    return CountFinishes(events) >= count && events.back().kind == RenderEvent::Message;
  });
}

std::vector<RenderEvent> CallbackRecorder::Events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<RenderEvent> CallbackRecorder::EventsOf(RenderEvent::Kind kind) {
  std::vector<RenderEvent> selected;
  for (RenderEvent& event : Events())
    if (event.kind == kind) selected.push_back(std::move(event));
  return selected;
}

std::vector<float> CallbackRecorder::Progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

void CallbackRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
  progress_.clear();
}

size_t CountFinishes(const std::vector<RenderEvent>& events) {
  return static_cast<size_t>(std::count_if(events.begin(), events.end(), [](const RenderEvent& e) {
    return e.kind == RenderEvent::Finished;
  }));
}

}  // namespace engine
