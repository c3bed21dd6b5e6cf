#include "app/HXServerObject.h"

#include "hostlink/HXProtocols.h"
#include "platform/MainLoop.h"
#include "platform/SystemLog.h"

HXServerObject::HXServerObject(ModelWindowServices services, ApplicationHooks hooks)
    : services_(std::move(services)), hooks_(std::move(hooks)) {}

namespace {

// The longest model name a window title shows; a client may send any length.
constexpr size_t kMaxShownNameBytes = 256;

// At most `bytes` bytes of UTF-8 text, cut before a character, not inside one.
std::string shownName(const std::string& name) {
  if (name.size() <= kMaxShownNameBytes) return name;
  size_t end = kMaxShownNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end) + "\u2026";
}

}  // namespace

HXServerObject::~HXServerObject() {
  for (auto& [connection, watch] : watched_)
    if (auto alive = watch.first.lock()) alive->removeDeathObserver(watch.second);
  // Windows go first: each ends its rendering thread before its document goes.
  _windowControllersByModelGUID.clear();
  _documentsByModelGUID.clear();
}

int32_t HXServerObject::initRendererForClient(const std::string& model, std::shared_ptr<hostlink::Proxy> client,
                                              uint32_t version) {
  if (version < hostlink::kHXProtocolVersion) return hostlink::kHXHandshakeClientOlder;
  if (version > hostlink::kHXProtocolVersion) return hostlink::kHXHandshakeClientNewer;

  std::shared_ptr<HXDocument>& document = _documentsByModelGUID[model];
  if (document) {
    platform::systemLog("Error: There's already a document for that model.");
  } else {
    document = std::make_shared<HXDocument>(std::move(client), model);
    if (hostlink::Connection* connection = caller()) {
      owners_[model] = {connection, connection->weak_from_this()};
      watchOwner(*connection);
    }
  }

  std::shared_ptr<HalvixController>& controller = _windowControllersByModelGUID[model];
  if (controller) {
    platform::systemLog("Error: There's already a window controller for that model.");
  } else {
    controller = std::make_shared<HalvixController>(document, services_,
                                                    [this](HXDocument& closed) { closeDocument(closed); });
  }
  return hostlink::kHXHandshakeAccepted;
}

std::shared_ptr<HalvixController> HXServerObject::controllerFor(const std::string& model) const {
  auto found = _windowControllersByModelGUID.find(model);
  return found == _windowControllersByModelGUID.end() ? nullptr : found->second;
}

std::shared_ptr<HalvixController> HXServerObject::controllerForCaller(const std::string& model) const {
  auto controller = controllerFor(model);
  hostlink::Connection* connection = caller();
  if (!controller || !connection) return controller;
  const auto owner = owners_.find(model);
  if (owner != owners_.end() && owner->second.connection == connection && !owner->second.alive.expired())
    return controller;
  if (connection->firstTime("foreign model " + model))
    platform::systemLogf("Ignored calls for \"%s\" from %s: another connection registered that model.", model.c_str(),
                         connection->peer().c_str());
  return nullptr;
}

void HXServerObject::watchOwner(hostlink::Connection& connection) {
  if (watched_.count(&connection)) return;
  const uint64_t id = connection.addDeathObserver([this, dying = &connection](const std::string&) {
    watched_.erase(dying);
    ownerDidDie(dying);
  });
  watched_[&connection] = {connection.weak_from_this(), id};
}

void HXServerObject::ownerDidDie(const hostlink::Connection* connection) {
  std::vector<std::shared_ptr<HalvixController>> dropped;
  for (auto owner = owners_.begin(); owner != owners_.end();) {
    const std::string model = owner->first;
    auto controller = controllerFor(model);
    if (owner->second.connection != connection || (controller && controller->window())) {
      ++owner;
      continue;
    }
    platform::systemLogf("The client of \"%s\" went away before its window opened; its model is dropped.",
                         model.c_str());
    if (controller) dropped.push_back(controller);
    _windowControllersByModelGUID.erase(model);
    _documentsByModelGUID.erase(model);
    owner = owners_.erase(owner);
  }
  // The connection dies in the middle of serving it; the controllers end once that is over.
  if (!dropped.empty() && platform::mainLoop()) platform::mainLoop()->post([dropped] {});
}

