#include "LinkTestSupport.h"
#include "platform/SystemLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fstream>

namespace hostlink {
namespace {

using testing::makePing;
using testing::TempDir;

ServiceOptions inDirectory(const std::string& directory) {
  ServiceOptions options;
  options.directory = directory;
  return options;
}

std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const LinkError& e) {
    return e.what();
  }
  return "";
}

TEST(Service, SecondRegistrationOfALiveNameFailsClearly) {
  TempDir dir;
  platform::PlainMainLoop loop;
  auto first = Service::registerName("app.server", makePing(), inDirectory(dir.path));
  std::string why = errorOf([&] { Service::registerName("app.server", makePing(), inDirectory(dir.path)); });
  EXPECT_NE(why.find("already registered by a running server"), std::string::npos) << why;
  // The first registration is untouched: clients still reach it.
  first->attach(loop);
  auto client = connectToService("app.server", inDirectory(dir.path));
  EXPECT_TRUE(client->isValid());
}

// A socket bound at `path` and not listening: the file a server that died left behind, or the
// one a server starting binds a moment before it listens. Answers its descriptor.
int bindSocketFile(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

ino_t inodeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(Service, StaleSocketOfADeadServerIsReplaced) {
  TempDir dir;
  auto previous = platform::setSystemLogSink([](const std::string&) {});
  // A server that died without cleaning up leaves its socket file (and its lock's) behind.
  close(bindSocketFile(dir.path + "/app.server"));
  std::ofstream(dir.path + "/app.server.lock");
  auto service = Service::registerName("app.server", makePing(), inDirectory(dir.path));
  platform::setSystemLogSink(previous);
  EXPECT_EQ(service->socketPath(), dir.path + "/app.server");
}

TEST(Service, ASocketIsNeverTakenFromAServerThatHoldsTheName) {
  TempDir dir;
  const std::string path = dir.path + "/app.server";
  // Another server has the name and has bound its socket, but does not listen yet: the socket
  // refuses connections as a dead server's would.
  const int starting = bindSocketFile(path);
  const int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const ino_t itsSocket = inodeOf(path);
  const std::string why = errorOf([&] { Service::registerName("app.server", makePing(), inDirectory(dir.path)); });
  EXPECT_NE(why.find("already registered by a running server"), std::string::npos) << why;
  EXPECT_EQ(inodeOf(path), itsSocket) << "the other server's socket was removed";
  // Once it has died, the socket it left is taken over.
  close(lock);
  close(starting);
  auto previous = platform::setSystemLogSink([](const std::string&) {});
  auto service = Service::registerName("app.server", makePing(), inDirectory(dir.path));
  platform::setSystemLogSink(previous);
  EXPECT_TRUE(connectToService("app.server", inDirectory(dir.path))->isValid());
}

TEST(Service, TheEndRemovesTheServicesOwnSocketAndFreesTheName) {
  TempDir dir;
  const std::string path = dir.path + "/app.server";
  Service::registerName("app.server", makePing(), inDirectory(dir.path)).reset();
  EXPECT_EQ(inodeOf(path), 0u) << "the socket's file outlived its service";
  // The name is free again at once; a file put in the service's place meanwhile is not its own
  // and stays.
  auto service = Service::registerName("app.server", makePing(), inDirectory(dir.path));
  ASSERT_EQ(unlink(path.c_str()), 0);
  const int other = bindSocketFile(path);
  const ino_t othersSocket = inodeOf(path);
  service.reset();
  EXPECT_EQ(inodeOf(path), othersSocket);
  close(other);
}

TEST(Service, AFileThatIsNotASocketIsNeverReplaced) {
  TempDir dir;
  std::ofstream(dir.path + "/app.server") << "precious";
  EXPECT_NE(errorOf([&] { Service::registerName("app.server", makePing(), inDirectory(dir.path)); }), "");
  std::ifstream kept(dir.path + "/app.server");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "precious");
}

TEST(Service, NamesThatCouldLeaveTheDirectoryAreRefused) {
  TempDir dir;
  for (const char* name : {"../escape", "a/b", "", ".hidden", "spaces are bad"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(errorOf([&] { Service::registerName(name, makePing(), inDirectory(dir.path)); }), "");
  }
}

TEST(Service, DirectoryOfAnotherUserIsRefused) {
  TempDir dir;
  // The directory belongs to us; expecting another user makes it "someone else's".
  ServiceOptions options = inDirectory(dir.path);
  options.expectedUid = getuid() + 1;
  std::string why = errorOf([&] { Service::registerName("app.server", makePing(), options); });
  EXPECT_NE(why.find("belongs to user"), std::string::npos) << why;
  why = errorOf([&] { connectToService("app.server", options); });
  EXPECT_NE(why.find("belongs to user"), std::string::npos) << why;
}

TEST(Service, DefaultDirectoryIsCreatedPrivate) {
  TempDir runtime;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string savedValue = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  std::string directory = defaultServiceDirectory(getuid());
  ensurePrivateDirectory(directory, getuid());
  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(directory, runtime.path + "/ostrel-link");
  struct stat info {};
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Service, PeerOfAnotherUserIsDisconnectedAtOnce) {
  TempDir dir;
  std::vector<std::string> logged;
  auto previous = platform::setSystemLogSink([&](const std::string& line) { logged.push_back(line); });
  // No second user can be run here, so the peer check is told that we are somebody else.
  ServiceOptions options = inDirectory(dir.path);
  options.admitsPeer = [](uid_t uid) { return uid != getuid(); };
  platform::PlainMainLoop loop;
  auto service = Service::registerName("app.server", makePing(), options);
  service->attach(loop);
  auto client = connectToService("app.server", inDirectory(dir.path));
  loop.servePending(0.5);
  EXPECT_THROW(client->rootProxy()->call("ping"), LinkError);
  EXPECT_FALSE(client->isValid());
  EXPECT_EQ(service->connectionCount(), 0u);
  platform::setSystemLogSink(previous);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("refused a connection from user"), std::string::npos);
}

}  // namespace
}  // namespace hostlink
