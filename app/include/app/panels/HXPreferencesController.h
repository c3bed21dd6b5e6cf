// The preferences sheet: when progressive rendering counts as finished (after a time, after a
// number of samples, or automatically at a convergence level). It keeps its choice in the user
// defaults and hands it to the window controller, which passes it to the running engine when
// the sheet ends with OK. A new rendering start reads the settings file instead. The sheet's
// view shows the properties below and forwards the user's actions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Observable.h"
#include "platform/UserDefaults.h"

// The radio group's buttons; None when the stored criterion is none of the three.
enum PreferencesRadio : int { PreferencesRadio_None = -1, PreferencesRadio_Time, PreferencesRadio_Samples,
                              PreferencesRadio_Automatic };

class HXPreferencesController {
 public:
  explicit HXPreferencesController(platform::UserDefaults& defaults) : defaults_(defaults) {}

  // The fallbacks of the sheet's keys: the settings file's own (samples, 180 s, 30 samples,
  // level 1).
  static void registerDefaults(platform::UserDefaults& defaults);

  // The sheet's result, each 0 until OK stores it: the criterion (0 time, 1 samples,
  // 2 automatic) and the value of each.
  int32_t criteria = 0;
  int32_t time = 0;
  int32_t samples = 0;
  int32_t autoLevel = 0;

  platform::Observable<int> selectedRadio{PreferencesRadio_None};
  platform::Observable<std::string> timeText;
  platform::Observable<std::string> samplesText;
  platform::Observable<int> autoSlider{0};

  // Called once with the return code when the sheet ends: 0 OK, anything else cancels.
  std::function<void(int returnCode)> onEnd;

  void windowDidLoad();
  // Actions: a radio button chosen, a field typed in, the slider moved.
  void onRadio(int radio) { selectedRadio = radio; }
  void timeTextDidChange(const std::string& text);
  void samplesTextDidChange(const std::string& text);
  void onAutoLevelSliderChanged(int level);
  // Stores and applies the choice, unless a field does not read as a positive number: that
  // field then shows its last good value again and the sheet stays up.
  void ok();
  void cancelOperation();

 private:
  // The value stored under `key`, or `fallback` when it is not positive.
  int64_t storedPositive(const char* key, int64_t fallback) const;
  // True when the field's text was refused and replaced by the value stored under `key`.
  bool revertUnlessPositive(platform::Observable<std::string>& field, const char* key, int64_t fallback);
  void end(int returnCode);
  platform::UserDefaults& defaults_;
};

// A text field's integer value: leading blanks, an optional sign and the digits that follow;
// 0 when there are none. Saturates at the limits of int32.
int32_t IntegerValueOfText(const std::string& text);
