// The light and image settings: the stored list as a keyed archive that the other platform's
// unarchiver reads (Python's plistlib stands in for it), one list shared by every window of
// the process, unreadable stored data kept aside, and the panel's choose, save, delete and
// reset rules as they reach the renderer bridge, the engine and the host's model.
#include <cstdlib>
#include <fstream>

#include "AppTestSupport.h"
#include "app/panels/ModelWindowPanels.h"
#include "platform/ScriptedDialogs.h"

namespace apptest {
namespace {

using platform::AlertResponse;

LightImageSettings sampleSet(const std::string& name, float exposure) {
  return {name, 5.0f, 12.5f, 7.0f, 3.0f, 2.0f, 0.5f, exposure, 2.2f};
}

TEST(LightImageSettingsArchive, RoundTripKeepsOrderNamesAndEveryValue) {
  const std::vector<LightImageSettings> sets = {sampleSet("Evening", 1.5f), sampleSet("", 0.25f),
                                                sampleSet("évening ☀", 3.0f)};
  EXPECT_EQ(LightImageSettingsUnarchive(LightImageSettingsArchive(sets)), sets);
  EXPECT_TRUE(LightImageSettingsUnarchive(LightImageSettingsArchive({})).empty());
}

TEST(LightImageSettingsArchive, RejectsOtherClassesAndNonFiniteValues) {
  EXPECT_THROW(LightImageSettingsUnarchive(HXSceneArchive({HXScene{}})), hostlink::ArchiveError);
  LightImageSettings broken = sampleSet("broken", 1.0f);
  broken.gamma = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THROW(LightImageSettingsUnarchive(LightImageSettingsArchive({broken})), hostlink::ArchiveError);
}

struct LightImageFixture : AppFixture {
  platform::ScriptedDialogs dialogs;

