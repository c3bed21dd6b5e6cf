// The two reversible value transformers that interface bindings use to show engine values in
// friendlier units. A missing value stays missing in both directions.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// Metres shown as millimetres.
std::optional<double> MeterToMillimeter(std::optional<double> meters);
std::optional<double> MillimeterToMeter(std::optional<double> millimeters);

// Radians shown as degrees, with the full double-precision pi.
std::optional<double> RadianToDegree(std::optional<double> radians);
std::optional<double> DegreeToRadian(std::optional<double> degrees);

struct ValueTransformer {
  std::optional<double> (*forward)(std::optional<double>);
  std::optional<double> (*reverse)(std::optional<double>);
};

// The registry by name: "MeterToMillimeterTransformer" and "RadianToDegreeTransformer".
// Answers null for any other name.
const ValueTransformer* valueTransformerNamed(std::string_view name);

}  // namespace platform
