// A sky change in a running window, end to end: the application waits at its link under a
// display (as the end-to-end tests start it), the sample client sends the sample room, and
// once its first rendering has finished the application's test switch changes the window's
// sky preset (ClearSky to Cloudy2, as the background sheet's OK does) and, once that rendering
// has finished, the time of day (four hours on, as the host's sun settings do). Each change is
// timed from the call to the next frame the window shows, which is the first under the new
// sky: a finished rendering publishes nothing until the change arrives. Several runs, each
// with a fresh application; prints the medians and the spread, and the load average, which
// matters on a shared machine. Given other builds of the application (each beside its
// Resources folder, as in the build tree), the runs alternate between them, so that the
// machine's changing load falls on each alike, and each gets its own figures, the window's
// start (window made -> first frame) among them.
//
//   sky_change_bench [RUNS [APP...]]   (default 5 runs of this build's application; needs a
//                                       display: run under xvfb-run -a)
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

// Seconds from each change to its first frame, and from the window's making to its first
// frame (window_start_bench's figure, here for each build compared); negative when either never
// came.
struct Run {
  double preset = -1;
  double time = -1;
  double start = -1;
};

double Between(const std::map<std::string, int64_t>& events, const char* from, const char* to) {
  const auto start = events.find(from);
  const auto end = events.find(to);
  return start == events.end() || end == events.end() ? -1.0 : (end->second - start->second) / 1e6;
}

Run MeasureOnce(const std::string& application, int index) {
  testsupport::AppSandbox sandbox("sky-change-bench");
  const fs::path& dir = sandbox.path();
  const fs::path timeline = dir / "timeline";
  ChildProcess app({application, "--test-timeline", timeline.string(), "--test-sky-changes",
                    "--test-close-when-finished"},
                   sandbox.environment(), dir / "app.log");
  if (!WaitForTheLink(sandbox, app, index)) return {};
  ChildProcess client({OSTREL_CLIENT_EXE, "--store", (dir / "store").string(), "--wait", "60", "--script",
                       "send;until-closed"},
                      sandbox.environment(), dir / "client.log");
  client.waitFor(180s);
  const auto events = ReadTimeline(timeline);
  const Run run{Between(events, "preset-changed", "preset-shown"), Between(events, "time-changed", "time-shown"),
                Between(events, "opened", "shown")};
  if (run.preset < 0 || run.time < 0)
    std::fprintf(stderr, "run %d: a change was not shown\n%s\n", index, testsupport::ReadFile(dir / "app.log").c_str());
  app.waitFor(30s);
  return run;
}

struct Spread {
  double median = -1, min = -1, max = -1;
};

Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::string> applications(argv + std::min(argc, 2), argv + argc);
  if (applications.empty()) applications.push_back(OSTREL_APP_EXE);
  std::printf("load average before: %s\n", LoadAverage().c_str());
  std::vector<std::vector<double>> presets(applications.size()), times(applications.size()), starts(applications.size());
  bool complete = true;
  for (int i = 0; i < runs; ++i) {
    for (size_t a = 0; a < applications.size(); ++a) {
      const Run run = MeasureOnce(applications[a], i);
      std::printf("run %d, %s: preset change -> first frame %.3f s, time of day change -> first frame %.3f s, window "
                  "made -> first frame %.3f s\n",
                  i, applications[a].c_str(), run.preset, run.time, run.start);
      if (run.preset >= 0) presets[a].push_back(run.preset);
      if (run.time >= 0) times[a].push_back(run.time);
      if (run.start >= 0) starts[a].push_back(run.start);
      complete = complete && run.preset >= 0 && run.time >= 0;
    }
  }
  for (size_t a = 0; a < applications.size(); ++a) {
    std::printf("%s:\n", applications[a].c_str());
    for (const auto& [name, values] : {std::pair{"sky preset change", &presets[a]},
                                       std::pair{"time of day change", &times[a]},
                                       std::pair{"window made", &starts[a]}}) {
      const Spread spread = SpreadOf(*values);
      std::printf("  median of %zu runs, %s -> first frame shown: %.3f s (min %.3f, max %.3f)\n", values->size(),
                  name, spread.median, spread.min, spread.max);
    }
  }
  std::printf("goal: at most 0.5 s\n");
  std::printf("load average after: %s\n", LoadAverage().c_str());
  return complete ? 0 : 1;
}
