#include "material_panel/MaterialPropertiesModel.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace ostrel::panel;

namespace {

using test_support::RecordingHost;

class PanelModel : public ::testing::Test {
 protected:
  RecordingHost host;
  MaterialPropertiesModel model{host, "No material selected"};

  const PanelState& state() const { return model.state(); }
  const std::string& text(ValueRow row) const { return state().value(row).text; }
  float slider(ValueRow row) const { return state().value(row).slider; }
  bool enabled(ValueRow row) const { return state().value(row).enabled; }

  void loadShares(float d, float t, float r) { model.loadSurfaceValues({d, t, r, false, 0.0f, false, 0.0f, 0, "Default"}); }

  AppliedValues apply() {
    model.onApplyClicked();
    EXPECT_FALSE(host.applied.empty());
    return host.lastApplied();
  }
};

TEST_F(PanelModel, AFreshPanelShowsAFullyDiffuseDefaultMaterial) {
  EXPECT_EQ(state().selectionText, "No material selected");
  EXPECT_EQ(state().totalText, "100%");
  EXPECT_EQ(text(ValueRow::Diffuse), "100");
  EXPECT_EQ(slider(ValueRow::Diffuse), 100.0f);
  for (ValueRow row : {ValueRow::Transparency, ValueRow::Reflection, ValueRow::BD, ValueRow::LightPower}) {
    EXPECT_EQ(text(row), "0");
    EXPECT_EQ(slider(row), 0.0f);
    EXPECT_TRUE(enabled(row));
  }
  EXPECT_EQ(state().refractionText, "0");
  EXPECT_EQ(state().refractionEntry, 0);
  EXPECT_EQ(state().type, MaterialType::Default);
  EXPECT_EQ(state().antiAliasingLevel, 0);
  EXPECT_FALSE(state().check(CheckBox::HI).enabled);
  EXPECT_FALSE(state().check(CheckBox::Hidden).enabled);
  for (const CheckControl& box : state().checks) EXPECT_FALSE(box.on);
  EXPECT_TRUE(state().check(CheckBox::Reflection).enabled);
  EXPECT_FALSE(state().eyeDropperOn);
}

struct BalanceCase {
  const char* name;
  float diffuse, transparency, reflection;  // loaded first, without balancing
  ValueRow changed;
  bool bySlider;
  float slider;        // when moved by slider
  const char* typed;   // when typed into the field
  const char *expectDiffuse, *expectTransparency, *expectReflection, *expectTotal;
};

class ShareBalancing : public PanelModel, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(ShareBalancing, TheOtherSharesGiveWayInTheirFixedOrder) {
  const BalanceCase& c = GetParam();
  loadShares(c.diffuse, c.transparency, c.reflection);
  if (c.bySlider) {
    model.onSlider(c.changed, c.slider);
  } else {
    model.onValueText(c.changed, c.typed);
  }
  EXPECT_EQ(text(ValueRow::Diffuse), c.expectDiffuse);
  EXPECT_EQ(text(ValueRow::Transparency), c.expectTransparency);
  EXPECT_EQ(text(ValueRow::Reflection), c.expectReflection);
  EXPECT_EQ(state().totalText, c.expectTotal);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, ShareBalancing,
    ::testing::Values(
        BalanceCase{"ExactlyFull", 0, 30, 30, ValueRow::Diffuse, true, 50, "", "50", "25", "25", "100%"},
        BalanceCase{"RoundingDownLeaves99", 0, 30, 30, ValueRow::Diffuse, true, 51, "", "51", "24", "24", "99%"},
        BalanceCase{"ZeroShareUntouched", 0, 0, 40, ValueRow::Diffuse, true, 80, "", "80", "0", "20", "100%"},
        BalanceCase{"TransparencyTakesFromDiffuseFirst", 50, 0, 30, ValueRow::Transparency, true, 70, "", "18", "70",
                    "11", "99%"},
        // In single precision 60 / 100 * 50 comes out just above 30, so diffuse floors to 29.
        BalanceCase{"ReflectionTakesFromBothInSinglePrecision", 60, 40, 0, ValueRow::Reflection, false, 0, "50", "29",
                    "20", "50", "99%"},
        BalanceCase{"UnderHundredNothingMoves", 10, 30, 20, ValueRow::Diffuse, false, 0, "40", "40", "30", "20",
                    "90%"},
        BalanceCase{"TypedAboveHundredPushesOthersNegative", 50, 0, 0, ValueRow::Reflection, false, 0, "150", "-50",
                    "0", "150", "100%"},
        BalanceCase{"FractionalOthersDoNotDivideByZero", 0, 0, 0, ValueRow::Diffuse, false, 0, "120", "120", "0",
                    "0", "120%"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PanelModel, OthersSummingBelowOneShareTheExcessWithoutDividingByZero) {
  model.onValueText(ValueRow::Transparency, "0.5");
  model.onValueText(ValueRow::Diffuse, "120");
  // Diffuse 120, transparency 0.5, reflection 0: the excess of 20 all comes off transparency.
  EXPECT_EQ(text(ValueRow::Transparency), "-20");
  EXPECT_EQ(slider(ValueRow::Transparency), 0.0f);
  EXPECT_EQ(text(ValueRow::Reflection), "0");
  EXPECT_EQ(state().totalText, "100%");
}

TEST_F(PanelModel, FieldKeepsTheTypedTextWhileTheSliderTakesItsNumber) {
  model.onValueText(ValueRow::BD, "50.4abc");
  EXPECT_EQ(text(ValueRow::BD), "50.4abc");
  EXPECT_FLOAT_EQ(slider(ValueRow::BD), 50.4f);
  model.onValueText(ValueRow::BD, "250");
  EXPECT_EQ(slider(ValueRow::BD), 100.0f);
  model.onValueText(ValueRow::BD, "twelve");
  EXPECT_EQ(slider(ValueRow::BD), 0.0f);
}

TEST_F(PanelModel, BdChangesNeitherTheSharesNorTheTotal) {
  loadShares(60, 30, 30);
  model.onSlider(ValueRow::BD, 40);
  EXPECT_EQ(text(ValueRow::BD), "40");
  EXPECT_EQ(text(ValueRow::Diffuse), "60");
  EXPECT_EQ(text(ValueRow::Transparency), "30");
  EXPECT_EQ(state().totalText, "120%");
}

TEST_F(PanelModel, SliderFractionsShowInTheFieldAndAreReportedAsShown) {
  model.onSlider(ValueRow::Diffuse, 50.4f);
  EXPECT_EQ(text(ValueRow::Diffuse), "50.4");
  EXPECT_EQ(state().totalText, "50%");
  EXPECT_EQ(apply().diffuse, 50.4);
}

TEST_F(PanelModel, TypedRefractionSelectsOnlyAnExactListMatch) {
  struct Case {
    const char* typed;
    std::optional<int> entry;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"1.52", 1}, {"1.5171", std::nullopt}, {"4", std::nullopt}, {"2.5", std::nullopt}, {"4.00", 7},
           {"0.00", 0}, {"2.50", 5}, {"", std::nullopt}}) {
    model.onRefrValue(c.typed);
    EXPECT_EQ(state().refractionEntry, c.entry) << c.typed;
    EXPECT_EQ(state().refractionText, c.typed);
  }
}

TEST_F(PanelModel, ChoosingAnEntryFillsTheFieldWithItsValue) {
  model.onRefractionChosen(1);
  EXPECT_EQ(state().refractionText, "1.51714");
  EXPECT_EQ(apply().indexOfRefraction, "1.51714");
  model.onRefrValue("1.7 or so");
  model.onRefractionChosen(kCustomRefraction);
  EXPECT_EQ(state().refractionText, "1.7 or so");
  EXPECT_EQ(apply().indexOfRefraction, "1.7 or so");
}

TEST_F(PanelModel, ChangingAShareResetsTypedRefractionToTheListValue) {
  struct Case {
    int chosen;
    const char* typed;
    const char* afterShareChange;
  };
  for (const Case& c : std::initializer_list<Case>{
           {1, "1.52", "1.51714"}, {kCustomRefraction, "1.8", "1.8"}, {3, "9.99", "9.99"}}) {
    model.onRefractionChosen(c.chosen);
    model.onRefrValue(c.typed);  // "9.99" matches nothing and leaves no entry selected
    model.onSlider(ValueRow::Reflection, 10);
    EXPECT_EQ(state().refractionText, c.afterShareChange) << c.typed;
  }
}

TEST_F(PanelModel, LoadedRefractionMatchesOnTwoDecimalsAndKeepsTheNumber) {
  model.loadSurfaceValues({100, 0, 0, false, 1.517f, false, 0, 0, "Default"});
  EXPECT_EQ(state().refractionEntry, 1);
  EXPECT_EQ(state().refractionText, "1.517");
  EXPECT_EQ(apply().indexOfRefraction, "1.517");
  // Once the user picks the entry, its list value is what the field shows and Apply reports.
  model.onRefractionChosen(1);
  EXPECT_EQ(apply().indexOfRefraction, "1.51714");

  // No entry: Apply reports the number the field holds rather than losing it.
  model.loadSurfaceValues({100, 0, 0, false, 1.7f, false, 0, 0, "Default"});
  EXPECT_EQ(state().refractionEntry, std::nullopt);
  EXPECT_EQ(apply().indexOfRefraction, "1.7");
}

TEST_F(PanelModel, LoadingShowsSharesUnbalanced) {
  model.loadSurfaceValues({60.4f, 30, 29.8f, true, 0, true, 12.6f, 3, "Metallic"});
  EXPECT_EQ(state().totalText, "120%");
  EXPECT_EQ(text(ValueRow::Diffuse), "60.4");
  EXPECT_EQ(text(ValueRow::Reflection), "29.8");
  EXPECT_EQ(text(ValueRow::BD), "12.6");
  EXPECT_TRUE(state().check(CheckBox::Reflection).on);
  EXPECT_TRUE(state().check(CheckBox::RefractionBlur).on);
  EXPECT_EQ(state().antiAliasingLevel, 3);
  EXPECT_EQ(state().type, MaterialType::Metallic);
}

// What the host loads comes back from Apply as the panel shows it, rounded to the field's
// precision, also after the user changed something else. None of these is exact in single
// precision, so narrowing and truncating on the way would show.
struct RoundTripCase {
  double loaded;
  const char* shown;
  double reported;
};

class ValueRoundTrip : public PanelModel, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ValueRoundTrip, AnUntouchedValueComesBackAsShown) {
  const RoundTripCase& c = GetParam();
  model.loadSurfaceValues({c.loaded, 0, 0, false, 1.52, false, c.loaded, 2, "Default"});
  model.loadLightValues({c.loaded, false, false, false});
  // Unrelated edits: a share that leaves the total under 100, a check box, a list.
  model.onSlider(ValueRow::Reflection, 0.0f);
  model.onCheckClicked(CheckBox::CS, true);
  model.onAntiAliasingChosen(4);
  for (ValueRow row : {ValueRow::Diffuse, ValueRow::BD, ValueRow::LightPower}) EXPECT_EQ(text(row), c.shown);
  const AppliedValues values = apply();
  EXPECT_EQ(values.diffuse, c.reported);
  EXPECT_EQ(values.bd, c.reported);
  EXPECT_EQ(values.lightPower, c.reported);
}

