/*
 * Exercises how the engine builds a scene from host calls: faces staged per mesh and converted by
 * Mesh::Init, mesh and placement indices, scene bounds, materials with textures and relief maps
 * decoded from image files, billboards, lights and sun settings. Most tests use the EngineTest
 * fixture, drive the engine through the helpers in SceneFixture.cpp and then read the scene's
 * lists directly. A mesh reports as cached once PrepareRendering has run, and a reload relies on
 * that before InstanciateMesh can take it from the cache by id.
 */
#include <FreeImage.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SceneFixture.h"
#include "TestImages.h"
#include "engine/DateHelpers.h"

namespace engine {

namespace {

using testing::ElementsAre;

// ---- Mesh::Init -------------------------------------------------------------------------

TEST(MeshInit, ConvertsRawListsAndEmptiesThem) {
  // Each raw vertex is ten floats: position, normal, then four texture coordinates. Three
  // vertices, one triangle and two face words follow.
  StaticMesh mesh;
  mesh.rawVertices = {1, 2, 3, 0, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f,   //
                      4, 5, 6, 0, 0, 0, 0.5f, 0.6f, 0.7f, 0.8f,   //
                      7, 8, 9, 2, 0, 0, 0.9f, 1.0f, 1.1f, 1.2f};
  mesh.rawIndices = {0, 1, 2};
  mesh.rawFaceWords = {4, 99};
  Scene scene;
  mesh.Init();

  // Both counts follow from the raw lists: 30 floats at 10 per vertex give 3 vertices, and 3
  // indices give 1 triangle.
  EXPECT_EQ(mesh.vertexCount, 3);
  EXPECT_EQ(mesh.triangleCount, 1);
  ASSERT_EQ(mesh.positions.size(), 4u);  // one spare
  ASSERT_EQ(mesh.normals.size(), 3u);
  ASSERT_EQ(mesh.uvs.size(), 6u);
  EXPECT_THAT(mesh.indices, ElementsAre(0u, 1u, 2u));
  EXPECT_THAT(mesh.faceWords, ElementsAre(4u, 99u));
  EXPECT_TRUE(mesh.rawVertices.empty());
  EXPECT_TRUE(mesh.rawIndices.empty());
  EXPECT_TRUE(mesh.rawFaceWords.empty());

  EXPECT_EQ(mesh.positions[1], Eigen::Vector3f(4, 5, 6));
  // Normals come out unit length, except a zero normal, which stays zero (not NaN).
  EXPECT_TRUE(mesh.normals[0].isApprox(Eigen::Vector3f(0, 0.6f, 0.8f)));
  EXPECT_EQ(mesh.normals[1], Eigen::Vector3f(0, 0, 0));
  EXPECT_TRUE(mesh.normals[2].isApprox(Eigen::Vector3f(1, 0, 0)));
  // Two coordinate pairs per vertex, interleaved.
  EXPECT_EQ(mesh.uvs[2], Eigen::Vector2f(0.5f, 0.6f));
  EXPECT_EQ(mesh.uvs[3], Eigen::Vector2f(0.7f, 0.8f));
}

// Indices and face words are the staged lists themselves when a mesh came in one batch, and a
// copy when batches left spare room; either way they hold exactly this model's triangles, also
// in a mesh emptied and filled again for a reload.
TEST_F(EngineTest, MeshListsHoldExactlyTheTrianglesOfTheirModel) {
  // Mesh 7 gets two batches of three vertices each, so its second batch is shifted by 3. Faces
  // sent after StartMesh for 8 go to the second mesh.
  engine.StartMesh(Translation(0, 0, 0).data(), 7);
  const std::vector<HostVertex> three = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
  AppendFaces(engine, three, {{0, 1, 2, 3}});
  AppendFaces(engine, three, {{0, 1, 2, 1}, {2, 0, 1, 2}});  // a second batch: room to spare
  engine.StartMesh(Translation(0, 0, 0).data(), 8);
  AppendFaces(engine, three, {{2, 1, 0, 5}, {0, 2, 1, 6}});
  engine.EndMesh();
  Mesh& twoBatches = *scene.meshes[0];
  Mesh& oneBatch = *scene.meshes[1];
  twoBatches.Init();
  oneBatch.Init();
  // Face {0,1,2,1} of the second batch becomes 3,4,5 and {2,0,1,2} becomes 5,3,4. Each face keeps
  // its fourth word and the helper's trailing zero as its two face words.
  EXPECT_THAT(twoBatches.indices, ElementsAre(0u, 1u, 2u, 3u, 4u, 5u, 5u, 3u, 4u));
  EXPECT_THAT(twoBatches.faceWords, ElementsAre(3u, 0u, 1u, 0u, 2u, 0u));
  EXPECT_THAT(oneBatch.indices, ElementsAre(2u, 1u, 0u, 0u, 2u, 1u));
  EXPECT_THAT(oneBatch.faceWords, ElementsAre(5u, 0u, 6u, 0u));
  for (const Mesh* mesh : {&twoBatches, &oneBatch}) {
    // Capacity equal to size shows that batched growth leaves no spare room behind.
    EXPECT_EQ(mesh->indices.capacity(), mesh->indices.size());
    EXPECT_EQ(mesh->faceWords.capacity(), mesh->faceWords.size());
  }

  // Clear plus freshly filled raw lists mimics a reload of the same Mesh object, and Init must
  // again take the new lists and empty the raw ones.
  oneBatch.Clear();
  oneBatch.rawVertices = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                          0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  oneBatch.rawIndices = {1, 2, 0};
  oneBatch.rawFaceWords = {9, 0};
  oneBatch.Init();
  EXPECT_THAT(oneBatch.indices, ElementsAre(1u, 2u, 0u));
  EXPECT_THAT(oneBatch.faceWords, ElementsAre(9u, 0u));
  EXPECT_TRUE(oneBatch.rawIndices.empty());
  EXPECT_TRUE(oneBatch.rawFaceWords.empty());
}

TEST_F(EngineTest, BoundsCoverRawPositionsOfAllMeshesIgnoringPlacements) {
  // The far translation of the first mesh must not move the box. No faces are added, so the bounds
  // come from the vertices alone.
  engine.StartMesh(Translation(1000, 1000, 1000).data(), 1);
  AppendFaces(engine, {{{-5, 2, 3}}, {{-1, -7, 4}}}, {});
  engine.StartMesh(Translation(0, 0, 0).data(), 2);
  AppendFaces(engine, {{{-2, 1, 9}}}, {});
  engine.EndMesh();
  // Bounds are computed here, not while faces arrive.
  engine.PrepareRendering(true);
  EXPECT_THAT(scene.boundsMin, ElementsAre(-5, -7, 3));
  EXPECT_THAT(scene.boundsMax, ElementsAre(-1, 2, 9));  // all x negative: max x stays negative
}

// A reload measures the new model alone: neither the previous model's box nor the geometry of a
// placement the new one takes from the cache counts.
TEST_F(EngineTest, BoundsAfterAReloadCoverTheNewModelOnly) {
  engine.StartMesh(Translation(0, 0, 0).data(), 1);
  AppendFaces(engine, {{{-50, -60, -70}}, {{80, 90, 100}}, {{0, 0, 0}}}, {{0, 1, 2, 0}});
  engine.EndMesh();
  engine.PrepareRendering(true);
  // Mesh 1 is in the cache only after this preparation, which the InstanciateMesh(1) below depends
  // on.
  ASSERT_TRUE(engine.IsCached(1));

  // After ClearModelData the old box (-50 to 100) must not survive. The bounds come from mesh 2's
  // three vertices alone: min 1,2,3 and max 4,5,6.
  scene.ClearModelData();
  engine.InstanciateMesh(uint64_t{1});
  engine.StartMesh(Translation(0, 0, 0).data(), 2);
  AppendFaces(engine, {{{1, 2, 3}}, {{4, 5, 6}}, {{2, 2, 4}}}, {{0, 1, 2, 0}});
  engine.EndMesh();
  engine.PrepareRendering(true);
  EXPECT_THAT(scene.boundsMin, ElementsAre(1, 2, 3));
  EXPECT_THAT(scene.boundsMax, ElementsAre(4, 5, 6));
}

// ---- materials --------------------------------------------------------------------------

TEST_F(EngineTest, MaterialIndexPlacesReplacesOrAppends) {
  // The spec's default index appends, so "a" and "b" land at 0 and 1. Index 5 then pads slots 2 to
  // 4 with unnamed materials.
  AppendMaterial(engine, {.name = "a"});
  AppendMaterial(engine, {.name = "b"});
  AppendMaterial(engine, {.name = "five", .index = 5});
  ASSERT_EQ(scene.materials.size(), 6u);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(scene.materials[i].name, "") << i;
  EXPECT_EQ(scene.materials[5].name, "five");

  // An index already in range replaces in place, and -1 appends after the last slot, giving 7
  // entries.
  AppendMaterial(engine, {.name = "again", .index = 5});
  AppendMaterial(engine, {.name = "appended", .index = -1});
  ASSERT_EQ(scene.materials.size(), 7u);
  EXPECT_EQ(scene.materials[5].name, "again");
  EXPECT_EQ(scene.materials[6].name, "appended");

  // An absurd index from the host must not grow the list by hundreds of millions of entries.
  AppendMaterial(engine, {.name = "absurd", .index = std::numeric_limits<int32_t>::max()});
  EXPECT_EQ(scene.materials.size(), 7u);
}

TEST_F(EngineTest, MaterialKeepsTheHostsValues) {
  const float c1[3] = {1, 2, 3}, c2[3] = {0.1f, 0.2f, 0.3f}, c3[3] = {7, 8, 9};
  // Arguments in order: index, name, three colours, diffuse, spare value, reflection, glossiness,
  // refraction index, spare count, opacity, texture flag, texture path, relief strength,
  // luminance, spare flag, type and id. The texture flag is false, so the path is not used.
  engine.AppendMaterial(-1, "stone", c1, c2, c3, 0.7f, 0.5f, 0.25f, 3, 1.33f, 12, 0.5f, false,
                        "ignored.png", 2.0f, 40.0f, true, "Metallic", 0x1234567890ull);
  ASSERT_EQ(scene.materials.size(), 1u);
  const Material& m = scene.materials[0];
  EXPECT_EQ(m.name, "stone");
  EXPECT_THAT(m.color1, ElementsAre(1, 2, 3));
  EXPECT_THAT(m.color2, ElementsAre(0.1f, 0.2f, 0.3f));
  EXPECT_THAT(m.color3, ElementsAre(7, 8, 9));
  EXPECT_EQ(m.diffuse, 0.7f);
  EXPECT_EQ(m.spareValue, 0.5f);
  EXPECT_EQ(m.reflection, 0.25f);
  EXPECT_EQ(m.glossiness, 3.0f);
  EXPECT_EQ(m.refractionIndex, 1.33f);
  EXPECT_EQ(m.spareCount, 12.0f);
  EXPECT_EQ(m.opacity, 0.5f);
  EXPECT_EQ(m.reliefStrength, 2.0f);
  EXPECT_EQ(m.luminance, 40.0f);
  EXPECT_TRUE(m.spareFlag);
  EXPECT_EQ(m.materialType, "Metallic");
  EXPECT_EQ(m.materialId, 0x1234567890ull);
  // Without a texture neither the path nor a relief map is kept.
  EXPECT_FALSE(m.hasTexture);
  EXPECT_EQ(m.texture.path, "");
  EXPECT_TRUE(m.texture.surfaces.empty());
  EXPECT_TRUE(m.reliefTexture.surfaces.empty());
}

class TextureLoading : public EngineTest {
 protected:
  // Each test gets its own temporary folder for the image files it writes.
  TempFolder folder;

