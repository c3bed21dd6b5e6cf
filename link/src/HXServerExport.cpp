/*
 * Builds the exported object that serves the HXServer protocol, with one handler per selector.
 * Each handler reads its arguments by position from the Invocation, converts vectors, records,
 * transforms and byte buffers, and calls the matching method of the protocol handler. Most
 * messages answer Void, and a few return the handler's result to the caller. Every lambda holds
 * the handler by reference, so the handler must outlive the returned object.
 */
#include "HXIPC/HXProtocols.h"
#include "HXIPC/HXServerProtocolHandler.h"
#include "HXIPC/RecordCoding.h"

using hostlink::Bytes;
using hostlink::decodeRecord;
using hostlink::Invocation;
using hostlink::Nil;
using hostlink::Value;
using hostlink::Void;

namespace {

// A Nil argument becomes nullopt, so a missing text differs from an empty one.
std::optional<std::string> optionalString(const Invocation& call, size_t index) {
  if (std::holds_alternative<Nil>(call.arg(index))) return std::nullopt;
  return call.as<std::string>(index);
}

// Vectors arrive as encoded records rather than plain numbers.
HXSIVector3 vector(const Invocation& call, size_t index) { return decodeRecord<HXSIVector3>(call.arg(index)); }

// An object-to-world transform arrives as a byte buffer that transformFloats turns into its
// floats.
HXServerProtocolHandler::Transform transform(const Invocation& call, size_t index) {
  return hostlink::transformFloats(call.as<Bytes>(index));
}

}  // namespace

std::shared_ptr<hostlink::ExportedObject> exportHXServer(HXServerProtocolHandler& handler) {
  auto object = std::make_shared<hostlink::ExportedObject>(hostlink::HXServerProtocol());
  HXServerProtocolHandler& h = handler;
  // Every message names its model first.
  auto model = [](const Invocation& call) { return call.stringOrEmpty(0); };

  // The handler's result is the reply; index 1 is a proxy for the client.
  object->on("model:initRendererForClient:version:", [&h, model](Invocation& call) -> Value {
    return h.initRendererForClient(model(call), call.proxyArg(1), call.as<uint32_t>(2));
  });
  object->on("model:prepareRenderingWithModel:", [&h, model](Invocation& call) -> Value {
    h.prepareRendering(model(call), call.as<signed char>(1));
    return Void{};
  });
  // Arguments run in selector order: vectors at 1, 2, 3 and 5, and scalars at 4 and 6 to 9.
  object->on("model:setCamera:direction:up:fov:target:dof:apertureRadius:focusDistance:showProgress:",
             [&h, model](Invocation& call) -> Value {
               h.setCamera(model(call), vector(call, 1), vector(call, 2), vector(call, 3), call.as<float>(4),
                           vector(call, 5), call.as<bool>(6), call.as<float>(7), call.as<float>(8), call.as<bool>(9));
               return Void{};
             });
  object->on("model:appendMaterial:name:texturePath:materialType:", [&h, model](Invocation& call) -> Value {
    h.appendMaterial(model(call), decodeRecord<HXSIMaterial>(call.arg(1)), call.stringOrEmpty(2),
                     call.stringOrEmpty(3), call.stringOrEmpty(4));
    return Void{};
  });
  object->on("model:appendOmniLightWithColor:position:", [&h, model](Invocation& call) -> Value {
    h.appendOmniLight(model(call), vector(call, 1), vector(call, 2));
    return Void{};
  });
  object->on("model:appendSpotLightWithColor:position:directionX:directionY:directionZ:innerConeAngle:outerConeAngle:",
             [&h, model](Invocation& call) -> Value {
               h.appendSpotLight(model(call), vector(call, 1), vector(call, 2), call.as<float>(3), call.as<float>(4),
                                 call.as<float>(5), call.as<float>(6), call.as<float>(7));
               return Void{};
             });
  object->on("model:appendFaces:faceCount:vertices:vertexCount:", [&h, model](Invocation& call) -> Value {
    // The counts are read first because faceWords and vertexFloats need them to split the byte
    // buffers at 1 and 3.
    uint32_t faceCount = call.as<uint32_t>(2), vertexCount = call.as<uint32_t>(4);
    auto faces = hostlink::faceWords(call.as<Bytes>(1), faceCount);
    auto vertices = hostlink::vertexFloats(call.as<Bytes>(3), vertexCount);
    h.appendFaces(model(call), faces, faceCount, vertices, vertexCount);
    return Void{};
  });
  // One of the few messages that reply, with the handler's answer for the 64-bit key at index 1.
  object->on("model:isCached:",
             [&h, model](Invocation& call) -> Value { return h.isCached(model(call), call.as<uint64_t>(1)); });
  object->on("model:instanciateMesh:", [&h, model](Invocation& call) -> Value {
    h.instanciateMesh(model(call), call.as<uint64_t>(1));
    return Void{};
  });
  // Same selector stem as the previous one, but this handler takes a 32-bit id, a transform and a
  // 64-bit root id.
  object->on("model:instanciateMesh:objToWorld:rootInstanceId:", [&h, model](Invocation& call) -> Value {
    h.instanciateMesh(model(call), call.as<uint32_t>(1), transform(call, 2), call.as<uint64_t>(3));
    return Void{};
  });
  object->on("model:instanciateBillboard:objToWorld:", [&h, model](Invocation& call) -> Value {
    h.instanciateBillboard(model(call), call.as<uint32_t>(1), transform(call, 2));
    return Void{};
  });
  object->on("model:setModelName:", [&h, model](Invocation& call) -> Value {
    h.setModelName(model(call), call.stringOrEmpty(1));
    return Void{};
  });
  // The selector does not begin with "model:", yet the model is still argument 0; the reply is
  // startBillboard's result.
  object->on("startBillboardWithModel:objToWorld:",
             [&h, model](Invocation& call) -> Value { return h.startBillboard(model(call), transform(call, 1)); });
  object->on("model:endBillboardOrigin:direction:", [&h, model](Invocation& call) -> Value {
    h.endBillboard(model(call), vector(call, 1), vector(call, 2));
    return Void{};
  });
  // Replies with startMesh's result; the root instance id is at index 2.
  object->on("startMeshWithModel:objToWorld:rootInstanceId:", [&h, model](Invocation& call) -> Value {
    return h.startMesh(model(call), transform(call, 1), call.as<uint64_t>(2));
  });
  object->on("endMeshWithModel:", [&h, model](Invocation& call) -> Value {
    h.endMesh(model(call));
    return Void{};
  });
  object->on("model:setBackgroundSettings:", [&h, model](Invocation& call) -> Value {
    h.setBackgroundSettings(model(call), decodeRecord<HXSIBackgroundSettings>(call.arg(1)));
    return Void{};
  });
  object->on("model:showMessage:", [&h, model](Invocation& call) -> Value {
    h.showMessage(model(call), optionalString(call, 1));
    return Void{};
  });
  object->on("model:setProgress:", [&h, model](Invocation& call) -> Value {
    h.setProgress(model(call), call.as<double>(1));
    return Void{};
  });
  // The only message without a model, so its optional text is at index 0.
  object->on("quitApp:", [&h](Invocation& call) -> Value {
    h.quitApp(optionalString(call, 0));
    return Void{};
  });
  object->on("showWindowForModel:", [&h, model](Invocation& call) -> Value {
    h.showWindowForModel(model(call));
    return Void{};
  });
  return object;
}
