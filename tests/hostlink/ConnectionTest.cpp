#include "hostlink/RecordCoding.h"
#include "LinkTestSupport.h"
#include "platform/SystemLog.h"

#include <sys/wait.h>

#include <cstring>

#include <algorithm>
#include <atomic>

namespace hostlink {
namespace {

using testing::ServerThread;
using testing::TempDir;

// A small protocol spoken both ways: the server's root answers it, and clients export it too
// so the server can call them back.
const Protocol& pingPong() {
  static const Protocol protocol(
      "PingPong", {
                      {"echo:", {{types::String}}, types::String},
                      {"bounce:depth:", {{types::Object}, {types::Int32}}, types::Int32},
                      {"fillCamera:", {{recordType<HXSICamera>(), true}}, types::Bool},
                      {"sum:", {{types::Bytes}}, types::UInt64},
                      {"hangUpDuring:", {{types::Object}}, types::Void},
                      {"keep:", {{types::Bytes}}, types::UInt64},
                      {"neverBound", {}, types::Void},
                  });
  return protocol;
}

// bounce:depth: calls the other side's bounce:depth: with depth - 1 until 0, so each level
// nests one call inside the other side's waiting call.
std::shared_ptr<ExportedObject> makeBouncer() {
  auto object = std::make_shared<ExportedObject>(pingPong());
  object->on("echo:", [](Invocation& call) -> Value { return "echo " + call.as<std::string>(0); });
  object->on("bounce:depth:", [](Invocation& call) -> Value {
    int32_t depth = call.as<int32_t>(1);
    if (depth == 0) return int32_t{0};
    auto peer = call.proxyArg(0);
    // Both sides serve a bouncer as their root object (0), which they pass along so that
    // the peer can call back in turn.
    auto reply = peer->call("bounce:depth:", {ObjectRef{0}, int32_t{depth - 1}});
    return valueAs<int32_t>(reply.result) + 1;
  });
  object->on("fillCamera:", [](Invocation& call) -> Value {
    auto camera = decodeRecord<HXSICamera>(call.arg(0));
    camera.fov *= 2;
    camera.eye = HXSIVector3Make(1, 2, 3);
    call.setOut(0, encodeRecord(camera));
    return true;
  });
  object->on("sum:", [](Invocation& call) -> Value {
    uint64_t sum = 0;
    for (uint8_t byte : call.as<Bytes>(0).span()) sum += byte;
    return sum;
  });
  return object;
}

struct LinkFixture : ::testing::Test {
  TempDir dir;
  std::vector<std::string> logged;
  platform::SystemLogSink previous;
  std::mutex logMutex;
  void SetUp() override {
    previous = platform::setSystemLogSink([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logged.push_back(line);
    });
  }
  void TearDown() override { platform::setSystemLogSink(previous); }
  std::shared_ptr<Connection> connect() {
    ServiceOptions options;
    options.directory = dir.path;
    return connectToService("test.service", options);
  }
  bool loggedContaining(const std::string& text) {
    std::lock_guard lock(logMutex);
    for (const auto& line : logged)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(LinkFixture, CallsCarryTypedArgumentsAndRecordsByAddress) {
  ServerThread server(dir.path, [] { return makeBouncer(); });
  auto client = connect();
  auto root = client->rootProxy();
  EXPECT_EQ(valueAs<std::string>(root->call("echo:", {std::string("grüße")}).result), "echo grüße");

  HXSICamera camera{};
  camera.fov = 0.5f;
  camera.target = HXSIVector3Make(7, 8, 9);
  auto reply = root->callWith("fillCamera:", {{encodeRecord(camera), true}});
  EXPECT_TRUE(valueAs<bool>(reply.result));
  ASSERT_EQ(reply.outValues.size(), 1u);
  auto filled = decodeRecord<HXSICamera>(reply.outValues[0]);
  EXPECT_FLOAT_EQ(filled.fov, 1.0f);
  EXPECT_EQ(filled.eye, HXSIVector3Make(1, 2, 3));
  EXPECT_EQ(filled.target, HXSIVector3Make(7, 8, 9));  // untouched fields travel back as sent

  std::vector<uint8_t> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
  uint64_t expected = 0;
  for (uint8_t byte : block) expected += byte;
  EXPECT_EQ(valueAs<uint64_t>(root->call("sum:", {Bytes::view(block.data(), block.size())}).result), expected);
}

TEST_F(LinkFixture, ABlockAHandlerKeepsIsNeverOverwrittenByLaterMessages) {
  std::vector<Bytes> kept;
  ServerThread server(dir.path, [&] {
    auto object = makeBouncer();
    object->on("keep:", [&](Invocation& call) -> Value {
      kept.push_back(call.as<Bytes>(0));  // a view that outlives the call
      return uint64_t{kept.size()};
    });
    return object;
  });
  auto root = connect()->rootProxy();
  // Large enough to arrive in the connection's reusable buffer; the third is smaller.
  for (uint8_t fill : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
    std::vector<uint8_t> block(fill == 3 ? 100000 : 300000, fill);
    root->call("keep:", {Bytes::view(block.data(), block.size())});
  }
  server.onServer([&] {
    for (uint8_t fill : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
      const Bytes& block = kept[fill - 1];
      EXPECT_TRUE(std::all_of(block.data(), block.data() + block.size(), [&](uint8_t b) { return b == fill; }))
          << "block " << int(fill);
    }
    kept.clear();
    return 0;
  });
}

TEST_F(LinkFixture, CallBacksNestSeveralLevelsInBothDirections) {
  ServerThread server(dir.path, [] { return makeBouncer(); });
  auto client = connect();
  client->setRootObject(makeBouncer());
  auto reply = client->rootProxy()->call("bounce:depth:", {ObjectRef{0}, int32_t{9}});
  EXPECT_EQ(valueAs<int32_t>(reply.result), 9);
}

TEST_F(LinkFixture, ProtocolCheckerRefusesWhatTheProtocolDoesNotDeclare) {
  ServerThread server(dir.path, [] { return makeBouncer(); });
  auto client = connect();
  auto root = client->rootProxy();
  struct Case {
    const char* name;
    std::string selector;
    std::vector<wire::Argument> args;
  };
  const Case cases[] = {
      {"unknown selector", "deleteEverything", {}},
      {"too few arguments", "echo:", {}},
      {"too many arguments", "echo:", {{std::string("a"), false}, {std::string("b"), false}}},
      {"wrong type", "echo:", {{int32_t{5}, false}}},
      {"record of another kind", "fillCamera:", {{encodeRecord(HXSIDateTime{}), true}}},
      {"record by value where by address is declared", "fillCamera:", {{encodeRecord(HXSICamera{}), false}}},
      {"declared but not implemented", "neverBound", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(root->callWith(c.selector, c.args), LinkError);
    EXPECT_TRUE(client->isValid());
  }
  EXPECT_TRUE(loggedContaining("deleteEverything is not in protocol PingPong"));
  EXPECT_EQ(valueAs<std::string>(root->call("echo:", {std::string("still here")}).result), "echo still here");
}

TEST_F(LinkFixture, TwoClientsAreServedSideBySide) {
  ServerThread server(dir.path, [] { return makeBouncer(); });
  auto first = connect();
  auto second = connect();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(valueAs<std::string>(first->rootProxy()->call("echo:", {std::string("one")}).result), "echo one");
    EXPECT_EQ(valueAs<std::string>(second->rootProxy()->call("echo:", {std::string("two")}).result), "echo two");
  }
  EXPECT_EQ(server.onServer([&] { return server.service().connectionCount(); }), 2u);
}

TEST_F(LinkFixture, DeadClientIsNoticedAndOthersKeepBeingServed) {
  // The server calls the client back and the client hangs up in the middle of that call.
  std::atomic<int> deaths = 0;
  std::atomic<bool> callBackFailed = false;
  ServerThread server(dir.path, [&] {
    auto object = makeBouncer();
    object->on("hangUpDuring:", [&](Invocation& call) -> Value {
      call.connection().addDeathObserver([&](const std::string&) { ++deaths; });
      try {
        call.proxyArg(0)->call("echo:", {std::string("are you there")});
      } catch (const LinkError&) {
        callBackFailed = true;
      }
      return Void{};
    });
    return object;
  });

  auto dying = connect();
  auto hangUp = std::make_shared<ExportedObject>(pingPong());
  std::weak_ptr<Connection> weakDying = dying;
  hangUp->on("echo:", [weakDying](Invocation&) -> Value {
    if (auto connection = weakDying.lock()) connection->invalidate("client killed");
    return std::string("never sent");
  });
  ObjectRef ref = dying->exportObject(hangUp);
  EXPECT_THROW(dying->rootProxy()->call("hangUpDuring:", {ref}), LinkError);
  EXPECT_FALSE(dying->isValid());

  auto other = connect();
  EXPECT_EQ(valueAs<std::string>(other->rootProxy()->call("echo:", {std::string("x")}).result), "echo x");
  EXPECT_EQ(deaths.load(), 1);
  EXPECT_TRUE(callBackFailed.load());
  EXPECT_EQ(server.onServer([&] { return server.service().connectionCount(); }), 1u);
}

TEST_F(LinkFixture, KilledClientProcessIsNoticed) {
  std::atomic<int> deaths = 0;
  std::promise<void> inCall;
  auto entered = inCall.get_future();
  ServerThread server(dir.path, [&] {
    auto object = makeBouncer();
    object->on("hangUpDuring:", [&](Invocation& call) -> Value {
      call.connection().addDeathObserver([&](const std::string&) { ++deaths; });
      inCall.set_value();
      // Calls back a process that is killed meanwhile: the call fails instead of hanging.
      EXPECT_THROW(call.proxyArg(0)->call("neverBound"), LinkError);
      return Void{};
    });
    return object;
  });
  std::string path = dir.path + "/test.service";
  pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe work here: hand-made call bytes, then wait to be killed.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    // call 1 to object 0: hangUpDuring: with object reference 1
    static const uint8_t message[] = {25, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 13, 0, 'h', 'a', 'n', 'g',
                                      'U', 'p', 'D', 'u', 'r', 'i', 'n', 'g', ':', 1, 'o', 1, 0, 0, 0};
    if (write(fd, message, sizeof message) != sizeof message) _exit(1);
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  auto other = connect();
  EXPECT_EQ(valueAs<std::string>(other->rootProxy()->call("echo:", {std::string("y")}).result), "echo y");
  EXPECT_EQ(deaths.load(), 1);
}

}  // namespace
}  // namespace hostlink
