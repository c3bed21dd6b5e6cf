#include "hostlink/Connection.h"

#include "platform/SystemLog.h"
#include "platform/MainLoop.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

namespace hostlink {

namespace {

constexpr size_t kStagingSize = 64 * 1024;
constexpr size_t kMaxRecycledBody = 256u << 20;  // larger bodies are rare; give their memory back

using Clock = std::chrono::steady_clock;

double secondsUntil(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// Waits for `events` on fd for at most `seconds`; answers the revents (0 on time-out).
short waitFor(int fd, short events, double seconds) {
  pollfd entry{fd, events, 0};
  int timeoutMs = static_cast<int>(std::clamp(std::ceil(seconds * 1000.0), 0.0, double(INT_MAX)));
  for (;;) {
    int ready = poll(&entry, 1, timeoutMs);
    if (ready >= 0) return ready == 0 ? 0 : entry.revents;
    if (errno != EINTR) return POLLERR;
  }
}

// Decrements on leaving scope, however the scope is left.
struct DepthGuard {
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  int& depth_;
};

}  // namespace

std::shared_ptr<Connection> Connection::adopt(int fd, std::string peer, Limits limits) {
  return std::shared_ptr<Connection>(new Connection(fd, std::move(peer), limits));
}

Connection::Connection(int fd, std::string peer, Limits limits)
    : fd_(fd), peer_(std::move(peer)), limits_(limits), staging_(kStagingSize) {}

Connection::~Connection() { invalidate("connection released"); }

void Connection::attach(platform::MainLoop& loop) {
  if (!isValid()) return;
  serveOn(loop);
  std::weak_ptr<Connection> weak = shared_from_this();
  auto watch = loop.watchReadable(fd_, [weak] {
    if (auto connection = weak.lock()) connection->serveReady();
  });
  addDeathObserver([&loop, watch](const std::string&) { loop.unwatch(watch); });
}

void Connection::setRootObject(std::shared_ptr<ExportedObject> root) { exports_[0] = std::move(root); }

ObjectRef Connection::exportObject(std::shared_ptr<ExportedObject> object) {
  uint32_t id = nextExportId_++;
  exports_[id] = std::move(object);
  return {id};
}

std::shared_ptr<Proxy> Connection::rootProxy() { return proxyFor(ObjectRef{0}); }

std::shared_ptr<Proxy> Connection::proxyFor(ObjectRef peerObject) {
  return std::make_shared<Proxy>(shared_from_this(), peerObject.id);
}

uint64_t Connection::addDeathObserver(DeathObserver observer) {
  uint64_t id = nextObserverId_++;
  deathObservers_.emplace(id, std::move(observer));
  return id;
}

void Connection::removeDeathObserver(uint64_t id) { deathObservers_.erase(id); }

void Connection::invalidate(const std::string& reason) {
  if (!isValid()) return;
  int fd = fd_;
  fd_ = -1;
  inbox_.clear();
  pendingBody_.reset();
  haveHeader_ = false;
  queuedBytes_ = 0;
  auto observers = std::move(deathObservers_);
  deathObservers_.clear();
  // Observers still see the descriptor open, so they can take it off their poll sets.
  for (auto& [id, observer] : observers) {
    try {
      observer(reason);
    } catch (const std::exception& e) {
      platform::systemLog("link: a death observer of " + peer_ + " failed: " + e.what());
    }
  }
  close(fd);
}

std::shared_ptr<uint8_t[]> Connection::bodyBuffer(size_t size) {
  if (size < kStagingSize || size > kMaxRecycledBody) return std::shared_ptr<uint8_t[]>(new uint8_t[size]);
  if (spareBody_ && spareBody_.use_count() == 1 && spareCapacity_ >= size) return spareBody_;
  spareBody_ = std::shared_ptr<uint8_t[]>(new uint8_t[size]);
  spareCapacity_ = size;
  return spareBody_;
}

bool Connection::acceptHeader(const uint8_t* bytes) {
  try {
    pendingHeader_ = wire::decodeHeader(std::span<const uint8_t, wire::kHeaderSize>(bytes, wire::kHeaderSize),
                                        limits_.maxMessageBytes);
  } catch (const wire::DecodeError& e) {
    // The stream cannot be re-synchronised after a bad header: answer if it looked like a
    // call, then drop the connection.
    if (bytes[4] == static_cast<uint8_t>(wire::Kind::Call)) {
      uint32_t callId = uint32_t(bytes[8]) | uint32_t(bytes[9]) << 8 | uint32_t(bytes[10]) << 16 |
                        uint32_t(bytes[11]) << 24;
      answerError(callId, e.what());
    } else {
      platform::systemLog("link: bad message from " + peer_ + ": " + e.what());
    }
    invalidate(std::string("bad message: ") + e.what());
    return false;
  }
  if (queuedBytes_ + pendingHeader_.bodySize > limits_.maxQueuedBytes) {
    platform::systemLog("link: " + peer_ + " sends more data than it waits for");
    invalidate("too much queued data");
    return false;
  }
  try {
    pendingBody_ = bodyBuffer(pendingHeader_.bodySize);
  } catch (const std::bad_alloc&) {
    // One peer's large message must not end the process; it ends that peer's connection.
    platform::systemLog("link: no memory for a message of " + std::to_string(pendingHeader_.bodySize) +
                        " bytes from " + peer_ + "; closing its connection");
    invalidate("out of memory");
    return false;
  }
  queuedBytes_ += pendingHeader_.bodySize;
  haveHeader_ = true;
  pendingFilled_ = 0;
  return true;
}

bool Connection::pumpInput(double waitSeconds) {
  if (!isValid()) return false;
  if (waitSeconds > 0 && waitFor(fd_, POLLIN, waitSeconds) == 0) return true;
  for (;;) {
    ssize_t got;
    bool direct = haveHeader_ && stagingStart_ == stagingEnd_ &&
                  pendingHeader_.bodySize - pendingFilled_ >= kStagingSize;
    if (direct) {
      // Large bodies go straight from the socket into their buffer: one copy in all.
      got = read(fd_, pendingBody_.get() + pendingFilled_, pendingHeader_.bodySize - pendingFilled_);
    } else {
      if (stagingEnd_ == staging_.size()) {
        std::memmove(staging_.data(), staging_.data() + stagingStart_, stagingEnd_ - stagingStart_);
        stagingEnd_ -= stagingStart_;
        stagingStart_ = 0;
      }
      got = read(fd_, staging_.data() + stagingEnd_, staging_.size() - stagingEnd_);
    }
    if (got == 0) {
      // What the peer sent before it closed is taken first: a server that quits in its answer
      // (quitApp:) sends the answer and the close together. The end of the stream stays
      // readable, so the next read sees it once the inbox is empty.
      if (!inbox_.empty()) return true;
      invalidate("peer closed the connection");
      return false;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      invalidate(std::string("read failed: ") + std::strerror(errno));
      return false;
    }
    if (direct) {
      pendingFilled_ += static_cast<size_t>(got);
    } else {
      stagingEnd_ += static_cast<size_t>(got);
    }

    for (;;) {
      if (!haveHeader_) {
        if (stagingEnd_ - stagingStart_ < wire::kHeaderSize) break;
        if (!acceptHeader(staging_.data() + stagingStart_)) return false;
        stagingStart_ += wire::kHeaderSize;
      }
      size_t take = std::min(pendingHeader_.bodySize - pendingFilled_, stagingEnd_ - stagingStart_);
      std::memcpy(pendingBody_.get() + pendingFilled_, staging_.data() + stagingStart_, take);
      pendingFilled_ += take;
      stagingStart_ += take;
      if (pendingFilled_ < pendingHeader_.bodySize) break;
      inbox_.push_back({pendingHeader_, std::move(pendingBody_)});
      haveHeader_ = false;
      if (inbox_.size() > limits_.maxQueuedMessages) {
        platform::systemLog("link: " + peer_ + " sends more messages than it waits for");
        invalidate("too many queued messages");
        return false;
      }
    }
    if (stagingStart_ == stagingEnd_) stagingStart_ = stagingEnd_ = 0;
  }
}

void Connection::send(const wire::Frame& frame) {
  auto iovecs = frame.iovecs();
  size_t index = 0;
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(limits_.replyTimeoutSeconds));
  while (index < iovecs.size()) {
    if (!isValid()) throw LinkError("connection to " + peer_ + " is dead");
    msghdr message{};
    message.msg_iov = iovecs.data() + index;
    message.msg_iovlen = std::min<size_t>(iovecs.size() - index, IOV_MAX);
    ssize_t sent = sendmsg(fd_, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        std::string why = std::string("write failed: ") + std::strerror(errno);
        invalidate(why);
        throw LinkError(why);
      }
      // While the peer's buffer is full, keep taking in what it sends so that two sides
      // writing at once cannot block each other.
      short ready = waitFor(fd_, POLLOUT | POLLIN, secondsUntil(deadline));
      if (ready == 0) {
        invalidate("peer stopped reading");
        throw LinkError("peer " + peer_ + " stopped reading");
      }
      if ((ready & POLLIN) && !pumpInput(0)) throw LinkError("connection to " + peer_ + " died while sending");
      continue;
    }
    auto left = static_cast<size_t>(sent);
    while (index < iovecs.size() && left >= iovecs[index].iov_len) left -= iovecs[index++].iov_len;
    if (left > 0) {
      iovecs[index].iov_base = static_cast<uint8_t*>(iovecs[index].iov_base) + left;
      iovecs[index].iov_len -= left;
    }
  }
}

