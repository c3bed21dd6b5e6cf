// Window start, end to end: the application waits at its link under a display (as the
// end-to-end tests start it), the sample client is started and sends the sample room, and the
// application's test switch notes when the window shows its first frame and when that first
// rendering finishes (two samples, the sandbox's setting); the window is made when the model's
// preparation request arrives, which splits the client's share (start, import, link, sending
// the scene) from the window's (scene building, the sky's quick look, export, the first pass,
// showing it). Several runs, each with a fresh
// application; prints the median and the spread, and the load average, which matters on a
// shared machine.
//
//   window_start_bench [RUNS]      (default 5; needs a display: run under xvfb-run -a)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AppRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace benchsupport;
using testsupport::ChildProcess;

int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Seconds from the client's start; negative when the event never came.
struct Run {
  double openedSeconds = -1;    // the window is made: the preparation request has arrived
  double shownSeconds = -1;     // first frame shown
  double finishedSeconds = -1;  // first rendering finished
};

Run MeasureOnce(int index) {
  testsupport::AppSandbox sandbox("window-start-bench");
  const fs::path& dir = sandbox.path();
  const fs::path timeline = dir / "timeline";
  ChildProcess app({OSTREL_APP_EXE, "--test-timeline", timeline.string(), "--test-close-when-finished"},
                   sandbox.environment(), dir / "app.log");
  if (!WaitForTheLink(sandbox, app, index)) return {};
  const int64_t start = NowMicroseconds();
  ChildProcess client({OSTREL_CLIENT_EXE, "--store", (dir / "store").string(), "--wait", "60", "--script",
                       "send;until-closed"},
                      sandbox.environment(), dir / "client.log");
  client.waitFor(120s);
  const auto events = ReadTimeline(timeline);
  const auto since = [&](const char* event) {
    const auto it = events.find(event);
    return it == events.end() ? -1.0 : (it->second - start) / 1e6;
  };
  const Run run{since("opened"), since("shown"), since("finished")};
  if (run.shownSeconds < 0)
    std::fprintf(stderr, "run %d: no frame shown\n%s\n", index, testsupport::ReadFile(dir / "client.log").c_str());
  app.waitFor(30s);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("load average before: %s\n", LoadAverage().c_str());
  std::vector<double> client, window, total, finished;
  for (int i = 0; i < runs; ++i) {
    const Run run = MeasureOnce(i);
    std::printf("run %d: window made %.3f s, first frame shown %.3f s, first rendering finished %.3f s\n", i,
                run.openedSeconds, run.shownSeconds, run.finishedSeconds);
    if (run.openedSeconds < 0 || run.shownSeconds < 0) continue;
    client.push_back(run.openedSeconds);
    window.push_back(run.shownSeconds - run.openedSeconds);
    total.push_back(run.shownSeconds);
    if (run.finishedSeconds >= 0) finished.push_back(run.finishedSeconds);
  }
  const double median = Median(total);
  std::printf("median of %zu runs, client started -> first frame shown: %.3f s (min %.3f, max %.3f)\n",
              total.size(), median, total.empty() ? -1 : *std::min_element(total.begin(), total.end()),
              total.empty() ? -1 : *std::max_element(total.begin(), total.end()));
  std::printf("  client start, import and sending, to the preparation request: %.3f s (%.0f%%)\n", Median(client),
              100 * Median(client) / median);
  std::printf("  preparation request to first frame shown: %.3f s (%.0f%%)\n", Median(window),
              100 * Median(window) / median);
  std::printf("  client started -> first rendering finished: %.3f s\n", Median(finished));
  std::printf("goal: preparation request to first frame shown at most 0.5 s\n");
  std::printf("load average after: %s\n", LoadAverage().c_str());
  return total.size() == static_cast<size_t>(runs) ? 0 : 1;
}
