#include "hostlink/HXDocument.h"

#include "hostlink/HXValueChecks.h"
#include "hostlink/RecordCoding.h"
#include "platform/SystemLog.h"

#include <cmath>

using hostlink::Bytes;
using hostlink::Nil;
using hostlink::Value;
using hostlink::valueAs;
using hostlink::wire::Argument;
using hostlink::wire::Reply;

namespace {

// Object answers may be nil; anything but nil or the expected type is a failed call.
template <class T>
std::optional<T> objectOrNil(const Value& value) {
  if (std::holds_alternative<Nil>(value)) return std::nullopt;
  return valueAs<T>(value);
}

// What is unusable in a record the client filled; the answer then counts as a failed call.
std::string answerProblem(const HXSIToneMapParams& params) { return hostlink::toneMapProblem(params); }
std::string answerProblem(const HXSILightFactors& factors) { return hostlink::lightFactorsProblem(factors); }
std::string answerProblem(const HXSIPointLightRadius& r) {
  return std::isfinite(r.radius) ? "" : "the point-light radius is not a finite number";
}
std::string answerProblem(const HXSIPhysicalLightDiameter& d) {
  return std::isfinite(d.diameter) ? "" : "the sun's diameter is not a finite number";
}
std::string answerProblem(const HXSICamera& camera) { return hostlink::cameraProblem(camera); }
std::string answerProblem(const HXSIBackgroundSettings& settings) { return hostlink::sunProblem(settings); }

// Numbers the client answers are checked where they are decoded, like the numbers it sends.
class UnusableAnswer : public hostlink::LinkError {
 public:
  using LinkError::LinkError;
};

template <class Record>
Record usableRecord(const Value& value) {
  Record record = hostlink::decodeRecord<Record>(value);
  if (std::string problem = answerProblem(record); !problem.empty()) throw UnusableAnswer(problem);
  return record;
}

float usableFloat(const Reply& reply) {
  const float value = valueAs<float>(reply.result);
  if (!std::isfinite(value)) throw UnusableAnswer("the answer is not a finite number");
  return value;
}

}  // namespace

HXDocument::HXDocument(std::shared_ptr<hostlink::Proxy> remoteClient, std::string modelGUID)
    : remoteClient_(std::move(remoteClient)), modelGUID_(std::move(modelGUID)) {
  if (!remoteClient_) return;
  auto connection = remoteClient_->sharedConnection();
  connection_ = connection;
  if (!connection->isValid()) {
    remoteClient_.reset();
    return;
  }
  deathObserver_ = connection->addDeathObserver([this](const std::string&) { connectionDidDie(); });
}

HXDocument::~HXDocument() {
  if (auto connection = connection_.lock()) connection->removeDeathObserver(deathObserver_);
}

void HXDocument::connectionDidDie() {
  if (!remoteClient_) return;
  remoteClient_.reset();
  disconnected.emit();
}

template <class T, class Read>
T HXDocument::query(const std::string& selector, std::vector<Argument> args, T absent, T failed, Read read) {
  // A local reference: the call may end in the connection's death, which drops ours.
  auto client = remoteClient_;
  if (!client) return absent;
  try {
    Reply reply = client->callWith(selector, std::move(args));
    return read(reply);
  } catch (const UnusableAnswer& e) {
    if (client->connection().firstTime("answer " + selector))
      platform::systemLog("Ignored the client's answer to " + selector + ": " + e.what() + " (logged once)");
    return failed;
  } catch (const std::exception&) {
    return failed;
  }
}

void HXDocument::notify(const std::string& selector, std::vector<Value> args) {
  std::vector<Argument> arguments;
  for (auto& value : args) arguments.push_back({std::move(value), false});
  query<bool>(selector, std::move(arguments), false, false, [](const Reply&) { return true; });
}

template <class Record>
bool HXDocument::fill(const std::string& selector, Record* record) {
  return query<bool>(selector, {{hostlink::encodeRecord(*record), true}}, false, false, [&](const Reply& reply) {
    *record = usableRecord<Record>(reply.outValues.at(0));
    return true;
  });
}

namespace {
int intAnswer(const Reply& reply) { return valueAs<int32_t>(reply.result); }
}  // namespace

void HXDocument::getToneMapParams(HXSIToneMapParams* params) { fill("getToneMapParams:", params); }
void HXDocument::setToneMapParams(const HXSIToneMapParams& params) {
  notify("setToneMapParams:", {hostlink::encodeRecord(params)});
}
float HXDocument::exposure() { return query<float>("exposure", {}, 0.0f, 1.0f, usableFloat); }
float HXDocument::gamma() { return query<float>("gamma", {}, 0.0f, 1.0f, usableFloat); }
float HXDocument::eyeHeight() { return query<float>("eyeHeight", {}, 0.0f, 70.0f, usableFloat); }
void HXDocument::setEyeHeight(float height) { notify("setEyeHeight:", {height}); }
float HXDocument::fov() { return query<float>("fov", {}, 0.0f, 60.0f, usableFloat); }
void HXDocument::setFov(float radians) { notify("setFov:", {radians}); }
void HXDocument::getLightFactors(HXSILightFactors* factors) { fill("getLightFactors:", factors); }
void HXDocument::setLightFactors(const HXSILightFactors& factors) {
  notify("setLightFactors:", {hostlink::encodeRecord(factors)});
}
void HXDocument::getPointLightRadius(HXSIPointLightRadius* radius) { fill("getPointLightRadius:", radius); }
void HXDocument::setPointLightRadius(const HXSIPointLightRadius& radius) {
  notify("setPointLightRadius:", {hostlink::encodeRecord(radius)});
}
void HXDocument::getPhysicalLightDiameter(HXSIPhysicalLightDiameter* diameter) {
  fill("getPhysicalLightDiameter:", diameter);
}
void HXDocument::setPhysicalLightDiameter(const HXSIPhysicalLightDiameter& diameter) {
  notify("setPhysicalLightDiameter:", {hostlink::encodeRecord(diameter)});
}

