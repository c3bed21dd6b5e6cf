// ostrel-client: plays the host's part against a running OstrelQen. Connects to the service,
// registers a model, sends it (a file through Assimp, or the built-in sample room), and stays
// to answer the application's call-backs from a settings store folder.
//
//   ostrel-client [--model FILE] [--store DIR] [--guid GUID] [--service NAME]
//                 [--service-dir DIR] [--script "send;until-closed"]
//
// Script steps, separated by ';': send (first load), reload (send again as a reload),
// serve:SECONDS (answer call-backs for a while), until-closed (until the window closes or the
// link dies), quit (ask the application to quit).
#include "HXIPC/HXProtocols.h"
#include "client/HXServerProxy.h"
#include "client/HostClient.h"
#include "client/ModelSender.h"
#include "link/Service.h"
#include "platform/PlainMainLoop.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

struct Options {
  std::string model;
  std::string store = "ostrel-client-store";
  std::string guid = "sample-model";
  std::string service = hostlink::HXServiceName(getuid());
  std::string serviceDirectory;
  std::string script = "send;until-closed";
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (flag == "--model") options.model = value;
    else if (flag == "--store") options.store = value;
    else if (flag == "--guid") options.guid = value;
    else if (flag == "--service") options.service = value;
    else if (flag == "--service-dir") options.serviceDirectory = value;
    else if (flag == "--script") options.script = value;
    else return false;
  }
  return true;
}

int run(const Options& options) {
  platform::PlainMainLoop loop;
  hostclient::SettingsStore store(options.store);
  hostclient::HostModel model = options.model.empty() ? hostclient::sampleScene() : hostclient::importModel(options.model);

  hostlink::ServiceOptions serviceOptions;
  serviceOptions.directory = options.serviceDirectory;
  auto connection = hostlink::connectToService(options.service, serviceOptions);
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
        return 1;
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
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: ostrel-client [--model FILE] [--store DIR] [--guid GUID] [--service NAME]\n"
                 "                     [--service-dir DIR] [--script STEPS]\n");
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostrel-client: %s\n", e.what());
    return 1;
  }
}
