#include "hostlink/HXProtocols.h"
#include "hostlink/HXServerProtocolHandler.h"
#include "hostlink/HXValueChecks.h"
#include "hostlink/RecordCoding.h"
#include "platform/SystemLog.h"

#include <cmath>

using hostlink::Bytes;
using hostlink::decodeRecord;
using hostlink::Invocation;
using hostlink::Nil;
using hostlink::Value;
using hostlink::Void;

namespace {

std::optional<std::string> optionalString(const Invocation& call, size_t index) {
  if (std::holds_alternative<Nil>(call.arg(index))) return std::nullopt;
  return call.as<std::string>(index);
}

HXSIVector3 vector(const Invocation& call, size_t index) { return decodeRecord<HXSIVector3>(call.arg(index)); }

HXServerProtocolHandler::Transform transform(const Invocation& call, size_t index) {
  return hostlink::transformFloats(call.as<Bytes>(index));
}

// Once per connection and message, so that a client repeating its mistake cannot flood the log.
void logOnce(const Invocation& call, const std::string& line) {
  if (call.connection().firstTime(call.method().selector))
    platform::systemLog(line + " (from " + call.connection().peer() + "; logged once)");
}

// Answers whether the call must be ignored because of `problem`, and logs it.
bool refused(const Invocation& call, const std::string& problem) {
  if (problem.empty()) return false;
  logOnce(call, "Ignored " + call.method().selector + ": " + problem + ".");
  return true;
}

}  // namespace

