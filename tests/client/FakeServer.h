// A stand-in for the application's server object: answers the server protocol, records what
// arrives and rebuilds the meshes from the face batches, so tests can compare them with what
// the client meant to send.
#pragma once

#include "hostlink/HXProtocols.h"
#include "hostlink/RecordCoding.h"
#include "hostlink/Connection.h"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace hostclient::testing {

struct ReceivedMesh {
  std::array<float, 16> objToWorld{};
  uint64_t rootInstanceId = 0;
  std::vector<std::array<float, 30>> triangles;  // three vertices of 10 floats, as placed in batches
  std::vector<uint32_t> materialSlots;
  size_t batches = 0;
};

struct FakeServer {
  std::vector<std::string> selectors;  // every call, in order
  std::vector<ReceivedMesh> meshes;
  std::vector<uint64_t> reinstanced;  // model:instanciateMesh: identifiers
  std::set<uint64_t> cached;          // identifiers model:isCached: answers YES for
  std::shared_ptr<hostlink::Proxy> client;
  std::function<void(bool reload)> onPrepare;
  int handshakeAnswer = hostlink::kHXHandshakeAccepted;

  std::shared_ptr<hostlink::ExportedObject> object() {
    using namespace hostlink;
    auto o = std::make_shared<ExportedObject>(HXServerProtocol());
    auto record = [this](const std::string& selector) { selectors.push_back(selector); };
    // Every message is recorded; the ones below do more.
    for (const auto* protocol : {&HXServerProtocol(), &HXBaseServerProtocol()})
      for (const auto& method : protocol->methods())
        o->on(method.selector, [record, result = method.result](Invocation& call) -> Value {
          record(call.method().selector);
          if (result.tag == Tag::Int32) return int32_t{-1};
          if (result.tag == Tag::Bool) return false;
          return Void{};
        });
    o->on("model:initRendererForClient:version:", [this, record](Invocation& call) -> Value {
      record(call.method().selector);
      client = call.proxyArg(1);
      return int32_t{handshakeAnswer};
    });
    o->on("startMeshWithModel:objToWorld:rootInstanceId:", [this, record](Invocation& call) -> Value {
      record(call.method().selector);
      ReceivedMesh mesh;
      auto matrix = transformFloats(call.as<Bytes>(1));
      std::copy(matrix.begin(), matrix.end(), mesh.objToWorld.begin());
      mesh.rootInstanceId = call.as<uint64_t>(2);
      meshes.push_back(mesh);
      return static_cast<int32_t>(meshes.size() - 1);
    });
    o->on("model:appendFaces:faceCount:vertices:vertexCount:", [this, record](Invocation& call) -> Value {
      record(call.method().selector);
      auto faces = faceWords(call.as<Bytes>(1), call.as<uint32_t>(2));
      auto vertices = vertexFloats(call.as<Bytes>(3), call.as<uint32_t>(4));
      ReceivedMesh& mesh = meshes.back();
      ++mesh.batches;
      for (size_t f = 0; f < faces.size(); f += 5) {
        std::array<float, 30> triangle{};
        for (int corner = 0; corner < 3; ++corner)
          for (int k = 0; k < 10; ++k) triangle[corner * 10 + k] = vertices[size_t(faces[f + corner]) * 10 + k];
        mesh.triangles.push_back(triangle);
        mesh.materialSlots.push_back(faces[f + 3]);
      }
      return Void{};
    });
    o->on("model:isCached:", [this, record](Invocation& call) -> Value {
      record(call.method().selector);
      return cached.count(call.as<uint64_t>(1)) > 0;
    });
    o->on("model:instanciateMesh:", [this, record](Invocation& call) -> Value {
      record(call.method().selector);
      reinstanced.push_back(call.as<uint64_t>(1));
      return Void{};
    });
    o->on("model:prepareRenderingWithModel:", [this, record](Invocation& call) -> Value {
      record(call.method().selector);
      if (onPrepare) onPrepare(call.as<signed char>(1) != 0);
      return Void{};
    });
    return o;
  }
};

}  // namespace hostclient::testing