  // The returned reference points into scene.materials, so it is good only until the next material
  // is appended.
  const Material& loadMaterial(const std::string& path, float relief = 0.0f) {
    AppendMaterial(engine, {.texturePath = path, .reliefStrength = relief});
    return scene.materials.back();
  }
};

TEST_F(TextureLoading, StoresBlueGreenRedAlphaBottomRowFirst) {
  // Top row red, green; bottom row blue, half-transparent white.
  const std::string path = folder.file("colours.png");
  // WriteImage takes RGBA pixels, top row first.
  ASSERT_TRUE(WriteImage(path, FIF_PNG, 2, 2,
                         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}}));
  const Material& m = loadMaterial(path);
  ASSERT_TRUE(m.hasTexture);
  EXPECT_EQ(m.texture.path, path);
  // A single pixel with alpha 128 is enough to mark the texture transparent.
  EXPECT_TRUE(m.texture.transparent);
  ASSERT_EQ(m.texture.surfaces.size(), 1u);
  const Surface& s = m.texture.surfaces[0];
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.height, 2);
  // Pitch is bytes per row: 2 pixels times 4 bytes.
  EXPECT_EQ(s.pitch, 8);
  const std::vector<uint8_t> pixels(s.pixels.get(), s.pixels.get() + 16);
  EXPECT_THAT(pixels, ElementsAre(255, 0, 0, 255, 255, 255, 255, 128,  // bottom: blue, white
                                  0, 0, 255, 255, 0, 255, 0, 255));    // top: red, green
  // Relief strength defaults to 0 here, and at 0 no relief map is built.
  EXPECT_TRUE(m.reliefTexture.surfaces.empty());
}

