// What a file means by its numbers when it says so (FBX metadata), and the user's words for
// units and axes.
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "client/FileConventions.h"

namespace hostclient {
namespace {

TEST(FileConventions, FbxMetadataDeclaresUnitAndUpAxis) {
  aiScene scene;
  scene.mMetaData = aiMetadata::Alloc(3);
  scene.mMetaData->Set(0, "UnitScaleFactor", 2.54);  // centimetres per unit: inches
  scene.mMetaData->Set(1, "UpAxis", int32_t{2});
  scene.mMetaData->Set(2, "UpAxisSign", int32_t{-1});
  const UnitChoice unit = fileUnit(scene, ".fbx", 5000, std::nullopt);
  EXPECT_DOUBLE_EQ(unit.metresPerUnit, 0.0254);
  EXPECT_TRUE(unit.reason.empty());
  const UpDirection up = fileUpDirection(scene, ".fbx", std::nullopt);
  EXPECT_EQ(up.axis, Axis::Z);
  EXPECT_TRUE(up.negative);
  // The user's word beats the file's.
  EXPECT_DOUBLE_EQ(fileUnit(scene, ".fbx", 5000, 1.0).metresPerUnit, 1.0);
  EXPECT_EQ(fileUpDirection(scene, ".fbx", UpDirection{Axis::Y, false}).axis, Axis::Y);
}

TEST(FileConventions, WithoutMetadataTheFormatAndTheSizeDecide) {
  aiScene scene;
  for (const char* zUp : {".stl", ".amf", ".3mf", ".blend", ".cob", ".smd", ".hmp"})
    EXPECT_EQ(fileUpDirection(scene, zUp, std::nullopt).axis, Axis::Z) << zUp;
  for (const char* yUp : {".obj", ".gltf", ".ms3d"}) EXPECT_EQ(fileUpDirection(scene, yUp, std::nullopt).axis, Axis::Y) << yUp;
  EXPECT_DOUBLE_EQ(fileUnit(scene, ".glb", 5000, std::nullopt).metresPerUnit, 1.0);
  const UnitChoice big = fileUnit(scene, ".obj", 2400, std::nullopt);
  EXPECT_DOUBLE_EQ(big.metresPerUnit, 0.001);
  EXPECT_NE(big.reason.find("millimetres"), std::string::npos);
  EXPECT_DOUBLE_EQ(fileUnit(scene, ".obj", 999, std::nullopt).metresPerUnit, 1.0);
}

// Where the up direction is the format's habit, the console says which was taken and how to
// choose another; where the file or the user decided, nothing.
TEST(FileConventions, AGuessedUpDirectionIsSaid) {
  aiScene bare;
  EXPECT_EQ(upDirectionNote(bare, ".stl", std::nullopt),
            "the file declares no up axis: taking Z up, as STL files usually are (--up to choose)");
  EXPECT_NE(upDirectionNote(bare, ".obj", std::nullopt).find("taking Y up, as OBJ files"), std::string::npos);
  for (const char* declared : {".gltf", ".glb", ".dae", ".blend"})
    EXPECT_EQ(upDirectionNote(bare, declared, std::nullopt), "") << declared;
  EXPECT_EQ(upDirectionNote(bare, ".stl", UpDirection{Axis::Y, false}), "");
  aiScene fbx;
  fbx.mMetaData = aiMetadata::Alloc(1);
  fbx.mMetaData->Set(0, "UpAxis", int32_t{2});
  EXPECT_EQ(upDirectionNote(fbx, ".fbx", std::nullopt), "");
}

TEST(FileConventions, UnitAndAxisNamesFromTheCommandLine) {
  EXPECT_DOUBLE_EQ(*parseUnit("mm"), 0.001);
  EXPECT_DOUBLE_EQ(*parseUnit("in"), 0.0254);
  EXPECT_DOUBLE_EQ(*parseUnit("ft"), 0.3048);
  EXPECT_FALSE(parseUnit("furlong"));
  EXPECT_EQ(parseUpDirection("z")->axis, Axis::Z);
  EXPECT_TRUE(parseUpDirection("-y")->negative);
  EXPECT_FALSE(parseUpDirection("w"));
}

}  // namespace
}  // namespace hostclient
