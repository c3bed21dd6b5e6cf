// Small model files written by the tests themselves, in the formats the client imports, so
// the suite needs no model package: meshes as positions and triangles, and writers for OBJ
// (with or without normals and materials), glTF (Y up, metres), ASCII FBX (metres, with the
// axes it declares), Collada (centimetres, Z up), ASCII STL, PLY (with colours per vertex too)
// and MD2.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace hostclient::fixtures {

using Point = std::array<float, 3>;

struct Mesh {
  std::vector<Point> positions;
  std::vector<std::array<uint32_t, 3>> triangles;  // counter-clockwise seen from outside
  std::vector<std::string> materials;              // per triangle for OBJ; empty: none

  void append(const Mesh& other) {
    const auto base = static_cast<uint32_t>(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    for (auto t : other.triangles) triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    materials.insert(materials.end(), other.materials.begin(), other.materials.end());
  }
};

// An axis-aligned box, every face its own four corners (so an importer sees hard edges).
inline Mesh box(Point lo, Point hi, const std::string& material = {}) {
  Mesh mesh;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const auto base = static_cast<uint32_t>(mesh.positions.size());
      for (int k = 0; k < 4; ++k) {
        Point p{};
        p[axis] = side ? hi[axis] : lo[axis];
        p[u] = (k == 1 || k == 2) ? hi[u] : lo[u];
        p[v] = k >= 2 ? hi[v] : lo[v];
        mesh.positions.push_back(p);
      }
      if (side) {
        mesh.triangles.push_back({base, base + 1, base + 2});
        mesh.triangles.push_back({base, base + 2, base + 3});
      } else {
        mesh.triangles.push_back({base, base + 2, base + 1});
        mesh.triangles.push_back({base, base + 3, base + 2});
      }
      if (!material.empty()) mesh.materials.insert(mesh.materials.end(), 2, material);
    }
  }
  return mesh;
}

// A closed cylinder along +Z on the origin: `segments` side quads sharing their vertical
// edges (a smooth surface) and two flat caps meeting them at a right angle.
inline Mesh cylinder(float radius, float height, int segments) {
  Mesh mesh;
  const float step = 2.0f * 3.14159265f / static_cast<float>(segments);
  for (int i = 0; i < segments; ++i) {
    const float x = radius * std::cos(step * i), y = radius * std::sin(step * i);
    mesh.positions.push_back({x, y, 0});
    mesh.positions.push_back({x, y, height});
  }
  const auto n = static_cast<uint32_t>(segments);
  const uint32_t bottomCentre = 2 * n, topCentre = 2 * n + 1;
  mesh.positions.push_back({0, 0, 0});
  mesh.positions.push_back({0, 0, height});
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = (i + 1) % n;
    mesh.triangles.push_back({2 * i, 2 * j, 2 * j + 1});
    mesh.triangles.push_back({2 * i, 2 * j + 1, 2 * i + 1});
    mesh.triangles.push_back({bottomCentre, 2 * j, 2 * i});
    mesh.triangles.push_back({topCentre, 2 * i + 1, 2 * j + 1});
  }
  return mesh;
}

// OBJ without normals; with materials, a .mtl beside it whose lines the caller gives.
inline void writeObj(const std::filesystem::path& path, const Mesh& mesh, const std::string& mtl = {}) {
  std::ofstream obj(path);
  if (!mtl.empty()) {
    const auto library = std::filesystem::path(path).replace_extension(".mtl");
    std::ofstream(library) << mtl;
    obj << "mtllib " << library.filename().string() << "\n";
  }
  for (const Point& p : mesh.positions) obj << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
  std::string current;
  for (size_t i = 0; i < mesh.triangles.size(); ++i) {
    if (i < mesh.materials.size() && mesh.materials[i] != current) obj << "usemtl " << (current = mesh.materials[i]) << "\n";
    const auto& t = mesh.triangles[i];
    obj << "f " << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << "\n";
  }
}