TEST_F(TextureLoading, OpaqueBmpWithAMisleadingExtensionLoadsByContent) {
  const std::string path = folder.file("bitmap.jpg");
  // The content is BMP while the name says JPEG, so the loader must go by the bytes.
  ASSERT_TRUE(WriteImage(path, FIF_BMP, 3, 1, std::vector<Rgba>(3, {10, 20, 30, 255})));
  const Material& m = loadMaterial(path);
  ASSERT_TRUE(m.hasTexture);
  ASSERT_EQ(m.texture.surfaces.size(), 1u);
  EXPECT_EQ(m.texture.surfaces[0].width, 3);
  // 3 pixels times 4 bytes: an opaque source still gets four bytes per pixel.
  EXPECT_EQ(m.texture.surfaces[0].pitch, 12);
  // 30 is the blue of (10, 20, 30).
  EXPECT_EQ(m.texture.surfaces[0].pixels[0], 30);  // blue first
}

TEST_F(TextureLoading, UnreadableFileLeavesTheMaterialUntextured) {
  const std::string corrupt = folder.file("corrupt.png");
  // The file starts like a PNG but the rest cannot be decoded. The second path does not exist.
  WriteBytes(corrupt, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x01'));
  for (const std::string& path : {corrupt, folder.file("missing.png")}) {
    // A nonzero strength shows that a failed load builds no relief map either.
    const Material& m = loadMaterial(path, 3.0f);
    EXPECT_FALSE(m.hasTexture) << path;
    EXPECT_EQ(m.texture.path, "") << path;
    EXPECT_TRUE(m.texture.surfaces.empty()) << path;
    EXPECT_TRUE(m.reliefTexture.surfaces.empty()) << path;
  }
}

TEST_F(TextureLoading, ReliefMapHoldsBrightnessSlopesToTheRightAndUpward) {
  struct Case {
    const char* name;
    std::vector<Rgba> topRowFirst;  // 2 x 2
    float strength;
    // A relief pixel stores, around 128, the slope to its right neighbour in its first byte and
    // the slope to the pixel one stored row up in its second, then two bytes of 255. Neighbours
    // past an edge wrap around.
    std::vector<uint8_t> relief;  // bottom row first, as stored
  };
  // Equal brightness everywhere gives zero slopes, so every pixel is 128, 128, 255, 255.
  const Case cases[] = {
      {"equal brightness", std::vector<Rgba>(4, {90, 60, 30, 255}), 5.0f,
       {128, 128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255}},
      // Bottom-left black, its right neighbour grey 30; the top row black. With strength 10
      // the slope is the brightness step itself: 30 to the right, and back down from the grey
      // one to its right neighbour (which wraps to the black pixel).
      {"grey step", {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {30, 30, 30, 255}}, 10.0f,
       {158, 128, 255, 255, 98, 98, 255, 255,    //
        128, 128, 255, 255, 128, 158, 255, 255}},
      // Steps beyond the byte range clamp to 0 and 255.
      {"clamped", {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}, 100.0f,
       {255, 128, 255, 255, 0, 0, 255, 255,  //
        128, 128, 255, 255, 128, 255, 255, 255}},
  };
  // Traced for the grey step: the top-right pixel's second byte is 158, because its upward
  // neighbour wraps to the grey bottom-right pixel, 30 above its own black.
  for (const Case& c : cases) {
    const std::string path = folder.file(std::string(c.name) + ".png");
    ASSERT_TRUE(WriteImage(path, FIF_PNG, 2, 2, c.topRowFirst));
    const Material& m = loadMaterial(path, c.strength);
    ASSERT_EQ(m.reliefTexture.surfaces.size(), 1u) << c.name;
    const Surface& relief = m.reliefTexture.surfaces[0];
    // The relief map is generated, so it has no file path of its own.
    EXPECT_EQ(m.reliefTexture.path, "");
    EXPECT_EQ(relief.width, 2);
    EXPECT_EQ(relief.pitch, 8);
    EXPECT_EQ(std::vector<uint8_t>(relief.pixels.get(), relief.pixels.get() + 16), c.relief)
        << c.name;
    EXPECT_EQ(m.reliefStrength, c.strength);
  }
}

// ---- meshes and placements ----------------------------------------------------------------

TEST_F(EngineTest, FaceBatchesCountIndicesFromTheirOwnFirstVertex) {
  engine.StartMesh(Translation(0, 0, 0).data(), 7);
  const std::vector<HostVertex> three = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
  AppendFaces(engine, three, {{0, 1, 2, 3}});
  AppendFaces(engine, three, {{0, 1, 2, 1}});
  const Mesh& mesh = *scene.meshes[0];
  // The second batch's face 0,1,2 is stored as 3,4,5 because three vertices already precede it.
  // The raw vertices are 6 vertices of 10 floats.
  EXPECT_THAT(mesh.rawIndices, ElementsAre(0u, 1u, 2u, 3u, 4u, 5u));
  EXPECT_THAT(mesh.rawFaceWords, ElementsAre(3u, 0u, 1u, 0u));
  EXPECT_EQ(mesh.rawVertices.size(), 60u);
}

TEST_F(EngineTest, FacesReachingBeyondTheirBatchAreDropped) {
  engine.StartMesh(Translation(0, 0, 0).data(), 7);
  // Index 3 is one past the batch's three vertices and 0xFFFFFFFFu is far past them, so only the
  // middle face survives.
  AppendFaces(engine, {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}},
              {{0, 1, 3, 0}, {2, 1, 0, 0}, {0xFFFFFFFFu, 0, 1, 0}});
  EXPECT_THAT(scene.meshes[0]->rawIndices, ElementsAre(2u, 1u, 0u));
  EXPECT_THAT(scene.meshes[0]->rawFaceWords, ElementsAre(0u, 0u));
}

