// Fixture of the presets window tests: a model window controller with a fake window, the
// presets controller with a fake table window, scripted dialogs and a test clock, and the
// sample host client answering from its store on a thread of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/presets/HalvixPresetsController.h"
#include "platform/ScriptedDialogs.h"
#include "presets/PresetRecord.h"
#include "presets/PresetText.h"

namespace apptest {

class FakePresetsView final : public PresetsWindowView {
 public:
  void show() override { shown = true; }
  void hide() override { shown = false; }
  void reloadData() override { ++reloads; }
  void selectRows(const std::vector<size_t>& rows) override { selected = rows; }
  void beginSheet(HalvixCreatePresetController& opened) override { sheet = &opened; }
  void endSheet() override { sheet = nullptr; }
  void beep() override { ++beeps; }

  bool shown = false;
  int reloads = 0;
  int beeps = 0;
  std::vector<size_t> selected;
  HalvixCreatePresetController* sheet = nullptr;
};

struct PresetsFixture : AppFixture {
  platform::ScriptedDialogs dialogs;
  double now = 1000.0;  // the animations' and the recording's clock, seconds
  std::unique_ptr<StoreClient> client;
  std::shared_ptr<HalvixController> controller;
  HalvixPresetsController* presets = nullptr;
  FakePresetsView* view = nullptr;  // null when `makeWindowView` makes another window
  // The presets window; the fake by default.
  std::function<std::unique_ptr<PresetsWindowView>(HalvixPresetsController&)> makeWindowView = [this](HalvixPresetsController&) {
    auto fake = std::make_unique<FakePresetsView>();
    view = fake.get();
    return fake;
  };

  void SetUp() override {
    AppFixture::SetUp();
    client = std::make_unique<StoreClient>(dir.path);
  }
  void TearDown() override {
    controller.reset();
    client.reset();
    AppFixture::TearDown();
  }

  // Opens the model window on `document` (the store client's by default) and loads the presets.
  void open(std::shared_ptr<HXDocument> document = nullptr) {
    ModelWindowServices s = services();
    s.makePresetsWindow = [this](HalvixController& main) {
      HalvixPresetsController::Services ps;
      ps.defaults = defaults.get();
      ps.dialogs = &dialogs;
      ps.clock = [this] { return now; };
      ps.makeView = makeWindowView;
      auto made = std::make_unique<HalvixPresetsController>(main, ps);
      presets = made.get();
      return made;
    };
    controller = std::make_shared<HalvixController>(document ? document : client->document(), s, [](HXDocument&) {});
    controller->showWindow();
    controller->initializeScene();
  }

  engine::RaytraceImpl& engine() { return *controller->renderer().renderer(); }
  void placeCamera(const Eigen::Vector3f& position, const Eigen::Vector3f& direction, float fov = 0.8f) {
    const Eigen::Vector3f up(0, 0, 1), target = position + direction;
    engine().SetCamera(position.data(), direction.data(), up.data(), fov, target.data(), false, 0, 0);
  }
  Eigen::Vector3f cameraPosition() {
    const float* p = engine().queuedCamera().position;
    return Eigen::Vector3f(p[0], p[1], p[2]);
  }

  // Stored in the client's store as the window would store them, before the window opens.
  void storePresets(const std::vector<std::shared_ptr<Preset>>& list) {
    std::vector<std::string> order;
    for (const auto& preset : list) {
      const std::string guid = Utf8Of(preset->guid);
      order.push_back(guid);
      storeBuffer(guid, WritePresetRecord(*preset));
    }
    storeOrder(order);
  }
  void storeBuffer(const std::string& guid, const std::vector<uint8_t>& bytes) {
    client->withStore([&](hostclient::SettingsStore& s) {
      s.saveBuffer("preset_" + guid, bytes);
      return 0;
    });
  }
  void storeOrder(const std::vector<std::string>& order) {
    client->withStore([&](hostclient::SettingsStore& s) {
      s.setPresetOrder(order);
      return 0;
    });
  }
  std::vector<std::string> storedOrder() {
    return client->withStore([](hostclient::SettingsStore& s) { return s.presetOrder(); }).value_or(std::vector<std::string>{});
  }
  std::optional<std::vector<uint8_t>> storedBuffer(const std::string& guid) {
    return client->withStore([&](hostclient::SettingsStore& s) { return s.buffer("preset_" + guid); });
  }
  // The stored preset under `guid`, read back.
  std::shared_ptr<Preset> storedPreset(const std::string& guid) {
    const auto bytes = storedBuffer(guid);
    return bytes ? ReadPresetRecord(bytes->data(), bytes->size()).preset : nullptr;
  }

  void select(std::vector<size_t> rows) { presets->tableViewSelectionDidChange({std::move(rows), std::nullopt}); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (size_t row = 0; row < presets->numberOfRows(); ++row) out.push_back(presets->nameAt(row));
    return out;
  }
  std::vector<std::string> guids() const {
    std::vector<std::string> out;
    for (const auto& preset : presets->presets()) out.push_back(Utf8Of(preset->guid));
    return out;
  }
};

// Views and paths with recognisable names.
inline std::shared_ptr<ViewPreset> makeView(const std::string& name, const Eigen::Vector3f& position = {0, 0, 60},
                                            float yaw = 0) {
  return std::make_shared<ViewPreset>(FromUtf8(name), position, engine::CalcOrientation(yaw, 0.0f), 0.8f, 0.0f, 70.0f, false,
                                      0.0, 0.0, 0.0, 0.0f, 0);
}
inline std::shared_ptr<CameraAnimationPreset> makePath(const std::string& name, std::vector<Eigen::Vector3f> points) {
  auto path = std::make_shared<CameraAnimationPreset>(FromUtf8(name), false, 0.0, 0.0, 0.0, 0.0f, -1);
  double time = 0;
  for (const auto& point : points) {
    CameraKeyFrame key;
    key.time = time;
    key.position = point;
    key.orientation = engine::CalcOrientation(0.0f, 0.0f);
    key.fov = 0.8f;
    path->keyFrames.push_back(key);
    time += 10;
  }
  return path;
}

}  // namespace apptest
