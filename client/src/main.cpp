// ostrel-client: plays the host's part against a running OstrelQen. Connects to the service,
// registers a model, sends it (a file through Assimp, or the built-in sample room), and stays
// to answer the application's call-backs from a settings store folder. `--help` says how.
#include "hostlink/HXProtocols.h"
#include "client/HXServerProxy.h"
#include "client/HostClient.h"
#include "client/IsolatedImport.h"
#include "client/ModelSender.h"
#include "hostlink/Service.h"
#include "platform/PlainMainLoop.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kUsage =
    "usage: ostrel-client [--model FILE] [--units UNIT] [--up AXIS] [--store DIR] [--guid GUID]\n"
    "                     [--service NAME] [--service-dir DIR] [--wait SECONDS] [--script STEPS]\n"
    "\n"
    "Sends a model to OstrelQen as a modelling program would, and answers its call-backs.\n"
    "\n"
    "  --model FILE       any file Assimp reads (OBJ, glTF, FBX, 3DS, STL, PLY, ...); without it,\n"
    "                     the built-in sample room. The model is stood on the ground and framed.\n"
    "  --units UNIT       the length of one file unit: mm, cm, m, in or ft (default: what the\n"
    "                     file declares, else a guess from its size)\n"
    "  --up AXIS          the file's up axis: x, y or z, with - for downwards (default: what the\n"
    "                     file declares, else z for STL, AMF, 3MF, Blender, trueSpace, SMD\n"
    "                     and HMP files and y for the rest)\n"
    "  --store DIR        where the host's settings for the model are kept, and the textures\n"
    "                     the model file carries inside it (ostrel-client-store)\n"
    "  --guid GUID        the model's identifier (sample-model)\n"
    "  --service NAME     the service to connect to (OstrelQen's, for this user)\n"
    "  --service-dir DIR  the folder of the service's socket (the link's default)\n"
    "  --wait SECONDS     wait up to this long for OstrelQen to offer its service (0)\n"
    "  --script STEPS     what to do, steps separated by ';' (send;until-closed):\n"
    "                       send          register the model and send it (first load)\n"
    "                       reload        send it again as a reload\n"
    "                       serve:SECONDS answer call-backs for that long\n"
    "                       until-closed  answer call-backs until the window closes or the link dies\n"
    "                       quit          ask the application to quit\n"
    "\n"
    "Exit status: 0 done, 1 no OstrelQen to talk to or it refused, 2 bad arguments,\n"
    "3 the model file cannot be rendered (unreadable, or without triangles).\n";

constexpr int kExitLink = 1;
constexpr int kExitUsage = 2;
constexpr int kExitModel = 3;

struct Options {
  std::string model;
  hostclient::ImportOptions import;
  std::string store = "ostrel-client-store";
  std::string guid = "sample-model";
  std::string service = hostlink::HXServiceName(getuid());
  std::string serviceDirectory;
  double wait = 0;
  std::string script = "send;until-closed";
  bool help = false;
};

// Answers why the arguments cannot be used, or nothing.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      continue;
    }
    if (i + 1 >= argc) return flag + " needs a value";
    const std::string value = argv[++i];
    if (flag == "--model") {
      options.model = value;
    } else if (flag == "--units") {
      options.import.metresPerUnit = hostclient::parseUnit(value);
      if (!options.import.metresPerUnit) return "unknown unit \"" + value + "\" (mm, cm, m, in or ft)";
    } else if (flag == "--up") {
      options.import.up = hostclient::parseUpDirection(value);
      if (!options.import.up) return "unknown axis \"" + value + "\" (x, y or z, with - for downwards)";
    } else if (flag == "--wait") {
      char* end = nullptr;
      options.wait = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(options.wait >= 0)) return "--wait takes a number of seconds";
    } else if (flag == "--store") {
      options.store = value;
    } else if (flag == "--guid") {
      options.guid = value;
    } else if (flag == "--service") {
      options.service = value;
    } else if (flag == "--service-dir") {
      options.serviceDirectory = value;
    } else if (flag == "--script") {
      options.script = value;
    } else {
      return "unknown option " + flag;
    }
  }
  return std::nullopt;
}

// Connects, trying again for up to `wait` seconds while no application offers the service.
std::shared_ptr<hostlink::Connection> connect(const Options& options) {
  hostlink::ServiceOptions serviceOptions;
  serviceOptions.directory = options.serviceDirectory;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.wait);
  for (;;) {
    try {
      return hostlink::connectToService(options.service, serviceOptions);
    } catch (const hostlink::LinkError&) {
      if (std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int run(const Options& options) {
  platform::PlainMainLoop loop;
  hostclient::SettingsStore store(options.store);
  hostclient::HostModel model =
      options.model.empty() ? hostclient::sampleScene() : hostclient::importModelIsolated(options.model, options.import);

  auto connection = connect(options);
  connection->attach(loop);
  hostclient::HXServerProxy server(connection->rootProxy());

  // A reload is asked for inside the application's call; the model goes out once that call
  // has been answered, as the host would do it from its own event loop.
  hostclient::HostClient client(store, [&] { loop.post([&] { hostclient::sendModel(server, options.guid, model, true); }); });
  client.setCurrentView(model.camera, model.sun);
  hostlink::ObjectRef self = connection->exportObject(client.object());

  std::istringstream steps(options.script);
  for (std::string step; std::getline(steps, step, ';');) {
    if (step == "send") {
      int32_t answer = server.initRendererForClient(options.guid, self, hostlink::kHXProtocolVersion);
      if (answer != hostlink::kHXHandshakeAccepted) {
        std::fprintf(stderr, "ostrel-client: the application refused the handshake (%d)\n", answer);
        return kExitLink;
      }
      hostclient::sendModel(server, options.guid, model, false);
    } else if (step == "reload") {
      hostclient::sendModel(server, options.guid, model, true);
    } else if (step.rfind("serve:", 0) == 0) {
      auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::stod(step.substr(6)));
      while (connection->isValid() && std::chrono::steady_clock::now() < until) loop.servePending(0.05);
    } else if (step == "until-closed") {
      while (connection->isValid() && !client.appClosed()) loop.servePending(0.5);
    } else if (step == "quit") {
      server.quitApp();
    } else if (!step.empty()) {
      std::fprintf(stderr, "ostrel-client: unknown script step \"%s\"\n", step.c_str());
      return kExitUsage;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.import.tell = [](const std::string& message) { std::printf("ostrel-client: %s\n", message.c_str()); };
  if (const auto problem = parse(argc, argv, options)) {
    std::fprintf(stderr, "ostrel-client: %s\n%s", problem->c_str(), kUsage);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  options.import.embeddedTextureFolder = std::filesystem::path(options.store) / "embedded-textures";
  try {
    return run(options);
  } catch (const hostclient::ModelError& e) {
    std::fprintf(stderr, "ostrel-client: %s\n", e.what());
    return kExitModel;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostrel-client: %s\n", e.what());
    return kExitLink;
  }
}
