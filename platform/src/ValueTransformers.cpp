#include "platform/ValueTransformers.h"

namespace platform {

namespace {
constexpr double kPi = 3.141592653589793;
}

// Multiplication before division in every direction, so the round trip matches the values
// the window shows to the last bit.
std::optional<double> MeterToMillimeter(std::optional<double> meters) {
  if (!meters) return std::nullopt;
  return *meters * 1000.0;
}

std::optional<double> MillimeterToMeter(std::optional<double> millimeters) {
  if (!millimeters) return std::nullopt;
  return *millimeters / 1000.0;
}

std::optional<double> RadianToDegree(std::optional<double> radians) {
  if (!radians) return std::nullopt;
  return *radians * 180.0 / kPi;
}

std::optional<double> DegreeToRadian(std::optional<double> degrees) {
  if (!degrees) return std::nullopt;
  return *degrees * kPi / 180.0;
}

const ValueTransformer* valueTransformerNamed(std::string_view name) {
  static const ValueTransformer meterToMillimeter{MeterToMillimeter, MillimeterToMeter};
  static const ValueTransformer radianToDegree{RadianToDegree, DegreeToRadian};
  if (name == "MeterToMillimeterTransformer") return &meterToMillimeter;
  if (name == "RadianToDegreeTransformer") return &radianToDegree;
  return nullptr;
}

}  // namespace platform
