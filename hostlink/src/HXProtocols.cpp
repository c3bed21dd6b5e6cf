#include "hostlink/HXProtocols.h"

#include "hostlink/RecordCoding.h"

namespace hostlink {

namespace {

ArgSpec in(TypeSpec type) { return {type, false}; }
ArgSpec out(TypeSpec type) { return {type, true}; }

constexpr TypeSpec kVector = recordType<HXSIVector3>();
const ArgSpec kModel = in(types::String);

}  // namespace

std::string HXServiceName(uid_t uid) { return "org.ostrelqen.Halvix.server." + std::to_string(uid); }

const Protocol& HXBaseServerProtocol() {
  static const Protocol protocol("HXBaseServerProtocol",
                                 {{"model:initRendererForClient:version:",
                                   {kModel, in(types::Object), in(types::UInt32)},
                                   types::Int32}});
  return protocol;
}

const Protocol& HXServerProtocol() {
  namespace t = types;
  static const Protocol protocol(
      "HXServerProtocol",
      {
          {"model:prepareRenderingWithModel:", {kModel, in(t::Char)}, t::Void},
          {"model:setCamera:direction:up:fov:target:dof:apertureRadius:focusDistance:showProgress:",
           {kModel, in(kVector), in(kVector), in(kVector), in(t::Float), in(kVector), in(t::Bool), in(t::Float), in(t::Float),
            in(t::Bool)},
           t::Void},
          {"model:appendMaterial:name:texturePath:materialType:",
           {kModel, in(recordType<HXSIMaterial>()), in(t::String), in(t::String), in(t::String)},
           t::Void},
          {"model:appendOmniLightWithColor:position:", {kModel, in(kVector), in(kVector)}, t::Void},
          {"model:appendSpotLightWithColor:position:directionX:directionY:directionZ:innerConeAngle:outerConeAngle:",
           {kModel, in(kVector), in(kVector), in(t::Float), in(t::Float), in(t::Float), in(t::Float), in(t::Float)},
           t::Void},
          {"model:appendFaces:faceCount:vertices:vertexCount:",
           {kModel, in(t::Bytes), in(t::UInt32), in(t::Bytes), in(t::UInt32)},
           t::Void},
          {"model:isCached:", {kModel, in(t::UInt64)}, t::Bool},
          {"model:instanciateMesh:", {kModel, in(t::UInt64)}, t::Void},
          {"model:instanciateMesh:objToWorld:rootInstanceId:", {kModel, in(t::UInt32), in(t::Bytes), in(t::UInt64)}, t::Void},
          {"model:instanciateBillboard:objToWorld:", {kModel, in(t::UInt32), in(t::Bytes)}, t::Void},
          {"model:setModelName:", {kModel, in(t::String)}, t::Void},
          {"startBillboardWithModel:objToWorld:", {kModel, in(t::Bytes)}, t::Int32},
          {"model:endBillboardOrigin:direction:", {kModel, in(kVector), in(kVector)}, t::Void},
          {"startMeshWithModel:objToWorld:rootInstanceId:", {kModel, in(t::Bytes), in(t::UInt64)}, t::Int32},
          {"endMeshWithModel:", {kModel}, t::Void},
          {"model:setBackgroundSettings:", {kModel, in(recordType<HXSIBackgroundSettings>())}, t::Void},
          {"model:showMessage:", {kModel, in(t::String)}, t::Void},
          {"model:setProgress:", {kModel, in(t::Double)}, t::Void},
          {"quitApp:", {in(t::String)}, t::Void},
          {"showWindowForModel:", {kModel}, t::Void},
      },
      {&HXBaseServerProtocol()});
  return protocol;
}

const Protocol& HXClientProtocol() {
  namespace t = types;
  static const Protocol protocol(
      "HXClientProtocol",
      {
          {"getToneMapParams:", {out(recordType<HXSIToneMapParams>())}, t::Void},
          {"setToneMapParams:", {in(recordType<HXSIToneMapParams>())}, t::Void},
          {"exposure", {}, t::Float},
          {"gamma", {}, t::Float},
          {"eyeHeight", {}, t::Float},
          {"setEyeHeight:", {in(t::Float)}, t::Void},
          {"fov", {}, t::Float},
          {"setFov:", {in(t::Float)}, t::Void},
          {"getLightFactors:", {out(recordType<HXSILightFactors>())}, t::Void},
          {"setLightFactors:", {in(recordType<HXSILightFactors>())}, t::Void},
          {"getPointLightRadius:", {out(recordType<HXSIPointLightRadius>())}, t::Void},
          {"setPointLightRadius:", {in(recordType<HXSIPointLightRadius>())}, t::Void},
          {"getPhysicalLightDiameter:", {out(recordType<HXSIPhysicalLightDiameter>())}, t::Void},
          {"setPhysicalLightDiameter:", {in(recordType<HXSIPhysicalLightDiameter>())}, t::Void},
          {"getBackgroundType:", {out(t::Int32)}, t::Void},
          {"setBackgroundType:", {in(t::Int32)}, t::Void},
          {"getBackgroundSimulationType:", {out(t::Int32)}, t::Void},
          {"setBackgroundSimulationType:", {in(t::Int32)}, t::Void},
          {"backgroundTexture", {}, t::String},
          {"setBackgroundTextureParams:offset:", {in(t::String), in(t::Int32)}, t::Void},
          {"backgroundTextureOffset", {}, t::Int32},
          {"reload", {}, t::Void},
          {"requestCamera:", {out(recordType<HXSICamera>())}, t::Bool},
          {"requestBackgroundSettings:", {out(recordType<HXSIBackgroundSettings>())}, t::Bool},
          {"cameraChanged:", {in(recordType<HXSICamera>())}, t::Void},
          {"dateTimeChanged:", {in(recordType<HXSIDateTime>())}, t::Void},
          {"removeAttributeWithName:", {in(t::String)}, t::Void},
          {"presetOrder", {}, t::StringArray},
          {"setPresetOrder:", {in(t::StringArray)}, t::Void},
          {"loadBufferWithName:", {in(t::String)}, t::Bytes},
          {"saveBuffer:withName:", {in(t::Bytes), in(t::String)}, t::Void},
          {"appClosed", {}, t::Void},
          {"sceneData", {}, t::Bytes},
          {"testPing", {}, t::Void},
      });
  return protocol;
}

}  // namespace hostlink
