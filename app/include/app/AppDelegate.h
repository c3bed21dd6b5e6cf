// Start-up of the application: the user-defaults fallbacks, the image library, and the
// named service through which host clients reach the single server object. Lives as long as
// the process.
#pragma once

#include <memory>

#include "app/HXServerObject.h"
#include "hostlink/Service.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"

class AppDelegate {
 public:
  // Registers the fallbacks in their fixed order (the last-window rule, then the window and
  // capture settings) and initialises the image library once for the process. Nothing is
  // written to the user's defaults.
  static void registerDefaults(platform::UserDefaults& defaults);

  AppDelegate(platform::UserDefaults& defaults, ModelWindowServices services, HXServerObject::ApplicationHooks hooks);

  // Registers the service "<prefix>.Halvix.server.<uid>" with the server object behind its
  // protocol checker, served by `loop`. Throws hostlink::LinkError with the reason when the
  // name cannot be registered (another instance holds it, or the directory is unsafe).
  void applicationDidFinishLaunching(platform::MainLoop& loop, hostlink::ServiceOptions options = {});

  bool applicationShouldTerminateAfterLastWindowClosed() const;

  HXServerObject& serverObject() { return *server_; }
  const hostlink::Service* connection() const { return _connection.get(); }

  // Windows and their engines end before the service goes.
  ~AppDelegate();

 private:
  platform::UserDefaults& defaults_;
  std::unique_ptr<HXServerObject> server_;
  std::unique_ptr<hostlink::Service> _connection;
};