std::shared_ptr<hostlink::ExportedObject> exportHXServer(HXServerProtocolHandler& handler) {
  auto object = std::make_shared<hostlink::ExportedObject>(hostlink::HXServerProtocol());
  HXServerProtocolHandler& h = handler;
  // Every handler learns which connection called; every message but quitApp: names its model first.
  auto on = [&object, &h](const char* selector, std::function<Value(Invocation&)> body) {
    object->on(selector, [&h, body = std::move(body)](Invocation& call) -> Value {
      HXServerProtocolHandler::CallerScope scope(h, call.connection());
      return body(call);
    });
  };
  auto model = [](const Invocation& call) { return call.stringOrEmpty(0); };

  on("model:initRendererForClient:version:", [&h, model](Invocation& call) -> Value {
    return h.initRendererForClient(model(call), call.proxyArg(1), call.as<uint32_t>(2));
  });
  on("model:prepareRenderingWithModel:", [&h, model](Invocation& call) -> Value {
    h.prepareRendering(model(call), call.as<signed char>(1));
    return Void{};
  });
  on("model:setCamera:direction:up:fov:target:dof:apertureRadius:focusDistance:showProgress:",
     [&h, model](Invocation& call) -> Value {
       const HXSIVector3 eye = vector(call, 1), direction = vector(call, 2), up = vector(call, 3), target = vector(call, 5);
       const float fov = call.as<float>(4), aperture = call.as<float>(7), focus = call.as<float>(8);
       if (refused(call, hostlink::cameraProblem(eye, direction, up, fov, target, aperture, focus))) return Void{};
       h.setCamera(model(call), eye, direction, up, fov, target, call.as<bool>(6), aperture, focus, call.as<bool>(9));
       return Void{};
     });
  on("model:appendMaterial:name:texturePath:materialType:", [&h, model](Invocation& call) -> Value {
    auto material = decodeRecord<HXSIMaterial>(call.arg(1));
    if (hostlink::replaceNonFiniteValues(material))
      logOnce(call, "Replaced values that are not finite numbers in a material by neutral ones");
    h.appendMaterial(model(call), material, call.stringOrEmpty(2), call.stringOrEmpty(3), call.stringOrEmpty(4));
    return Void{};
  });
  on("model:appendOmniLightWithColor:position:", [&h, model](Invocation& call) -> Value {
    const HXSIVector3 color = vector(call, 1), position = vector(call, 2);
    if (refused(call, hostlink::lightProblem(color, position, {0, 0, 0}, 0, 0))) return Void{};
    h.appendOmniLight(model(call), color, position);
    return Void{};
  });
  on("model:appendSpotLightWithColor:position:directionX:directionY:directionZ:innerConeAngle:outerConeAngle:",
     [&h, model](Invocation& call) -> Value {
       const HXSIVector3 color = vector(call, 1), position = vector(call, 2);
       const HXSIVector3 direction{call.as<float>(3), call.as<float>(4), call.as<float>(5)};
       const float inner = call.as<float>(6), outer = call.as<float>(7);
       if (refused(call, hostlink::lightProblem(color, position, direction, inner, outer))) return Void{};
       h.appendSpotLight(model(call), color, position, direction.x, direction.y, direction.z, inner, outer);
       return Void{};
     });
  on("model:appendFaces:faceCount:vertices:vertexCount:", [&h, model](Invocation& call) -> Value {
    uint32_t faceCount = call.as<uint32_t>(2), vertexCount = call.as<uint32_t>(4);
    auto faces = hostlink::faceWords(call.as<Bytes>(1), faceCount);
    auto vertices = hostlink::vertexFloats(call.as<Bytes>(3), vertexCount);
    const std::vector<float> finite = hostlink::finiteVertices(vertices);
    if (!finite.empty()) {
      logOnce(call, "Replaced vertex values that are not finite numbers by 0");
      vertices = finite;
    }
    h.appendFaces(model(call), faces, faceCount, vertices, vertexCount);
    return Void{};
  });
  on("model:isCached:", [&h, model](Invocation& call) -> Value { return h.isCached(model(call), call.as<uint64_t>(1)); });
  on("model:instanciateMesh:", [&h, model](Invocation& call) -> Value {
    h.instanciateMesh(model(call), call.as<uint64_t>(1));
    return Void{};
  });
  on("model:instanciateMesh:objToWorld:rootInstanceId:", [&h, model](Invocation& call) -> Value {
    if (refused(call, hostlink::placementProblem(transform(call, 2)))) return Void{};
    h.instanciateMesh(model(call), call.as<uint32_t>(1), transform(call, 2), call.as<uint64_t>(3));
    return Void{};
  });
  on("model:instanciateBillboard:objToWorld:", [&h, model](Invocation& call) -> Value {
    if (refused(call, hostlink::placementProblem(transform(call, 2)))) return Void{};
    h.instanciateBillboard(model(call), call.as<uint32_t>(1), transform(call, 2));
    return Void{};
  });
  on("model:setModelName:", [&h, model](Invocation& call) -> Value {
    h.setModelName(model(call), call.stringOrEmpty(1));
    return Void{};
  });
  on("startBillboardWithModel:objToWorld:", [&h, model](Invocation& call) -> Value {
    if (refused(call, hostlink::placementProblem(transform(call, 1)))) return int32_t{-1};
    return h.startBillboard(model(call), transform(call, 1));
  });
  on("model:endBillboardOrigin:direction:", [&h, model](Invocation& call) -> Value {
    const HXSIVector3 origin = vector(call, 1), direction = vector(call, 2);
    if (refused(call, hostlink::billboardProblem(origin, direction))) return Void{};
    h.endBillboard(model(call), origin, direction);
    return Void{};
  });
  on("startMeshWithModel:objToWorld:rootInstanceId:", [&h, model](Invocation& call) -> Value {
    if (refused(call, hostlink::placementProblem(transform(call, 1)))) return int32_t{-1};
    return h.startMesh(model(call), transform(call, 1), call.as<uint64_t>(2));
  });
  on("endMeshWithModel:", [&h, model](Invocation& call) -> Value {
    h.endMesh(model(call));
    return Void{};
  });
  on("model:setBackgroundSettings:", [&h, model](Invocation& call) -> Value {
    const auto settings = decodeRecord<HXSIBackgroundSettings>(call.arg(1));
    if (refused(call, hostlink::sunProblem(settings))) return Void{};
    h.setBackgroundSettings(model(call), settings);
    return Void{};
  });
  on("model:showMessage:", [&h, model](Invocation& call) -> Value {
    h.showMessage(model(call), optionalString(call, 1));
    return Void{};
  });
  on("model:setProgress:", [&h, model](Invocation& call) -> Value {
    const double percent = call.as<double>(1);
    if (refused(call, std::isfinite(percent) ? "" : "the progress is a value that is not a finite number")) return Void{};
    h.setProgress(model(call), percent);
    return Void{};
  });
  on("quitApp:", [&h](Invocation& call) -> Value {
    h.quitApp(optionalString(call, 0));
    return Void{};
  });
  on("showWindowForModel:", [&h, model](Invocation& call) -> Value {
    h.showWindowForModel(model(call));
    return Void{};
  });
  return object;
}
