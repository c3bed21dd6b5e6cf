#include "../hostlink/LinkTestSupport.h"
#include "client/HostClient.h"
#include "hostlink/HXDocument.h"
#include "platform/SystemLog.h"

#include <sys/stat.h>

#include <fstream>

namespace hostclient {
namespace {

using hostlink::testing::ServerThread;
using hostlink::testing::TempDir;

// The document of the application talking to the sample client over a real link; the
// client's store lives in a temporary folder.
struct HostClientFixture : ::testing::Test {
  TempDir socketDir;
  TempDir storeDir;
  platform::SystemLogSink previous = platform::setSystemLogSink([](const std::string&) {});
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<HostClient> client;
  int reloads = 0;
  std::unique_ptr<ServerThread> host;
  std::unique_ptr<HXDocument> document;

  void SetUp() override {
    host = std::make_unique<ServerThread>(socketDir.path, [this] {
      store = std::make_unique<SettingsStore>(storeDir.path);
      client = std::make_unique<HostClient>(*store, [this] { ++reloads; });
      return client->object();
    });
    hostlink::ServiceOptions options;
    options.directory = socketDir.path;
    document = std::make_unique<HXDocument>(hostlink::connectToService("test.service", options)->rootProxy(), "m");
  }
  void TearDown() override {
    document.reset();
    host.reset();
    platform::setSystemLogSink(previous);
  }
};

TEST_F(HostClientFixture, AModelWithoutStoredSettingsAnswersNoValue) {
  HXSIToneMapParams toneMap{};
  document->getToneMapParams(&toneMap);
  EXPECT_LT(toneMap.exposure, 0);
  HXSILightFactors factors{};
  document->getLightFactors(&factors);
  EXPECT_LT(factors.physical, 0);
  HXSIPointLightRadius radius{};
  document->getPointLightRadius(&radius);
  EXPECT_LT(radius.radius, 0);
  EXPECT_EQ(document->backgroundType(), 0);
  EXPECT_EQ(document->backgroundTexture(), std::nullopt);
  EXPECT_EQ(document->presetOrder(), std::nullopt);
  EXPECT_EQ(document->loadBufferWithName("preset_none"), std::nullopt);
  auto scenes = document->scenes();
  ASSERT_TRUE(scenes);
  EXPECT_TRUE(scenes->empty());
}

TEST_F(HostClientFixture, SettingsWrittenThroughTheDocumentPersistInTheStoreFolder) {
  document->setToneMapParams({1.5f, 2.2f});
  document->setLightFactors({10, 1000, 5, 2});
  document->setBackgroundType(1);
  document->setBackgroundTextureParams(std::string("sunset.hdr"), 90);
  document->setFov(0.8f);
  document->setPresetOrder({"B-GUID", "A-GUID"});
  std::vector<uint8_t> record = {0, 1, 2, 255};
  document->saveBuffer(record, "preset_B-GUID");

  EXPECT_EQ(document->exposure(), 1.5f);
  EXPECT_EQ(document->gamma(), 2.2f);
  EXPECT_EQ(document->backgroundTextureOffset(), 90);
  EXPECT_EQ(document->backgroundTexture(), "sunset.hdr");
  EXPECT_EQ(document->loadBufferWithName("preset_B-GUID"), record);

  // A second store over the same folder, as after restarting the host, sees it all.
  SettingsStore reopened(storeDir.path);
  EXPECT_EQ(reopened.number("toneMap.1", 0), 2.2f);
  EXPECT_EQ(reopened.number("lightFactors.1", 0), 1000);
  EXPECT_EQ(reopened.number("backgroundType", 0), 1);
  EXPECT_FLOAT_EQ(static_cast<float>(reopened.number("fov", 0)), 0.8f);
  EXPECT_EQ(reopened.presetOrder(), (std::vector<std::string>{"B-GUID", "A-GUID"}));
  EXPECT_EQ(reopened.buffer("preset_B-GUID"), record);

  document->removeAttributeWithName("preset_B-GUID");
  EXPECT_EQ(document->loadBufferWithName("preset_B-GUID"), std::nullopt);
}

TEST_F(HostClientFixture, BufferNamesCannotLeaveTheStoreFolder) {
  std::vector<uint8_t> bytes = {42};
  document->saveBuffer(bytes, "../../escaped");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(storeDir.path).parent_path() / "escaped"));
  EXPECT_EQ(document->loadBufferWithName("../../escaped"), bytes);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(storeDir.path))
    EXPECT_EQ(entry.path().string().rfind(storeDir.path, 0), 0u);
}

TEST_F(HostClientFixture, ReportsAndRequestsReachTheHost) {
  HXSICamera camera{};
  camera.eye = HXSIVector3Make(1, 2, 3);
  EXPECT_FALSE(document->requestCamera(&camera));  // the host has no current view yet
  document->cameraChanged(camera);
  document->dateTimeChanged({2024, 12, 24, 18, 30, 0});
  document->reload();
  document->appClosed();
  host->onServer([&] {
    EXPECT_EQ(client->lastCamera()->eye, HXSIVector3Make(1, 2, 3));
    EXPECT_EQ(client->lastDateTime()->day, 24);
    EXPECT_TRUE(client->appClosed());
    EXPECT_EQ(reloads, 1);
    HXScene view;
    view.name = "Garden";
    store->setScenes({view});
    return 0;
  });
  auto scenes = document->scenes();
  ASSERT_TRUE(scenes);
  ASSERT_EQ(scenes->size(), 1u);
  EXPECT_EQ((*scenes)[0].name, "Garden");
}

// Each write of the settings file replaces it by a new file (a new inode).
ino_t settingsFileInode(const std::string& folder) {
  struct stat info {};
  return stat((std::filesystem::path(folder) / "settings").c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(HostClientFixture, ARecordWrittenAgainUnchangedLeavesTheStoreFileAlone) {
  document->setLightFactors({10, 1000, 5, 2});
  const ino_t written = settingsFileInode(storeDir.path);
  ASSERT_NE(written, 0u);
  document->setLightFactors({10, 1000, 5, 2});
  EXPECT_EQ(settingsFileInode(storeDir.path), written);
  document->setBackgroundTextureParams(std::nullopt, 0);  // "" and 0: new keys
  const ino_t second = settingsFileInode(storeDir.path);
  EXPECT_NE(second, written);
  document->setBackgroundTextureParams(std::nullopt, 0);
  EXPECT_EQ(settingsFileInode(storeDir.path), second);

  document->setLightFactors({10, 1000, 5, 3});  // one field changed: the whole record is kept
  EXPECT_NE(settingsFileInode(storeDir.path), second);
  SettingsStore reopened(storeDir.path);
  EXPECT_EQ(reopened.number("lightFactors.0", 0), 10);
  EXPECT_EQ(reopened.number("lightFactors.3", 0), 3);
  EXPECT_EQ(reopened.value("backgroundTexture"), "");
}

TEST(SettingsStore, ReplacesFilesWholeAndIgnoresGarbageNumbers) {
  TempDir dir;
  {
    SettingsStore store(dir.path);
    store.setValue("eyeHeight", "not a number");
    store.setValue("backgroundTexture", "two\nlines");
  }
  SettingsStore store(dir.path);
  EXPECT_EQ(store.number("eyeHeight", -1), -1);
  EXPECT_EQ(store.value("backgroundTexture"), "two lines");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_NE(entry.path().extension(), ".tmp");  // no temporary left behind
}

}  // namespace
}  // namespace hostclient
