#include "../hostlink/LinkTestSupport.h"
#include "FakeServer.h"
#include "client/SettingsStore.h"
#include "hostlink/HXDocument.h"
#include "platform/SystemLog.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <thread>

extern char** environ;

namespace hostclient {
namespace {

using hostlink::testing::ServerThread;
using hostlink::testing::TempDir;

// Runs ostrel-client as its own process and answers its exit status (-1 if it had to be
// killed after the time bound).
int runClient(const std::vector<std::string>& args) {
  std::vector<std::string> all = {OSTREL_CLIENT_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -2;
  for (int waited = 0; waited < 2000; ++waited) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

struct ProcessFixture : ::testing::Test {
  TempDir socketDir;
  TempDir storeDir;
  testing::FakeServer fake;
  platform::SystemLogSink previous = platform::setSystemLogSink([](const std::string&) {});
  void TearDown() override { platform::setSystemLogSink(previous); }
  std::vector<std::string> clientArgs(const std::string& script) {
    return {"--service-dir", socketDir.path, "--service", "test.service", "--store", storeDir.path,
            "--guid",        "model-A",      "--script",  script};
  }
};

TEST_F(ProcessFixture, ClientSendsTheModelAndAnswersCallBacksUntilTheWindowCloses) {
  float exposureSeen = 0;
  ServerThread server(socketDir.path, [&] {
    // When rendering is prepared the application asks the client back from inside the call,
    // stores a setting, and finally closes the window.
    fake.onPrepare = [&](bool) {
      HXDocument document(fake.client, "model-A");
      HXSIToneMapParams toneMap{};
      document.getToneMapParams(&toneMap);
      exposureSeen = toneMap.exposure;
      document.setFov(0.5f);
      document.appClosed();
    };
    return fake.object();
  });
  EXPECT_EQ(runClient(clientArgs("send;until-closed")), 0);
  auto meshes = server.onServer([&] { return fake.meshes.size(); });
  EXPECT_EQ(meshes, 4u);
  EXPECT_LT(exposureSeen, 0);  // nothing stored yet
  EXPECT_FLOAT_EQ(static_cast<float>(SettingsStore(storeDir.path).number("fov", 0)), 0.5f);
}

TEST_F(ProcessFixture, ReloadRequestMakesTheClientSendTheModelAgain) {
  std::vector<bool> prepares;
  ServerThread server(socketDir.path, [&] {
    fake.onPrepare = [&](bool reload) {
      prepares.push_back(reload);
      HXDocument document(fake.client, "model-A");
      if (!reload) {
        fake.cached = {1, 11, 12, 13, 20};  // everything was exported by the first load
        document.reload();
      } else {
        document.appClosed();
      }
    };
    return fake.object();
  });
  EXPECT_EQ(runClient(clientArgs("send;until-closed")), 0);
  EXPECT_EQ(server.onServer([&] { return prepares; }), (std::vector<bool>{false, true}));
  // The second load placed the cached geometry again instead of sending it.
  EXPECT_EQ(server.onServer([&] { return fake.meshes.size(); }), 4u);
  EXPECT_EQ(server.onServer([&] { return fake.reinstanced.size(); }), 5u);
}

TEST_F(ProcessFixture, IdleClientAnswersTheApplicationFromItsLoop) {
  ServerThread server(socketDir.path, [&] { return fake.object(); });
  auto exitCode = std::async(std::launch::async, [&] { return runClient(clientArgs("send;until-closed")); });
  // Once the model is in, the application calls the waiting client on its own initiative.
  bool prepared = false;
  for (int tries = 0; tries < 1000 && !prepared; ++tries) {
    prepared = server.onServer([&] { return !fake.selectors.empty() && fake.selectors.back() == "model:prepareRenderingWithModel:"; });
    if (!prepared) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(prepared);
  server.onServer([&] {
    HXDocument document(fake.client, "model-A");
    document.cameraChanged(HXSICamera{});
    EXPECT_TRUE(document.isConnected());
    document.appClosed();
    return 0;
  });
  EXPECT_EQ(exitCode.get(), 0);
}

TEST_F(ProcessFixture, RefusedHandshakeEndsTheClientWithAnError) {
  ServerThread server(socketDir.path, [&] {
    fake.handshakeAnswer = hostlink::kHXHandshakeClientNewer;
    return fake.object();
  });
  EXPECT_EQ(runClient(clientArgs("send")), 1);
  auto selectors = server.onServer([&] { return fake.selectors; });
  EXPECT_EQ(selectors, (std::vector<std::string>{"model:initRendererForClient:version:"}));
}

TEST_F(ProcessFixture, MissingServiceIsReportedNotHung) {
  EXPECT_EQ(runClient(clientArgs("send")), 1);
}

}  // namespace
}  // namespace hostclient
