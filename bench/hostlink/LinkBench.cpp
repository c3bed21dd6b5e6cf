// Link throughput: call round trips, and bulk geometry through the link against a raw
// socket write/read loop between the same two threads (the ceiling the link can reach).
// Run with --benchmark_min_time=2 or more: the first large block of a connection pays the
// page faults of its receive buffer, which later blocks reuse.
#include "hostlink/Service.h"
#include "platform/PlainMainLoop.h"

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace hostlink;

const Protocol& benchProtocol() {
  static const Protocol protocol("Bench", {{"ping:", {{types::Int32}}, types::Int32},
                                           {"vertices:count:", {{types::Bytes}, {types::UInt32}}, types::Void}});
  return protocol;
}

// A service on its own thread and loop, as the application runs it on its main thread.
class BenchServer {
 public:
  BenchServer() {
    char pattern[] = "/tmp/ostrel-link-bench-XXXXXX";
    directory_ = mkdtemp(pattern);
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] {
      platform::PlainMainLoop loop;
      loop_ = &loop;
      auto object = std::make_shared<ExportedObject>(benchProtocol());
      object->on("ping:", [](Invocation& call) -> Value { return call.as<int32_t>(0) + 1; });
      object->on("vertices:count:", [](Invocation& call) -> Value {
        benchmark::DoNotOptimize(call.as<Bytes>(0).data());
        return Void{};
      });
      ServiceOptions options;
      options.directory = directory_;
      auto service = Service::registerName("bench", object, options);
      service->attach(loop);
      ready.set_value();
      loop.run();
    });
    ready.get_future().wait();
    ServiceOptions options;
    options.directory = directory_;
    client_ = connectToService("bench", options);
  }
  ~BenchServer() {
    client_.reset();
    loop_->quit();
    thread_.join();
    std::filesystem::remove_all(directory_);
  }
  Proxy& root() {
    if (!root_) root_ = client_->rootProxy();
    return *root_;
  }

 private:
  std::string directory_;
  std::thread thread_;
  platform::PlainMainLoop* loop_ = nullptr;
  std::shared_ptr<Connection> client_;
  std::shared_ptr<Proxy> root_;
};

void BM_CallRoundTrip(benchmark::State& state) {
  BenchServer server;
  int32_t value = 0;
  for (auto _ : state) value = valueAs<int32_t>(server.root().call("ping:", {value}).result);
  state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallRoundTrip)->UseRealTime();

void BM_VertexBlockThroughLink(benchmark::State& state) {
  BenchServer server;
  const size_t vertices = size_t(state.range(0));
  std::vector<float> block(vertices * 10, 1.0f);
  for (auto _ : state)
    server.root().call("vertices:count:",
                       {Bytes::view(block.data(), block.size() * sizeof(float)), static_cast<uint32_t>(vertices)});
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size() * sizeof(float)));
}
BENCHMARK(BM_VertexBlockThroughLink)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20)->UseRealTime();

// The same bytes over a connected socket pair, a plain write loop against a plain read loop
// with a one-byte acknowledgement per block, as the link answers each call.
void BM_VertexBlockRawSocket(benchmark::State& state) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  const size_t bytes = size_t(state.range(0)) * 10 * sizeof(float);
  std::thread reader([&] {
    std::vector<uint8_t> buffer(bytes);
    for (;;) {
      size_t got = 0;
      while (got < bytes) {
        ssize_t n = read(fds[1], buffer.data() + got, bytes - got);
        if (n <= 0) return;
        got += size_t(n);
      }
      char ack = 1;
      if (write(fds[1], &ack, 1) != 1) return;
    }
  });
  std::vector<uint8_t> block(bytes, 1);
  for (auto _ : state) {
    size_t sent = 0;
    while (sent < bytes) sent += size_t(write(fds[0], block.data() + sent, bytes - sent));
    char ack;
    benchmark::DoNotOptimize(read(fds[0], &ack, 1));
  }
  shutdown(fds[0], SHUT_RDWR);
  reader.join();
  close(fds[0]);
  close(fds[1]);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_VertexBlockRawSocket)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
