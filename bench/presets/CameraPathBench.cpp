// Reading a camera-path file of 1,000,000 lines (about 40 MB): the time the presets window
// spends on an import before the name sheet. Reported as bytes per second, for the usual
// UTF-8 file and for a UTF-16 one, which is transcoded first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "presets/CameraPathFile.h"

namespace {

constexpr int kLines = 1000000;

// A walk along a gentle curve, as an exporter would write it, with a comment line now and then.
std::string MakePath() {
  std::string text = "# eye x, y, z, target x, y, z\n";
  char line[128];
  for (int i = 0; i < kLines; ++i) {
    if (i % 1000 == 0) text += "# part " + std::to_string(i / 1000) + "\n";
    const double x = i * 0.731, y = (i % 977) * 1.125 - 400.0;
    std::snprintf(line, sizeof line, "%.3f,%.3f,60.5,%.3f,%.3f,58.25\n", x, y, x + 100.0, y + 3.5);
    text += line;
  }
  return text;
}

std::vector<uint8_t> AsUtf16(const std::string& text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  bytes.reserve(2 + 2 * text.size());
  for (char c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  return bytes;
}

void Read(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    const CameraPathReadResult read = ReadCameraPath(bytes, 0.8f);
    if (read.keyFrames.size() != kLines || read.problem) state.SkipWithError("the path did not read");
    benchmark::DoNotOptimize(read.keyFrames.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_ReadUtf8Path(benchmark::State& state) {
  static const std::string text = MakePath();
  static const std::vector<uint8_t> bytes(text.begin(), text.end());
  Read(state, bytes);
}
BENCHMARK(BM_ReadUtf8Path)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadUtf16Path(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = AsUtf16(MakePath());
  Read(state, bytes);
}
BENCHMARK(BM_ReadUtf16Path)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