  ModelWindowServices panelServices() {
    ModelWindowServices s = services();
    s.dialogs = &dialogs;
    return s;
  }
  std::shared_ptr<HalvixController> makeController(std::shared_ptr<HXDocument> document) {
    return std::make_shared<HalvixController>(std::move(document), panelServices(), [](HXDocument&) {});
  }
  // A window whose panel is open on its renderer.
  std::shared_ptr<HalvixController> openPanel(std::shared_ptr<HXDocument> document = nullptr) {
    auto controller = makeController(document ? document : std::make_shared<HXDocument>(nullptr, "model"));
    controller->toggleLightImageSettingsPanel();
    return controller;
  }
  static HalvixLightImageSettingsController& panelOf(HalvixController& c) {
    return c.panels().lightImageSettingsController;
  }
  // Saves the renderer's current values under `name`.
  static void saveAs(HalvixController& c, const std::string& name, float exposure) {
    c.renderer().exposure = exposure;
    panelOf(c).comboText.set(name);
    panelOf(c).saveClicked();
  }
  std::vector<LightImageSettings> stored() {
    // What a restarted application reads.
    platform::UserDefaults reread(defaults->file());
    return LightImageSettingsUnarchive(reread.dataForKey("LightImageSettings").value());
  }
  static std::vector<std::string> namesOf(const std::vector<LightImageSettings>& sets) {
    std::vector<std::string> names;
    for (const auto& s : sets) names.push_back(s.name);
    return names;
  }
};

TEST_F(LightImageFixture, ChoosingASetAppliesAllEightValuesToTheEngineAndTheHost) {
  StoreClient client(dir.path);
  defaults->setData("LightImageSettings", LightImageSettingsArchive({sampleSet("Dusk", 0.75f)}));
  auto controller = openPanel(client.document());
  HalvixLightImageSettingsController& panel = panelOf(*controller);
  ASSERT_EQ(panel.settingsNames.get(), std::vector<std::string>{"Dusk"});

  panel.comboText.set("Dusk");  // typing a name applies nothing
  EXPECT_NE(controller->renderer().exposure.get(), 0.75f);
  panel.lightSettingsSelected(0);
  HalvixRenderer& r = controller->renderer();
  EXPECT_EQ(std::make_tuple(r.physical.get(), r.ambient.get(), r.artificial.get(), r.lem.get()),
            std::make_tuple(5.0f, 12.5f, 7.0f, 3.0f));
  EXPECT_EQ(std::make_tuple(r.pointLightRadius.get(), r.physicalLightDiameter.get(), r.exposure.get(), r.gamma.get()),
            std::make_tuple(2.0f, 0.5f, 0.75f, 2.2f));
  engine::RaytraceImpl& engine = *r.renderer();
  EXPECT_EQ(engine.lightFactors().ambient, 12.5f * 50);
  EXPECT_EQ(engine.exposure(), 0.75f);
  EXPECT_EQ(client.withStore([](auto& s) { return s.number("lightFactors.1", -1); }), 625.0);
  EXPECT_EQ(client.withStore([](auto& s) { return s.number("pointLightRadius.0", -1); }), 2.0);
  EXPECT_EQ(panel.comboText.get(), "Dusk");
}

TEST_F(LightImageFixture, SavingAsksBeforeOverwritingAndKeepsThePosition) {
  auto controller = openPanel();
  saveAs(*controller, "A", 1.0f);
  saveAs(*controller, "B", 2.0f);
  saveAs(*controller, "", 3.0f);  // an empty name saves nothing
  EXPECT_TRUE(dialogs.alerts().empty());
  EXPECT_EQ(namesOf(stored()), (std::vector<std::string>{"A", "B"}));

  dialogs.answerAlert(AlertResponse::Cancel);
  saveAs(*controller, "A", 4.0f);
  EXPECT_EQ(stored()[0].exposure, 1.0f);
  dialogs.answerAlert(AlertResponse::OK);
  saveAs(*controller, "A", 5.0f);
  ASSERT_EQ(dialogs.alerts().size(), 2u);
  EXPECT_EQ(dialogs.alerts()[0].message, "OstrelQen");
  EXPECT_EQ(dialogs.alerts()[0].informativeText, "The specified name already exists. Do you want to overwrite it?");
  EXPECT_EQ(dialogs.alerts()[0].buttons, platform::AlertButtons::OKCancel);
  EXPECT_EQ(namesOf(stored()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(stored()[0].exposure, 5.0f);

  // Letter case makes another name.
  saveAs(*controller, "a", 6.0f);
  EXPECT_EQ(namesOf(stored()), (std::vector<std::string>{"A", "B", "a"}));
  EXPECT_EQ(panelOf(*controller).settingsNames.get(), (std::vector<std::string>{"A", "B", "a"}));
  EXPECT_EQ(dialogs.alerts().size(), 2u);
}

TEST_F(LightImageFixture, DeletingAsksAndActsOnTheFirstSetOfThatName) {
  // Two sets of one name can only come from the stored data.
  defaults->setData("LightImageSettings", LightImageSettingsArchive({sampleSet("Twin", 1.0f), sampleSet("Other", 2.0f),
                                                                     sampleSet("Twin", 3.0f)}));
  auto controller = openPanel();
  HalvixLightImageSettingsController& panel = panelOf(*controller);
  panel.comboText.set("Missing");
  panel.deleteClicked();
  EXPECT_TRUE(dialogs.alerts().empty());

  panel.comboText.set("Twin");
  dialogs.answerAlert(AlertResponse::Cancel);
  panel.deleteClicked();
  EXPECT_EQ(stored().size(), 3u);
  dialogs.answerAlert(AlertResponse::OK);
  panel.deleteClicked();
  EXPECT_EQ(dialogs.alerts().back().informativeText, "Are you sure you want to delete Twin ?");
  ASSERT_EQ(namesOf(stored()), (std::vector<std::string>{"Other", "Twin"}));
  EXPECT_EQ(stored()[1].exposure, 3.0f);
  EXPECT_EQ(panel.comboText.get(), "");
  EXPECT_EQ(panel.settingsNames.get(), (std::vector<std::string>{"Other", "Twin"}));
}

TEST_F(LightImageFixture, ResetAllAppliesTheDefaultsAndLeavesTheListThenSaveStoresThem) {
  defaults->setData("LightImageSettings", LightImageSettingsArchive({sampleSet("Kept", 2.0f)}));
  auto controller = openPanel();
  panelOf(*controller).lightSettingsSelected(0);
  panelOf(*controller).resetAllClicked();
  EXPECT_EQ(controller->renderer().renderer()->lightFactors().ambient, 1000.0f);
  EXPECT_EQ(controller->renderer().gamma.get(), 1.8f);
  EXPECT_EQ(namesOf(stored()), std::vector<std::string>{"Kept"});

  panelOf(*controller).comboText.set("Defaults");
  panelOf(*controller).saveClicked();
  EXPECT_EQ(stored().back(), (LightImageSettings{"Defaults", 10, 20, 10, 10, 0, 0, 1.0f, 1.8f}));
}

TEST_F(LightImageFixture, TwoWindowsSavingKeepEachOthersSets) {
  auto first = openPanel();
  auto second = openPanel();
  saveAs(*first, "From first", 1.0f);
  saveAs(*second, "From second", 2.0f);
  saveAs(*first, "First again", 3.0f);
  EXPECT_EQ(namesOf(stored()), (std::vector<std::string>{"From first", "From second", "First again"}));
  // Each window lists the sets saved in the other.
  EXPECT_EQ(panelOf(*second).settingsNames.get(), panelOf(*first).settingsNames.get());

  dialogs.answerAlert(AlertResponse::OK);
  panelOf(*second).comboText.set("From first");
  panelOf(*second).deleteClicked();
  EXPECT_EQ(panelOf(*first).settingsNames.get(), (std::vector<std::string>{"From second", "First again"}));
}

TEST_F(LightImageFixture, UnreadableStoredDataIsKeptAsideAndLoggedOnce) {
  const platform::DefaultsData garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
  defaults->setData("LightImageSettings", garbage);
  auto first = openPanel();
  auto second = openPanel();
  EXPECT_TRUE(panelOf(*first).settingsNames.get().empty());
  EXPECT_EQ(defaults->dataForKey("LightImageSettingsUnreadable"), garbage);
  size_t mentions = 0;
  for (const std::string& line : logLines) mentions += line.find("LightImageSettingsUnreadable") != std::string::npos;
  EXPECT_EQ(mentions, 1u);

  saveAs(*first, "New", 1.0f);
  EXPECT_EQ(namesOf(stored()), std::vector<std::string>{"New"});
  EXPECT_EQ(defaults->dataForKey("LightImageSettingsUnreadable"), garbage) << "the old bytes survive the save";
}

// The stored list as another platform's unarchiver reads it, straight from the defaults file.
TEST_F(LightImageFixture, PlistlibReadsTheStoredListFromTheDefaultsFile) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's python3 is not installed";
  auto controller = openPanel();
  controller->renderer().physical = 5.0f;
  controller->renderer().ambient = 12.5f;
  saveAs(*controller, "Morning", 1.25f);
  saveAs(*controller, "Night", 0.5f);
  const auto script = dir.path / "check.py";
  std::ofstream(script) << R"(
import plistlib, sys
defaults = plistlib.load(open(sys.argv[1], 'rb'))
top = plistlib.loads(defaults['LightImageSettings'])
assert top['$archiver'] == 'NSKeyedArchiver', top
objects = top['$objects']
root = objects[top['$top']['root'].data]
assert objects[root['$class'].data]['$classname'] == 'NSArray'
sets = [objects[uid.data] for uid in root['NS.objects']]
assert [objects[s['$class'].data]['$classname'] for s in sets] == ['LightImageSettings'] * 2
assert [objects[s['name'].data] for s in sets] == ['Morning', 'Night']
keys = ['physical', 'ambient', 'artificial', 'lem', 'pointLightRadius', 'physicalLightDiameter', 'exposure', 'gamma']
assert all(k in s for s in sets for k in keys), sets
assert sets[0]['exposure'] == 1.25 and sets[1]['exposure'] == 0.5
assert sets[0]['physical'] == 5.0 and sets[0]['ambient'] == 12.5
)";
  const std::string command = "/usr/bin/python3 " + script.string() + " '" + defaults->file().string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace apptest
