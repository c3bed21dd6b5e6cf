// What a server does when a client makes it run out of something: descriptors, its share of
// connections, memory. It must keep serving everybody else and never spin or end the process.
#include "AllocationLimit.h"
#include "LinkTestSupport.h"
#include "platform/SystemLog.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <atomic>
#include <mutex>

namespace hostlink {
namespace {

using testing::makePing;
using testing::ServerThread;
using testing::TempDir;

// Log lines of the server thread, counted by what they start with.
struct LogCounter {
  std::mutex mutex;
  std::vector<std::string> lines;
  platform::SystemLogSink previous = platform::setSystemLogSink([this](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  ~LogCounter() { platform::setSystemLogSink(previous); }
  size_t count(const std::string& text) {
    std::lock_guard lock(mutex);
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

struct ExhaustionFixture : ::testing::Test {
  TempDir dir;
  LogCounter log;
  ServiceOptions options;
  std::unique_ptr<ServerThread> server;

  void start() {
    options.directory = dir.path;
    server = std::make_unique<ServerThread>(dir.path, makePing, "test.service", options);
  }
  std::shared_ptr<Connection> connectClient() {
    ServiceOptions client;
    client.directory = dir.path;
    return connectToService("test.service", client);
  }
  // Whether a ping comes back; a refused connection raises on its first call.
  static bool answers(Connection& connection) {
    try {
      connection.rootProxy()->call("ping");
      return true;
    } catch (const LinkError&) {
      return false;
    }
  }
};

// Takes every free descriptor of the process until destroyed.
struct DescriptorHoard {
  rlimit saved{};
  std::vector<int> fds;
  DescriptorHoard() {
    getrlimit(RLIMIT_NOFILE, &saved);
    // A low ceiling keeps the hoard small.
    int highest = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(highest);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(highest) + 64;
    setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fds.push_back(fd);
  }
  ~DescriptorHoard() {
    for (int fd : fds) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
  }
};

TEST_F(ExhaustionFixture, OutOfDescriptorsTheListenerRestsAndLogsOnce) {
  options.acceptPauseSeconds = 0.1;
  start();
  // The client's socket exists before the hoard; connecting needs no new descriptor of ours.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server->service().socketPath().c_str());
  {
    DescriptorHoard hoard;
    ASSERT_EQ(errno, EMFILE);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Several pauses long: a server that retried at once would log thousands of lines meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(log.count("cannot accept clients (Too many open files)"), 1u);
  // Once descriptors are free again the waiting client is taken in and served.
  auto waiting = Connection::adopt(fd, "waiting client");
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  EXPECT_TRUE(answers(*waiting));
}

TEST_F(ExhaustionFixture, OneUserHoldsAtMostItsShareOfConnections) {
  options.maxConnectionsPerUser = 3;
  start();
  std::vector<std::shared_ptr<Connection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(connectClient());
    EXPECT_TRUE(answers(*held.back()));
  }
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(answers(*connectClient())) << "connection " << 4 + i << " was kept";
  EXPECT_EQ(log.count("already holds 3 connections"), 1u);
  for (auto& connection : held) EXPECT_TRUE(answers(*connection)) << "the connections within the share suffer";
}

TEST_F(ExhaustionFixture, AMessageTooLargeForMemoryEndsOnlyItsConnection) {
  start();
  auto bystander = connectClient();
  ASSERT_TRUE(answers(*bystander));
  int fd = testing::rawConnect(server->service().socketPath());
  {
    testing::AllocationCeiling ceiling(256u << 20);
    // A header announcing a 512 MiB call; the server needs the memory before the first byte.
    const uint32_t size = 512u << 20;
    const uint8_t header[wire::kHeaderSize] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                                               uint8_t(size >> 24), 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(write(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
    uint8_t byte = 0;
    EXPECT_EQ(read(fd, &byte, 1), 0) << "the connection stayed open";
  }
  close(fd);
  EXPECT_EQ(log.count("no memory for a message of 536870912 bytes"), 1u);
  EXPECT_TRUE(answers(*bystander));
}

}  // namespace
}  // namespace hostlink
