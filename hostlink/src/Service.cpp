#include "hostlink/Service.h"

#include "platform/SystemLog.h"
#include "platform/MainLoop.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace hostlink {

namespace {

constexpr uint64_t kListenerKey = 0;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

uid_t resolveUid(const ServiceOptions& options) {
  return options.expectedUid == static_cast<uid_t>(-1) ? getuid() : options.expectedUid;
}

std::string resolveDirectory(const ServiceOptions& options, uid_t uid) {
  std::string directory = options.directory.empty() ? defaultServiceDirectory(uid) : options.directory;
  ensurePrivateDirectory(directory, uid);
  return directory;
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw LinkError("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// A descriptor that closes itself unless released.
struct OwnedFd {
  int fd;
  explicit OwnedFd(int descriptor) : fd(descriptor) {}
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
  OwnedFd(OwnedFd&& other) noexcept : fd(other.release()) {}
  OwnedFd& operator=(OwnedFd&&) = delete;
  int release() { return std::exchange(fd, -1); }
};

struct SocketFd : OwnedFd {
  SocketFd() : OwnedFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd < 0) throw LinkError(errnoText("socket"));
  }
};

std::string alreadyRegistered(const std::string& name) {
  return "the service name \"" + name + "\" is already registered by a running server";
}

// Takes the lock of the name whose socket is `path`, held until the descriptor closes: when
// the server ends, however it ends (a kill included), the name is free again.
OwnedFd lockName(const std::string& path, const std::string& name) {
  const std::string lockPath = path + ".lock";
  OwnedFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.fd < 0) throw LinkError(errnoText("cannot open " + lockPath));
  while (flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) throw LinkError(alreadyRegistered(name));
    throw LinkError(errnoText("cannot lock " + lockPath));
  }
  return lock;
}

bool connectTo(int fd, const std::string& path) {
  sockaddr_un address = addressOf(path);
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void makeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throw LinkError(errnoText("fcntl"));
}

ucred peerOf(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) throw LinkError(errnoText("SO_PEERCRED"));
  return credentials;
}

// Binds the listening socket, replacing a socket whose server has died; the caller holds the
// name's lock, so no other server is between its bind and its listen there. Whatever still
// listens on the socket (a server of another build, say) keeps it: registration fails.
void bindReplacingStale(int fd, const std::string& path, const std::string& name) {
  sockaddr_un address = addressOf(path);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
  if (errno != EADDRINUSE) throw LinkError(errnoText("cannot bind " + path));
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) throw LinkError(errnoText("cannot inspect " + path));
  if (!S_ISSOCK(info.st_mode)) throw LinkError(path + " exists and is not a socket; not replacing it");
  SocketFd probe;
  if (connectTo(probe.fd, path)) throw LinkError(alreadyRegistered(name));
  if (errno != ECONNREFUSED) throw LinkError(errnoText("cannot probe " + path));
  platform::systemLog("link: replacing the stale socket of a server that died: " + path);
  if (unlink(path.c_str()) != 0) throw LinkError(errnoText("cannot remove " + path));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw LinkError(errnoText("cannot bind " + path));
}

}  // namespace

std::string defaultServiceDirectory(uid_t uid) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/ostrel-link";
  return "/tmp/ostrel-link-" + std::to_string(uid);
}

void ensurePrivateDirectory(const std::string& path, uid_t uid) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw LinkError(errnoText("cannot create " + path));
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) throw LinkError(errnoText("cannot inspect " + path));
  if (!S_ISDIR(info.st_mode)) throw LinkError(path + " is not a directory");
  if (info.st_uid != uid)
    throw LinkError("refusing " + path + ": it belongs to user " + std::to_string(info.st_uid) + ", not " +
                    std::to_string(uid));
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
    throw LinkError(errnoText("cannot make " + path + " private"));
}

std::string socketPathFor(const std::string& directory, const std::string& name) {
  bool usable = !name.empty() && name.size() <= 100 && name[0] != '.' &&
                std::all_of(name.begin(), name.end(), [](char c) {
                  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '-';
                });
  if (!usable) throw LinkError("unusable service name \"" + name + "\"");
  return directory + "/" + name;
}

std::unique_ptr<Service> Service::registerName(const std::string& name, std::shared_ptr<ExportedObject> root,
                                               ServiceOptions options) {
  uid_t uid = resolveUid(options);
  std::string path = socketPathFor(resolveDirectory(options, uid), name);
  OwnedFd nameLock = lockName(path, name);
  SocketFd listener;
  bindReplacingStale(listener.fd, path, name);
  if (listen(listener.fd, 64) != 0) {
    const std::string why = errnoText("listen");
    unlink(path.c_str());
    throw LinkError(why);
  }
  makeNonBlocking(listener.fd);
  options.expectedUid = uid;
  return std::unique_ptr<Service>(
      new Service(path, listener.release(), nameLock.release(), std::move(root), std::move(options)));
}

Service::Service(std::string socketPath, int listenFd, int nameLockFd, std::shared_ptr<ExportedObject> root,
                 ServiceOptions options)
    : socketPath_(std::move(socketPath)),
      listenFd_(listenFd),
      nameLockFd_(nameLockFd),
      pollFd_(epoll_create1(EPOLL_CLOEXEC)),
      root_(std::move(root)),
      options_(std::move(options)) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerKey;
  struct stat bound {};
  if (lstat(socketPath_.c_str(), &bound) == 0) {
    socketDevice_ = bound.st_dev;
    socketInode_ = bound.st_ino;
  }
  if (pollFd_ < 0 || epoll_ctl(pollFd_, EPOLL_CTL_ADD, listenFd_, &event) != 0) {
    std::string why = errnoText("epoll");
    close(listenFd_);
    removeOwnSocket();
    close(nameLockFd_);
    if (pollFd_ >= 0) close(pollFd_);
    throw LinkError(why);
  }
}

