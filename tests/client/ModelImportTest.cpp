// Importing generated model files: each stands on the host's ground with Z up in inches,
// whatever its format's up axis and unit, and the camera the client sends sees all of it.
#include "../hostlink/LinkTestSupport.h"
#include "ModelFixtures.h"
#include "client/Framing.h"
#include "client/ModelImport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace hostclient {
namespace {

using hostlink::testing::TempDir;
namespace fs = std::filesystem;

constexpr float kInch = 0.0254f;

// Applies a column-major 4x4 matrix to a point.
HXSIVector3 transformPoint(const std::array<float, 16>& m, float x, float y, float z) {
  return HXSIVector3Make(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                         m[2] * x + m[6] * y + m[10] * z + m[14]);
}

float dot(HXSIVector3 a, HXSIVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
HXSIVector3 minus(HXSIVector3 a, HXSIVector3 b) { return HXSIVector3Make(a.x - b.x, a.y - b.y, a.z - b.z); }
HXSIVector3 cross(HXSIVector3 a, HXSIVector3 b) {
  return HXSIVector3Make(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
HXSIVector3 unit(HXSIVector3 a) {
  const float length = std::sqrt(dot(a, a));
  return HXSIVector3Make(a.x / length, a.y / length, a.z / length);
}

// How far the first texture coordinates (u, v) range over the mesh's vertices.
std::array<float, 2> textureCoordinateSpan(const HostMesh& mesh) {
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (uint32_t v = 0; v < mesh.vertexCount(); ++v) {
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], mesh.vertices[size_t(v) * 10 + 6 + k]);
      hi[k] = std::max(hi[k], mesh.vertices[size_t(v) * 10 + 6 + k]);
    }
  }
  return {hi[0] - lo[0], hi[1] - lo[1]};
}

// Every corner of the box lies in front of the camera and inside the picture the model window
// opens with, and the box fills much of it; and the camera looks from the front (-Y) and from
// above.
void expectCameraSeesWholeBox(const HXSICamera& camera, const Box& box) {
  const HXSIVector3 forward = unit(camera.direction);
  const HXSIVector3 right = unit(cross(forward, camera.up));
  const HXSIVector3 up = cross(right, forward);
  const float reachUp = std::tan(camera.fov / 2), reachAcross = reachUp * kDefaultViewAspect;
  float widest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const HXSIVector3 point = HXSIVector3Make(corner & 1 ? box.hi.x : box.lo.x, corner & 2 ? box.hi.y : box.lo.y,
                                              corner & 4 ? box.hi.z : box.lo.z);
    const HXSIVector3 offset = minus(point, camera.eye);
    const float depth = dot(offset, forward);
    ASSERT_GT(depth, 0) << "corner " << corner << " behind the camera";
    const float across = std::fabs(dot(offset, right)) / depth / reachAcross;
    const float upward = std::fabs(dot(offset, up)) / depth / reachUp;
    EXPECT_LE(across, 1.0f) << "corner " << corner << " off the side";
    EXPECT_LE(upward, 1.0f) << "corner " << corner << " off the top or bottom";
    widest = std::max({widest, across, upward});
  }
  EXPECT_GT(widest, 0.5f) << "the model is a speck in the view";
  EXPECT_GT(forward.y, 0.3f);
  EXPECT_LT(forward.z, -0.2f);
}

size_t triangleCountOf(const HostModel& model) {
  size_t count = 0;
  for (const HostMesh& mesh : model.meshes) count += mesh.faceCount();
  return count;
}

struct FileCase {
  const char* name;
  const char* file;
  fixtures::Mesh mesh;
  void (*write)(const fs::path&, const fixtures::Mesh&);
  float metresTall;      // the model's height once it stands on the ground
  const char* unitNote;  // what the console hears about the unit; null: nothing
  const char* upNote;    // what it hears about the up direction; null: nothing
};

void writeObj(const fs::path& path, const fixtures::Mesh& mesh) { fixtures::writeObj(path, mesh); }

class ImportedFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ImportedFile, StandsOnTheGroundZUpAndIsFramedWhole) {
  const FileCase& c = GetParam();
  TempDir dir;
  const fs::path path = fs::path(dir.path) / c.file;
  c.write(path, c.mesh);
  std::vector<std::string> told;
  ImportOptions options;
  options.tell = [&](const std::string& message) { told.push_back(message); };
  const HostModel model = importModel(path.string(), options);

