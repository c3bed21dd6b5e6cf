#include "platform/WxMainLoop.h"

#include "LoopSources.h"

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace platform {

// Keeps the toolkit's loop watching exactly our descriptors and the nearest timer, and runs
// one round of our sources whenever it sees one of them ready.
class WxMainLoop::Bridge final : public wxEventLoopSourceHandler, public wxTimer {
 public:
  Bridge() {
    sources.onSourcesChanged = [this] { followSources(); };
    followSources();
  }

  ~Bridge() override {
    sources.onSourcesChanged = nullptr;
    Stop();
    fdSources_.clear();
  }

  LoopSources sources;

  void serve(double seconds) {
    ++depth_;
    sources.servePending(seconds);
    --depth_;
    followSources();
  }

 private:
  struct SourceDeleter {
    void operator()(wxEventLoopSource* source) const { delete source; }
  };

  void OnReadWaiting() override { serveReady(); }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override { serveReady(); }
  void Notify() override { serveReady(); }

  void serveReady() {
    ++depth_;
    sources.serveOnce(LoopSources::Clock::now());
    --depth_;
    followSources();
  }

  // Changes made by callbacks wait until the round is over, so the toolkit never loses a
  // source while it is dispatching it.
  void followSources() {
    if (depth_ > 0) return;
    std::set<int> wanted{sources.wakeupFd()};
    for (int fd : sources.watchedFds()) wanted.insert(fd);
    std::erase_if(fdSources_, [&](const auto& entry) { return !wanted.count(entry.first); });
    for (int fd : wanted) {
      if (fdSources_.count(fd)) continue;
      wxEventLoopSource* source =
          wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION);
      if (source) fdSources_[fd].reset(source);
    }

    Stop();
    if (auto due = sources.nearestTimer()) {
      double ms = std::chrono::duration<double, std::milli>(*due - LoopSources::Clock::now()).count();
      // wxTimer counts whole milliseconds; rounding up never fires before the timer is due.
      StartOnce(static_cast<int>(std::clamp(std::ceil(ms), 1.0, 3.6e6)));
    }
  }

  int depth_ = 0;
  std::map<int, std::unique_ptr<wxEventLoopSource, SourceDeleter>> fdSources_;
};

WxMainLoop::WxMainLoop() : bridge_(std::make_unique<Bridge>()) {}

WxMainLoop::~WxMainLoop() = default;

void WxMainLoop::post(Block block) { bridge_->sources.post(std::move(block)); }

MainLoop::TimerId WxMainLoop::startTimer(double seconds, bool repeating, Block onFire) {
  return bridge_->sources.startTimer(seconds, repeating, std::move(onFire));
}

void WxMainLoop::cancelTimer(TimerId timer) { bridge_->sources.cancelTimer(timer); }

MainLoop::WatchId WxMainLoop::watchReadable(int fd, Block onReadable) {
  return bridge_->sources.watchReadable(fd, std::move(onReadable));
}

void WxMainLoop::unwatch(WatchId watch) { bridge_->sources.unwatch(watch); }

void WxMainLoop::servePending(double seconds) { bridge_->serve(seconds); }

bool WxMainLoop::isMainThread() const { return bridge_->sources.isMainThread(); }

}  // namespace platform