void Service::removeOwnSocket() const {
  struct stat found {};
  if (lstat(socketPath_.c_str(), &found) == 0 && found.st_dev == socketDevice_ && found.st_ino == socketInode_)
    unlink(socketPath_.c_str());
}

Service::~Service() {
  if (loop_) {
    loop_->unwatch(watch_);
    if (resumeTimer_) loop_->cancelTimer(resumeTimer_);
  }
  close(listenFd_);
  // The file goes before the name is free, so that the next server never finds this one's.
  removeOwnSocket();
  close(nameLockFd_);
  auto connections = std::move(connections_);
  for (auto& [id, client] : connections) client.connection->invalidate("service closed");
  close(pollFd_);
}

void Service::attach(platform::MainLoop& loop) {
  if (loop_) loop_->unwatch(watch_);
  loop_ = &loop;
  watch_ = loop.watchReadable(pollFd_, [this] { serveReady(); });
  for (auto& [key, client] : connections_) client.connection->serveOn(loop);
}

size_t Service::connectionCount() const {
  return std::count_if(connections_.begin(), connections_.end(),
                       [](const auto& entry) { return entry.second.connection->isValid(); });
}

bool Service::admits(const ucred& peer) {
  bool admitted = options_.admitsPeer ? options_.admitsPeer(peer.uid) : peer.uid == options_.expectedUid;
  if (!admitted) {
    platform::systemLog("link: refused a connection from user " + std::to_string(peer.uid) + " (process " +
                        std::to_string(peer.pid) + ")");
    return false;
  }
  if (connectionsOf(peer.uid) >= options_.maxConnectionsPerUser) {
    if (!capLogged_)
      platform::systemLog("link: user " + std::to_string(peer.uid) + " already holds " +
                          std::to_string(options_.maxConnectionsPerUser) + " connections; refusing more");
    capLogged_ = true;
    return false;
  }
  return true;
}

size_t Service::connectionsOf(uid_t uid) const {
  return std::count_if(connections_.begin(), connections_.end(), [uid](const auto& entry) {
    return entry.second.uid == uid && entry.second.connection->isValid();
  });
}

void Service::acceptClients() {
  for (;;) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      pauseAccepting(errno);
      return;
    }
    acceptTroubleLogged_ = false;
    ucred peer{};
    try {
      peer = peerOf(fd);
    } catch (const LinkError& e) {
      platform::systemLog(std::string("link: refused a connection: ") + e.what());
      close(fd);
      continue;
    }
    if (!admits(peer)) {
      close(fd);
      continue;
    }
    uint64_t key = nextConnection_++;
    auto connection = Connection::adopt(fd, "client process " + std::to_string(peer.pid), options_.limits);
    connection->setRootObject(root_);
    if (loop_) connection->serveOn(*loop_);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = key;
    epoll_ctl(pollFd_, EPOLL_CTL_ADD, fd, &event);
    // Still open while observers run, so it can leave the poll set; the entry itself is
    // dropped on the next round, never from inside the dying connection's own call.
    connection->addDeathObserver([this, fd](const std::string&) {
      epoll_ctl(pollFd_, EPOLL_CTL_DEL, fd, nullptr);
      capLogged_ = false;
    });
    connections_.emplace(key, Client{connection, peer.uid});
  }
}

// Out of descriptors (or memory), the listener stays readable and every attempt fails at once:
// it leaves the poll set for a while, so that the loop neither spins nor floods the log, and
// the clients already connected are served meanwhile.
void Service::pauseAccepting(int error) {
  if (!acceptTroubleLogged_)
    platform::systemLog(std::string("link: cannot accept clients (") + std::strerror(error) +
                        "); trying again every " + std::to_string(options_.acceptPauseSeconds) + " s");
  acceptTroubleLogged_ = true;
  bool exhausted = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
  if (!exhausted || !loop_ || acceptPaused_) return;
  epoll_ctl(pollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
  acceptPaused_ = true;
  resumeTimer_ = loop_->startTimer(options_.acceptPauseSeconds, false, [this] { resumeAccepting(); });
}

void Service::resumeAccepting() {
  resumeTimer_ = 0;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerKey;
  epoll_ctl(pollFd_, EPOLL_CTL_ADD, listenFd_, &event);
  acceptPaused_ = false;
  acceptClients();
}

void Service::serveReady() {
  epoll_event events[32];
  int ready = epoll_wait(pollFd_, events, 32, 0);
  for (int i = 0; i < ready; ++i) {
    uint64_t key = events[i].data.u64;
    if (key == kListenerKey) {
      acceptClients();
      continue;
    }
    auto found = connections_.find(key);
    if (found == connections_.end()) continue;
    auto connection = found->second.connection;
    connection->serveReady();
  }
  std::erase_if(connections_, [](const auto& entry) { return !entry.second.connection->isValid(); });
}

std::shared_ptr<Connection> connectToService(const std::string& name, ServiceOptions options) {
  uid_t uid = resolveUid(options);
  std::string path = socketPathFor(resolveDirectory(options, uid), name);
  SocketFd socketFd;
  if (!connectTo(socketFd.fd, path)) throw LinkError(errnoText("no service \"" + name + "\" at " + path));
  ucred server = peerOf(socketFd.fd);
  if (server.uid != uid)
    throw LinkError("the service \"" + name + "\" runs as user " + std::to_string(server.uid) + "; refusing it");
  makeNonBlocking(socketFd.fd);
  return Connection::adopt(socketFd.release(), "service " + name, options.limits);
}

}  // namespace hostlink