  const Box box = placedBounds(model);
  ASSERT_FALSE(box.empty());
  EXPECT_NEAR(box.lo.z, 0.0f, 1e-3f * c.metresTall / kInch);
  EXPECT_NEAR((box.hi.z - box.lo.z) * kInch, c.metresTall, 1e-3f * c.metresTall);
  expectCameraSeesWholeBox(model.camera, box);
  std::vector<std::string> expected;
  for (const char* note : {c.upNote, c.unitNote})
    if (note) expected.push_back(note);
  ASSERT_EQ(told.size(), expected.size());
  for (size_t i = 0; i < told.size(); ++i) EXPECT_NE(told[i].find(expected[i]), std::string::npos) << told[i];
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportedFile,
    ::testing::Values(
        // Y up like most OBJ files, in millimetres, partly below the file's origin.
        FileCase{"MillimetreObj", "table.obj", fixtures::box({0, -300, 0}, {1600, 600, 900}), writeObj, 0.9f,
                 "millimetres", "taking Y up"},
        // glTF: Y up and metres by definition; tall along Y.
        FileCase{"MetreGltfYUp", "tower.gltf", fixtures::box({-0.5f, 0, -0.5f}, {0.5f, 3, 0.5f}), fixtures::writeGltf,
                 3.0f, nullptr, nullptr},
        // Far from the origin: the camera still finds it.
        FileCase{"FarFromOrigin", "far.obj", fixtures::box({50000, 10, -30000}, {50010, 12, -29996}), writeObj, 2.0f,
                 "metres", "taking Y up"},
        // A one-millimetre bead fills the view like a room does: no smallest camera distance.
        FileCase{"MillimetreBead", "bead.gltf", fixtures::box({0, 0, 0}, {0.001f, 0.001f, 0.001f}), fixtures::writeGltf,
                 0.001f, nullptr, nullptr},
        // Collada declares its unit and axes, which Assimp applies: 180 cm tall, Z up, no guess.
        FileCase{"CentimetreColladaZUp", "shelf.dae", fixtures::box({0, 0, 0}, {100, 40, 180}), fixtures::writeCollada,
                 1.8f, nullptr, nullptr},
        // STL comes from CAD and 3-D printers: Z up.
        FileCase{"ZUpStl", "pillar.stl", fixtures::box({0, 0, 0}, {1, 1, 4}), fixtures::writeStl, 4.0f, "metres",
                 "taking Z up"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ModelImport, UnitsAndUpAxisChosenByTheUserWin) {
  TempDir dir;
  const fs::path path = fs::path(dir.path) / "part.stl";
  fixtures::writeStl(path, fixtures::box({0, 0, 0}, {100, 20, 10}));
  ImportOptions options;
  options.metresPerUnit = 0.01;                // centimetres, although 100 reads as metres
  options.up = UpDirection{Axis::X, false};    // stood on its long side
  std::vector<std::string> told;
  options.tell = [&](const std::string& message) { told.push_back(message); };
  const Box box = placedBounds(importModel(path.string(), options));
  EXPECT_NEAR((box.hi.z - box.lo.z) * kInch, 1.0f, 1e-3f);
  EXPECT_NEAR(box.lo.z, 0.0f, 1e-3f);
  EXPECT_TRUE(told.empty());
}

// FBX declares which of its axes is up, which way its front faces and which way is right; the
// model stands up with its front towards the host's -Y, the side the camera looks from. A
// block 4 m along the file's X, 1 m along Y and 2 m along Z, from the file's origin.
TEST(ModelImport, FbxStandsUpAndFacesTheWayItsAxesDeclare) {
  struct Case {
    const char* name;
    fixtures::FbxAxes axes;
    std::optional<UpDirection> chosenUp;
    Box metres;  // where the block lies in the host, in metres
  };
  const Case cases[] = {
      // Z up with its front towards +X: X turns to -Y, Y to +X.
      {"Z up facing +X", {2, 1, 0, 1, 1, 1}, std::nullopt, {{0, -4, 0}, {1, 0, 2}}},
      // The habits of the two big families of modellers: Z up facing -Y, Y up facing +Z.
      {"Z up facing -Y", {2, 1, 1, -1, 0, 1}, std::nullopt, {{0, 0, 0}, {4, 1, 2}}},
      {"Y up facing +Z", {1, 1, 2, 1, 0, 1}, std::nullopt, {{0, -2, 0}, {4, 0, 1}}},
      // The user's up axis wins, facing as Z-up files usually do.
      {"chosen Z up", {2, 1, 0, 1, 1, 1}, UpDirection{Axis::Z, false}, {{0, 0, 0}, {4, 1, 2}}},
      // Axes that name Z twice say nothing about the front: Z up facing -Y.
      {"front along the up axis", {2, 1, 2, 1, 0, 1}, std::nullopt, {{0, 0, 0}, {4, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = fs::path(dir.path) / "block.fbx";
    fixtures::writeFbx(path, fixtures::box({0, 0, 0}, {4, 1, 2}), c.axes);
    ImportOptions options;
    options.up = c.chosenUp;
    const Box box = placedBounds(importModel(path.string(), options));
    ASSERT_FALSE(box.empty());
    const float lo[3] = {box.lo.x, box.lo.y, box.lo.z}, hi[3] = {box.hi.x, box.hi.y, box.hi.z};
    const float expectedLo[3] = {c.metres.lo.x, c.metres.lo.y, c.metres.lo.z};
    const float expectedHi[3] = {c.metres.hi.x, c.metres.hi.y, c.metres.hi.z};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(lo[axis] * kInch, expectedLo[axis], 1e-3f) << "axis " << axis;
      EXPECT_NEAR(hi[axis] * kInch, expectedHi[axis], 1e-3f) << "axis " << axis;
    }
  }
}

// The angle in degrees between a vertex's normal and its triangle's face normal.
std::vector<float> normalDeviations(const HostModel& model) {
  std::vector<float> angles;
  for (const HostMesh& mesh : model.meshes) {
    for (size_t f = 0; f < mesh.faces.size(); f += 5) {
      const float* v[3];
      for (int k = 0; k < 3; ++k) v[k] = &mesh.vertices[size_t(mesh.faces[f + k]) * 10];
      const HXSIVector3 face = unit(cross(minus(HXSIVector3Make(v[1][0], v[1][1], v[1][2]), HXSIVector3Make(v[0][0], v[0][1], v[0][2])),
                                          minus(HXSIVector3Make(v[2][0], v[2][1], v[2][2]), HXSIVector3Make(v[0][0], v[0][1], v[0][2]))));
      for (int k = 0; k < 3; ++k) {
        const float cosine = std::clamp(dot(face, unit(HXSIVector3Make(v[k][3], v[k][4], v[k][5]))), -1.0f, 1.0f);
        angles.push_back(std::acos(cosine) * 180.0f / 3.14159265f);
      }
    }
  }
  return angles;
}

TEST(ModelImport, GeneratedNormalsKeepSharpEdgesHardAndCurvesSmooth) {
  TempDir dir;
  const fs::path cube = fs::path(dir.path) / "cube.obj";
  fixtures::writeObj(cube, fixtures::box({0, 0, 0}, {1, 1, 1}));
  for (float angle : normalDeviations(importModel(cube.string()))) EXPECT_LT(angle, 0.5f);

  // 24 sides: neighbouring side faces meet at 15 degrees, the caps at 90. Smoothed side
  // corners lean 5 or 10 degrees from their face; a rim smoothed into a cap would lean 30+.
  const fs::path can = fs::path(dir.path) / "can.obj";
  fixtures::writeObj(can, fixtures::cylinder(0.5f, 1, 24));
  const std::vector<float> angles = normalDeviations(importModel(can.string()));
  float largest = 0;
  size_t smoothed = 0;
  for (float angle : angles) {
    largest = std::max(largest, angle);
    if (angle > 2.0f) ++smoothed;
  }
  EXPECT_LT(largest, 15.0f) << "a cap's rim was smoothed into the side";
  EXPECT_GE(smoothed, 24u * 2 * 3) << "the side was left faceted";
}

TEST(ModelImport, WindowsStyleTexturePathsAreFoundAndMissingOnesNamedOnce) {
  TempDir dir;
  const fs::path folder = dir.path;
  fs::create_directories(folder / "maps");
  std::ofstream(folder / "maps" / "spidertex.jpg") << "not decoded here";
  std::ofstream(folder / "Wood.png") << "not decoded here";
  fixtures::Mesh mesh = fixtures::box({0, 0, 0}, {1, 1, 1}, "Body");
  mesh.append(fixtures::box({2, 0, 0}, {3, 1, 1}, "Table"));
  mesh.append(fixtures::box({4, 0, 0}, {5, 1, 1}, "Lost"));
  mesh.append(fixtures::box({6, 0, 0}, {7, 1, 1}, "AlsoLost"));
  fixtures::writeObj(folder / "spider.obj", mesh,
                     "newmtl Body\nKd 0.5 0.4 0.3\nmap_Kd .\\Maps\\SpiderTex.JPG\n"
                     "newmtl Table\nKd 0.6 0.5 0.4\nmap_Kd C:\\Users\\bob\\Desktop\\wood.PNG\n"
                     "newmtl Lost\nKd 0.7 0.1 0.1\nmap_Kd textures\\gone.png\n"
                     "newmtl AlsoLost\nKd 0.1 0.7 0.1\nmap_Kd textures\\gone.png\n");
  std::vector<std::string> told;
  ImportOptions options;
  options.tell = [&](const std::string& message) { told.push_back(message); };
  const HostModel model = importModel((folder / "spider.obj").string(), options);

  auto material = [&](const std::string& name) {
    for (const HostMaterial& m : model.materials)
      if (m.name == name) return m;
    ADD_FAILURE() << "no material " << name;
    return HostMaterial{};
  };
  const fs::path real = fs::canonical(folder);
  EXPECT_EQ(material("Body").texturePath, (real / "maps" / "spidertex.jpg").string());
  EXPECT_EQ(material("Table").texturePath, (real / "Wood.png").string());
  for (const char* lost : {"Lost", "AlsoLost"}) {
    EXPECT_EQ(material(lost).texturePath, "");
    EXPECT_GT(material(lost).record.color2.x + material(lost).record.color2.y, 0.75f) << "keeps its colour";
  }
  size_t mentions = 0;
  for (const std::string& message : told) mentions += message.find("gone.png") != std::string::npos;
  EXPECT_EQ(mentions, 1u);
}

// An MD2 model names its skin, as Quake II's folders held it; one without a skin gets Assimp's
// placeholder name, which is no file: the model keeps its colour and nothing is said of it.
TEST(ModelImport, Md2SkinIsItsTextureAndWithoutOneTheColourQuietly) {
  TempDir dir;
  const fs::path folder = dir.path;
  std::ofstream(folder / "skin.pcx") << "not decoded here";
  const fixtures::Mesh body = fixtures::box({0, 0, 0}, {1, 1, 2});
  fixtures::writeMd2(folder / "skinned.md2", body, "models/monsters/tank/skin.pcx");
  fixtures::writeMd2(folder / "bare.md2", body);

  for (const char* file : {"skinned.md2", "bare.md2"}) {
    std::vector<std::string> told;
    ImportOptions options;
    options.tell = [&](const std::string& message) { told.push_back(message); };
    const HostModel model = importModel((folder / file).string(), options);
    ASSERT_FALSE(model.meshes.empty());
    const HostMaterial& material = model.materials.at(model.meshes[0].faces.at(3));
    const bool skinned = file == std::string("skinned.md2");
    EXPECT_EQ(material.texturePath, skinned ? (fs::canonical(folder) / "skin.pcx").string() : "") << file;
    EXPECT_GT(material.record.color2.x, 0.5f) << file;
    for (const std::string& message : told) EXPECT_EQ(message.find("texture"), std::string::npos) << message;
  }
}

TEST(ModelImport, FilesWithoutTrianglesOrUnreadableAreModelErrors) {
  TempDir dir;
  const fs::path cloud = fs::path(dir.path) / "scan.ply";
  fixtures::writePointCloudPly(cloud, fixtures::box({0, 0, 0}, {1, 1, 1}));
  try {
    importModel(cloud.string());
    ADD_FAILURE() << "a point cloud imported";
  } catch (const ModelError& error) {
    EXPECT_NE(std::string(error.what()).find("no triangles"), std::string::npos) << error.what();
  }
  const fs::path junk = fs::path(dir.path) / "engine.glb";
  std::ofstream(junk) << "glTF? no: twelve bytes of nothing in particular";
  EXPECT_THROW(importModel(junk.string()), ModelError);
  EXPECT_THROW(importModel(dir.path + "/missing.obj"), ModelError);
}

// Corners that are not finite numbers, or triangles without area, draw nothing: they are left
// out, and a file with nothing else says so rather than showing an empty picture.
TEST(ModelImport, UndrawableTrianglesAreLeftOutAndAFileOfOnlySuchIsAModelError) {
  const std::string good = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string infinite = "v inf inf inf\nv -inf 0 0\nv 0 inf 0\nf 4 5 6\n";
  const std::string notANumber = "v nan 0 0\nv 1 nan 0\nv 0 1 nan\nf 4 5 6\n";
  const std::string flat = "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 4 5 6\n";  // three corners on a line
  TempDir dir;
  const fs::path file = fs::path(dir.path) / "odd.obj";
  for (const std::string& bad : {infinite, notANumber, flat}) {
    SCOPED_TRACE(bad);
    std::ofstream(file) << bad.substr(0, bad.rfind("f ")) << "f 1 2 3\n";
    try {
      importModel(file.string());
      ADD_FAILURE() << "imported";
    } catch (const ModelError& error) {
      EXPECT_NE(std::string(error.what()).find("no drawable triangles"), std::string::npos) << error.what();
    }
    std::ofstream(file) << good << bad;
    std::vector<std::string> told;
    ImportOptions options;
    options.tell = [&](const std::string& message) { told.push_back(message); };
    const HostModel model = importModel(file.string(), options);
    EXPECT_EQ(triangleCountOf(model), 1u);
    const Box box = placedBounds(model);
    EXPECT_TRUE(std::isfinite(box.hi.x + box.hi.y + box.hi.z + model.camera.eye.x + model.camera.eye.z));
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told[0].find("left out 1 triangle "), std::string::npos) << told[0];
  }
}

// A file with lights only: Assimp draws its nodes as a black stand-in mesh, which is no part
// of the model; the file has no geometry to render.
TEST(ModelImport, LightsOnlyFileHasNoGeometryRatherThanAssimpsStandIn) {
  TempDir dir;
  const fs::path file = fs::path(dir.path) / "lights.dae";
  std::ofstream(file) << R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_lights>
    <light id="lamp" name="lamp"><technique_common><point><color>1 1 1</color></point></technique_common></light>
  </library_lights>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="a" name="a"><translate>0 2 0</translate><instance_light url="#lamp"/></node>
      <node id="b" name="b"><translate>3 2 1</translate><instance_light url="#lamp"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
  try {
    const HostModel model = importModel(file.string());
    ADD_FAILURE() << "imported with " << triangleCountOf(model) << " triangles";
  } catch (const ModelError& error) {
    EXPECT_NE(std::string(error.what()).find("no geometry"), std::string::npos) << error.what();
  }
}

// A texture inside the file (a glTF data URI, a .glb's image) reaches the renderer as a file,
// written where the host keeps its files; without such a place the material keeps its colour.
TEST(ModelImport, TexturesInsideTheFileAreWrittenOutForTheRenderer) {
  // A 1 x 1 PNG.
  const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  TempDir dir;
  const fs::path model = fs::path(dir.path) / "crate.gltf";
  fixtures::writeGltf(model, fixtures::box({0, 0, 0}, {1, 1, 1}), png);

  ImportOptions options;
  options.embeddedTextureFolder = fs::path(dir.path) / "store" / "embedded-textures";
  const HostModel written = importModel(model.string(), options);
  const size_t boxMaterial = written.meshes.at(0).faces.at(3);
  const fs::path texture = written.materials.at(boxMaterial).texturePath;
  EXPECT_EQ(texture.parent_path(), fs::absolute(options.embeddedTextureFolder));
  EXPECT_EQ(texture.extension(), ".png");
  EXPECT_EQ(fs::file_size(texture), 70u);

  std::vector<std::string> told;
  options.embeddedTextureFolder.clear();
  options.tell = [&told](const std::string& message) { told.push_back(message); };
  const HostModel kept = importModel(model.string(), options);
  EXPECT_EQ(kept.materials.at(boxMaterial).texturePath, "");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("inside the model"), std::string::npos) << told[0];
}

// A scan's colours per vertex (PLY), those OBJ writes after a position, AMF's material
// colours (which Assimp gives to the vertices) and glTF's (times its base colour) are the
// surface's colour: one colour
// throughout becomes the material's, varying ones a texture written beside the model's own
// textures, and without a place to write it the colour stays. An AMF file without colours
// keeps the grey, not the transparent black Assimp gives its vertices.
TEST(ModelImport, ColoursPerVertexAreTheSurfacesColour) {
  TempDir dir;
  const fs::path folder = dir.path;
  const fixtures::Mesh square{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, {}};
  fixtures::writeColouredPly(folder / "painted.ply", square, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}});
  fixtures::writeColouredPly(folder / "blue.ply", square, std::vector<std::array<int, 3>>(4, {0, 0, 255}));
  std::ofstream(folder / "green.obj") << "v 0 0 0 0 1 0\nv 1 0 0 0 1 0\nv 0 1 0 0 1 0\nf 1 2 3\n";
  const auto writeAmf = [&](const char* file, const char* volume, const char* material) {
    std::ofstream(folder / file) << "<?xml version=\"1.0\"?>\n<amf unit=\"millimeter\"><object id=\"0\"><mesh><vertices>"
                                 << "<vertex><coordinates><x>0</x><y>0</y><z>0</z></coordinates></vertex>"
                                 << "<vertex><coordinates><x>9</x><y>0</y><z>0</z></coordinates></vertex>"
                                 << "<vertex><coordinates><x>0</x><y>9</y><z>0</z></coordinates></vertex></vertices>"
                                 << volume << "<triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle></volume></mesh></object>"
                                 << material << "</amf>\n";
  };
  writeAmf("teal.amf", "<volume materialid=\"1\">", "<material id=\"1\"><color><r>0</r><g>0.5</g><b>0.5</b></color></material>");
  writeAmf("plain.amf", "<volume>", "");
  {
    // glTF's colours per vertex times its base colour: (0.5, 1, 1) under (0.5, 0.5, 1).
    const float data[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5f, 1, 1, 0.5f, 1, 1, 0.5f, 1, 1};
    std::ofstream(folder / "tinted.bin", std::ios::binary).write(reinterpret_cast<const char*>(data), sizeof data);
    std::ofstream(folder / "tinted.gltf")
        << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        << R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[0.5,0.5,1,1],"metallicFactor":0}}],)"
        << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"COLOR_0":1},"material":0}]}],)"
        << R"("buffers":[{"uri":"tinted.bin","byteLength":72}],)"
        << R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":36}],)"
        << R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        << R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"}]})";
  }

  ImportOptions options;
  options.embeddedTextureFolder = folder / "store" / "embedded-textures";
  const auto materialOf = [](const HostModel& model) -> const HostMaterial& {
    return model.materials.at(model.meshes.at(0).faces.at(3));
  };
  struct Case {
    const char* file;
    float red, green, blue;
  };
  for (const Case& c : {Case{"blue.ply", 0, 0, 1}, Case{"green.obj", 0, 1, 0}, Case{"teal.amf", 0, 0.5f, 0.5f},
                        Case{"tinted.gltf", 0.25f, 0.5f, 1}}) {
    const HostModel model = importModel((folder / c.file).string(), options);
    const HostMaterial& material = materialOf(model);
    EXPECT_EQ(material.texturePath, "") << c.file;
    EXPECT_FLOAT_EQ(material.record.color2.x, c.red) << c.file;
    EXPECT_FLOAT_EQ(material.record.color2.y, c.green) << c.file;
    EXPECT_FLOAT_EQ(material.record.color2.z, c.blue) << c.file;
  }
  const HostModel grey = importModel((folder / "plain.amf").string(), options);
  EXPECT_GT(materialOf(grey).record.color2.x, 0.5f);
  EXPECT_EQ(materialOf(grey).name.find("vertex colours"), std::string::npos) << materialOf(grey).name;

  const HostModel painted = importModel((folder / "painted.ply").string(), options);
  const fs::path texture = materialOf(painted).texturePath;
  EXPECT_EQ(texture.parent_path(), fs::absolute(options.embeddedTextureFolder));
  EXPECT_EQ(texture.extension(), ".tga");
  EXPECT_TRUE(fs::is_regular_file(texture));
  EXPECT_EQ(painted.meshes.at(0).vertexCount(), 6u) << "a corner of its own for each triangle";

  std::vector<std::string> told;
  options.embeddedTextureFolder.clear();
  options.tell = [&](const std::string& message) { told.push_back(message); };
  const HostModel plain = importModel((folder / "painted.ply").string(), options);
  EXPECT_EQ(materialOf(plain).texturePath, "");
  EXPECT_EQ(plain.meshes.at(0).vertexCount(), 4u);
  EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                          [](const std::string& m) { return m.find("colours per vertex") != std::string::npos; }));
}