TEST_F(EngineTest, TinyAndInvalidPositionsBecomeZeroOtherFloatsStay) {
  engine.StartMesh(Translation(0, 0, 0).data(), 7);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  AppendFaces(engine, {{{5e-11f, -1e-10f, nan}, {5e-11f, 0, 1}, {5e-11f, 0, 0, 0}},
                       {{2e-10f, -3, 4}}},
              {});
  const std::vector<float>& raw = scene.meshes[0]->rawVertices;
  ASSERT_EQ(raw.size(), 20u);
  // The first position, with two tiny values and a NaN, becomes all zeros, while the tiny values
  // in its normal and first texture coordinate stay. The second vertex keeps its 2e-10 x, so the
  // cut lies between 1e-10 and 2e-10 in magnitude.
  EXPECT_THAT(std::vector<float>(raw.begin(), raw.begin() + 7),
              ElementsAre(0, 0, 0, 5e-11f, 0, 1, 5e-11f));
  EXPECT_THAT(std::vector<float>(raw.begin() + 10, raw.begin() + 13), ElementsAre(2e-10f, -3, 4));
}

TEST_F(EngineTest, MeshIndicesCountEveryMeshAndReference) {
  // Meshes 100 to 103 take indices 0 to 3, so the next StartMesh returns 4.
  for (int i = 0; i < 4; ++i) AppendTriangleMesh(engine, Translation(0, 0, 0), 100 + i);
  EXPECT_EQ(engine.StartMesh(Translation(0, 0, 0).data(), 5), 4);
  engine.EndMesh();
  // The 64-bit id overload adds a cached reference at index 5, so the billboard started next gets
  // 6 and becomes the current mesh.
  engine.InstanciateMesh(uint64_t{77});  // a cached reference is a mesh too
  EXPECT_EQ(engine.StartBillboard(Translation(0, 0, 0).data()), 6);
  EXPECT_EQ(scene.currentMesh, scene.meshes[6]);

  const Mesh& reference = *scene.meshes[5];
  EXPECT_TRUE(reference.isCachedReference);
  EXPECT_THAT(reference.rootInstanceIds, ElementsAre(77u));
  EXPECT_TRUE(reference.objToWorld.empty());
}

