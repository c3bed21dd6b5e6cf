#include "app/panels/ModelWindowPanels.h"

namespace {

// The window's own defaults for the two factors (in the window's units).
constexpr float kDefaultAmbient = 20.0f;
constexpr float kDefaultLem = 10.0f;

}  // namespace

ModelWindowPanels::ModelWindowPanels(platform::UserDefaults& defaults, platform::Dialogs* dialogs,
                                     HalvixRenderer& renderer)
    : lightImageSettings(defaults),
      lightImageSettingsController(lightImageSettings, dialogs),
      useAO(renderer.ambient, kDefaultAmbient),
      useLEM(renderer.lem, kDefaultLem) {}
