// What the presets controller needs of its window. The wx window implements it for the
// application, a fake for the tests. The window shows the controller's rows and button
// states and forwards the user's actions; the controller decides everything.
#pragma once

#include <cstddef>
#include <vector>

class HalvixCreatePresetController;

class PresetsWindowView {
 public:
  virtual ~PresetsWindowView() = default;

  virtual void show() = 0;
  virtual void hide() = 0;
  // The rows changed: show them again from the controller.
  virtual void reloadData() = 0;
  // The controller moved the selection (after a move, an insertion or a load).
  virtual void selectRows(const std::vector<size_t>& rows) = 0;
  // A name sheet opens over the window; the controller ends it through the sheet's
  // controller and then calls endSheet.
  virtual void beginSheet(HalvixCreatePresetController& sheet) = 0;
  virtual void endSheet() = 0;
  virtual void beep() = 0;
};