TEST_F(EngineTest, PlacementsGoOnlyToMeshesOfTheRightKind) {
  // The indices here are 0 for the triangle mesh, 1 for the billboard and 2 for the cached
  // reference added by InstanciateMesh(99).
  const int32_t mesh = AppendTriangleMesh(engine, Translation(1, 0, 0), 10);
  const int32_t billboard = engine.StartBillboard(Translation(2, 0, 0).data());
  engine.EndBillboard(std::array<float, 3>{0, 0, 0}.data(), std::array<float, 3>{1, 0, 0}.data());
  engine.InstanciateMesh(uint64_t{99});
  const int32_t reference = 2;

  const Matrix m = Translation(5, 6, 7);
  // The int32_t overload adds a placement and a root id to a mesh. InstanciateBillboard adds a
  // placement only.
  engine.InstanciateMesh(mesh, m.data(), 11);
  engine.InstanciateBillboard(billboard, m.data());
  // Wrong kinds and unknown indices change nothing.
  for (int32_t index : {billboard, reference, -1, 3, 1000}) engine.InstanciateMesh(index, m.data(), 12);
  for (int32_t index : {mesh, reference, -1, 3}) engine.InstanciateBillboard(index, m.data());

  // Mesh 0 holds its starting placement plus one, with ids 10 and 11. The billboard likewise has
  // two placements but no ids, and the reference gets no placement.
  EXPECT_EQ(scene.meshes[0]->objToWorld.size(), 2u);
  EXPECT_THAT(scene.meshes[0]->rootInstanceIds, ElementsAre(10u, 11u));
  EXPECT_EQ(scene.meshes[0]->objToWorld[1], m);
  EXPECT_EQ(scene.meshes[1]->objToWorld.size(), 2u);
  EXPECT_TRUE(scene.meshes[1]->rootInstanceIds.empty());
  EXPECT_TRUE(scene.meshes[2]->objToWorld.empty());
  EXPECT_THAT(scene.meshes[2]->rootInstanceIds, ElementsAre(99u));
}

