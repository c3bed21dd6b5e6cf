#include "app/panels/TerminationValue.h"

#include "platform/SystemLog.h"

int64_t PositiveTerminationValue(int64_t stored, int64_t fallback, const std::string& where) {
  if (stored > 0) return stored;
  platform::systemLog("Termination: " + where + " is " + std::to_string(stored) +
                      ", not a positive number; the default " + std::to_string(fallback) + " is used.");
  return fallback;
}
