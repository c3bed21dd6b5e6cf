// The application counts as up once its link answers a connection, not once its socket's file
// is there: a file nobody listens on (one a quit application left, or one bound a moment before
// the listening starts) is not an application up, and an application that ended is not up
// whatever listens.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "AppLink.h"
#include "hostlink/Service.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

TEST(ConnectWhenUp, TheApplicationIsUpOnceItsLinkListensAndWhileItRuns) {
  AppSandbox sandbox("app-link");
  hostlink::ensurePrivateDirectory(sandbox.linkFolder().string(), getuid());
  const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = sandbox.serviceSocket().string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Bound: the file is there, and a connection is refused until the socket listens.
  ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};

  ChildProcess running({"sleep", "60"}, environment, sandbox.path() / "running.log");
  ASSERT_TRUE(running.started());
  // The application listens a while after its file appeared, as a slow start does.
  std::thread starting([socketFd] {
    std::this_thread::sleep_for(300ms);
    listen(socketFd, 4);
  });
  const auto connection = ConnectWhenUp(sandbox, running, 30s);
  starting.join();
  ASSERT_NE(connection, nullptr) << "the file was taken for the application up before it listened";
  EXPECT_TRUE(connection->isValid());

  ChildProcess ended({"true"}, environment, sandbox.path() / "ended.log");
  ASSERT_EQ(ended.waitFor(30s), 0);
  EXPECT_EQ(ConnectWhenUp(sandbox, ended, 30s), nullptr) << "an application that ended was taken for one up";
  close(socketFd);
}

}  // namespace
}  // namespace testsupport
