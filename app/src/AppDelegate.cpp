#include "app/AppDelegate.h"

#include <unistd.h>

#include <cmath>
#include <mutex>

#include "hostlink/HXProtocols.h"
#include "hostlink/HXServerProtocolHandler.h"
#include "app/DefaultKeys.h"
#include "app/panels/HXPreferencesController.h"
#include "app/presets/HalvixCreatePresetController.h"
#include "app/presets/MovieSettings.h"
#include "engine/RaytraceImpl.h"

void AppDelegate::registerDefaults(platform::UserDefaults& defaults) {
  using Value = platform::DefaultsValue;
  defaults.registerDefaults({{HalvixDefaultKey_ClosingLastWindowQuitsApp, Value{true}}});
  // A client that does not answer holds up every window while the main thread waits for it;
  // a host answers its call-backs at once, so a few seconds tell a dead one.
  defaults.registerDefaults({{HalvixDefaultKey_ClientReplyTimeout, Value{5.0}}});

  defaults.registerDefaults({
      {HalvixDefaultKey_ImageCaptureFormat, Value{std::string("public.png")}},
      {HalvixDefaultKey_ImageCaptureSize, Value{int64_t{0}}},
      {HalvixDefaultKey_ImageCaptureWidth, Value{int64_t{640}}},
      {HalvixDefaultKey_ImageCaptureHeight, Value{int64_t{480}}},
      {HalvixDefaultKey_PanoramaImageCaptureWidth, Value{int64_t{4096}}},
      {HalvixDefaultKey_PanoramaImageCaptureHeight, Value{int64_t{2048}}},
      {HalvixDefaultKey_Antialias, Value{std::string("4x")}},
      {HalvixDefaultKey_MovieAntialias, Value{std::string("4x")}},
      {HalvixDefaultKey_ShowStatistics, Value{true}},
      {HalvixDefaultKey_ScreenCaptureFormat, Value{std::string("png")}},
  });
  HXPreferencesController::registerDefaults(defaults);
  registerMovieDefaults(defaults);
  HalvixCreatePresetController::registerDefaults(defaults);
  // The image library stays initialised for the life of the process.
  static std::once_flag imageLibrary;
  std::call_once(imageLibrary, [] { engine::RaytraceImpl::InitFreeImage(); });
}

AppDelegate::AppDelegate(platform::UserDefaults& defaults, ModelWindowServices services,
                         HXServerObject::ApplicationHooks hooks)
    : defaults_(defaults), server_(std::make_unique<HXServerObject>(std::move(services), std::move(hooks))) {}

AppDelegate::~AppDelegate() {
  // No client call may reach the server object while its windows are torn down.
  _connection.reset();
  server_.reset();
  // The windows' skies are freed on the sky thread, which must be done before the process
  // exits: a drawing still under way then would meet the graphics library's objects dead.
  engine::RaytraceImpl::FinishSkyThread();
}

void AppDelegate::applicationDidFinishLaunching(platform::MainLoop& loop, hostlink::ServiceOptions options) {
  const std::string name = hostlink::HXServiceName(getuid());
  const double replyTimeout = defaults_.doubleForKey(HalvixDefaultKey_ClientReplyTimeout);
  if (replyTimeout > 0 && std::isfinite(replyTimeout)) options.limits.replyTimeoutSeconds = replyTimeout;
  _connection = hostlink::Service::registerName(name, exportHXServer(*server_), std::move(options));
  _connection->attach(loop);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const {
  return defaults_.boolForKey(HalvixDefaultKey_ClosingLastWindowQuitsApp);
}