void Connection::answerError(uint32_t callId, const std::string& why) {
  platform::systemLog("link: refused a call from " + peer_ + ": " + why);
  try {
    send(wire::encodeError(callId, why));
  } catch (const LinkError&) {
    // The connection died meanwhile; its observers have been told.
  }
}

void Connection::dispatch(const Incoming& message) {
  DepthGuard depth(dispatchDepth_);
  uint32_t callId = message.header.callId;
  std::shared_ptr<const void> keeper = message.body;
  wire::Call call;
  try {
    call = wire::decodeCall({message.body.get(), message.header.bodySize}, keeper);
  } catch (const wire::DecodeError& e) {
    return answerError(callId, std::string("malformed call: ") + e.what());
  } catch (const std::bad_alloc&) {
    return answerError(callId, "no memory to decode the call");
  }
  if (dispatchDepth_ > limits_.maxNesting)
    return answerError(callId, "calls nested more than " + std::to_string(limits_.maxNesting) + " deep");
  auto object = exports_.find(call.target);
  if (object == exports_.end()) return answerError(callId, "no object " + std::to_string(call.target));
  const Protocol& protocol = object->second->protocol();
  const MethodSpec* signature = protocol.find(call.selector);
  if (!signature) return answerError(callId, call.selector + " is not in protocol " + protocol.name());
  if (std::string why = checkArguments(*signature, call.args); !why.empty()) return answerError(callId, why);
  const ExportedObject::Method* method = object->second->method(call.selector);
  if (!method) return answerError(callId, call.selector + " is not implemented");

  // The handler may release the object (closing a document); keep it until the answer is out.
  auto keepObject = object->second;
  Invocation invocation(*this, *signature, call.args);
  wire::Reply reply;
  try {
    reply.result = (*method)(invocation);
  } catch (const std::exception& e) {
    return answerError(callId, call.selector + " raised: " + e.what());
  }
  if (!isValid()) return;
  if (std::string why = checkValue(signature->result, reply.result); !why.empty())
    return answerError(callId, "answer of " + call.selector + ": " + why);
  for (size_t i = 0; i < call.args.size(); ++i)
    if (signature->args[i].byAddress) reply.outValues.push_back(std::move(call.args[i].value));
  try {
    send(wire::encodeReply(callId, reply));
  } catch (const LinkError&) {
    // Died while answering; the observers know.
  }
}