INSTANTIATE_TEST_SUITE_P(Percentages, ValueRoundTrip,
                         ::testing::Values(RoundTripCase{33.3, "33.3", 33.3}, RoundTripCase{0.8, "0.8", 0.8},
                                           RoundTripCase{12.7, "12.7", 12.7}, RoundTripCase{66.67, "66.67", 66.67},
                                           RoundTripCase{0.01, "0.01", 0.01}, RoundTripCase{99.99, "99.99", 99.99},
                                           RoundTripCase{57.35, "57.35", 57.35}, RoundTripCase{28.999, "29", 29},
                                           RoundTripCase{0.996, "1", 1}, RoundTripCase{12.3456, "12.35", 12.35},
                                           RoundTripCase{50, "50", 50}));

struct RefractionRoundTrip {
  double loaded;
  const char* shown;
  std::optional<int> entry;
};

class LoadedRefraction : public PanelModel, public ::testing::WithParamInterface<RefractionRoundTrip> {};

TEST_P(LoadedRefraction, SurvivesAShareChangeAndComesBackAsShown) {
  const RefractionRoundTrip& c = GetParam();
  model.loadSurfaceValues({30, 30, 30, false, c.loaded, false, 0, 0, "Default"});
  EXPECT_EQ(state().refractionText, c.shown);
  EXPECT_EQ(state().refractionEntry, c.entry);
  model.onSlider(ValueRow::Diffuse, 60);  // balances the others and refreshes the refraction
  model.onValueText(ValueRow::BD, "20");
  EXPECT_EQ(state().refractionText, c.shown);
  EXPECT_EQ(apply().indexOfRefraction, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Indices, LoadedRefraction,
                         ::testing::Values(RefractionRoundTrip{1.52, "1.52", 1}, RefractionRoundTrip{1.517, "1.517", 1},
                                           RefractionRoundTrip{1.33, "1.33", 3}, RefractionRoundTrip{0.47, "0.47", 8},
                                           RefractionRoundTrip{1.1, "1.1", std::nullopt},
                                           RefractionRoundTrip{1.000293, "1.000293", std::nullopt},
                                           RefractionRoundTrip{2.4199999, "2.42", 11},
                                           RefractionRoundTrip{1.23456789, "1.234568", std::nullopt},
                                           RefractionRoundTrip{4, "4", 7}));

TEST_F(PanelModel, OutOfRangeNumbersAreClampedAndReportedOnceAsShown) {
  const double nan = std::nan("");
  model.loadSurfaceValues({150, -5, nan, false, std::numeric_limits<double>::infinity(), false, 500, 3, "Default"});
  EXPECT_EQ(text(ValueRow::Diffuse), "100");
  EXPECT_EQ(text(ValueRow::Transparency), "0");
  EXPECT_EQ(text(ValueRow::Reflection), "0");
  EXPECT_EQ(text(ValueRow::BD), "100");
  EXPECT_EQ(slider(ValueRow::BD), 100.0f);
  EXPECT_EQ(state().totalText, "100%");
  EXPECT_EQ(state().refractionText, "0");
  ASSERT_EQ(host.adjustments.size(), 1u);
  const std::string& note = host.adjustments[0];
  for (const char* part : {"diffuse 150 clamped to 100", "transparency -5 clamped to 0", "reflection nan clamped to 0",
                           "BD value 500 clamped to 100", "index of refraction inf shown as 0"}) {
    EXPECT_NE(note.find(part), std::string::npos) << part << " in " << note;
  }
  const AppliedValues values = apply();
  EXPECT_EQ(values.diffuse, 100.0);
  EXPECT_EQ(values.transparency, 0.0);
  EXPECT_EQ(values.bd, 100.0);
  EXPECT_EQ(values.indexOfRefraction, "0");

  model.loadLightValues({250, true, false, false});
  EXPECT_EQ(text(ValueRow::LightPower), "100");
  ASSERT_EQ(host.adjustments.size(), 2u);
  EXPECT_NE(host.adjustments[1].find("light power 250 clamped to 100"), std::string::npos) << host.adjustments[1];

  // Values within range say nothing.
  model.loadSurfaceValues({0, 100, 0, false, 1.5, false, 0, 5, "Metallic"});
  model.loadLightValues({100, false, false, false});
  EXPECT_EQ(host.adjustments.size(), 2u);
}

// A level or type the lists do not hold is shown as the nearest entry, and Apply keeps
// reporting the host's own value until the user picks an entry.
TEST_F(PanelModel, UnknownLevelsAndTypesShowTheNearestEntryAndComeBackUntouched) {
  struct Case {
    int level;
    const char* type;
    int shownLevel;
    MaterialType shownType;
    const char* note;  // null: nothing to say
  };
  for (const Case& c : std::initializer_list<Case>{
           {9, "Glass", 5, MaterialType::Default,
            "material type \"Glass\" shown as \"Default\"; anti-aliasing level 9 shown as \"Ultra\""},
           {-2, "Default", 0, MaterialType::Default, "anti-aliasing level -2 shown as \"Default\""},
           {3, "metallic", 3, MaterialType::Default, "material type \"metallic\" shown as \"Default\""},
           {5, "", 5, MaterialType::Default, "material type \"\" shown as \"Default\""},
           {4, "Metallic", 4, MaterialType::Metallic, nullptr}}) {
    host.adjustments.clear();
    model.loadSurfaceValues({100, 0, 0, false, 0, false, 0, c.level, c.type});
    EXPECT_EQ(state().antiAliasingEntry, c.shownLevel) << c.level;
    EXPECT_EQ(state().type, c.shownType) << c.type;
    if (c.note != nullptr) {
      EXPECT_EQ(host.adjustments, std::vector<std::string>{std::string("surface values: ") + c.note});
    } else {
      EXPECT_TRUE(host.adjustments.empty());
    }
    model.onSlider(ValueRow::BD, 30);
    AppliedValues values = apply();
    EXPECT_EQ(values.antiAliasingLevel, c.level);
    EXPECT_EQ(values.materialType, c.type);
  }
  model.loadSurfaceValues({100, 0, 0, false, 0, false, 0, 9, "Glass"});
  model.onAntiAliasingChosen(2);
  model.onTypeChosen(MaterialType::Metallic);
  const AppliedValues values = apply();
  EXPECT_EQ(values.antiAliasingLevel, 2);
  EXPECT_EQ(values.materialType, "Metallic");
}

TEST_F(PanelModel, TheTotalRoundsTheSharesAsTheFieldsShowThem) {
  loadShares(33.3f, 33.3f, 33.4f);
  EXPECT_EQ(state().totalText, "100%");
  // 33.3 + 33.3 + 33.4 is not above 100: nothing gives way.
  model.onValueText(ValueRow::Reflection, "33.4");
  EXPECT_EQ(text(ValueRow::Diffuse), "33.3");
  EXPECT_EQ(text(ValueRow::Transparency), "33.3");
  EXPECT_EQ(state().totalText, "100%");
  // Rounded, not cut: 99.99 is 100%, 1.6 is 2%.
  loadShares(33.33f, 33.33f, 33.33f);
  EXPECT_EQ(state().totalText, "100%");
  loadShares(0.8f, 0.8f, 0);
  EXPECT_EQ(state().totalText, "2%");
}

struct TypeCase {
  const char* loadedType;
  bool transparencyAndRefractionEnabled;
};

class TypeRule : public PanelModel, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeRule, OnlyExactlyMetallicDisablesTransparencyAndRefraction) {
  model.loadSurfaceValues({100, 0, 0, false, 0, false, 0, 0, GetParam().loadedType});
  const bool expected = GetParam().transparencyAndRefractionEnabled;
  EXPECT_EQ(enabled(ValueRow::Transparency), expected);
  EXPECT_EQ(state().refractionEnabled, expected);
  for (ValueRow row : {ValueRow::Diffuse, ValueRow::Reflection, ValueRow::BD, ValueRow::LightPower}) EXPECT_TRUE(enabled(row));
  EXPECT_TRUE(state().check(CheckBox::Reflection).enabled);
  EXPECT_TRUE(state().check(CheckBox::RefractionBlur).enabled);
  EXPECT_TRUE(state().antiAliasingEnabled);
}