HXServerObject::EngineCall HXServerObject::engineFor(const std::string& model, bool gated) const {
  auto controller = controllerForCaller(model);
  if (!controller || (gated && controller->blockSUInput)) return {};
  engine::RaytraceImpl* engine = controller->renderer().renderer();
  return {std::move(controller), engine};
}

HXServerObject::EngineCall HXServerObject::sceneEngineFor(const std::string& model, bool gated,
                                                          const char* selector) const {
  EngineCall engine = engineFor(model, gated);
  // Building the model while the rendering thread renders it would tear the scene under the
  // path tracer; the client may only send the model before the start or during a reload.
  if (engine && !engine->IsPausing()) {
    platform::systemLogf("Ignored %s for \"%s\": the model is rendering; reload it to send it again.", selector,
                         model.c_str());
    return {};
  }
  return engine;
}

void HXServerObject::prepareRendering(const std::string& model, signed char flag) {
  auto controller = controllerForCaller(model);
  if (!controller || controller->blockSUInput) return;
  controller->prepareRendering(flag != 0);
}

void HXServerObject::setCamera(const std::string& model, const HXSIVector3& eye, const HXSIVector3& direction,
                               const HXSIVector3& up, float fov, const HXSIVector3& target, bool dof,
                               float apertureRadius, float focusDistance, bool /*showProgress*/) {
  auto controller = controllerForCaller(model);
  if (!controller || controller->blockSUInput) return;
  HalvixRenderer& renderer = controller->renderer();
  if (!renderer.isCameraLinked && !controller->isFirstDoRendering) return;
  controller->isFirstDoRendering = false;
  // The client's echo of a camera this window reported itself.
  if (renderer.shouldSkipNextFrame()) {
    renderer.setShouldSkipNextFrame(false);
    return;
  }
  renderer.fov = fov;
  renderer.dof = false;
  renderer.apertureRadius = 0.0f;
  renderer.focusDistance = 1.0f;
  if (engine::RaytraceImpl* engine = renderer.renderer()) {
    const float position[3] = {eye.x, eye.y, eye.z};
    const float look[3] = {direction.x, direction.y, direction.z};
    const float upward[3] = {up.x, up.y, up.z};
    const float aim[3] = {target.x, target.y, target.z};
    engine->SetCamera(position, look, upward, fov, aim, dof, apertureRadius, focusDistance);
  }
}

void HXServerObject::appendMaterial(const std::string& model, const HXSIMaterial& m, const std::string& name,
                                    const std::string& texturePath, const std::string& materialType) {
  const EngineCall engine = sceneEngineFor(model, false, "a material");
  if (!engine) return;
  const float color1[3] = {m.color1.x, m.color1.y, m.color1.z};
  const float color2[3] = {m.color2.x, m.color2.y, m.color2.z};
  const float color3[3] = {m.color3.x, m.color3.y, m.color3.z};
  engine->AppendMaterial(m.index, name.c_str(), color1, color2, color3, m.diffuse, m.spareValue, m.reflection,
                         m.glossiness, m.refractionIndex, m.spareCount, m.opacity, !texturePath.empty(),
                         texturePath.c_str(), m.reliefStrength, m.luminance, m.spareFlag > 0, materialType.c_str(),
                         m.materialId);
}

void HXServerObject::appendOmniLight(const std::string& model, const HXSIVector3& color, const HXSIVector3& position) {
  const EngineCall engine = sceneEngineFor(model, true, "a point light");
  if (!engine) return;
  const float rgb[3] = {color.x, color.y, color.z};
  const float where[3] = {position.x, position.y, position.z};
  engine->AppendOmniLight(rgb, where);
}

void HXServerObject::appendSpotLight(const std::string& model, const HXSIVector3& color, const HXSIVector3& position,
                                     float directionX, float directionY, float directionZ, float innerConeAngle,
                                     float outerConeAngle) {
  const EngineCall engine = sceneEngineFor(model, true, "a spot light");
  if (!engine) return;
  const float rgb[3] = {color.x, color.y, color.z};
  const float where[3] = {position.x, position.y, position.z};
  const float toward[3] = {directionX, directionY, directionZ};
  engine->AppendSpotLight(rgb, where, toward, innerConeAngle, outerConeAngle);
}

