// Where the presets window and the light and image panel open around a model window, as plain
// geometry (no display): on common screens, opened in either order, neither covers the model
// window's header or footer nor the other one, and both stay on the screen.
#include <gtest/gtest.h>

#include "WindowPlacement.h"

namespace {

// The model window as it opens at the screen's corner: 960 x 640, its header (two rows of
// buttons and the statistics line) 110 pixels high, its footer 43; the panels at the sizes
// they open with.
constexpr ScreenRect kWindow{0, 0, 960, 640};
constexpr ScreenRect kPicture{0, 110, 960, 487};
constexpr int kPresetsWidth = 340, kPresetsHeight = 460;
constexpr int kLightWidth = 400, kLightHeight = 449;

struct Opened {
  ScreenRect first, second;
};

// Opens one panel, then the other beside what is already there.
Opened open(const ScreenRect& screen, int firstWidth, int firstHeight, int secondWidth, int secondHeight) {
  PanelSurroundings around{screen, kWindow, kPicture, {}};
  const ScreenPoint first = panelPlace(firstWidth, firstHeight, around);
  Opened opened{{first.x, first.y, firstWidth, firstHeight}, {}};
  around.others.push_back(opened.first);
  const ScreenPoint second = panelPlace(secondWidth, secondHeight, around);
  opened.second = {second.x, second.y, secondWidth, secondHeight};
  return opened;
}

bool onScreen(const ScreenRect& rect, const ScreenRect& screen) {
  return rect.x >= screen.x && rect.y >= screen.y && rect.right() <= screen.right() && rect.bottom() <= screen.bottom();
}

// Of the model window only the picture is covered: its header and footer stay in sight.
long long overHeaderOrFooter(const ScreenRect& rect) {
  const ScreenRect overWindow = rect.intersection(kWindow);
  return overWindow.area() - overWindow.intersection(kPicture).area();
}

struct ScreenCase {
  int width, height;
  bool roomBeside;  // both panels fit beside the model window
};

class CommonScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(CommonScreen, PanelsCoverNeitherTheHeaderNorEachOther) {
  const ScreenCase c = GetParam();
  const ScreenRect screen{0, 0, c.width, c.height};
  for (bool presetsFirst : {true, false}) {
    SCOPED_TRACE(presetsFirst ? "presets window first" : "light and image panel first");
    const Opened opened = presetsFirst ? open(screen, kPresetsWidth, kPresetsHeight, kLightWidth, kLightHeight)
                                       : open(screen, kLightWidth, kLightHeight, kPresetsWidth, kPresetsHeight);
    for (const ScreenRect& panel : {opened.first, opened.second}) {
      EXPECT_TRUE(onScreen(panel, screen)) << panel.x << ", " << panel.y;
      EXPECT_EQ(overHeaderOrFooter(panel), 0) << panel.x << ", " << panel.y;
      if (c.roomBeside) {
        EXPECT_TRUE(panel.intersection(kWindow).empty()) << panel.x << ", " << panel.y;
      }
    }
    EXPECT_TRUE(opened.first.intersection(opened.second).empty())
        << opened.first.x << ", " << opened.first.y << " and " << opened.second.x << ", " << opened.second.y;
    // Where there is room the first opens right beside the window, level with its top.
    if (c.roomBeside) {
      EXPECT_EQ((ScreenPoint{opened.first.x, opened.first.y}), (ScreenPoint{kWindow.right() + 8, 0}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CommonScreen,
                         ::testing::Values(ScreenCase{1280, 720, false}, ScreenCase{1280, 800, false},
                                           ScreenCase{1366, 768, false}, ScreenCase{1440, 900, false},
                                           ScreenCase{1920, 1080, true}, ScreenCase{2560, 1440, true}),
                         [](const auto& testCase) {
                           return std::to_string(testCase.param.width) + "x" + std::to_string(testCase.param.height);
                         });

// A screen the model window fills: no place is free, so the panel opens beside the window as
// far right as the screen allows, level with the window's top, as it always did.
TEST(PanelPlace, WithNoFreePlaceStaysOnTheScreenBesideTheWindow) {
  const PanelSurroundings around{{0, 0, 1000, 700}, {100, 50, 900, 650}, {}, {}};
  EXPECT_EQ(panelPlace(kPresetsWidth, kPresetsHeight, around), (ScreenPoint{1000 - kPresetsWidth, 50}));
}

// A screen whose usable area starts below a top bar and right of a dock: the panels keep to it.
TEST(PanelPlace, KeepsToTheScreensUsableArea) {
  const ScreenRect screen{64, 32, 1366 - 64, 768 - 32};
  const ScreenRect window{64, 32, 960, 640};
  const ScreenRect picture{64, 142, 960, 487};
  PanelSurroundings around{screen, window, picture, {}};
  const ScreenPoint presets = panelPlace(kPresetsWidth, kPresetsHeight, around);
  around.others.push_back({presets.x, presets.y, kPresetsWidth, kPresetsHeight});
  const ScreenPoint light = panelPlace(kLightWidth, kLightHeight, around);
  for (const ScreenRect panel : {around.others[0], ScreenRect{light.x, light.y, kLightWidth, kLightHeight}}) {
    EXPECT_TRUE(onScreen(panel, screen)) << panel.x << ", " << panel.y;
    const ScreenRect overWindow = panel.intersection(window);
    EXPECT_EQ(overWindow.area(), overWindow.intersection(picture).area()) << panel.x << ", " << panel.y;
  }
  EXPECT_TRUE(around.others[0].intersection({light.x, light.y, kLightWidth, kLightHeight}).empty());
}

}  // namespace
