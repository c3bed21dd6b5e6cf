// What the end-to-end benchmarks share about the application they start: waiting for its link,
// reading its timeline file (--test-timeline: one line "<event> <microseconds on the system
// clock>" per event), and the machine's load average, which matters on a shared machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "AppLink.h"
#include "AppSandbox.h"
#include "ChildProcess.h"

namespace benchsupport {

// Until the application offers its link in the sandbox; false, saying why, when it never does.
inline bool WaitForTheLink(const testsupport::AppSandbox& sandbox, testsupport::ChildProcess& app, int run) {
  if (testsupport::ConnectWhenUp(sandbox, app, std::chrono::seconds(60))) return true;
  std::fprintf(stderr, "run %d: the application did not offer its link:\n%s\n", run,
               testsupport::ReadFile(sandbox.path() / "app.log").c_str());
  return false;
}

// The first time of each event in the timeline file.
inline std::map<std::string, int64_t> ReadTimeline(const std::filesystem::path& path) {
  std::map<std::string, int64_t> events;
  std::ifstream file(path);
  std::string event;
  int64_t time = 0;
  while (file >> event >> time) events.emplace(event, time);
  return events;
}

// "1-minute 5-minute 15-minute".
inline std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace benchsupport