Connection::Incoming Connection::takeFromInbox() {
  Incoming message = std::move(inbox_.front());
  inbox_.pop_front();
  queuedBytes_ -= message.header.bodySize;
  return message;
}

void Connection::serveReady() {
  auto self = shared_from_this();
  // Served from the loop: nothing a peer sends may escape into it. Each call's own failures
  // end in an error answer; what fails outside a call ends this connection alone.
  try {
    pumpInput(0);
    serveInbox();
  } catch (const std::exception& e) {
    platform::systemLog("link: serving " + peer_ + " failed: " + e.what() + "; closing its connection");
    invalidate(std::string("serving failed: ") + e.what());
  }
}

void Connection::serveInbox() {
  while (isValid() && !inbox_.empty()) {
    if (inbox_.front().header.kind != wire::Kind::Call) {
      if (waitingCalls_ > 0) return;  // the answer of a call further up the stack
      platform::systemLog("link: " + peer_ + " answered a call that was never made");
      invalidate("unexpected answer");
      return;
    }
    dispatch(takeFromInbox());
  }
}

// Any frame still serving or waiting on this connection drains the inbox when it gets control
// back; only the outermost call leaves calls behind with nobody to serve them.
void Connection::serveLeftBehindLater() {
  if (!isValid() || inbox_.empty() || waitingCalls_ > 0 || dispatchDepth_ > 0 || !loop_ || servePosted_) return;
  servePosted_ = true;
  std::weak_ptr<Connection> weak = shared_from_this();
  loop_->post([weak] {
    auto connection = weak.lock();
    if (!connection) return;
    connection->servePosted_ = false;
    connection->serveReady();
  });
}