// Files whose importer hands over a scene with holes: Assimp's own steps (triangulation) and
// the conversion used to follow them into an abort or a crash.
TEST(ModelImport, FilesImportedWithHolesAreModelErrors) {
  struct Case {
    const char* name;
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      // A vertex count past what the file holds leaves the face without indices.
      {"huge.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "a face has no vertex indices"},
      // Two named groups of triangles come with a missing node.
      {"groups.raw", "Part_one\n0.5 0.5 0.5 0 0 0 0 1 0 1 0 0\n\n\nPart_two\n0 1 0 0 3 0 0 4 0 1 3 0\n",
       "a node of the scene graph is missing"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const fs::path file = fs::path(dir.path) / c.name;
    std::ofstream(file) << c.text;
    try {
      importModel(file.string());
      ADD_FAILURE() << c.name << " imported";
    } catch (const ModelError& error) {
      EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos) << error.what();
    }
  }
}

TEST(ModelImport, ObjFileBecomesZUpInchesWithItsMaterial) {
  TempDir dir;
  std::ofstream(dir.path + "/tri.mtl") << "newmtl Brick\nKd 0.6 0.2 0.1\nd 1\nmap_Kd brick.png\n";
  std::ofstream(dir.path + "/brick.png") << "not decoded here";
  std::ofstream(dir.path + "/tri.obj") << "mtllib tri.mtl\nusemtl Brick\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  HostModel model = importModel(dir.path + "/tri.obj");
  ASSERT_EQ(model.meshes.size(), 1u);
  const HostMesh& mesh = model.meshes[0];
  EXPECT_EQ(mesh.faceCount(), 1u);
  ASSERT_EQ(mesh.placements.size(), 1u);
  // The file's "up" (y, one metre) becomes the host's z in inches.
  const float* top = &mesh.vertices[size_t(mesh.faces[2]) * 10];
  HXSIVector3 placed = transformPoint(mesh.placements[0].objToWorld, top[0], top[1], top[2]);
  EXPECT_NEAR(placed.x, 0, 1e-4);
  EXPECT_NEAR(placed.y, 0, 1e-4);
  EXPECT_NEAR(placed.z, 39.37008f, 1e-3);
  auto brick = std::find_if(model.materials.begin(), model.materials.end(),
                            [](const HostMaterial& m) { return m.name == "Brick"; });
  ASSERT_NE(brick, model.materials.end());
  EXPECT_FLOAT_EQ(brick->record.color2.x, 0.6f);
  EXPECT_EQ(brick->texturePath, dir.path + "/brick.png");
  EXPECT_EQ(mesh.faces[3], static_cast<uint32_t>(brick - model.materials.begin()));
}

// The application runs in another folder: a texture path only means something there whole.
TEST(ModelImport, TexturePathsAreAbsoluteForAModelNamedRelatively) {
  TempDir dir;
  std::ofstream(dir.path + "/tri.mtl") << "newmtl Brick\nmap_Kd brick.png\n";
  std::ofstream(dir.path + "/brick.png") << "not decoded here";
  std::ofstream(dir.path + "/tri.obj") << "mtllib tri.mtl\nusemtl Brick\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  HostModel model = importModel(std::filesystem::relative(dir.path + "/tri.obj").string());
  auto brick = std::find_if(model.materials.begin(), model.materials.end(),
                            [](const HostMaterial& m) { return m.name == "Brick"; });
  ASSERT_NE(brick, model.materials.end());
  EXPECT_EQ(brick->texturePath, dir.path + "/brick.png");
}

// A texture's placement on the surface (glTF's texture transform, FBX's texture scaling)
// reaches the renderer in the texture coordinates: a texture tiled twice spans two units.
TEST(ModelImport, TextureTransformsAreBakedIntoTheTextureCoordinates) {
  TempDir dir;
  const fs::path folder = dir.path;
  std::ofstream(folder / "tile.png") << "not decoded here";
  {
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    const uint32_t indices[] = {0, 1, 2};
    std::ofstream bin(folder / "tile.bin", std::ios::binary);
    bin.write(reinterpret_cast<const char*>(positions), sizeof positions);
    bin.write(reinterpret_cast<const char*>(uvs), sizeof uvs);
    bin.write(reinterpret_cast<const char*>(indices), sizeof indices);
  }
  std::ofstream(folder / "tile.gltf") << R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_texture_transform"],
    "scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0}]}],
    "materials":[{"pbrMetallicRoughness":{"metallicFactor":0,"baseColorTexture":{"index":0,
      "extensions":{"KHR_texture_transform":{"scale":[2,2]}}}}}],
    "textures":[{"source":0}],"images":[{"uri":"tile.png"}],
    "buffers":[{"uri":"tile.bin","byteLength":72}],
    "bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},
                   {"buffer":0,"byteOffset":60,"byteLength":12}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                 {"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"},
                 {"bufferView":2,"componentType":5125,"count":3,"type":"SCALAR"}]})";
  const HostModel model = importModel((folder / "tile.gltf").string());
  ASSERT_EQ(model.meshes.size(), 1u);
  const HostMesh& mesh = model.meshes[0];
  ASSERT_EQ(mesh.vertexCount(), 3u);
  const std::array<float, 2> span = textureCoordinateSpan(mesh);
  EXPECT_NEAR(span[0], 2.0f, 1e-4f);
  EXPECT_NEAR(span[1], 2.0f, 1e-4f);
  EXPECT_EQ(model.materials.at(mesh.faces[3]).texturePath, (fs::canonical(folder) / "tile.png").string());
}