// The int is prepared with 0 before asking, so a failure and an absent client both give 0.
int HXDocument::backgroundType() {
  return query<int>("getBackgroundType:", {{int32_t{0}, true}}, 0, 0,
                    [](const Reply& reply) { return valueAs<int32_t>(reply.outValues.at(0)); });
}
void HXDocument::setBackgroundType(int type) { notify("setBackgroundType:", {int32_t{type}}); }
int HXDocument::backgroundSimulationType() {
  return query<int>("getBackgroundSimulationType:", {{int32_t{0}, true}}, 0, 0,
                    [](const Reply& reply) { return valueAs<int32_t>(reply.outValues.at(0)); });
}
void HXDocument::setBackgroundSimulationType(int type) { notify("setBackgroundSimulationType:", {int32_t{type}}); }

std::optional<std::string> HXDocument::backgroundTexture() {
  return query<std::optional<std::string>>("backgroundTexture", {}, std::nullopt, std::nullopt, [](const Reply& reply) {
    return objectOrNil<std::string>(reply.result);
  });
}
void HXDocument::setBackgroundTextureParams(const std::optional<std::string>& fileName, int offsetDegrees) {
  Value name = fileName ? Value(*fileName) : Value(Nil{});
  notify("setBackgroundTextureParams:offset:", {name, int32_t{offsetDegrees}});
}
int HXDocument::backgroundTextureOffset() { return query<int>("backgroundTextureOffset", {}, 0, 0, intAnswer); }

void HXDocument::reload() { notify("reload", {}); }

template <class Record>
bool HXDocument::request(const std::string& selector, Record* record) {
  Record filled = *record;
  bool answered = query<bool>(selector, {{hostlink::encodeRecord(filled), true}}, false, false, [&](const Reply& reply) {
    auto returned = usableRecord<Record>(reply.outValues.at(0));
    bool yes = valueAs<bool>(reply.result);
    filled = returned;
    return yes;
  });
  // A record the client sent back is taken even when it answers NO; a failed call leaves it.
  *record = filled;
  return answered;
}

bool HXDocument::requestCamera(HXSICamera* camera) { return request("requestCamera:", camera); }
bool HXDocument::requestBackgroundSettings(HXSIBackgroundSettings* settings) {
  return request("requestBackgroundSettings:", settings);
}

void HXDocument::cameraChanged(const HXSICamera& camera) { notify("cameraChanged:", {hostlink::encodeRecord(camera)}); }
void HXDocument::dateTimeChanged(const HXSIDateTime& dateTime) {
  notify("dateTimeChanged:", {hostlink::encodeRecord(dateTime)});
}
void HXDocument::removeAttributeWithName(const std::string& name) { notify("removeAttributeWithName:", {name}); }

std::optional<std::vector<std::string>> HXDocument::presetOrder() {
  using Order = std::optional<std::vector<std::string>>;
  return query<Order>("presetOrder", {}, std::nullopt, std::nullopt,
                      [](const Reply& reply) { return objectOrNil<std::vector<std::string>>(reply.result); });
}
void HXDocument::setPresetOrder(const std::vector<std::string>& order) { notify("setPresetOrder:", {order}); }

std::optional<std::vector<uint8_t>> HXDocument::loadBufferWithName(const std::string& name) {
  using Buffer = std::optional<std::vector<uint8_t>>;
  return query<Buffer>("loadBufferWithName:", {{name, false}}, std::nullopt, std::nullopt, [](const Reply& reply) {
    auto block = objectOrNil<Bytes>(reply.result);
    return block ? Buffer(block->copy()) : std::nullopt;
  });
}
void HXDocument::saveBuffer(std::span<const uint8_t> buffer, const std::string& name) {
  notify("saveBuffer:withName:", {Bytes::view(buffer.data(), buffer.size()), name});
}

void HXDocument::appClosed() { notify("appClosed", {}); }

std::optional<std::vector<HXScene>> HXDocument::scenes() {
  using Scenes = std::optional<std::vector<HXScene>>;
  return query<Scenes>("sceneData", {}, std::nullopt, std::nullopt, [](const Reply& reply) -> Scenes {
    auto archive = objectOrNil<Bytes>(reply.result);
    if (!archive) return std::nullopt;
    std::vector<HXScene> scenes = HXSceneUnarchive(archive->span());
    const auto unusable = std::erase_if(scenes, [](const HXScene& scene) { return !hostlink::sceneProblem(scene).empty(); });
    if (unusable > 0)
      platform::systemLog("Left out " + std::to_string(unusable) +
                          " of the host's saved views: they hold numbers that are not usable.");
    return scenes;
  });
}

void HXDocument::checkClient() { notify("testPing", {}); }
