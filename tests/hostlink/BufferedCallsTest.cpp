// A peer may answer a call and send its next calls in the same write. The connection reads
// the socket dry while it waits for the answer, so those calls sit in its inbox with nothing
// left on the descriptor to wake the loop; they must still be served by the loop alone.
#include "LinkTestSupport.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace hostlink {
namespace {

using testing::TempDir;

const Protocol& relayProtocol() {
  static const Protocol protocol("Relay", {
                                              {"echo:", {{types::String}}, types::String},
                                              {"askBack", {}, types::String},
                                              {"register:", {{types::Object}}, types::Void},
                                          });
  return protocol;
}

std::vector<uint8_t> bytesOf(const wire::Frame& frame) {
  std::vector<uint8_t> bytes;
  for (const iovec& part : frame.iovecs()) {
    auto* start = static_cast<const uint8_t*>(part.iov_base);
    bytes.insert(bytes.end(), start, start + part.iov_len);
  }
  return bytes;
}

wire::Frame echoCall(uint32_t callId, const std::string& text) {
  return wire::encodeCall(callId, {0, "echo:", {{text, false}}});
}

wire::Frame textReply(uint32_t callId, const std::string& text) { return wire::encodeReply(callId, {text, {}}); }

// Everything in one write(), as a peer that answers and calls at once would send it.
void writeAtOnce(int fd, const std::vector<wire::Frame>& frames) {
  std::vector<uint8_t> bytes;
  for (const auto& frame : frames) {
    auto part = bytesOf(frame);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The frames the connection has written to the peer's end so far, without waiting.
struct SentFrames {
  std::vector<uint32_t> repliedIds;
  std::vector<std::string> calledSelectors;
  bool peerClosed = false;
};

SentFrames drain(int fd) {
  SentFrames sent;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (;;) {
    ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) sent.peerClosed = true;
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  size_t at = 0;
  while (bytes.size() - at >= wire::kHeaderSize) {
    auto header = wire::decodeHeader(std::span<const uint8_t, wire::kHeaderSize>(bytes.data() + at, wire::kHeaderSize));
    if (bytes.size() - at - wire::kHeaderSize < header.bodySize) break;
    std::span<const uint8_t> body(bytes.data() + at + wire::kHeaderSize, header.bodySize);
    if (header.kind == wire::Kind::Reply) sent.repliedIds.push_back(header.callId);
    if (header.kind == wire::Kind::Call) sent.calledSelectors.push_back(wire::decodeCall(body, nullptr).selector);
    at += wire::kHeaderSize + header.bodySize;
  }
  EXPECT_EQ(at, bytes.size()) << "a frame was cut short";
  return sent;
}

// Serving rounds that never wait: only what the loop already knows about gets served.
void serveRounds(platform::PlainMainLoop& loop, int rounds = 8) {
  for (int i = 0; i < rounds; ++i) loop.servePending(0);
}

// A connected socket pair: `end` goes to a connection, `peer` is driven by hand.
struct SocketPair {
  int end = -1, peer = -1;
  SocketPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    EXPECT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    end = fds[0];
    peer = fds[1];
  }
  ~SocketPair() { close(peer); }
};

// A connection on a plain loop facing a hand-driven peer. Its root echoes, and on askBack calls
// the peer's root echo: in turn; `served` lists what it served.
struct HandDrivenLink {
  platform::PlainMainLoop loop;
  SocketPair socket;
  std::vector<std::string> served;
  std::shared_ptr<Connection> connection;

  HandDrivenLink() {
    Limits limits;
    limits.replyTimeoutSeconds = 5;  // a broken connection fails the test instead of hanging it
    connection = Connection::adopt(socket.end, "hand-driven peer", limits);
    auto root = std::make_shared<ExportedObject>(relayProtocol());
    root->on("echo:", [this](Invocation& call) -> Value {
      served.push_back(call.as<std::string>(0));
      return call.as<std::string>(0);
    });
    root->on("askBack", [this](Invocation& call) -> Value {
      served.push_back("askBack");
      return valueAs<std::string>(call.connection().rootProxy()->call("echo:", {std::string("back")}).result);
    });
    connection->setRootObject(root);
    connection->attach(loop);
  }
  ~HandDrivenLink() { connection.reset(); }

  std::string callEcho() {
    return valueAs<std::string>(connection->rootProxy()->call("echo:", {std::string("first")}).result);
  }
};

struct Script {
  const char* name;
  // What the peer has sent by the time the connection's first call (id 1) waits for its answer.
  std::vector<wire::Frame> peerSends;
  bool callFails;
  std::vector<std::string> servedInOrder;
  std::vector<uint32_t> answeredIds;
};

std::vector<Script> scripts() {
  std::vector<Script> all;
  all.push_back({"one call behind the answer", {}, false, {"next"}, {50}});
  all.back().peerSends.push_back(textReply(1, "answer"));
  all.back().peerSends.push_back(echoCall(50, "next"));

  all.push_back({"three calls behind the answer", {}, false, {"a", "b", "c"}, {50, 51, 52}});
  all.back().peerSends.push_back(textReply(1, "answer"));
  for (uint32_t id : {50u, 51u, 52u}) all.back().peerSends.push_back(echoCall(id, std::string(1, char('a' + id - 50))));

  all.push_back({"a call behind an error answer", {}, true, {"next"}, {50}});
  all.back().peerSends.push_back(wire::encodeError(1, "refused"));
  all.back().peerSends.push_back(echoCall(50, "next"));

  // The peer calls in while the call waits; that call-back's own call (id 2) is answered, then
  // the outer call, then the next call comes.
  all.push_back({"a call behind a nested call-back", {}, false, {"askBack", "next"}, {50, 51}});
  all.back().peerSends.push_back(wire::encodeCall(50, {0, "askBack", {}}));
  all.back().peerSends.push_back(textReply(2, "back"));
  all.back().peerSends.push_back(textReply(1, "answer"));
  all.back().peerSends.push_back(echoCall(51, "next"));
  return all;
}

TEST(LeftBehindCalls, CallsThatArriveWithAnAnswerAreServedByTheLoopAlone) {
  for (const Script& script : scripts()) {
    SCOPED_TRACE(script.name);
    HandDrivenLink link;
    writeAtOnce(link.socket.peer, script.peerSends);

    if (script.callFails) {
      EXPECT_THROW(link.callEcho(), LinkError);
    } else {
      EXPECT_EQ(link.callEcho(), "answer");
    }
    serveRounds(link.loop);

    EXPECT_EQ(link.served, script.servedInOrder);
    EXPECT_EQ(drain(link.socket.peer).repliedIds, script.answeredIds);
    EXPECT_TRUE(link.connection->isValid());
  }
}

TEST(LeftBehindCalls, AnAnswerThatTheCloseFollowsAtOnceIsStillTaken) {
  // A server that quits in its answer (quitApp:): the answer and the end of the link arrive in
  // one read.
  HandDrivenLink link;
  writeAtOnce(link.socket.peer, {textReply(1, "answer")});
  ASSERT_EQ(shutdown(link.socket.peer, SHUT_WR), 0);
  EXPECT_EQ(link.callEcho(), "answer");
  serveRounds(link.loop);
  EXPECT_FALSE(link.connection->isValid());
}

TEST(LeftBehindCalls, AreServedWhenTheCallWasMadeWhileServingAnotherLink) {
  // The call is the outermost one on its own link even though the loop is inside the other
  // link's service at the time.
  HandDrivenLink link;
  SocketPair otherSocket;
  auto other = Connection::adopt(otherSocket.end, "second peer");
  auto relay = std::make_shared<ExportedObject>(relayProtocol());
  relay->on("askBack", [&link](Invocation&) -> Value {
    // The peer's answer and its next call are ready the moment the call goes out.
    writeAtOnce(link.socket.peer, {textReply(1, "answer"), echoCall(60, "next")});
    return link.callEcho();
  });
  other->setRootObject(relay);
  other->attach(link.loop);

  writeAtOnce(otherSocket.peer, {wire::encodeCall(40, {0, "askBack", {}})});
  serveRounds(link.loop);

  EXPECT_EQ(drain(otherSocket.peer).repliedIds, std::vector<uint32_t>{40});
  EXPECT_EQ(link.served, std::vector<std::string>{"next"});
  EXPECT_EQ(drain(link.socket.peer).repliedIds, std::vector<uint32_t>{60});
  other.reset();
}

TEST(LeftBehindCalls, AReleasedConnectionServesNothingMore) {
  HandDrivenLink link;
  writeAtOnce(link.socket.peer, {textReply(1, "answer"), echoCall(50, "next")});
  EXPECT_EQ(link.callEcho(), "answer");
  link.connection.reset();
  serveRounds(link.loop);

  EXPECT_TRUE(link.served.empty());
  SentFrames sent = drain(link.socket.peer);
  EXPECT_TRUE(sent.repliedIds.empty());
  EXPECT_TRUE(sent.peerClosed);
}

// The application's side: connections accepted by a service and served through its single
// descriptor, with the call made from the loop's top level (a window action asking the
// client to reload, say).
TEST(LeftBehindCalls, AreServedOnConnectionsOfAService) {
  TempDir dir;
  platform::PlainMainLoop loop;
  std::shared_ptr<Proxy> client;
  std::vector<std::string> served;
  auto root = std::make_shared<ExportedObject>(relayProtocol());
  root->on("register:", [&](Invocation& call) -> Value {
    client = call.proxyArg(0);
    return Void{};
  });
  root->on("echo:", [&](Invocation& call) -> Value {
    served.push_back(call.as<std::string>(0));
    return call.as<std::string>(0);
  });
  ServiceOptions options;
  options.directory = dir.path;
  auto service = Service::registerName("test.service", root, options);
  service->attach(loop);

  int peerFd = testing::rawConnect(service->socketPath());
  writeAtOnce(peerFd, {wire::encodeCall(7, {0, "register:", {{ObjectRef{0}, false}}})});
  for (int round = 0; round < 8 && !client; ++round) loop.servePending(0);
  ASSERT_TRUE(client);
  EXPECT_EQ(drain(peerFd).repliedIds, std::vector<uint32_t>{7});

  writeAtOnce(peerFd, {textReply(1, "answer"), echoCall(8, "next")});
  EXPECT_EQ(valueAs<std::string>(client->call("echo:", {std::string("first")}).result), "answer");
  serveRounds(loop);

  EXPECT_EQ(served, std::vector<std::string>{"next"});
  SentFrames sent = drain(peerFd);
  EXPECT_EQ(sent.calledSelectors, std::vector<std::string>{"echo:"});
  EXPECT_EQ(sent.repliedIds, std::vector<uint32_t>{8});
  close(peerFd);
}

}  // namespace
}  // namespace hostlink
