#include "client/HostClient.h"

#include "hostlink/HXProtocols.h"
#include "hostlink/RecordCoding.h"

#include <cstring>

namespace hostclient {

using hostlink::decodeRecord;
using hostlink::encodeRecord;
using hostlink::Invocation;
using hostlink::Nil;
using hostlink::Value;
using hostlink::Void;

namespace {

// Settings absent from the store answer -1 in the first field: "no stored value".
constexpr double kNoValue = -1;

// Each stored record is a list of numbered keys, "lightFactors.0" to "lightFactors.3".
template <class Record, size_t N>
Record loadFloats(const SettingsStore& store, const std::string& key) {
  float values[N];
  for (size_t i = 0; i < N; ++i) values[i] = static_cast<float>(store.number(key + "." + std::to_string(i), kNoValue));
  Record record;
  static_assert(sizeof(Record) == sizeof values);
  std::memcpy(&record, values, sizeof record);
  return record;
}

template <class Record, size_t N>
void storeFloats(SettingsStore& store, const std::string& key, const Record& record) {
  static_assert(sizeof(Record) == N * sizeof(float));
  float values[N];
  std::memcpy(values, &record, sizeof values);
  std::vector<std::pair<std::string, double>> numbers;
  for (size_t i = 0; i < N; ++i) numbers.emplace_back(key + "." + std::to_string(i), values[i]);
  store.setNumbers(numbers);
}

}  // namespace

HostClient::HostClient(SettingsStore& store, std::function<void()> onReload)
    : store_(store),
      onReload_(std::move(onReload)),
      object_(std::make_shared<hostlink::ExportedObject>(hostlink::HXClientProtocol())) {
  bind();
}

void HostClient::setCurrentView(const HXSICamera& camera, const HXSIBackgroundSettings& sun) {
  currentCamera_ = camera;
  currentSun_ = sun;
}

void HostClient::bind() {
  auto& o = *object_;
  // Records of floats kept under one key each.
  auto floatRecord = [&](const char* getter, const char* setter, const char* key, auto sample) {
    using Record = decltype(sample);
    constexpr size_t N = sizeof(Record) / sizeof(float);
    o.on(getter, [this, key](Invocation& call) -> Value {
      call.setOut(0, encodeRecord(loadFloats<Record, N>(store_, key)));
      return Void{};
    });
    o.on(setter, [this, key](Invocation& call) -> Value {
      storeFloats<Record, N>(store_, key, decodeRecord<Record>(call.arg(0)));
      return Void{};
    });
  };
  floatRecord("getToneMapParams:", "setToneMapParams:", "toneMap", HXSIToneMapParams{});
  floatRecord("getLightFactors:", "setLightFactors:", "lightFactors", HXSILightFactors{});
  floatRecord("getPointLightRadius:", "setPointLightRadius:", "pointLightRadius", HXSIPointLightRadius{});
  floatRecord("getPhysicalLightDiameter:", "setPhysicalLightDiameter:", "physicalLightDiameter",
              HXSIPhysicalLightDiameter{});

  auto floatValue = [&](const char* getter, const char* key, double absent) {
    o.on(getter, [this, key, absent](Invocation&) -> Value { return static_cast<float>(store_.number(key, absent)); });
  };
  // Nothing stored answers -1, as the records do, so the window keeps its own tone defaults
  // (gamma 1.8, which the daylight is calibrated for) instead of a flat gamma of 1.
  floatValue("exposure", "toneMap.0", -1.0);
  floatValue("gamma", "toneMap.1", -1.0);
  floatValue("eyeHeight", "eyeHeight", 70.0);
  floatValue("fov", "fov", 60.0);
  auto floatSetter = [&](const char* setter, const char* key) {
    o.on(setter, [this, key](Invocation& call) -> Value {
      store_.setNumber(key, call.as<float>(0));
      return Void{};
    });
  };
  floatSetter("setEyeHeight:", "eyeHeight");
  floatSetter("setFov:", "fov");

  auto intByAddress = [&](const char* getter, const char* setter, const char* key) {
    o.on(getter, [this, key](Invocation& call) -> Value {
      call.setOut(0, static_cast<int32_t>(store_.number(key, 0)));
      return Void{};
    });
    o.on(setter, [this, key](Invocation& call) -> Value {
      store_.setNumber(key, call.as<int32_t>(0));
      return Void{};
    });
  };
  intByAddress("getBackgroundType:", "setBackgroundType:", "backgroundType");
  intByAddress("getBackgroundSimulationType:", "setBackgroundSimulationType:", "backgroundSimulationType");

  o.on("backgroundTexture", [this](Invocation&) -> Value {
    auto name = store_.value("backgroundTexture");
    return name ? Value(*name) : Value(Nil{});
  });
  o.on("backgroundTextureOffset",
       [this](Invocation&) -> Value { return static_cast<int32_t>(store_.number("backgroundTextureOffset", 0)); });
  o.on("setBackgroundTextureParams:offset:", [this](Invocation& call) -> Value {
    store_.setValues({{"backgroundTexture", call.stringOrEmpty(0)},
                      {"backgroundTextureOffset", SettingsStore::numberText(call.as<int32_t>(1))}});
    return Void{};
  });

  o.on("reload", [this](Invocation&) -> Value {
    if (onReload_) onReload_();
    return Void{};
  });
  o.on("requestCamera:", [this](Invocation& call) -> Value {
    if (!currentCamera_) return false;
    call.setOut(0, encodeRecord(*currentCamera_));
    return true;
  });
  o.on("requestBackgroundSettings:", [this](Invocation& call) -> Value {
    if (!currentSun_) return false;
    call.setOut(0, encodeRecord(*currentSun_));
    return true;
  });
  o.on("cameraChanged:", [this](Invocation& call) -> Value {
    lastCamera_ = decodeRecord<HXSICamera>(call.arg(0));
    return Void{};
  });
  o.on("dateTimeChanged:", [this](Invocation& call) -> Value {
    lastDateTime_ = decodeRecord<HXSIDateTime>(call.arg(0));
    return Void{};
  });

  o.on("removeAttributeWithName:", [this](Invocation& call) -> Value {
    store_.removeBuffer(call.stringOrEmpty(0));
    return Void{};
  });
  o.on("presetOrder", [this](Invocation&) -> Value {
    auto order = store_.presetOrder();
    return order ? Value(*order) : Value(Nil{});
  });
  o.on("setPresetOrder:", [this](Invocation& call) -> Value {
    if (std::holds_alternative<Nil>(call.arg(0))) store_.setPresetOrder({});
    else store_.setPresetOrder(call.as<std::vector<std::string>>(0));
    return Void{};
  });
  o.on("loadBufferWithName:", [this](Invocation& call) -> Value {
    auto bytes = store_.buffer(call.stringOrEmpty(0));
    return bytes ? Value(hostlink::Bytes::owning(std::move(*bytes))) : Value(Nil{});
  });
  o.on("saveBuffer:withName:", [this](Invocation& call) -> Value {
    if (std::holds_alternative<Nil>(call.arg(0))) return Void{};
    store_.saveBuffer(call.stringOrEmpty(1), call.as<hostlink::Bytes>(0).copy());
    return Void{};
  });
  o.on("appClosed", [this](Invocation&) -> Value {
    appClosed_ = true;
    return Void{};
  });
  o.on("sceneData", [this](Invocation&) -> Value { return hostlink::Bytes::owning(HXSceneArchive(store_.scenes())); });
  o.on("testPing", [](Invocation&) -> Value { return Void{}; });
}

}  // namespace hostclient
