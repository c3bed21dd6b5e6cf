// Named services: a server registers a root object under a service name; clients look the
// name up and connect. Names map to Unix-domain sockets in a private per-user directory, and
// both ends check that the peer runs as the expected user. A server holds the name's lock file
// ("<name>.lock" beside the socket) for as long as it lives, so two servers starting at once
// cannot both take the name, and a socket found while nobody holds the lock is one a dead
// server left.
#pragma once

#include "hostlink/Connection.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace hostlink {

struct ServiceOptions {
  // The user both ends must run as; the service directory must belong to this user too.
  uid_t expectedUid = static_cast<uid_t>(-1);  // -1: the real user id of this process
  // The directory holding the sockets; empty: the per-user default (see serviceDirectory).
  std::string directory;
  Limits limits;
  // Whether a peer running as `uid` may stay connected; empty: only the expected user. A
  // seam for tests, which cannot run a second user.
  std::function<bool(uid_t uid)> admitsPeer;
  // Connections one user may hold open at once; more are refused, so that one misbehaving
  // client cannot take every descriptor of the process.
  size_t maxConnectionsPerUser = 32;
  // How long the listener rests after accepting failed for want of descriptors or memory:
  // the failure repeats until something is freed, and retrying at once would spin.
  double acceptPauseSeconds = 1.0;
};

// $XDG_RUNTIME_DIR/ostrel-link when that is set, else /tmp/ostrel-link-<uid>.
std::string defaultServiceDirectory(uid_t uid);
// Creates `path` with mode 0700 when missing; throws LinkError when it is not a real
// directory, belongs to another user than `uid`, or cannot be made private.
void ensurePrivateDirectory(const std::string& path, uid_t uid);
// The socket path of a service name; throws LinkError for a name that could leave the
// directory or is otherwise unusable (allowed: letters, digits, '.', '_', '-').
std::string socketPathFor(const std::string& directory, const std::string& name);

class Service {
 public:
  // Registers `name`; every connection serves `root` as its object 0. Throws LinkError with
  // the reason when the name is taken by a running server or the directory is unsafe. A
  // socket left behind by a server that died is replaced; one something still listens on never.
  static std::unique_ptr<Service> registerName(const std::string& name, std::shared_ptr<ExportedObject> root,
                                               ServiceOptions options = {});
  // Removes the socket (unless another server's socket has taken its path since) and lets go of
  // the name.
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // One descriptor for the listener and every connection: readable when anything is.
  int fd() const { return pollFd_; }
  // Accepts waiting clients and serves every connection that has input, without waiting.
  void serveReady();
  // Watches fd() on `loop` for the life of the service; the loop must outlive the service.
  void attach(platform::MainLoop& loop);

  size_t connectionCount() const;  // live connections
  const std::string& socketPath() const { return socketPath_; }

 private:
  Service(std::string socketPath, int listenFd, int nameLockFd, std::shared_ptr<ExportedObject> root,
          ServiceOptions options);
  void acceptClients();
  // Unlinks the socket's path when it is still the file this service bound.
  void removeOwnSocket() const;
  // Accepting failed for a reason that repeats until resources are freed.
  void pauseAccepting(int error);
  void resumeAccepting();
  bool admits(const ucred& peer);
  size_t connectionsOf(uid_t uid) const;

  std::string socketPath_;
  int listenFd_;
  // The socket's file as bound, so that the end removes its own file and no other.
  dev_t socketDevice_ = 0;
  ino_t socketInode_ = 0;
  int nameLockFd_;
  int pollFd_;
  std::shared_ptr<ExportedObject> root_;
  ServiceOptions options_;
  uint64_t nextConnection_ = 1;
  struct Client {
    std::shared_ptr<Connection> connection;
    uid_t uid;
  };
  std::map<uint64_t, Client> connections_;
  platform::MainLoop* loop_ = nullptr;
  uint64_t watch_ = 0;
  // One log line per episode of trouble, not one per attempt.
  bool acceptPaused_ = false;
  bool acceptTroubleLogged_ = false;
  bool capLogged_ = false;
  uint64_t resumeTimer_ = 0;
};

// Connects to the service `name`; throws LinkError when there is none or its server runs as
// another user.
std::shared_ptr<Connection> connectToService(const std::string& name, ServiceOptions options = {});

}  // namespace hostlink
