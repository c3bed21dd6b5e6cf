// The object the application offers to the host's client. Per model GUID it keeps the
// model's HXDocument and its window controller, and turns each call of the server protocol
// into an operation of that window's engine (through the controller's renderer) or of the
// controller. A call for a GUID without a window has no effect. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "hostlink/HXIPC.h"
#include "hostlink/HXServerProtocolHandler.h"
#include "app/HalvixController.h"
#include "hostlink/Connection.h"

class HXServerObject final : public HXServerProtocolHandler {
 public:
  // What the server object asks of the application.
  struct ApplicationHooks {
    std::function<void()> activate;            // bring the application to the front
    std::function<void()> terminate;           // quitApp:
    std::function<void()> lastWindowClosed;    // the last model window has closed
  };

  HXServerObject(ModelWindowServices services, ApplicationHooks hooks);
  ~HXServerObject() override;
  HXServerObject(const HXServerObject&) = delete;
  HXServerObject& operator=(const HXServerObject&) = delete;

  // ---- HXServerProtocolHandler: the handshake answers 1 accepted, 4 older, 5 newer ----
  int32_t initRendererForClient(const std::string& model, std::shared_ptr<hostlink::Proxy> client,
                                uint32_t version) override;
  void prepareRendering(const std::string& model, signed char flag) override;
  void setCamera(const std::string& model, const HXSIVector3& eye, const HXSIVector3& direction, const HXSIVector3& up,
                 float fov, const HXSIVector3& target, bool dof, float apertureRadius, float focusDistance,
                 bool showProgress) override;
  void appendMaterial(const std::string& model, const HXSIMaterial& material, const std::string& name,
                      const std::string& texturePath, const std::string& materialType) override;
  void appendOmniLight(const std::string& model, const HXSIVector3& color, const HXSIVector3& position) override;
  void appendSpotLight(const std::string& model, const HXSIVector3& color, const HXSIVector3& position,
                       float directionX, float directionY, float directionZ, float innerConeAngle,
                       float outerConeAngle) override;
  void appendFaces(const std::string& model, std::span<const uint32_t> faces, uint32_t faceCount,
                   std::span<const float> vertices, uint32_t vertexCount) override;
  bool isCached(const std::string& model, uint64_t rootInstanceId) override;
  void instanciateMesh(const std::string& model, uint64_t rootInstanceId) override;
  void instanciateMesh(const std::string& model, uint32_t meshIndex, Transform objToWorld,
                       uint64_t rootInstanceId) override;
  void instanciateBillboard(const std::string& model, uint32_t billboardIndex, Transform objToWorld) override;
  void setModelName(const std::string& model, const std::string& name) override;
  int32_t startBillboard(const std::string& model, Transform objToWorld) override;
  void endBillboard(const std::string& model, const HXSIVector3& origin, const HXSIVector3& direction) override;
  int32_t startMesh(const std::string& model, Transform objToWorld, uint64_t rootInstanceId) override;
  void endMesh(const std::string& model) override;
  void setBackgroundSettings(const std::string& model, const HXSIBackgroundSettings& settings) override;
  void showMessage(const std::string& model, const std::optional<std::string>& message) override;
  void setProgress(const std::string& model, double percent) override;
  void quitApp(const std::optional<std::string>& unused) override;
  void showWindowForModel(const std::string& model) override;

  // ---- inside the application ----
  // Drops the document's window controller and the document (the window has closed).
  void closeDocument(HXDocument& document);
  std::shared_ptr<HalvixController> controllerFor(const std::string& model) const;
  size_t windowCount() const { return _windowControllersByModelGUID.size(); }

 private:
  // The model's controller when the call being handled may reach it: the model is registered
  // and the call comes from the connection that registered it (or from inside the application).
  std::shared_ptr<HalvixController> controllerForCaller(const std::string& model) const;
  // A window's engine for one call, with the window's controller held until the call has
  // returned: an engine call that waits for a lock serves the loop, and what it serves may
  // close the window or drop the model, which must not free the engine under the call.
  struct EngineCall {
    std::shared_ptr<HalvixController> controller;
    engine::RaytraceImpl* engine = nullptr;
    explicit operator bool() const { return engine != nullptr; }
    engine::RaytraceImpl* operator->() const { return engine; }
  };
  // The window's engine when the call may reach it: as above and, with `gated`, host input is
  // not blocked.
  EngineCall engineFor(const std::string& model, bool gated) const;
  // The engine when the model may be built: additionally, nothing renders it right now.
  EngineCall sceneEngineFor(const std::string& model, bool gated, const char* selector) const;

  // Models belong to the connection whose handshake registered them. When it dies, the models
  // it started but whose window never opened go with it: their half-sent data must not mix
  // into the next client's model, nor keep the application from quitting.
  void watchOwner(hostlink::Connection& connection);
  void ownerDidDie(const hostlink::Connection* connection);

  ModelWindowServices services_;
  ApplicationHooks hooks_;
  struct Owner {
    const hostlink::Connection* connection;  // for comparison only: it may be gone
    std::weak_ptr<hostlink::Connection> alive;
  };
  std::map<std::string, Owner> owners_;
  std::map<const hostlink::Connection*, std::pair<std::weak_ptr<hostlink::Connection>, uint64_t>> watched_;
  std::map<std::string, std::shared_ptr<HXDocument>> _documentsByModelGUID;
  std::map<std::string, std::shared_ptr<HalvixController>> _windowControllersByModelGUID;
};
