// The server protocol as the application's server object implements it: every argument
// already decoded and checked (records by kind and size, geometry blocks against their
// counts), so the object only ever sees well-formed values. Calls arrive on the thread that
// serves the link, the main thread in the application.
#pragma once

#include "hostlink/HXIPC.h"
#include "hostlink/Connection.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

class HXServerProtocolHandler {
 public:
  using Transform = std::span<const float, 16>;  // column by column, inches, Z up

  virtual ~HXServerProtocolHandler() = default;

  // The handshake; `client` is the proxy of the object the client passed (null for nil).
  virtual int32_t initRendererForClient(const std::string& model, std::shared_ptr<hostlink::Proxy> client,
                                        uint32_t version) = 0;
  virtual void prepareRendering(const std::string& model, signed char flag) = 0;
  virtual void setCamera(const std::string& model, const HXSIVector3& eye, const HXSIVector3& direction,
                         const HXSIVector3& up, float fov, const HXSIVector3& target, bool dof, float apertureRadius,
                         float focusDistance, bool showProgress) = 0;
  // Strings that arrive as nil are handed over empty.
  virtual void appendMaterial(const std::string& model, const HXSIMaterial& material, const std::string& name,
                              const std::string& texturePath, const std::string& materialType) = 0;
  virtual void appendOmniLight(const std::string& model, const HXSIVector3& color, const HXSIVector3& position) = 0;
  virtual void appendSpotLight(const std::string& model, const HXSIVector3& color, const HXSIVector3& position,
                               float directionX, float directionY, float directionZ, float innerConeAngle,
                               float outerConeAngle) = 0;
  // Views into the received message, valid during the call: five words a face, ten floats a vertex.
  virtual void appendFaces(const std::string& model, std::span<const uint32_t> faces, uint32_t faceCount,
                           std::span<const float> vertices, uint32_t vertexCount) = 0;
  virtual bool isCached(const std::string& model, uint64_t rootInstanceId) = 0;
  virtual void instanciateMesh(const std::string& model, uint64_t rootInstanceId) = 0;
  virtual void instanciateMesh(const std::string& model, uint32_t meshIndex, Transform objToWorld,
                               uint64_t rootInstanceId) = 0;
  virtual void instanciateBillboard(const std::string& model, uint32_t billboardIndex, Transform objToWorld) = 0;
  virtual void setModelName(const std::string& model, const std::string& name) = 0;
  virtual int32_t startBillboard(const std::string& model, Transform objToWorld) = 0;
  virtual void endBillboard(const std::string& model, const HXSIVector3& origin, const HXSIVector3& direction) = 0;
  virtual int32_t startMesh(const std::string& model, Transform objToWorld, uint64_t rootInstanceId) = 0;
  virtual void endMesh(const std::string& model) = 0;
  virtual void setBackgroundSettings(const std::string& model, const HXSIBackgroundSettings& settings) = 0;
  // nil: no text.
  virtual void showMessage(const std::string& model, const std::optional<std::string>& message) = 0;
  virtual void setProgress(const std::string& model, double percent) = 0;
  virtual void quitApp(const std::optional<std::string>& unused) = 0;
  virtual void showWindowForModel(const std::string& model) = 0;

  // The connection whose call is being handled; null when the handler is called directly.
  hostlink::Connection* caller() const { return caller_; }

  // Names the connection of the call being handled for its duration; calls nest, so the
  // caller of an outer call comes back when an inner one ends.
  class CallerScope {
   public:
    CallerScope(HXServerProtocolHandler& handler, hostlink::Connection& connection)
        : handler_(handler), outer_(handler.caller_) {
      handler.caller_ = &connection;
    }
    ~CallerScope() { handler_.caller_ = outer_; }
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;

   private:
    HXServerProtocolHandler& handler_;
    hostlink::Connection* outer_;
  };

 private:
  hostlink::Connection* caller_ = nullptr;
};

// The object to register as the service's root: it answers exactly HXServerProtocol (with the
// handshake) and forwards to `handler`, which must outlive it. A call whose geometry block
// does not match its count is answered with an error and never reaches the handler.
//
// Numbers are checked here, where they are decoded (HXValueChecks.h): a camera, sun setting,
// light, placement or billboard end with an unusable value, and a progress that is not a
// finite number, is ignored as a gated call is (the start calls answer -1); a material's or a
// vertex's values that are not finite numbers are replaced, so that the material keeps its
// slot and the faces their vertices. Each kind of refusal is logged once per connection.
std::shared_ptr<hostlink::ExportedObject> exportHXServer(HXServerProtocolHandler& handler);
