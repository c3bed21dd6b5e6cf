// The application's entry point: wx owns the event loop; start-up registers the defaults'
// fallbacks, installs the main loop for the rest of the system and the engine's lock wait,
// and offers the server object under its service name. A name that cannot be registered (for
// instance a second instance holds it) ends the process with an error instead of running
// where no client can reach it. SIGTERM and SIGINT quit as the host's quit does, so the link's
// socket goes with the application however it is ended.
#include <wx/app.h>
#include <wx/cmdline.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "HalvixFrame.h"
#include "PresetsFrame.h"
#include "TestHooks.h"
#include "WxModelWindow.h"
#include "WxPanelViews.h"
#include "app/AppDelegate.h"
#include "app/QuitSignals.h"
#include "engine/Locks.h"
#include "platform/SettingsFile.h"
#include "platform/SystemLog.h"
#include "platform/WxDialogs.h"
#include "platform/WxMainLoop.h"

namespace {

// The engines' lock wait keeps the main thread serving its loop; other threads have none.
bool ServeMainThreadWork(double seconds) {
  platform::MainLoop* loop = platform::mainLoop();
  if (!loop || !loop->isMainThread()) return false;
  loop->servePending(seconds);
  return true;
}

}  // namespace

class OstrelQenApp final : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
  void OnInitCmdLine(wxCmdLineParser& parser) override;
  bool OnCmdLineParsed(wxCmdLineParser& parser) override;

 private:
  std::unique_ptr<HalvixWindowView> makeWindow(HalvixController& controller);
  std::unique_ptr<PresetsWindow> makePresetsWindow(HalvixController& controller);
  void quit();

  TestHooks testHooks_;
  std::unique_ptr<platform::WxMainLoop> loop_;
  std::unique_ptr<platform::SettingsFile> settingsFile_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<QuitSignals> quitSignals_;
  // Alerts go over the window the user is working in: a name sheet, the presets window.
  platform::WxDialogs dialogs_{[] { return wxGetActiveWindow(); }};
};

void OstrelQenApp::OnInitCmdLine(wxCmdLineParser& parser) {
  wxApp::OnInitCmdLine(parser);
  parser.AddOption("", "test-frame-dir", "write each window's finished frame into this folder (tests)");
  parser.AddSwitch("", "test-reload-once", "reload each model once after its first finished rendering (tests)");
  parser.AddSwitch("", "test-close-when-finished", "close each window once its rendering has finished (tests)");
  parser.AddSwitch("", "test-camera-linked", "open each window with the camera link on (tests)");
  parser.AddSwitch("", "test-show-presets", "show each window's presets window when the window opens (tests)");
  parser.AddOption("", "test-capture-dir", "capture an image, a panorama and the screen into this folder (tests)");
  parser.AddOption("", "test-timeline", "append when each window first shows a frame and first finishes (benchmarks)");
  parser.AddSwitch("", "test-sky-changes", "change the sky preset, then the time of day, once rendering finishes (benchmarks)");
}

bool OstrelQenApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  wxString folder;
  if (parser.Found("test-frame-dir", &folder)) testHooks_.frameFolder = folder.utf8_string();
  testHooks_.reloadOnce = parser.Found("test-reload-once");
  testHooks_.closeWhenFinished = parser.Found("test-close-when-finished");
  testHooks_.cameraLinked = parser.Found("test-camera-linked");
  testHooks_.showPresets = parser.Found("test-show-presets");
  if (parser.Found("test-capture-dir", &folder)) testHooks_.captureFolder = folder.utf8_string();
  if (parser.Found("test-timeline", &folder)) testHooks_.timelineFile = folder.utf8_string();
  testHooks_.skyChanges = parser.Found("test-sky-changes");
  return wxApp::OnCmdLineParsed(parser);
}