wire::Reply Connection::call(const wire::Call& call) {
  auto self = shared_from_this();
  if (!isValid()) throw LinkError("connection to " + peer_ + " is dead");
  if (waitingCalls_ + dispatchDepth_ > 2 * limits_.maxNesting) throw LinkError("calls nested too deeply");
  uint32_t callId = nextCallId_++;
  if (nextCallId_ == 0) nextCallId_ = 1;

  // The socket is read dry while the answer is awaited, so the peer's calls that came with it
  // stay in the inbox without the descriptor ever turning readable for them. Whichever way
  // the call ends, they are handed to the loop.
  struct ServeLeftBehind {
    Connection& connection;
    ~ServeLeftBehind() { connection.serveLeftBehindLater(); }
  } leftBehind{*this};
  send(wire::encodeCall(callId, call));
  return awaitReply(callId, call);
}

wire::Reply Connection::awaitReply(uint32_t callId, const wire::Call& call) {
  DepthGuard waiting(waitingCalls_);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(limits_.replyTimeoutSeconds));
  for (;;) {
    while (isValid() && !inbox_.empty()) {
      Incoming message = takeFromInbox();
      if (message.header.kind == wire::Kind::Call) {
        dispatch(message);
        continue;
      }
      if (message.header.callId != callId) {
        invalidate("answer out of order");
        throw LinkError("peer " + peer_ + " answered out of order");
      }
      std::span<const uint8_t> body(message.body.get(), message.header.bodySize);
      try {
        if (message.header.kind == wire::Kind::Error)
          throw LinkError(call.selector + " failed at " + peer_ + ": " + wire::decodeError(body));
        return wire::decodeReply(body, message.body);
      } catch (const wire::DecodeError& e) {
        invalidate(std::string("malformed answer: ") + e.what());
        throw LinkError("malformed answer to " + call.selector + ": " + e.what());
      } catch (const std::bad_alloc&) {
        throw LinkError("no memory to decode the answer to " + call.selector);
      }
    }
    if (!isValid()) throw LinkError("connection to " + peer_ + " died during " + call.selector);
    double left = secondsUntil(deadline);
    if (left <= 0) {
      invalidate("no answer to " + call.selector);
      throw LinkError("no answer to " + call.selector + " from " + peer_);
    }
    pumpInput(left);
  }
}

wire::Reply Proxy::call(const std::string& selector, std::vector<Value> args) {
  std::vector<wire::Argument> arguments;
  arguments.reserve(args.size());
  for (auto& value : args) arguments.push_back({std::move(value), false});
  return callWith(selector, std::move(arguments));
}

wire::Reply Proxy::callWith(const std::string& selector, std::vector<wire::Argument> args) {
  return connection_->call({object_, selector, std::move(args)});
}

}  // namespace hostlink
