// The client protocol answered from the settings store: what the host's plug-in does when the
// application asks for the model's settings, stores them, reports the camera and the date, or
// asks for the model again.
#pragma once

#include "client/SettingsStore.h"
#include "hostlink/ExportedObject.h"

#include <functional>
#include <optional>

namespace hostclient {

class HostClient {
 public:
  // `onReload` runs when the application asks for the model again; it must send the model
  // with a non-zero prepare flag. It runs inside the application's call, as the host would.
  HostClient(SettingsStore& store, std::function<void()> onReload);

  // The object to hand over in the handshake.
  std::shared_ptr<hostlink::ExportedObject> object() const { return object_; }

  // What the application last reported.
  std::optional<HXSICamera> lastCamera() const { return lastCamera_; }
  std::optional<HXSIDateTime> lastDateTime() const { return lastDateTime_; }
  bool appClosed() const { return appClosed_; }
  // The host's current camera and sun, answered to requestCamera: and requestBackgroundSettings:.
  void setCurrentView(const HXSICamera& camera, const HXSIBackgroundSettings& sun);

 private:
  void bind();

  SettingsStore& store_;
  std::function<void()> onReload_;
  std::shared_ptr<hostlink::ExportedObject> object_;
  std::optional<HXSICamera> currentCamera_;
  std::optional<HXSIBackgroundSettings> currentSun_;
  std::optional<HXSICamera> lastCamera_;
  std::optional<HXSIDateTime> lastDateTime_;
  bool appClosed_ = false;
};

}  // namespace hostclient
