// The background and preferences sheets: what they show when they open, the choices they
// keep while the user switches, and what the window applies on OK (and not on Esc) to the
// engine, the host's model and the user defaults.
#include "AppTestSupport.h"
#include "app/panels/ModelWindowPanels.h"
#include "engine/Resources.h"

namespace apptest {
namespace {

const std::vector<std::string> kSkyNames = {"ClearSky", "Fine1", "Fine2", "Cloudy1", "Cloudy2"};

// A renderer whose engine lists its sky presets and three background images, as it does
// once rendering has been prepared.
std::shared_ptr<HalvixRenderer> listingRenderer() {
  auto renderer = HalvixRenderer::create(std::make_shared<HXDocument>(nullptr, "model"));
  engine::RaytraceImpl& engine = *renderer->renderer();
  engine.SetDefaultBackgroundParams();
  engine.SetBackgroundTextureNames({L"Alpha.hdr", L"Beta.hdr", L"Gamma.hdr"});
  return renderer;
}

TEST(BackgroundSheet, OpensOnTheSkyWithItsPresetAndTheSliderDisabledAtZero) {
  HalvixBackgroundSettingsController sheet(listingRenderer());
  sheet.backgroundType = engine::BackgroundType_SimulatedSky;
  sheet.selectedSimulationIndex = 3;
  sheet.selectedTextureIndex = 1;
  sheet.offset = 90;
  sheet.windowDidLoad();
  EXPECT_EQ(sheet.modeTag.get(), BackgroundModeTag_Sky);
  EXPECT_EQ(sheet.popupItems.get(), kSkyNames);
  EXPECT_EQ(sheet.selectedItem.get(), 3);
  EXPECT_FALSE(sheet.sliderEnabled);
  EXPECT_EQ(sheet.sliderValue.get(), 0);
}

TEST(BackgroundSheet, OpensOnTheImageWithItsOffsetOrNoItemWhenTheImageIsNotListed) {
  struct Case {
    uint64_t texture;
    int item;
  };
  for (const Case c : {Case{2, 2}, Case{kNoBackgroundTexture, -1}}) {
    HalvixBackgroundSettingsController sheet(listingRenderer());
    sheet.backgroundType = engine::BackgroundType_Image;
    sheet.selectedTextureIndex = c.texture;
    sheet.offset = 45;
    sheet.windowDidLoad();
    EXPECT_EQ(sheet.modeTag.get(), BackgroundModeTag_Image);
    EXPECT_EQ(sheet.popupItems.get(), (std::vector<std::string>{"Alpha.hdr", "Beta.hdr", "Gamma.hdr"}));
    EXPECT_EQ(sheet.selectedItem.get(), c.item);
    EXPECT_TRUE(sheet.sliderEnabled);
    EXPECT_EQ(sheet.sliderValue.get(), 45);
  }
}

TEST(BackgroundSheet, SwitchingKeepsEachListsChoiceAndTheMovedOffset) {
  HalvixBackgroundSettingsController sheet(listingRenderer());
  int ended = -1;
  sheet.onEnd = [&](int code) { ended = code; };
  sheet.windowDidLoad();  // sky, preset 0
  sheet.pickedType(4);
  sheet.updateMode(BackgroundModeTag_Image);
  sheet.pickedType(1);
  sheet.onOffsetSlider(200);
  sheet.updateMode(BackgroundModeTag_Sky);
  EXPECT_EQ(sheet.selectedItem.get(), 4) << "the sky list shows its own last choice";
  EXPECT_EQ(sheet.sliderValue.get(), 0);
  sheet.ok();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(sheet.backgroundType, engine::BackgroundType_SimulatedSky);
  EXPECT_EQ(sheet.selectedSimulationIndex, 4u);
  EXPECT_EQ(sheet.selectedTextureIndex, 1u);
  EXPECT_EQ(sheet.offset, 200);
}

struct SheetsFixture : AppFixture {
  std::shared_ptr<HalvixController> controller;
  std::unique_ptr<StoreClient> client;

