#include "app/panels/HXPreferencesController.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <utility>

#include "app/panels/TerminationValue.h"
#include "platform/SettingsFile.h"

namespace {

constexpr const char* kCriteriaKey = "TerminationCriteria";
constexpr const char* kTimeKey = "TerminationTime";
constexpr const char* kSamplesKey = "TerminationSamples";
constexpr const char* kAutoLevelKey = "TerminationAutoLevel";
// The stored words of the criteria, in the order of the radio buttons.
constexpr std::array<const char*, 3> kCriteriaWords = {"Time", "Samples", "Automatic"};

// The fallbacks are the settings file's: a rendering start and the sheet agree without either.
const platform::TerminationSettings kFallbacks;

int32_t toInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t IntegerValueOfText(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  int64_t value = 0;
  constexpr int64_t kBeyondInt32 = int64_t{1} << 32;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
    value = std::min(value * 10 + (text[at] - '0'), kBeyondInt32);
  return toInt32(negative ? -value : value);
}

void HXPreferencesController::registerDefaults(platform::UserDefaults& defaults) {
  using Value = platform::DefaultsValue;
  defaults.registerDefaults({
      {kCriteriaKey, Value{std::string(kCriteriaWords[static_cast<size_t>(kFallbacks.criteria)])}},
      {kTimeKey, Value{int64_t{kFallbacks.time}}},
      {kSamplesKey, Value{int64_t{kFallbacks.samples}}},
      {kAutoLevelKey, Value{int64_t{kFallbacks.autoParam}}},
  });
}

int64_t HXPreferencesController::storedPositive(const char* key, int64_t fallback) const {
  return PositiveTerminationValue(defaults_.integerForKey(key), fallback, std::string(key) + " in the user defaults");
}

void HXPreferencesController::windowDidLoad() {
  const std::string word = defaults_.stringForKey(kCriteriaKey);
  const auto found = std::find(kCriteriaWords.begin(), kCriteriaWords.end(), word);
  selectedRadio = found == kCriteriaWords.end() ? PreferencesRadio_None : static_cast<int>(found - kCriteriaWords.begin());
  timeText.set(std::to_string(storedPositive(kTimeKey, kFallbacks.time)));
  samplesText.set(std::to_string(storedPositive(kSamplesKey, kFallbacks.samples)));
  autoSlider = toInt32(defaults_.integerForKey(kAutoLevelKey));
}

void HXPreferencesController::timeTextDidChange(const std::string& text) {
  timeText.set(text);
  selectedRadio = PreferencesRadio_Time;
}

void HXPreferencesController::samplesTextDidChange(const std::string& text) {
  samplesText.set(text);
  selectedRadio = PreferencesRadio_Samples;
}

void HXPreferencesController::onAutoLevelSliderChanged(int level) {
  autoSlider = level;
  selectedRadio = PreferencesRadio_Automatic;
}

bool HXPreferencesController::revertUnlessPositive(platform::Observable<std::string>& field, const char* key,
                                                   int64_t fallback) {
  if (IntegerValueOfText(field) > 0) return false;
  // Empty, 0, letters or a negative number would end every rendering after a pass or two: the
  // field gives way to the value last stored, as the other panels' fields do.
  field.set(std::to_string(storedPositive(key, fallback)));
  return true;
}

void HXPreferencesController::ok() {
  // Both fields are looked at, so that each refused one shows its last good value; the sheet
  // then stays up, and what OK applies is what it shows.
  const bool timeRefused = revertUnlessPositive(timeText, kTimeKey, kFallbacks.time);
  const bool samplesRefused = revertUnlessPositive(samplesText, kSamplesKey, kFallbacks.samples);
  if (timeRefused || samplesRefused) return;
  const int radio = selectedRadio;
  if (radio >= PreferencesRadio_Time && radio <= PreferencesRadio_Automatic) {
    defaults_.setString(kCriteriaKey, kCriteriaWords[static_cast<size_t>(radio)]);
    criteria = radio;
  }
  time = IntegerValueOfText(timeText);
  defaults_.setInteger(kTimeKey, time);
  samples = IntegerValueOfText(samplesText);
  defaults_.setInteger(kSamplesKey, samples);
  defaults_.setInteger(kAutoLevelKey, autoSlider.get());
  autoLevel = autoSlider;
  end(0);
}

void HXPreferencesController::cancelOperation() { end(1); }

void HXPreferencesController::end(int returnCode) {
  if (auto handler = std::exchange(onEnd, nullptr)) handler(returnCode);
}