// A texture projected onto a sphere (an NFF file's textured sphere, as LightWave's spherical
// mappings) reaches the renderer with texture coordinates that wrap it around the sphere.
TEST(ModelImport, ProjectedTexturesGetTheirTextureCoordinates) {
  TempDir dir;
  const fs::path folder = dir.path;
  std::ofstream(folder / "earth.jpg") << "not decoded here";
  std::ofstream(folder / "globe.nff") << "f 1 1 1 0.8 0 0 0 1 earth.jpg\ns 0 0 0 1\n";
  const HostModel model = importModel((folder / "globe.nff").string());
  ASSERT_EQ(model.meshes.size(), 1u);
  const HostMesh& mesh = model.meshes[0];
  ASSERT_GT(mesh.vertexCount(), 100u);
  const std::array<float, 2> span = textureCoordinateSpan(mesh);
  EXPECT_GT(span[0], 0.9f);
  EXPECT_GT(span[1], 0.9f);
  EXPECT_EQ(model.materials.at(mesh.faces[3]).texturePath, (fs::canonical(folder) / "earth.jpg").string());
}

// An STL file of several solids, one of them empty: the empty one draws nothing, and the file
// is no less readable for it.
TEST(ModelImport, AnEmptySolidLeavesTheOthersToRender) {
  TempDir dir;
  const fs::path file = fs::path(dir.path) / "parts.stl";
  fixtures::writeStl(file, fixtures::box({0, 0, 0}, {1, 1, 1}));
  std::ofstream(file, std::ios::app) << "solid nothing\nendsolid nothing\n";
  EXPECT_EQ(triangleCountOf(importModel(file.string())), 12u);
}

// A folder is not a model file, whatever its name: said so, not "holds no geometry".
TEST(ModelImport, AFolderIsNotAModelFile) {
  TempDir dir;
  const fs::path folder = fs::path(dir.path) / "model.obj";
  fs::create_directories(folder);
  try {
    importModel(folder.string());
    ADD_FAILURE() << "a folder imported";
  } catch (const ModelError& error) {
    EXPECT_NE(std::string(error.what()).find("is a folder"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace hostclient