bool OstrelQenApp::OnInit() {
  if (!wxApp::OnInit()) return false;
  SetAppName("OstrelQen");
  // Model windows come and go with their clients; whether the last one ends the process is
  // the user's choice in the defaults.
  SetExitOnFrameDelete(false);

  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  AppDelegate::registerDefaults(defaults);

  loop_ = std::make_unique<platform::WxMainLoop>();
  platform::setMainLoop(loop_.get());
  engine::SetServePendingWorkHook(ServeMainThreadWork);
  settingsFile_ = std::make_unique<platform::SettingsFile>();

  ModelWindowServices services;
  services.defaults = &defaults;
  services.settingsFile = settingsFile_.get();
  services.dialogs = &dialogs_;
  if (!testHooks_.captureFolder.empty()) services.dialogs = testHooks_.captureDialogs.get();
  services.makeWindow = [this](HalvixController& controller) { return makeWindow(controller); };
  services.makePresetsWindow = [this](HalvixController& controller) { return makePresetsWindow(controller); };
  services.panelViews = WxPanelViewFactories();

  HXServerObject::ApplicationHooks hooks;
  hooks.activate = [] {};  // showing a window raises it; there is no other application to pass
  hooks.terminate = [this] { quit(); };
  hooks.lastWindowClosed = [this] {
    if (delegate_->applicationShouldTerminateAfterLastWindowClosed()) quit();
  };
  delegate_ = std::make_unique<AppDelegate>(defaults, std::move(services), std::move(hooks));
  // Watched before the link listens: whoever finds it may end the application with a signal
  // at once, and that must quit as the host's quit does (the socket file goes).
  quitSignals_ = std::make_unique<QuitSignals>(*loop_, [this] { quit(); });
  try {
    delegate_->applicationDidFinishLaunching(*loop_);
  } catch (const std::exception& error) {
    const std::string message = std::string("OstrelQen cannot offer its service to modelling programs: ") + error.what();
    std::fprintf(stderr, "%s\n", message.c_str());
    platform::systemLog(message);
    quitSignals_.reset();
    delegate_.reset();
    return false;
  }
  std::printf("OstrelQen: waiting for a modelling program (or ostrel-client) to connect at %s\n",
              delegate_->connection()->socketPath().c_str());
  std::fflush(stdout);
  return true;
}

std::unique_ptr<HalvixWindowView> OstrelQenApp::makeWindow(HalvixController& controller) {
  auto* frame = new HalvixFrame(controller, *loop_);
  auto window = std::make_unique<WxWindowView>(frame);
  if (testHooks_.any()) return testHooks_.wrap(std::move(window), controller, *frame);
  return window;
}

std::unique_ptr<PresetsWindow> OstrelQenApp::makePresetsWindow(HalvixController& controller) {
  HalvixPresetsController::Services services;
  services.defaults = &platform::UserDefaults::standard();
  services.dialogs = &dialogs_;
  services.makeView = [&controller](HalvixPresetsController& presets) {
    auto* model = dynamic_cast<WxModelWindow*>(controller.window());
    return std::make_unique<WxPresetsWindowView>(new PresetsFrame(presets), model ? model->topLevel() : nullptr);
  };
  return std::make_unique<HalvixPresetsController>(controller, std::move(services));
}

void OstrelQenApp::quit() {
  // Windows are not closed and the client hears nothing; the engines end when the
  // application object tears down.
  ExitMainLoop();
}

int OstrelQenApp::OnExit() {
  quitSignals_.reset();
  delegate_.reset();
  engine::SetServePendingWorkHook(nullptr);
  platform::setMainLoop(nullptr);
  loop_.reset();
  return wxApp::OnExit();
}

wxIMPLEMENT_APP_NO_MAIN(OstrelQenApp);

int main(int argc, char** argv) {
  // The toolkit needs a display to start; the usage must not.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      OstrelQenApp app;
      wxCmdLineParser parser(argc, argv);
      app.OnInitCmdLine(parser);
      parser.SetLogo(
          "OstrelQen renders the model a modelling program sends it and lets you walk through it.\n"
          "Start it, then send a model from the modelling program or with\n"
          "  ostrel-client --model FILE\n");
      std::fputs(parser.GetUsageString().utf8_str(), stdout);
      return 0;
    }
  }
  return wxEntry(argc, argv);
}
