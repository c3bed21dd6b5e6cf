// Opening a model whose host keeps 1,000 presets: the time from the window asking for them to
// the list being shown, with the sample host client answering from its store on a thread of
// its own over the link, as a host plug-in answers from another process. The goal is 0.3 s.
#include <benchmark/benchmark.h>

#include <future>
#include <thread>

#include "HeadlessApp.h"
#include "app/presets/HalvixPresetsController.h"
#include "client/HostClient.h"
#include "hostlink/Service.h"
#include "platform/ScriptedDialogs.h"
#include "presets/PresetRecord.h"
#include "presets/PresetText.h"

namespace {

constexpr int kPresets = 1000;

// The store holds views and, every tenth, a key-frame animation through two of them.
void FillStore(hostclient::SettingsStore& store) {
  std::vector<std::string> order;
  ViewPreset previous;
  for (int i = 0; i < kPresets; ++i) {
    const ViewPreset view("View" + std::to_string(i), Eigen::Vector3f(i * 10.0f, 0, 60),
                          engine::CalcOrientation(0.01f * i, 0.0f), 0.8f, 0, 70, false, 0, 0, 0, 0, 0);
    std::shared_ptr<Preset> preset;
    if (i % 10 == 9) {
      preset = std::make_shared<CameraKeyAnimationPreset>(std::vector<ViewPreset>{previous, view}, 200.0f,
                                                          "Path" + std::to_string(i), false, 0, 0, 0, 0, -1, 1, 1);
    } else {
      preset = std::make_shared<ViewPreset>(view);
    }
    previous = view;
    order.push_back(Utf8Of(preset->guid));
    store.saveBuffer("preset_" + order.back(), WritePresetRecord(*preset));
  }
  store.setPresetOrder(order);
}

// The sample client, served on its own thread and main loop.
class HostThread {
 public:
  explicit HostThread(const std::filesystem::path& folder) : store_(folder / "store"), client_(store_, [] {}) {
    FillStore(store_);
    hostlink::ServiceOptions options;
    options.directory = folder;
    std::promise<void> ready;
    thread_ = std::thread([&] {
      platform::PlainMainLoop loop;
      loop_ = &loop;
      auto service = hostlink::Service::registerName("bench.client", client_.object(), options);
      service->attach(loop);
      ready.set_value();
      loop.run();
    });
    ready.get_future().get();
    connection_ = hostlink::connectToService("bench.client", options);
  }
  ~HostThread() {
    connection_.reset();
    loop_->quit();
    thread_.join();
  }
  std::shared_ptr<hostlink::Proxy> proxy() { return connection_->rootProxy(); }

 private:
  hostclient::SettingsStore store_;
  hostclient::HostClient client_;
  platform::PlainMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::shared_ptr<hostlink::Connection> connection_;
};

class CountingTable final : public PresetsWindowView {
 public:
  void show() override {}
  void hide() override {}
  void reloadData() override { ++reloads; }
  void selectRows(const std::vector<size_t>&) override {}
  void beginSheet(HalvixCreatePresetController&) override {}
  void endSheet() override {}
  void beep() override {}
  int reloads = 0;
};

void BM_OpenModelWith1000Presets(benchmark::State& state) {
  benchapp::HeadlessApp app("ostrel-presets-bench");
  HostThread host(app.folder());
  platform::ScriptedDialogs dialogs;
  HalvixPresetsController* presets = nullptr;
  ModelWindowServices services = app.services({64, 48}, [](HalvixController&, benchapp::CountingWindow&) {});
  services.makePresetsWindow = [&](HalvixController& main) {
    HalvixPresetsController::Services ps;
    ps.defaults = &app.defaults();
    ps.dialogs = &dialogs;
    ps.makeView = [](HalvixPresetsController&) { return std::make_unique<CountingTable>(); };
    auto made = std::make_unique<HalvixPresetsController>(main, ps);
    presets = made.get();
    return made;
  };
  auto controller = std::make_shared<HalvixController>(std::make_shared<HXDocument>(host.proxy(), "model"),
                                                       services, [](HXDocument&) {});
  controller->showWindow();
  for (auto _ : state) {
    controller->initializeScene();
    if (presets->numberOfRows() != kPresets) state.SkipWithError("the presets did not all load");
  }
  state.counters["presets"] = static_cast<double>(presets->numberOfRows());
  controller.reset();
}
BENCHMARK(BM_OpenModelWith1000Presets)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
