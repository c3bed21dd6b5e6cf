// Shared fixtures of the link tests: a private socket directory, a server running its own
// plain main loop on a thread, and a raw socket for sending hand-made bytes.
#pragma once

#include "hostlink/Service.h"
#include "platform/PlainMainLoop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace hostlink::testing {

struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/ostrel-link-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Runs a service on its own thread and loop until destroyed; the root object is made on that
// thread, so its handlers may keep thread-local state without locks.
class ServerThread {
 public:
  ServerThread(const std::string& directory, std::function<std::shared_ptr<ExportedObject>()> makeRoot,
               const std::string& name = "test.service", ServiceOptions options = {}) {
    options.directory = directory;
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([&, makeRoot, name, options]() mutable {
      platform::PlainMainLoop loop;
      loop_ = &loop;
      try {
        service_ = Service::registerName(name, makeRoot(), options);
        service_->attach(loop);
        ready.set_value();
      } catch (...) {
        ready.set_exception(std::current_exception());
        return;
      }
      loop.run();
      service_.reset();
    });
    started.get();
  }
  ~ServerThread() {
    loop_->quit();
    thread_.join();
  }
  // Runs `work` on the server's thread and waits for it.
  template <class Work>
  auto onServer(Work work) {
    std::packaged_task<decltype(work())()> task(work);
    auto result = task.get_future();
    loop_->post([&] { task(); });
    return result.get();
  }
  Service& service() { return *service_; }

 private:
  std::thread thread_;
  platform::PlainMainLoop* loop_ = nullptr;
  std::unique_ptr<Service> service_;
};

// A root object answering "ping" with nothing.
inline std::shared_ptr<ExportedObject> makePing() {
  static const Protocol protocol("Ping", {{"ping", {}, types::Void}});
  auto object = std::make_shared<ExportedObject>(protocol);
  object->on("ping", [](Invocation&) -> Value { return Void{}; });
  return object;
}

inline int rawConnect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  timeval timeout{5, 0};  // a broken server fails the test instead of hanging it
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

}  // namespace hostlink::testing
