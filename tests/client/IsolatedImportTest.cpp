// The import in a process of its own: the model comes back whole, a model error with its
// message, and an importer that crashes is a model error instead of the client's end.
#include "client/IsolatedImport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../hostlink/LinkTestSupport.h"
#include "ModelFixtures.h"

namespace hostclient {
namespace {

namespace fs = std::filesystem;
using hostlink::testing::TempDir;

TEST(IsolatedImport, TheModelComesBackAsTheImportMadeIt) {
  TempDir dir;
  const fs::path file = fs::path(dir.path) / "two.obj";
  std::ofstream(fs::path(dir.path) / "brick.png") << "not decoded here";
  fixtures::Mesh mesh = fixtures::box({0, 0, 0}, {1, 1, 1}, "Brick");
  mesh.append(fixtures::box({2, 0, 0}, {3, 2, 1}, "Glass"));
  fixtures::writeObj(file, mesh, "newmtl Brick\nKd 0.6 0.2 0.1\nmap_Kd brick.png\nnewmtl Glass\nKd 0.9 0.9 1\nd 0.3\n");
  std::vector<std::string> toldHere, toldThere;
  ImportOptions options;
  options.tell = [&](const std::string& message) { toldHere.push_back(message); };
  const HostModel expected = importModel(file.string(), options);
  options.tell = [&](const std::string& message) { toldThere.push_back(message); };
  const HostModel model = importModelIsolated(file.string(), options);

  EXPECT_TRUE(toldThere.empty()) << "the child's messages are its own to print";
  EXPECT_EQ(model.name, expected.name);
  ASSERT_EQ(model.materials.size(), expected.materials.size());
  for (size_t i = 0; i < model.materials.size(); ++i) {
    EXPECT_EQ(model.materials[i].name, expected.materials[i].name);
    EXPECT_EQ(model.materials[i].texturePath, expected.materials[i].texturePath);
    EXPECT_EQ(model.materials[i].materialType, expected.materials[i].materialType);
    EXPECT_EQ(std::memcmp(&model.materials[i].record, &expected.materials[i].record, sizeof(HXSIMaterial)), 0);
  }
  ASSERT_EQ(model.meshes.size(), expected.meshes.size());
  for (size_t i = 0; i < model.meshes.size(); ++i) {
    EXPECT_EQ(model.meshes[i].vertices, expected.meshes[i].vertices);
    EXPECT_EQ(model.meshes[i].faces, expected.meshes[i].faces);
    ASSERT_EQ(model.meshes[i].placements.size(), expected.meshes[i].placements.size());
    for (size_t p = 0; p < model.meshes[i].placements.size(); ++p) {
      EXPECT_EQ(model.meshes[i].placements[p].objToWorld, expected.meshes[i].placements[p].objToWorld);
      EXPECT_EQ(model.meshes[i].placements[p].rootInstanceId, expected.meshes[i].placements[p].rootInstanceId);
    }
  }
  EXPECT_EQ(model.lights.size(), expected.lights.size());
  EXPECT_EQ(std::memcmp(&model.sun, &expected.sun, sizeof(HXSIBackgroundSettings)), 0);
  EXPECT_EQ(std::memcmp(&model.camera, &expected.camera, sizeof(HXSICamera)), 0);
}

TEST(IsolatedImport, AModelErrorKeepsItsMessageAndACrashIsOne) {
  try {
    runIsolated("parts.obj", [] () -> HostModel { throw ModelError("parts.obj holds no triangles"); });
    ADD_FAILURE() << "no error";
  } catch (const ModelError& error) {
    EXPECT_STREQ(error.what(), "parts.obj holds no triangles");
  }
  try {
    runIsolated("broken.ogex", []() -> HostModel {
      std::raise(SIGSEGV);
      return {};
    });
    ADD_FAILURE() << "no error";
  } catch (const ModelError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("cannot read broken.ogex: the importer crashed", 0), 0u) << message;
  }
}

// A malformed file can make the importer ask for more memory than the machine has: the import
// may take half of it, and a file that needs more is refused at once, saying so.
TEST(IsolatedImport, AnImportThatWantsMostOfTheMachinesMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for a limit";
#endif
  const size_t threeQuarters = static_cast<size_t>(::sysconf(_SC_PHYS_PAGES)) / 4 * 3 * ::sysconf(_SC_PAGESIZE);
  try {
    runIsolated("huge.off", [&]() -> HostModel {
      // Touched at its end only, so that the allocation is made but the memory not filled.
      std::unique_ptr<char[]> reserved(new char[threeQuarters]);
      volatile char* end = reserved.get() + threeQuarters - 1;
      *end = 1;
      return {};
    });
    ADD_FAILURE() << "no error";
  } catch (const ModelError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("more memory than an import may take"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace hostclient
