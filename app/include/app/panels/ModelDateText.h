// The model's date and time as the footer shows it and the user types it: "YYYY-MM-DD HH:MM".
#pragma once

#include <optional>
#include <string>

#include "app/HalvixController.h"

std::string FormatModelDateTime(const ModelDateTime& date);
// Blanks around the parts are allowed, at most four digits of year and two of the others; a date that does not exist (February 30th, hour 24)
// reads as nothing. Seconds are 0.
std::optional<ModelDateTime> ParseModelDateTime(const std::string& text);
