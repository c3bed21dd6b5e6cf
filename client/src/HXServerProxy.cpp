#include "client/HXServerProxy.h"

#include "hostlink/RecordCoding.h"

namespace hostclient {

using hostlink::encodeRecord;
using hostlink::Value;
using hostlink::valueAs;

hostlink::wire::Reply HXServerProxy::call(const std::string& selector, std::vector<Value> args) {
  return server_->call(selector, std::move(args));
}

int32_t HXServerProxy::initRendererForClient(const std::string& model, hostlink::ObjectRef client, uint32_t version) {
  return valueAs<int32_t>(call("model:initRendererForClient:version:", {model, client, version}).result);
}

void HXServerProxy::prepareRendering(const std::string& model, bool reload) {
  call("model:prepareRenderingWithModel:", {model, static_cast<signed char>(reload ? 1 : 0)});
}

void HXServerProxy::setCamera(const std::string& model, const HXSICamera& camera, bool dof, float apertureRadius,
                              float focusDistance, bool showProgress) {
  call("model:setCamera:direction:up:fov:target:dof:apertureRadius:focusDistance:showProgress:",
       {model, encodeRecord(camera.eye), encodeRecord(camera.direction), encodeRecord(camera.up), camera.fov,
        encodeRecord(camera.target), dof, apertureRadius, focusDistance, showProgress});
}

void HXServerProxy::appendMaterial(const std::string& model, const HXSIMaterial& material, const std::string& name,
                                   const std::string& texturePath, const std::string& materialType) {
  call("model:appendMaterial:name:texturePath:materialType:",
       {model, encodeRecord(material), name, texturePath, materialType});
}

void HXServerProxy::appendOmniLight(const std::string& model, HXSIVector3 color, HXSIVector3 position) {
  call("model:appendOmniLightWithColor:position:", {model, encodeRecord(color), encodeRecord(position)});
}

void HXServerProxy::appendSpotLight(const std::string& model, HXSIVector3 color, HXSIVector3 position,
                                    HXSIVector3 direction, float innerConeAngle, float outerConeAngle) {
  call("model:appendSpotLightWithColor:position:directionX:directionY:directionZ:innerConeAngle:outerConeAngle:",
       {model, encodeRecord(color), encodeRecord(position), direction.x, direction.y, direction.z, innerConeAngle,
        outerConeAngle});
}

void HXServerProxy::appendFaces(const std::string& model, std::span<const uint32_t> faces,
                                std::span<const float> vertices) {
  call("model:appendFaces:faceCount:vertices:vertexCount:",
       {model, hostlink::faceBlock(faces), static_cast<uint32_t>(faces.size() / HXIPCGeometry::kWordsPerFace),
        hostlink::vertexBlock(vertices), static_cast<uint32_t>(vertices.size() / HXIPCGeometry::kFloatsPerVertex)});
}

bool HXServerProxy::isCached(const std::string& model, uint64_t rootInstanceId) {
  return valueAs<bool>(call("model:isCached:", {model, rootInstanceId}).result);
}

void HXServerProxy::instanciateMesh(const std::string& model, uint64_t rootInstanceId) {
  call("model:instanciateMesh:", {model, rootInstanceId});
}

void HXServerProxy::instanciateMesh(const std::string& model, uint32_t meshIndex,
                                    std::span<const float, 16> objToWorld, uint64_t rootInstanceId) {
  call("model:instanciateMesh:objToWorld:rootInstanceId:",
       {model, meshIndex, hostlink::transformBlock(objToWorld), rootInstanceId});
}

void HXServerProxy::instanciateBillboard(const std::string& model, uint32_t billboardIndex,
                                         std::span<const float, 16> objToWorld) {
  call("model:instanciateBillboard:objToWorld:", {model, billboardIndex, hostlink::transformBlock(objToWorld)});
}

void HXServerProxy::setModelName(const std::string& model, const std::string& name) {
  call("model:setModelName:", {model, name});
}

int32_t HXServerProxy::startBillboard(const std::string& model, std::span<const float, 16> objToWorld) {
  return valueAs<int32_t>(call("startBillboardWithModel:objToWorld:", {model, hostlink::transformBlock(objToWorld)}).result);
}

void HXServerProxy::endBillboard(const std::string& model, HXSIVector3 origin, HXSIVector3 direction) {
  call("model:endBillboardOrigin:direction:", {model, encodeRecord(origin), encodeRecord(direction)});
}

int32_t HXServerProxy::startMesh(const std::string& model, std::span<const float, 16> objToWorld,
                                 uint64_t rootInstanceId) {
  return valueAs<int32_t>(call("startMeshWithModel:objToWorld:rootInstanceId:",
                               {model, hostlink::transformBlock(objToWorld), rootInstanceId})
                              .result);
}

void HXServerProxy::endMesh(const std::string& model) { call("endMeshWithModel:", {model}); }

void HXServerProxy::setBackgroundSettings(const std::string& model, const HXSIBackgroundSettings& settings) {
  call("model:setBackgroundSettings:", {model, encodeRecord(settings)});
}

void HXServerProxy::showMessage(const std::string& model, const std::string& message) {
  call("model:showMessage:", {model, message});
}

void HXServerProxy::setProgress(const std::string& model, double percent) {
  call("model:setProgress:", {model, percent});
}

void HXServerProxy::quitApp() { call("quitApp:", {std::string("sample client")}); }

void HXServerProxy::showWindowForModel(const std::string& model) { call("showWindowForModel:", {model}); }

}  // namespace hostclient
