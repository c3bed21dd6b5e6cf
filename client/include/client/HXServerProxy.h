// The application's server object as the client calls it: one typed method per message of
// the server protocol. Every call is synchronous; a link failure raises hostlink::LinkError.
#pragma once

#include "hostlink/HXIPC.h"
#include "hostlink/Connection.h"

#include <span>
#include <string>

namespace hostclient {

class HXServerProxy {
 public:
  explicit HXServerProxy(std::shared_ptr<hostlink::Proxy> server) : server_(std::move(server)) {}

  int32_t initRendererForClient(const std::string& model, hostlink::ObjectRef client, uint32_t version);
  void prepareRendering(const std::string& model, bool reload);
  void setCamera(const std::string& model, const HXSICamera& camera, bool dof, float apertureRadius,
                 float focusDistance, bool showProgress);
  void appendMaterial(const std::string& model, const HXSIMaterial& material, const std::string& name,
                      const std::string& texturePath, const std::string& materialType);
  void appendOmniLight(const std::string& model, HXSIVector3 color, HXSIVector3 position);
  void appendSpotLight(const std::string& model, HXSIVector3 color, HXSIVector3 position, HXSIVector3 direction,
                       float innerConeAngle, float outerConeAngle);
  void appendFaces(const std::string& model, std::span<const uint32_t> faces, std::span<const float> vertices);
  bool isCached(const std::string& model, uint64_t rootInstanceId);
  void instanciateMesh(const std::string& model, uint64_t rootInstanceId);
  void instanciateMesh(const std::string& model, uint32_t meshIndex, std::span<const float, 16> objToWorld,
                       uint64_t rootInstanceId);
  void instanciateBillboard(const std::string& model, uint32_t billboardIndex, std::span<const float, 16> objToWorld);
  void setModelName(const std::string& model, const std::string& name);
  int32_t startBillboard(const std::string& model, std::span<const float, 16> objToWorld);
  void endBillboard(const std::string& model, HXSIVector3 origin, HXSIVector3 direction);
  int32_t startMesh(const std::string& model, std::span<const float, 16> objToWorld, uint64_t rootInstanceId);
  void endMesh(const std::string& model);
  void setBackgroundSettings(const std::string& model, const HXSIBackgroundSettings& settings);
  void showMessage(const std::string& model, const std::string& message);
  void setProgress(const std::string& model, double percent);
  void quitApp();
  void showWindowForModel(const std::string& model);

 private:
  hostlink::wire::Reply call(const std::string& selector, std::vector<hostlink::Value> args);
  std::shared_ptr<hostlink::Proxy> server_;
};

}  // namespace hostclient
