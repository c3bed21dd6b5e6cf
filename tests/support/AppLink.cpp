#include "AppLink.h"

#include <unistd.h>

#include "hostlink/HXProtocols.h"
#include "hostlink/Service.h"

namespace testsupport {

std::shared_ptr<hostlink::Connection> ConnectWhenUp(const AppSandbox& sandbox, ChildProcess& app,
                                                    std::chrono::duration<double> limit) {
  hostlink::ServiceOptions options;
  options.directory = sandbox.linkFolder().string();
  std::shared_ptr<hostlink::Connection> connection;
  WaitUntil(
      [&] {
        if (app.poll()) return true;
        try {
          connection = hostlink::connectToService(hostlink::HXServiceName(getuid()), options);
        } catch (const hostlink::LinkError&) {
          // Not listening yet (no file, or a file nobody listens on).
        }
        return connection != nullptr;
      },
      limit);
  return connection;
}

}  // namespace testsupport