INSTANTIATE_TEST_SUITE_P(Types, TypeRule,
                         ::testing::Values(TypeCase{"Metallic", false}, TypeCase{"metallic", true},
                                           TypeCase{"Default", true}, TypeCase{"Glass", true}));

TEST_F(PanelModel, ChoosingTheTypeRunsTheTypeRule) {
  model.onTypeChosen(MaterialType::Metallic);
  EXPECT_FALSE(enabled(ValueRow::Transparency));
  model.onTypeChosen(MaterialType::Default);
  EXPECT_TRUE(enabled(ValueRow::Transparency));
  EXPECT_TRUE(state().refractionEnabled);
}

TEST_F(PanelModel, HiddenMakesTheMaterialFullyTransparentAndBack) {
  model.loadLightValues({50, false, false, false});
  model.onCheckClicked(CheckBox::Hidden, true);
  EXPECT_EQ(text(ValueRow::Transparency), "100");
  EXPECT_EQ(text(ValueRow::Diffuse), "0");
  EXPECT_EQ(state().totalText, "100%");
  model.onCheckClicked(CheckBox::Hidden, false);
  EXPECT_EQ(text(ValueRow::Diffuse), "100");
  EXPECT_EQ(text(ValueRow::Transparency), "0");
}

TEST_F(PanelModel, HiddenMetalLosesReflectionRefractionAndBdUntilUnchecked) {
  model.onTypeChosen(MaterialType::Metallic);
  model.onCheckClicked(CheckBox::Hidden, true);
  EXPECT_FALSE(enabled(ValueRow::Reflection));
  EXPECT_FALSE(enabled(ValueRow::BD));
  EXPECT_FALSE(state().refractionEnabled);
  EXPECT_FALSE(state().check(CheckBox::Reflection).enabled);
  EXPECT_FALSE(state().check(CheckBox::RefractionBlur).enabled);
  EXPECT_TRUE(enabled(ValueRow::Diffuse));
  EXPECT_TRUE(enabled(ValueRow::LightPower));

  model.onCheckClicked(CheckBox::Hidden, false);
  EXPECT_TRUE(enabled(ValueRow::Reflection));
  EXPECT_TRUE(enabled(ValueRow::BD));
  EXPECT_TRUE(state().refractionEnabled);  // even for metal, until the type rule runs again
  EXPECT_TRUE(state().check(CheckBox::RefractionBlur).enabled);
  model.onTypeChosen(MaterialType::Metallic);
  EXPECT_FALSE(state().refractionEnabled);
}