TEST_F(EngineTest, FacesWithoutAnOpenMeshAreIgnored) {
  AppendTriangleMesh(engine, Translation(0, 0, 0), 1);
  // AppendTriangleMesh has already ended its mesh, so this batch has nowhere to go. The 30 floats
  // and 3 indices are the triangle's own.
  AppendFaces(engine, {{{0, 0, 0}}}, {{0, 0, 0, 0}});
  EXPECT_EQ(scene.meshes[0]->rawVertices.size(), 30u);
  EXPECT_EQ(scene.meshes[0]->rawIndices.size(), 3u);
}

TEST_F(EngineTest, BillboardKeepsOriginAndAUnitHorizontalDirection) {
  struct Case {
    std::array<float, 3> given, stored;
  };
  // Only the horizontal part of the direction is kept, normalized: (3,4,9) gives (0.6,0.8,0). A
  // purely vertical (0,0,1) has none and stays zero.
  const Case cases[] = {{{0, 0, 1}, {0, 0, 0}}, {{3, 4, 9}, {0.6f, 0.8f, 0}}, {{0, -2, 0}, {0, -1, 0}}};
  for (const Case& c : cases) {
    const int32_t index = engine.StartBillboard(Translation(0, 0, 0).data());
    const std::array<float, 3> origin = {1, 2, 3};
    engine.EndBillboard(origin.data(), c.given.data());
    // The index from StartBillboard addresses scene.meshes, whose entry there is a Billboard.
    const auto& billboard = dynamic_cast<const Billboard&>(*scene.meshes[static_cast<size_t>(index)]);
    EXPECT_THAT(billboard.origin, ElementsAre(1, 2, 3));
    EXPECT_THAT(billboard.direction, ElementsAre(testing::FloatEq(c.stored[0]),
                                                 testing::FloatEq(c.stored[1]), 0.0f));
    // EndBillboard leaves no current mesh.
    EXPECT_EQ(scene.currentMesh, nullptr);
  }
  // Ending a billboard while a mesh is open leaves the mesh open and untouched.
  engine.StartMesh(Translation(0, 0, 0).data(), 1);
  engine.EndBillboard(std::array<float, 3>{}.data(), std::array<float, 3>{1, 0, 0}.data());
  EXPECT_EQ(scene.currentMesh, scene.meshes.back());
}

