// The per-model document: the only way the application talks back to the host's client.
// Every call is guarded: a failure of the link never reaches the caller, who gets the fixed
// fall-back of the operation instead; once the client's connection has died the document
// drops the client and every call does nothing (queries answer 0, NO or nil, out-records
// keep what the caller put in them). Main thread only.
#pragma once

#include "hostlink/HXIPC.h"
#include "hostlink/HXScene.h"
#include "hostlink/Connection.h"
#include "platform/Signal.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXDocument {
 public:
  // initWithRemoteClient:model: — holds the client and watches its connection's death.
  HXDocument(std::shared_ptr<hostlink::Proxy> remoteClient, std::string modelGUID);
  ~HXDocument();
  HXDocument(const HXDocument&) = delete;
  HXDocument& operator=(const HXDocument&) = delete;

  void connectionDidDie();
  bool isConnected() const { return remoteClient_ != nullptr; }
  // Emitted once, when the client's connection dies (the window shows the host is gone).
  platform::Signal<> disconnected;

  const std::string& modelGUID() const { return modelGUID_; }
  void setModelGUID(std::string guid) { modelGUID_ = std::move(guid); }

  void getToneMapParams(HXSIToneMapParams* params);
  void setToneMapParams(const HXSIToneMapParams& params);
  float exposure();
  float gamma();
  float eyeHeight();
  void setEyeHeight(float height);
  float fov();
  void setFov(float radians);
  void getLightFactors(HXSILightFactors* factors);
  void setLightFactors(const HXSILightFactors& factors);
  void getPointLightRadius(HXSIPointLightRadius* radius);
  void setPointLightRadius(const HXSIPointLightRadius& radius);
  void getPhysicalLightDiameter(HXSIPhysicalLightDiameter* diameter);
  void setPhysicalLightDiameter(const HXSIPhysicalLightDiameter& diameter);
  int backgroundType();
  void setBackgroundType(int type);
  int backgroundSimulationType();
  void setBackgroundSimulationType(int type);
  std::optional<std::string> backgroundTexture();
  void setBackgroundTextureParams(const std::optional<std::string>& fileName, int offsetDegrees);
  int backgroundTextureOffset();
  void reload();
  bool requestCamera(HXSICamera* camera);
  bool requestBackgroundSettings(HXSIBackgroundSettings* settings);
  void cameraChanged(const HXSICamera& camera);
  void dateTimeChanged(const HXSIDateTime& dateTime);
  void removeAttributeWithName(const std::string& name);
  std::optional<std::vector<std::string>> presetOrder();
  void setPresetOrder(const std::vector<std::string>& order);
  std::optional<std::vector<uint8_t>> loadBufferWithName(const std::string& name);
  void saveBuffer(std::span<const uint8_t> buffer, const std::string& name);
  void appClosed();
  // The host's saved views; nil when disconnected or when fetching or decoding fails.
  std::optional<std::vector<HXScene>> scenes();
  void checkClient();

 private:
  // Sends a message whose answer is read by `read`; answers `absent` without a client and
  // `failed` when the call or the reading of its answer fails.
  template <class T, class Read>
  T query(const std::string& selector, std::vector<hostlink::wire::Argument> args, T absent, T failed, Read read);
  void notify(const std::string& selector, std::vector<hostlink::Value> args);
  // A getter filling `record` through its by-address argument; leaves it as it was on failure.
  template <class Record>
  bool fill(const std::string& selector, Record* record);
  // A request filling `record` and answering whether the client did; the same guard.
  template <class Record>
  bool request(const std::string& selector, Record* record);

  std::shared_ptr<hostlink::Proxy> remoteClient_;
  std::weak_ptr<hostlink::Connection> connection_;
  uint64_t deathObserver_ = 0;
  std::string modelGUID_;
};