TEST_F(PanelModel, HiddenOnANonMetalKeepsEverythingEnabled) {
  model.onCheckClicked(CheckBox::Hidden, true);
  EXPECT_TRUE(enabled(ValueRow::Reflection));
  EXPECT_TRUE(state().refractionEnabled);
  EXPECT_TRUE(state().check(CheckBox::Reflection).enabled);
}

TEST_F(PanelModel, LightPowerEnablesHiAndHiddenWithoutChangingThem) {
  struct Case {
    float loaded;
    const char* field;
    bool enabled;
  };
  for (const Case& c : std::initializer_list<Case>{{0.4f, "0.4", true}, {0.004f, "0", true}, {0, "0", false}, {75, "75", true}, {-3, "0", false}}) {
    model.loadLightValues({c.loaded, true, true, true});
    EXPECT_EQ(text(ValueRow::LightPower), c.field) << c.loaded;
    EXPECT_EQ(state().check(CheckBox::HI).enabled, c.enabled) << c.loaded;
    EXPECT_EQ(state().check(CheckBox::Hidden).enabled, c.enabled) << c.loaded;
  }
  model.loadLightValues({50, true, true, false});
  model.onSlider(ValueRow::LightPower, 0);
  EXPECT_FALSE(state().check(CheckBox::HI).enabled);
  EXPECT_TRUE(state().check(CheckBox::HI).on);
  const AppliedValues values = apply();
  EXPECT_TRUE(values.hiOn);
  EXPECT_TRUE(values.hiddenOn);
  model.onValueText(ValueRow::LightPower, "0.4");  // the field's number decides for typed power
  EXPECT_TRUE(state().check(CheckBox::HI).enabled);
}