TEST_F(EngineTest, NothingIsCachedBeforeTheFirstPreparation) {
  AppendTriangleMesh(engine, Translation(0, 0, 0), 5);
  // Id 5 is known only once PrepareRendering has run. Id 6 was never added.
  EXPECT_FALSE(engine.IsCached(5));
  engine.PrepareRendering(true);
  EXPECT_TRUE(engine.IsCached(5));
  EXPECT_FALSE(engine.IsCached(6));
}

// ---- lights and sun -----------------------------------------------------------------------

TEST_F(EngineTest, LightsKeepTheHostsValuesAndSpotCosines) {
  const float colour[3] = {1, 0.5f, 0}, position[3] = {1, 2, 3}, direction[3] = {0, 0, -1};
  engine.AppendOmniLight(colour, position);
  // The spot keeps both angles as given, plus their cosines computed directly from those values.
  engine.AppendSpotLight(colour, position, direction, 0.2f, 0.3f);
  engine.AppendDirectionalLight(colour, direction);
  ASSERT_EQ(scene.lights.size(), 3u);
  EXPECT_EQ(scene.lights[0].type, LightType_Point);
  EXPECT_THAT(scene.lights[0].position, ElementsAre(1, 2, 3));
  const Light& spot = scene.lights[1];
  EXPECT_EQ(spot.type, LightType_Spot);
  EXPECT_THAT(spot.direction, ElementsAre(0, 0, -1));
  EXPECT_EQ(spot.innerConeAngle, 0.2f);
  EXPECT_EQ(spot.outerConeAngle, 0.3f);
  EXPECT_FLOAT_EQ(spot.cosInnerConeAngle, std::cos(0.2f));
  EXPECT_FLOAT_EQ(spot.cosOuterConeAngle, std::cos(0.3f));
  EXPECT_EQ(scene.lights[2].type, LightType_Directional);
  EXPECT_THAT(scene.lights[2].color, ElementsAre(1, 0.5f, 0));
}

TEST_F(EngineTest, SunSettingsAreQueuedWithTheLongitudesZone) {
  // Arguments: north angle, latitude, longitude, year, month, day, hour, minute, second and the
  // host's time zone.
  engine.SetBackgroundSettings(0.5f, 48.2f, 16.37f, 2024, 6, 21, 12, 30, 15, -5.0f);
  const SunSettings queued = engine.GetBackgroundSettings();
  EXPECT_EQ(queued.northAngle, 0.5f);
  EXPECT_EQ(queued.latitude, 48.2f);
  EXPECT_EQ(queued.longitude, 16.37f);
  EXPECT_EQ(queued.timeZone, -5.0f);
  // The host's time zone (-5) plays no part: the longitude sets the zone.
  EXPECT_EQ(queued.julianDay, ToJulianDay(2024, 6, 21, 12, 30, 15, 16.37f));
  // -75 is the host's -5 hours at 15 degrees per hour, and using it would give a different day
  // value.
  EXPECT_NE(queued.julianDay, ToJulianDay(2024, 6, 21, 12, 30, 15, -75.0f));
  // GetJulianDay returns the same value that was queued.
  EXPECT_EQ(engine.GetJulianDay(), queued.julianDay);
}

}  // namespace

}  // namespace engine
