// One end of a link: a connected Unix-domain socket with the objects this side exports on it
// and proxies for the peer's objects. Every call is synchronous and two-way; while a call
// waits for its answer the connection keeps serving the peer's incoming calls on the same
// thread, so call-backs nest to any depth. The connection is single-threaded: it is used from
// the thread that serves it (the main thread in the application).
#pragma once

#include "hostlink/ExportedObject.h"
#include "hostlink/Wire.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace platform {
class MainLoop;
}

namespace hostlink {

struct Limits {
  uint32_t maxMessageBytes = wire::kMaxBodySize;
  // Incoming messages buffered while this side waits to send; more means a flooding peer.
  size_t maxQueuedMessages = 256;
  // Bytes held for messages received but not yet served, the one being received included.
  size_t maxQueuedBytes = size_t(wire::kMaxBodySize) + (64u << 20);
  int maxNesting = 64;               // call-backs within call-backs
  // A peer that does not answer a call (or stops reading) within this is declared dead. While
  // a call waits, only this connection is served, so the application keeps it short.
  double replyTimeoutSeconds = 120;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using DeathObserver = std::function<void(const std::string& reason)>;

  // Takes ownership of a connected socket; `peer` names the peer in log lines.
  static std::shared_ptr<Connection> adopt(int fd, std::string peer, Limits limits = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The descriptor to watch for readability (invalid, -1, once the connection died).
  int fd() const { return fd_; }
  // Serves every message that has arrived, without waiting.
  void serveReady();
  // Watches the descriptor on `loop` until the connection dies, and serves there.
  void attach(platform::MainLoop& loop);
  // The loop that serves this connection when something else watches its descriptor (a
  // service's shared one). Calls the peer sent together with an answer are read off the
  // socket with it, so no readiness announces them; the connection posts their serving here.
  void serveOn(platform::MainLoop& loop) { loop_ = &loop; }

  // Object 0 is the root object: what the peer reaches first.
  void setRootObject(std::shared_ptr<ExportedObject> root);
  // Exports an object; the reference is what an argument carries to name it.
  ObjectRef exportObject(std::shared_ptr<ExportedObject> object);
  std::shared_ptr<Proxy> rootProxy();
  std::shared_ptr<Proxy> proxyFor(ObjectRef peerObject);

  // Sends a call and waits for its answer, serving incoming calls meanwhile. Throws LinkError
  // when the connection is dead or dies, or the peer answers an error.
  wire::Reply call(const wire::Call& call);

  bool isValid() const { return fd_ >= 0; }
  const std::string& peer() const { return peer_; }
  // Closes the connection and tells the observers why; later calls raise.
  void invalidate(const std::string& reason);
  // Observers run once, when the connection dies.
  uint64_t addDeathObserver(DeathObserver observer);
  void removeDeathObserver(uint64_t id);
  // True the first time it is asked about `topic` on this connection: for log lines that a
  // misbehaving peer could otherwise repeat without end.
  bool firstTime(const std::string& topic) { return notedTopics_.insert(topic).second; }

 private:
  Connection(int fd, std::string peer, Limits limits);

  struct Incoming {
    wire::Header header;
    std::shared_ptr<uint8_t[]> body;
  };

  // Reads what the socket has; when `waitSeconds` > 0 first waits that long for data.
  // Answers false once the connection is dead.
  bool pumpInput(double waitSeconds);
  bool acceptHeader(const uint8_t* bytes);
  std::shared_ptr<uint8_t[]> bodyBuffer(size_t size);
  Incoming takeFromInbox();
  wire::Reply awaitReply(uint32_t callId, const wire::Call& call);
  void serveLeftBehindLater();
  void send(const wire::Frame& frame);
  void dispatch(const Incoming& message);
  void answerError(uint32_t callId, const std::string& why);
  void serveInbox();

  int fd_;
  std::string peer_;
  Limits limits_;

  // Input assembly: a staging buffer for small messages, the body being filled for large ones.
  std::vector<uint8_t> staging_;
  size_t stagingStart_ = 0, stagingEnd_ = 0;
  bool haveHeader_ = false;
  wire::Header pendingHeader_;
  std::shared_ptr<uint8_t[]> pendingBody_;
  size_t pendingFilled_ = 0;
  // The last large body, taken again once nothing views it any more: fresh memory for every
  // vertex block would cost a page fault per 4 KiB, more than the copy from the socket.
  std::shared_ptr<uint8_t[]> spareBody_;
  size_t spareCapacity_ = 0;
  std::deque<Incoming> inbox_;
  size_t queuedBytes_ = 0;  // bodies in inbox_ plus the one being filled

  uint32_t nextCallId_ = 1;
  int waitingCalls_ = 0;
  int dispatchDepth_ = 0;
  platform::MainLoop* loop_ = nullptr;
  bool servePosted_ = false;

  std::map<uint32_t, std::shared_ptr<ExportedObject>> exports_;
  uint32_t nextExportId_ = 1;
  std::map<uint64_t, DeathObserver> deathObservers_;
  uint64_t nextObserverId_ = 1;
  std::set<std::string> notedTopics_;
};

// The peer's object as this side calls it (connectionForProxy: connection()).
class Proxy {
 public:
  Proxy(std::shared_ptr<Connection> connection, uint32_t object)
      : connection_(std::move(connection)), object_(object) {}

  // Arguments by value; see Connection::call.
  wire::Reply call(const std::string& selector, std::vector<Value> args = {});
  // Arguments with by-address ones among them.
  wire::Reply callWith(const std::string& selector, std::vector<wire::Argument> args);

  Connection& connection() const { return *connection_; }
  const std::shared_ptr<Connection>& sharedConnection() const { return connection_; }
  uint32_t object() const { return object_; }

 private:
  std::shared_ptr<Connection> connection_;
  uint32_t object_;
};

}  // namespace hostlink
