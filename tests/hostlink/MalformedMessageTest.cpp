#include "LinkTestSupport.h"
#include "platform/SystemLog.h"

#include <cstring>

namespace hostlink {
namespace {

using testing::ServerThread;
using testing::TempDir;

const Protocol& echoProtocol() {
  static const Protocol protocol("Echo", {{"echo:", {{types::String}}, types::String}});
  return protocol;
}

std::shared_ptr<ExportedObject> makeEcho() {
  auto object = std::make_shared<ExportedObject>(echoProtocol());
  object->on("echo:", [](Invocation& call) -> Value { return call.as<std::string>(0); });
  return object;
}

// Little helpers to write a frame by hand, as a foreign client would.
struct Bytes8 : std::vector<uint8_t> {
  Bytes8& u8(uint8_t v) {
    push_back(v);
    return *this;
  }
  Bytes8& u16(uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
  Bytes8& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
  Bytes8& text(std::string_view s) {
    insert(end(), s.begin(), s.end());
    return *this;
  }
  Bytes8& selector(std::string_view s) { return u16(static_cast<uint16_t>(s.size())).text(s); }
  Bytes8& erase_tail(size_t count) {
    resize(size() - count);
    return *this;
  }
};

Bytes8 frame(uint8_t kind, uint32_t callId, const Bytes8& body, uint32_t claimedSize) {
  Bytes8 out;
  out.u32(claimedSize).u8(kind).u8(0).u16(0).u32(callId);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes8 callFrame(uint32_t callId, const Bytes8& body) {
  return frame(1, callId, body, static_cast<uint32_t>(body.size()));
}

// Reads one answer frame: its kind, call id and body; kind 0 when the server hung up.
struct Answer {
  uint8_t kind = 0;
  uint32_t callId = 0;
  std::string text;
};
Answer readAnswer(int fd) {
  uint8_t header[12];
  size_t got = 0;
  while (got < sizeof header) {
    ssize_t n = read(fd, header + got, sizeof header - got);
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  uint32_t size = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
  std::string body(size, '\0');
  got = 0;
  while (got < size) {
    ssize_t n = read(fd, body.data() + got, size - got);
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  uint32_t callId = header[8] | header[9] << 8 | header[10] << 16 | uint32_t(header[11]) << 24;
  return {header[4], callId, body};
}

struct Malformed {
  const char* name;
  Bytes8 bytes;
  bool connectionSurvives;  // a well-framed bad call is answered and the link goes on
};

std::vector<Malformed> malformedCases() {
  Bytes8 good = Bytes8().u32(0).selector("echo:").u8(1).u8('s').u32(2).text("hi");
  return {
      {"selector outside the protocol", callFrame(7, Bytes8().u32(0).selector("format:").u8(0)), true},
      {"object that does not exist", callFrame(7, Bytes8().u32(42).selector("echo:").u8(1).u8('s').u32(0)), true},
      {"wrong argument type", callFrame(7, Bytes8().u32(0).selector("echo:").u8(1).u8('i').u32(3)), true},
      {"missing argument", callFrame(7, Bytes8().u32(0).selector("echo:").u8(0)), true},
      {"extra argument", callFrame(7, Bytes8().u32(0).selector("echo:").u8(2).u8('s').u32(0).u8('s').u32(0)), true},
      {"string longer than the message",
       callFrame(7, Bytes8().u32(0).selector("echo:").u8(1).u8('s').u32(1000).text("hi")), true},
      {"truncated inside an argument", callFrame(7, Bytes8(good).erase_tail(3)), true},
      {"string that is not UTF-8", callFrame(7, Bytes8().u32(0).selector("echo:").u8(1).u8('s').u32(2).u8(0xc3).u8(0x28)),
       true},
      {"unknown value tag", callFrame(7, Bytes8().u32(0).selector("echo:").u8(1).u8('Z')), true},
      {"string array whose count exceeds the message",
       callFrame(7, Bytes8().u32(0).selector("echo:").u8(1).u8('a').u32(0xffffffff)), true},
      {"selector with a control character", callFrame(7, Bytes8().u32(0).selector("ec\nho:").u8(0)), true},
      {"trailing bytes", callFrame(7, Bytes8(good).u8(0)), true},
      {"oversized length", frame(1, 7, Bytes8(), (1u << 30) + 1), false},
      {"unknown message kind", frame(9, 7, Bytes8(), 0), false},
  };
}

TEST(MalformedMessages, EachIsRefusedWhileTheServerStaysUp) {
  TempDir dir;
  auto previous = platform::setSystemLogSink([](const std::string&) {});
  ServerThread server(dir.path, makeEcho);
  std::string path = dir.path + "/test.service";
  for (const auto& c : malformedCases()) {
    SCOPED_TRACE(c.name);
    int fd = testing::rawConnect(path);
    ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    Answer answer = readAnswer(fd);
    if (c.name != std::string("unknown message kind")) {
      EXPECT_EQ(answer.kind, 3) << "expected an error answer";
      EXPECT_EQ(answer.callId, 7u);
    }
    // The same connection still answers a good call, unless the framing itself was broken.
    Bytes8 good = callFrame(8, Bytes8().u32(0).selector("echo:").u8(1).u8('s').u32(2).text("ok"));
    ssize_t written = send(fd, good.data(), good.size(), MSG_NOSIGNAL);
    Answer next = written > 0 ? readAnswer(fd) : Answer{};
    EXPECT_EQ(next.kind, c.connectionSurvives ? 2 : 0);
    close(fd);
    // And the server takes new clients.
    ServiceOptions options;
    options.directory = dir.path;
    auto client = connectToService("test.service", options);
    EXPECT_EQ(valueAs<std::string>(client->rootProxy()->call("echo:", {std::string("up")}).result), "up");
  }
  platform::setSystemLogSink(previous);
}

}  // namespace
}  // namespace hostlink
