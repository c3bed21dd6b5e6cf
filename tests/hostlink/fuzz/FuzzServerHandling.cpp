// libFuzzer target: calls of the server protocol with any values the wire can carry, finite
// and not, handled as the application's server object receives them. Whatever reaches the
// handler must be usable: a camera, sun setting, light, placement, material or vertex that is
// not a finite number (or a date off the calendar) stops the run.
#include "hostlink/HXProtocols.h"
#include "hostlink/HXServerProtocolHandler.h"
#include "hostlink/HXValueChecks.h"
#include "hostlink/RecordCoding.h"
#include "platform/SystemLog.h"

#include <sys/socket.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace hostlink;

namespace {

void require(bool usable) {
  if (!usable) std::abort();
}

bool finite(std::span<const float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The server object's side: every value it is handed must already be usable.
struct CheckingHandler : HXServerProtocolHandler {
  int32_t initRendererForClient(const std::string&, std::shared_ptr<Proxy>, uint32_t) override { return 1; }
  void prepareRendering(const std::string&, signed char) override {}
  void setCamera(const std::string&, const HXSIVector3& eye, const HXSIVector3& direction, const HXSIVector3& up,
                 float fov, const HXSIVector3& target, bool, float aperture, float focus, bool) override {
    require(cameraProblem(eye, direction, up, fov, target, aperture, focus).empty());
  }
  void appendMaterial(const std::string&, const HXSIMaterial& m, const std::string&, const std::string&,
                      const std::string&) override {
    HXSIMaterial copy = m;
    require(!replaceNonFiniteValues(copy));
  }
  void appendOmniLight(const std::string&, const HXSIVector3& color, const HXSIVector3& position) override {
    require(isFinite(color) && isFinite(position));
  }
  void appendSpotLight(const std::string&, const HXSIVector3& color, const HXSIVector3& position, float x, float y,
                       float z, float inner, float outer) override {
    require(lightProblem(color, position, {x, y, z}, inner, outer).empty());
  }
  void appendFaces(const std::string&, std::span<const uint32_t> faces, uint32_t faceCount,
                   std::span<const float> vertices, uint32_t vertexCount) override {
    require(faces.size() == size_t{faceCount} * 5 && vertices.size() == size_t{vertexCount} * 10);
    require(finite(vertices));
  }
  bool isCached(const std::string&, uint64_t) override { return false; }
  void instanciateMesh(const std::string&, uint64_t) override {}
  void instanciateMesh(const std::string&, uint32_t, Transform t, uint64_t) override { require(finite(t)); }
  void instanciateBillboard(const std::string&, uint32_t, Transform t) override { require(finite(t)); }
  void setModelName(const std::string&, const std::string&) override {}
  int32_t startBillboard(const std::string&, Transform t) override {
    require(finite(t));
    return 0;
  }
  void endBillboard(const std::string&, const HXSIVector3& origin, const HXSIVector3& direction) override {
    require(isFinite(origin) && isFinite(direction));
  }
  int32_t startMesh(const std::string&, Transform t, uint64_t) override {
    require(finite(t));
    return 0;
  }
  void endMesh(const std::string&) override {}
  void setBackgroundSettings(const std::string&, const HXSIBackgroundSettings& s) override {
    require(sunProblem(s).empty());
  }
  void showMessage(const std::string&, const std::optional<std::string>&) override {}
  void setProgress(const std::string&, double percent) override { require(std::isfinite(percent)); }
  void quitApp(const std::optional<std::string>&) override {}
  void showWindowForModel(const std::string&) override {}
};

// Reads the fuzzer's bytes as the values of a call.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <class T>
  T raw() {
    T value{};
    uint8_t bytes[sizeof(T)];
    for (uint8_t& b : bytes) b = byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  // Mostly ordinary numbers, often the ones that break renderers.
  float number() {
    static const float special[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e38f, -1e38f, 1e-45f, 0.5f, 90.0f};
    const uint8_t pick = byte();
    return pick < 40 ? special[pick % 10] : raw<float>();
  }
  uint32_t small() { return byte() % 4; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

RecordBytes record(Input& in, const TypeSpec& type) {
  RecordBytes r;
  r.kind = type.recordKind;
  r.size = type.recordSize;
  // Fields are 4 bytes wide but for the trailing 64-bit identifier of a material.
  for (size_t i = 0; i + 4 <= r.size; i += 4) {
    const float value = in.number();
    const int32_t integer = in.raw<int32_t>() % 3000;
    std::memcpy(&r.bytes[i], in.byte() < 128 ? static_cast<const void*>(&value) : &integer, 4);
  }
  return r;
}

Value valueFor(Input& in, const TypeSpec& type, uint32_t count) {
  switch (type.tag) {
    case Tag::Float: return in.number();
    case Tag::Double: return static_cast<double>(in.number());
    case Tag::Int32: return in.raw<int32_t>();
    case Tag::UInt32: return count;
    case Tag::UInt64: return in.raw<uint64_t>();
    case Tag::Bool: return in.byte() % 2 == 1;
    case Tag::Char: return static_cast<signed char>(in.byte());
    case Tag::String: return std::string("M");
    case Tag::Record: return record(in, type);
    case Tag::Bytes: {
      // A transform, a face block or a vertex block: sized so that the call is well formed.
      const size_t floats = in.byte() % 3 == 0 ? 16 : size_t{count} * 10;
      std::vector<uint8_t> bytes(floats * 4);
      for (size_t i = 0; i < floats; ++i) {
        const float value = in.number();
        std::memcpy(&bytes[i * 4], &value, 4);
      }
      return Bytes::owning(std::move(bytes));
    }
    default: return Nil{};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CheckingHandler handler;
  static std::shared_ptr<ExportedObject> server = exportHXServer(handler);
  static std::shared_ptr<Connection> connection = [] {
    platform::setSystemLogSink([](const std::string&) {});
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends);
    return Connection::adopt(ends[0], "fuzzer");
  }();

  Input in(data, size);
  const auto& methods = HXServerProtocol().methods();
  const MethodSpec& method = methods[in.byte() % methods.size()];
  const uint32_t count = in.small();
  std::vector<wire::Argument> args;
  for (const ArgSpec& argument : method.args) args.push_back({valueFor(in, argument.type, count), argument.byAddress});
  if (!checkArguments(method, args).empty()) return 0;
  Invocation call(*connection, method, args);
  try {
    (*server->method(method.selector))(call);
  } catch (const LinkError&) {
    // A block that does not match its count is refused: also a handled value.
  }
  return 0;
}