// glTF 2.0 with one mesh and its positions in a .bin beside it: Y up, metres. Given the
// base64 text of a PNG, its material's base colour is that image, carried inside the file.
inline void writeGltf(const std::filesystem::path& path, const Mesh& mesh, const std::string& embeddedPng) {
  const auto binary = std::filesystem::path(path).replace_extension(".bin");
  Point lo = mesh.positions.front(), hi = lo;
  {
    std::ofstream bin(binary, std::ios::binary);
    for (const Point& p : mesh.positions) {
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
      bin.write(reinterpret_cast<const char*>(p.data()), sizeof(float) * 3);
    }
    for (const auto& t : mesh.triangles) bin.write(reinterpret_cast<const char*>(t.data()), sizeof(uint32_t) * 3);
  }
  const size_t positionBytes = mesh.positions.size() * 12, indexBytes = mesh.triangles.size() * 12;
  const std::string material = embeddedPng.empty() ? "" : R"(,"material":0)";
  std::ofstream gltf(path);
  if (!embeddedPng.empty()) {
    gltf << R"({"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
         << R"("textures":[{"source":0}],"images":[{"uri":"data:image/png;base64,)" << embeddedPng << R"("}],)";
  } else {
    gltf << "{";
  }
  gltf << R"("asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
       << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1)" << material << "}]}],"
       << R"("buffers":[{"uri":")" << binary.filename().string() << R"(","byteLength":)"
       << positionBytes + indexBytes << "}],"
       << R"("bufferViews":[{"buffer":0,"byteLength":)" << positionBytes
       << R"(},{"buffer":0,"byteOffset":)" << positionBytes << R"(,"byteLength":)" << indexBytes << "}],"
       << R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" << mesh.positions.size()
       << R"(,"type":"VEC3","min":[)" << lo[0] << "," << lo[1] << "," << lo[2] << "],\"max\":[" << hi[0]
       << "," << hi[1] << "," << hi[2] << "]},"
       << R"({"bufferView":1,"componentType":5125,"count":)" << mesh.triangles.size() * 3
       << R"(,"type":"SCALAR"}]})";
}

inline void writeGltf(const std::filesystem::path& path, const Mesh& mesh) { writeGltf(path, mesh, {}); }

inline void writeStl(const std::filesystem::path& path, const Mesh& mesh) {
  std::ofstream stl(path);
  stl << "solid fixture\n";
  for (const auto& t : mesh.triangles) {
    stl << " facet normal 0 0 0\n  outer loop\n";
    for (uint32_t i : t) {
      const Point& p = mesh.positions[i];
      stl << "   vertex " << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
    stl << "  endloop\n endfacet\n";
  }
  stl << "endsolid fixture\n";
}

// Collada in centimetres with Z up, both declared in its asset header.
inline void writeCollada(const std::filesystem::path& path, const Mesh& mesh) {
  std::ofstream dae(path);
  dae << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
      << "<asset><unit name=\"centimeter\" meter=\"0.01\"/><up_axis>Z_UP</up_axis></asset>\n"
      << "<library_geometries><geometry id=\"g\"><mesh>\n<source id=\"p\"><float_array id=\"pa\" count=\""
      << mesh.positions.size() * 3 << "\">";
  for (const Point& p : mesh.positions) dae << p[0] << " " << p[1] << " " << p[2] << " ";
  dae << "</float_array><technique_common><accessor source=\"#pa\" count=\"" << mesh.positions.size()
      << "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
      << "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
      << "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n<triangles count=\""
      << mesh.triangles.size() << "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>";
  for (const auto& t : mesh.triangles) dae << t[0] << " " << t[1] << " " << t[2] << " ";
  dae << "</p></triangles>\n</mesh></geometry></library_geometries>\n"
      << "<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\"><instance_geometry url=\"#g\"/></node>"
      << "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
}

// How an FBX file declares its axes: up, front and coord (right) axis, each 0, 1 or 2 for X,
// Y or Z, with a sign of 1 or -1.
struct FbxAxes {
  int up, upSign, front, frontSign, coord, coordSign;
};

// One mesh in one model at the file's origin, in metres (100 centimetres a unit).
inline void writeFbx(const std::filesystem::path& path, const Mesh& mesh, const FbxAxes& axes) {
  std::ofstream fbx(path);
  const auto setting = [&](const char* name, int value) {
    fbx << "\t\tP: \"" << name << "\", \"int\", \"Integer\", \"\"," << value << "\n";
  };
  fbx << "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
      << "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n";
  setting("UpAxis", axes.up);
  setting("UpAxisSign", axes.upSign);
  setting("FrontAxis", axes.front);
  setting("FrontAxisSign", axes.frontSign);
  setting("CoordAxis", axes.coord);
  setting("CoordAxisSign", axes.coordSign);
  fbx << "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",100\n\t}\n}\n";
  fbx << "Objects:  {\n\tGeometry: 1000, \"Geometry::fixture\", \"Mesh\" {\n\t\tVertices: *"
      << mesh.positions.size() * 3 << " {\n\t\t\ta: ";
  const char* separator = "";
  for (const Point& p : mesh.positions)
    for (float c : p) fbx << std::exchange(separator, ",") << c;
  // The last corner of each polygon is written as its bitwise complement.
  fbx << "\n\t\t}\n\t\tPolygonVertexIndex: *" << mesh.triangles.size() * 3 << " {\n\t\t\ta: ";
  separator = "";
  for (const auto& t : mesh.triangles)
    fbx << std::exchange(separator, ",") << t[0] << "," << t[1] << "," << ~static_cast<int64_t>(t[2]);
  fbx << "\n\t\t}\n\t\tGeometryVersion: 124\n\t}\n"
      << "\tModel: 2000, \"Model::fixture\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n}\n"
      << "Connections:  {\n\tC: \"OO\",1000,2000\n\tC: \"OO\",2000,0\n}\n";
}

