// What a model file means by its numbers: which axis is up and how long a unit is. Formats
// that say so are believed (glTF is Y up in metres; FBX carries its up axis and unit scale,
// which Assimp passes on as scene metadata); for the others the format's habit decides the
// up axis and the model's size suggests the unit. The user may override both.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct aiScene;

namespace hostclient {

enum class Axis { X, Y, Z };

struct UpDirection {
  Axis axis = Axis::Y;
  bool negative = false;
};

// The file's up direction: the user's choice, else the FBX metadata, else the format's habit
// (Z for STL, whose files come from CAD and 3-D printing; Y, Assimp's own convention, for the
// rest, glTF included).
UpDirection fileUpDirection(const aiScene& scene, const std::string& extension, std::optional<UpDirection> chosen);

struct UnitChoice {
  double metresPerUnit = 1.0;
  std::string reason;  // for the console when the unit was guessed; empty when declared or chosen
};

// Metres per file unit: the user's choice, else what the file declares, else a guess from
// the model's largest extent in file units (thousands of units: millimetres; else metres).
UnitChoice fileUnit(const aiScene& scene, const std::string& extension, double largestExtent,
                    std::optional<double> chosenMetresPerUnit);

// "mm", "cm", "m", "in", "ft" (and their long names) as metres per unit.
std::optional<double> parseUnit(const std::string& name);
// "x", "y", "z", optionally with a sign ("-z").
std::optional<UpDirection> parseUpDirection(const std::string& name);

}  // namespace hostclient