TEST_F(PanelModel, ApplyReportsEveryValueAndChangesNothing) {
  model.loadSurfaceValues({40, 35, 25, true, 1.33f, false, 12, 4, "Metallic"});
  model.loadLightValues({60, true, false, true});
  model.onCheckClicked(CheckBox::RefractionBlur, true);
  const PanelState before = state();
  const AppliedValues v = apply();
  EXPECT_EQ(host.notifications, std::vector<std::string>{"material_properties_changed"});
  EXPECT_EQ(v.diffuse, 40.0f);
  EXPECT_EQ(v.transparency, 35.0f);
  EXPECT_EQ(v.reflection, 25.0f);
  EXPECT_TRUE(v.reflectionOn);
  EXPECT_EQ(v.indexOfRefraction, "1.33");
  EXPECT_TRUE(v.refractionBlurOn);
  EXPECT_EQ(v.bd, 12.0f);
  EXPECT_EQ(v.lightPower, 60.0f);
  EXPECT_TRUE(v.hiOn);
  EXPECT_FALSE(v.hiddenOn);
  EXPECT_EQ(v.antiAliasingLevel, 4);
  EXPECT_EQ(v.materialType, "Metallic");
  EXPECT_TRUE(v.csOn);
  EXPECT_EQ(state().totalText, before.totalText);
  EXPECT_EQ(state().refractionText, before.refractionText);
}

TEST_F(PanelModel, ClosingTurnsTheEyeDropperOffAndTellsTheHostUnlessItIsClosing) {
  model.onEyeDropperClicked(true);
  model.onEyeDropperClicked(false);
  model.onEyeDropperClicked(true);
  EXPECT_EQ(host.notifications, (std::vector<std::string>{"start_material_picker", "start_material_picker", "start_material_picker"}));
  host.notifications.clear();

  host.appClosing = true;
  model.panelWillClose();
  EXPECT_TRUE(host.notifications.empty());
  EXPECT_TRUE(state().eyeDropperOn);

  host.appClosing = false;
  model.panelWillClose();
  EXPECT_EQ(host.notifications, std::vector<std::string>{"close"});
  EXPECT_FALSE(state().eyeDropperOn);
}

}  // namespace