// Quake II's MD2 with one frame, its texture coordinates all 0 on a 64 x 64 skin. `skin`: the
// skin's name the file declares; empty: none, as many MD2 files come.
inline void writeMd2(const std::filesystem::path& path, const Mesh& mesh, const std::string& skin = {}) {
  Point lo = mesh.positions.front(), hi = lo;
  for (const Point& p : mesh.positions)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  const int32_t skins = skin.empty() ? 0 : 1, vertices = int32_t(mesh.positions.size());
  const int32_t triangles = int32_t(mesh.triangles.size()), frameSize = 40 + 4 * vertices;
  const int32_t skinsAt = 68, stAt = skinsAt + 64 * skins, trianglesAt = stAt + 4, framesAt = trianglesAt + 12 * triangles;
  // Assimp wants every part to end before the file does: one empty GL command list comes last.
  const int32_t commandsAt = framesAt + frameSize, end = commandsAt + 4;
  // ident, version, skin size, frame size, counts (skins, vertices, st, triangles, GL commands,
  // frames), offsets (skins, st, triangles, frames, GL commands, end).
  const int32_t header[] = {0x32504449, 8, 64, 64, frameSize, skins, vertices, 1, triangles, 1, 1,
                            skinsAt, stAt, trianglesAt, framesAt, commandsAt, end};
  std::ofstream md2(path, std::ios::binary);
  md2.write(reinterpret_cast<const char*>(header), sizeof header);
  if (skins) {
    char name[64] = {};
    skin.copy(name, sizeof name - 1);
    md2.write(name, sizeof name);
  }
  const int16_t st[2] = {0, 0};
  md2.write(reinterpret_cast<const char*>(st), sizeof st);
  for (const auto& t : mesh.triangles) {
    const int16_t corners[6] = {int16_t(t[0]), int16_t(t[1]), int16_t(t[2]), 0, 0, 0};
    md2.write(reinterpret_cast<const char*>(corners), sizeof corners);
  }
  // One frame: positions packed in bytes over the model's bounds.
  float scale[3], translate[3];
  for (int k = 0; k < 3; ++k) scale[k] = std::max(hi[k] - lo[k], 1e-6f) / 255.0f, translate[k] = lo[k];
  md2.write(reinterpret_cast<const char*>(scale), sizeof scale);
  md2.write(reinterpret_cast<const char*>(translate), sizeof translate);
  const char frameName[16] = "stand";
  md2.write(frameName, sizeof frameName);
  for (const Point& p : mesh.positions) {
    uint8_t packed[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) packed[k] = uint8_t(std::lround((p[k] - lo[k]) / scale[k]));
    md2.write(reinterpret_cast<const char*>(packed), sizeof packed);
  }
  const int32_t noCommands = 0;
  md2.write(reinterpret_cast<const char*>(&noCommands), sizeof noCommands);
}

// ASCII PLY with a colour (red, green, blue bytes) for each vertex, as scanners write.
inline void writeColouredPly(const std::filesystem::path& path, const Mesh& mesh,
                             const std::vector<std::array<int, 3>>& colours) {
  std::ofstream ply(path);
  ply << "ply\nformat ascii 1.0\nelement vertex " << mesh.positions.size()
      << "\nproperty float x\nproperty float y\nproperty float z\n"
      << "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face " << mesh.triangles.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const Point& p = mesh.positions[i];
    ply << p[0] << " " << p[1] << " " << p[2] << " " << colours[i][0] << " " << colours[i][1] << " " << colours[i][2] << "\n";
  }
  for (const auto& t : mesh.triangles) ply << "3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
}

// Only the points: a scan without faces.
inline void writePointCloudPly(const std::filesystem::path& path, const Mesh& mesh) {
  std::ofstream ply(path);
  ply << "ply\nformat ascii 1.0\nelement vertex " << mesh.positions.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
  for (const Point& p : mesh.positions) ply << p[0] << " " << p[1] << " " << p[2] << "\n";
}

}  // namespace hostclient::fixtures