  // A window rendering with a background image (no sky to compute), its lists filled.
  void startWindow() {
    client = std::make_unique<StoreClient>(dir.path);
    client->withStore([](hostclient::SettingsStore& s) {
      s.setNumber("backgroundType", 1);
      return 0;
    });
    controller = std::make_shared<HalvixController>(client->document(), services(), [](HXDocument&) {});
    useTinySky(*controller);
    controller->prepareRendering(false);
    // The test has no application resources; the rendering thread reads the list under the lock.
    {
      engine::ChangeParamsGuard guard;
      engine().SetBackgroundTextureNames({L"Alpha.hdr", L"Beta.hdr", L"Gamma.hdr"});
    }
    engine().SetBackgroundTexture(L"Alpha.hdr");
  }
  void TearDown() override {
    if (controller) controller->windowWillClose();
    AppFixture::TearDown();
  }
  engine::RaytraceImpl& engine() { return *controller->renderer().renderer(); }
  ModelWindowPanels& panels() { return controller->panels(); }
  template <class Key>
  double stored(Key key) {
    return client->withStore([&](auto& s) { return s.number(key, -1); });
  }
};

TEST_F(SheetsFixture, BackgroundSheetOpensOnlyOnceRenderingIsPrepared) {
  auto early = std::make_shared<HalvixController>(std::make_shared<HXDocument>(nullptr, "early"), services(),
                                                  [](HXDocument&) {});
  early->showBackgroundSettings();
  EXPECT_FALSE(early->panels().backgroundSettingsController);
  startWindow();
  controller->showBackgroundSettings();
  ASSERT_TRUE(panels().backgroundSettingsController);
  EXPECT_EQ(panels().backgroundSettingsController->modeTag.get(), BackgroundModeTag_Image);
  EXPECT_EQ(panels().backgroundSettingsController->selectedItem.get(), 0);
}

TEST_F(SheetsFixture, BackgroundSheetOkAppliesTypePresetImageAndOffsetToEngineAndHost) {
  startWindow();
  controller->showBackgroundSettings();
  auto* sheet = panels().backgroundSettingsController.controller.get();
  sheet->pickedType(1);
  sheet->onOffsetSlider(120);
  sheet->updateMode(BackgroundModeTag_Sky);
  sheet->pickedType(2);
  sheet->ok();
  EXPECT_FALSE(panels().backgroundSettingsController) << "the sheet is dropped when it ends";
  EXPECT_EQ(engine().backgroundType(), engine::BackgroundType_SimulatedSky);
  EXPECT_EQ(engine().backgroundSimulationType(), engine::BackgroundSimulation_Fine2);
  EXPECT_EQ(engine().backgroundTextureName(), engine().backgroundTextureNames()[1]);
  EXPECT_EQ(engine().backgroundOffset(), 120);
  EXPECT_EQ(stored("backgroundType"), 0);
  EXPECT_EQ(stored("backgroundSimulationType"), 2);
  EXPECT_EQ(stored("backgroundTextureOffset"), 120);
  const auto name = client->withStore([](auto& s) { return s.value("backgroundTexture"); });
  EXPECT_EQ(engine::WidenUtf8(name.value_or("")), engine().backgroundTextureNames()[1]);
}

TEST_F(SheetsFixture, BackgroundSheetWithoutAListedImageKeepsTheImageButAppliesTheRest) {
  startWindow();
  const std::wstring current = engine().backgroundTextureName();
  controller->showBackgroundSettings();
  auto* sheet = panels().backgroundSettingsController.controller.get();
  sheet->selectedTextureIndex = kNoBackgroundTexture;  // what an unlisted image opens with
  sheet->onOffsetSlider(30);
  sheet->updateMode(BackgroundModeTag_Sky);
  sheet->pickedType(3);
  sheet->updateMode(BackgroundModeTag_Image);
  sheet->ok();
  EXPECT_EQ(engine().backgroundTextureName(), current);
  EXPECT_EQ(engine().backgroundType(), engine::BackgroundType_Image);
  EXPECT_EQ(engine().backgroundSimulationType(), engine::BackgroundSimulation_Cloudy1);
  EXPECT_EQ(engine().backgroundOffset(), 30);
}

TEST_F(SheetsFixture, EscOnEitherSheetChangesNothing) {
  startWindow();
  defaults->setString("TerminationCriteria", "Time");
  const auto before = std::make_tuple(engine().backgroundType(), engine().backgroundSimulationType(),
                                      engine().backgroundTextureName(), engine().backgroundOffset(),
                                      engine().terminationCriteria(), engine().terminationValue());
  controller->showBackgroundSettings();
  panels().backgroundSettingsController->updateMode(BackgroundModeTag_Sky);
  panels().backgroundSettingsController->pickedType(4);
  panels().backgroundSettingsController->cancelOperation();
  EXPECT_FALSE(panels().backgroundSettingsController);

  controller->showPreferencesController();
  panels().preferencesController->samplesTextDidChange("77");
  panels().preferencesController->cancelOperation();
  EXPECT_FALSE(panels().preferencesController);

  EXPECT_EQ(before, std::make_tuple(engine().backgroundType(), engine().backgroundSimulationType(),
                                    engine().backgroundTextureName(), engine().backgroundOffset(),
                                    engine().terminationCriteria(), engine().terminationValue()));
  EXPECT_EQ(stored("backgroundSimulationType"), -1) << "nothing written to the host";
  EXPECT_EQ(defaults->stringForKey("TerminationCriteria"), "Time");
  EXPECT_FALSE(defaults->isStored("TerminationSamples"));
}

TEST_F(SheetsFixture, PreferencesOpenFromTheDefaultsAndOkStoresAndApplies) {
  startWindow();
  defaults->setString("TerminationCriteria", "Automatic");
  defaults->setInteger("TerminationTime", 45);
  controller->showPreferencesController();
  HXPreferencesController& sheet = *panels().preferencesController.controller;
  EXPECT_EQ(sheet.selectedRadio.get(), PreferencesRadio_Automatic);
  EXPECT_EQ(sheet.timeText.get(), "45");
  EXPECT_EQ(sheet.samplesText.get(), "30");
  EXPECT_EQ(sheet.autoSlider.get(), 1);

  sheet.onRadio(PreferencesRadio_Time);
  sheet.samplesTextDidChange("64");  // typing in a field turns its radio button on
  EXPECT_EQ(sheet.selectedRadio.get(), PreferencesRadio_Samples);
  sheet.ok();
  EXPECT_EQ(defaults->stringForKey("TerminationCriteria"), "Samples");
  EXPECT_EQ(defaults->integerForKey("TerminationSamples"), 64);
  EXPECT_EQ(engine().terminationCriteria(), engine::TerminationCriteria_Samples);
  EXPECT_EQ(engine().terminationValue(), 64);
}

// Each row: the stored criterion, what the user does, and what OK leaves. A field that does
// not read as a positive number would end every rendering after a pass or two: OK refuses it,
// shows the stored value in its place and keeps the sheet up, and a second OK applies that.
TEST_F(SheetsFixture, PreferencesRulesForFieldsThatDoNotReadAsPositiveNumbers) {
  startWindow();
  struct Case {
    const char* name;
    const char* storedCriterion;
    std::function<void(HXPreferencesController&)> edit;
    bool refused;
    int32_t engineCriteria, engineValue;
    const char* criterionAfter;
    int64_t timeAfter;
  };
  const Case cases[] = {
      {"empty time field", "Samples", [](auto& s) { s.timeTextDidChange(""); }, true, engine::TerminationCriteria_Time, 180,
       "Time", 180},
      {"zero", "Samples", [](auto& s) { s.timeTextDidChange("0"); }, true, engine::TerminationCriteria_Time, 180, "Time", 180},
      {"letters read as nothing", "Samples", [](auto& s) { s.timeTextDidChange("soon"); }, true,
       engine::TerminationCriteria_Time, 180, "Time", 180},
      {"negative", "Samples", [](auto& s) { s.timeTextDidChange("-5"); }, true, engine::TerminationCriteria_Time, 180, "Time",
       180},
      {"zero samples", "Samples", [](auto& s) { s.samplesTextDidChange("0"); },
       true, engine::TerminationCriteria_Samples, 30, "Samples", 180},
      {"leading number is read", "Samples", [](auto& s) { s.timeTextDidChange(" 90 s"); }, false,
       engine::TerminationCriteria_Time, 90, "Time", 90},
      // The time field still holds the stored time.
      {"unknown stored criterion", "Sometimes", [](auto&) {}, false, engine::TerminationCriteria_Time, 180, "Sometimes", 180},
      {"slider switches to automatic", "Time", [](auto& s) { s.onAutoLevelSliderChanged(3); }, false,
       engine::TerminationCriteria_Automatic, 3, "Automatic", 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults->remove("TerminationTime");
    defaults->remove("TerminationSamples");
    defaults->setString("TerminationCriteria", c.storedCriterion);
    engine().SetTerminationCriteria(engine::TerminationCriteria_Samples, 2);
    controller->showPreferencesController();
    HXPreferencesController& sheet = *panels().preferencesController.controller;
    if (std::string(c.storedCriterion) == "Sometimes") {
      EXPECT_EQ(sheet.selectedRadio.get(), PreferencesRadio_None);
    }
    c.edit(sheet);
    sheet.ok();
    if (c.refused) {
      ASSERT_TRUE(panels().preferencesController) << "the sheet went";
      EXPECT_EQ(sheet.timeText.get(), "180");
      EXPECT_EQ(sheet.samplesText.get(), "30");
      EXPECT_EQ(engine().terminationValue(), 2) << "applied";
      EXPECT_EQ(defaults->stringForKey("TerminationCriteria"), c.storedCriterion) << "stored";
      sheet.ok();
    }
    EXPECT_FALSE(panels().preferencesController) << "the sheet stayed";
    EXPECT_EQ(engine().terminationCriteria(), c.engineCriteria);
    EXPECT_EQ(engine().terminationValue(), c.engineValue);
    EXPECT_EQ(defaults->stringForKey("TerminationCriteria"), c.criterionAfter);
    EXPECT_EQ(defaults->integerForKey("TerminationTime"), c.timeAfter);
  }
}

// A stored time or sample count that is not positive (an older build's, or one edited by hand)
// is the default when the sheet opens, so that OK takes what the sheet shows; the log says so.
TEST_F(SheetsFixture, PreferencesOpenOnTheDefaultsForStoredValuesThatAreNotPositive) {
  startWindow();
  struct Case {
    int64_t time, samples;
    const char* timeShown;
    const char* samplesShown;
  };
  const Case cases[] = {{0, 12, "180", "12"}, {45, -3, "45", "30"}, {-1, 0, "180", "30"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.time) + " s, " + std::to_string(c.samples) + " samples");
    logLines.clear();
    defaults->setString("TerminationCriteria", "Samples");
    defaults->setInteger("TerminationTime", c.time);
    defaults->setInteger("TerminationSamples", c.samples);
    controller->showPreferencesController();
    HXPreferencesController& sheet = *panels().preferencesController.controller;
    EXPECT_EQ(sheet.timeText.get(), c.timeShown);
    EXPECT_EQ(sheet.samplesText.get(), c.samplesShown);
    if (c.time <= 0) {
      EXPECT_TRUE(logged("Termination: TerminationTime in the user defaults is " + std::to_string(c.time) +
                         ", not a positive number; the default 180 is used."));
    }
    sheet.ok();
    EXPECT_FALSE(panels().preferencesController) << "OK refused what the sheet showed";
    EXPECT_EQ(std::to_string(defaults->integerForKey("TerminationTime")), c.timeShown);
    EXPECT_EQ(std::to_string(defaults->integerForKey("TerminationSamples")), c.samplesShown);
    EXPECT_EQ(std::to_string(engine().terminationValue()), c.samplesShown);
  }
}

TEST(IntegerValueOfText, ReadsTheLeadingIntegerLikeATextField) {
  const std::pair<const char*, int32_t> cases[] = {{"42", 42},   {"  -7x", -7},       {"+3", 3},
                                                   {"", 0},      {"abc", 0},          {"-", 0},
                                                   {"1 2", 1},   {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const auto& [text, value] : cases) EXPECT_EQ(IntegerValueOfText(text), value) << text;
}

}  // namespace
}  // namespace apptest