void HXServerObject::appendFaces(const std::string& model, std::span<const uint32_t> faces, uint32_t faceCount,
                                 std::span<const float> vertices, uint32_t vertexCount) {
  const EngineCall engine = sceneEngineFor(model, false, "a face batch");
  if (!engine) return;
  // The link checked both blocks against their counts; a count beyond the engine's range
  // cannot fit in a message, so the narrowing keeps every value.
  engine->AppendFaces(static_cast<int32_t>(vertexCount), vertices.data(), static_cast<int32_t>(faceCount), faces.data());
}

bool HXServerObject::isCached(const std::string& model, uint64_t rootInstanceId) {
  const EngineCall engine = engineFor(model, false);
  return engine && engine->IsCached(rootInstanceId);
}

void HXServerObject::instanciateMesh(const std::string& model, uint64_t rootInstanceId) {
  if (const EngineCall engine = sceneEngineFor(model, false, "a cached mesh"))
    engine->InstanciateMesh(rootInstanceId);
}

void HXServerObject::instanciateMesh(const std::string& model, uint32_t meshIndex, Transform objToWorld,
                                     uint64_t rootInstanceId) {
  if (const EngineCall engine = sceneEngineFor(model, false, "a mesh placement"))
    engine->InstanciateMesh(static_cast<int32_t>(meshIndex), objToWorld.data(), rootInstanceId);
}

void HXServerObject::instanciateBillboard(const std::string& model, uint32_t billboardIndex,
                                          Transform objToWorld) {
  if (const EngineCall engine = sceneEngineFor(model, false, "a billboard placement"))
    engine->InstanciateBillboard(static_cast<int32_t>(billboardIndex), objToWorld.data());
}

void HXServerObject::setModelName(const std::string& model, const std::string& name) {
  if (auto controller = controllerForCaller(model)) controller->modelName = shownName(name);
}

int32_t HXServerObject::startBillboard(const std::string& model, Transform objToWorld) {
  const EngineCall engine = sceneEngineFor(model, true, "a billboard");
  return engine ? engine->StartBillboard(objToWorld.data()) : -1;
}

void HXServerObject::endBillboard(const std::string& model, const HXSIVector3& origin, const HXSIVector3& direction) {
  const EngineCall engine = sceneEngineFor(model, true, "the end of a billboard");
  if (!engine) return;
  const float from[3] = {origin.x, origin.y, origin.z};
  const float toward[3] = {direction.x, direction.y, direction.z};
  engine->EndBillboard(from, toward);
}

int32_t HXServerObject::startMesh(const std::string& model, Transform objToWorld,
                                  uint64_t rootInstanceId) {
  const EngineCall engine = sceneEngineFor(model, true, "a mesh");
  return engine ? engine->StartMesh(objToWorld.data(), rootInstanceId) : -1;
}

void HXServerObject::endMesh(const std::string& model) {
  if (const EngineCall engine = sceneEngineFor(model, true, "the end of a mesh")) engine->EndMesh();
}

void HXServerObject::setBackgroundSettings(const std::string& model, const HXSIBackgroundSettings& s) {
  const EngineCall engine = engineFor(model, true);
  if (!engine || (!engine.controller->renderer().isCameraLinked && !engine.controller->isFirstDoRendering)) return;
  engine->SetBackgroundSettings(s.northAngle, s.latitude, s.longitude, s.year, s.month, s.day, s.hour, s.min, s.sec,
                                s.timeZone);
  engine.controller->updateDateTime();
}

void HXServerObject::showMessage(const std::string& model, const std::optional<std::string>& message) {
  if (auto controller = controllerForCaller(model)) controller->showMessage(message);
}

void HXServerObject::setProgress(const std::string& model, double percent) {
  if (auto controller = controllerForCaller(model)) controller->progress = percent;
}

void HXServerObject::quitApp(const std::optional<std::string>&) {
  if (hooks_.terminate) hooks_.terminate();
}

void HXServerObject::showWindowForModel(const std::string& model) {
  if (auto controller = controllerForCaller(model)) controller->showWindow();
  if (hooks_.activate) hooks_.activate();
}

void HXServerObject::closeDocument(HXDocument& document) {
  const std::string model = document.modelGUID();
  _windowControllersByModelGUID.erase(model);
  _documentsByModelGUID.erase(model);
  owners_.erase(model);
  if (_windowControllersByModelGUID.empty() && hooks_.lastWindowClosed) hooks_.lastWindowClosed();
}
