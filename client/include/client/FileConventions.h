// What a model file means by its numbers: which axis is up, which way its front faces and how
// long a unit is. Formats that say so are believed (glTF is Y up in metres; FBX carries its up,
// front and right axes and its unit scale, which Assimp passes on as scene metadata; Assimp
// turns Collada Y up and into metres by its declared axis and unit); for the
// others the format's habit decides the axes and the model's size suggests the unit. The
// user may override the up axis and the unit.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct aiScene;

namespace hostclient {

enum class Axis { X, Y, Z };

// A direction along one of the file's axes.
struct AxisDirection {
  Axis axis = Axis::Y;
  bool negative = false;
};
using UpDirection = AxisDirection;

// The file's up direction: the user's choice, else the FBX metadata, else the format's habit
// (Z for STL, AMF and 3MF, whose files come from CAD and 3-D printing, and for the formats of
// programs that work Z up: Blender, trueSpace, Half-Life's SMD, 3D GameStudio's HMP terrains;
// Y, Assimp's own convention, for the rest, glTF included).
UpDirection fileUpDirection(const aiScene& scene, const std::string& extension, std::optional<UpDirection> chosen);

// What the console hears when the up direction is the format's habit, not the file's word
// (FBX metadata; glTF, Collada and Blender files, which define theirs) or the user's choice:
// which one was taken and how to choose another. Empty when there was nothing to guess.
std::string upDirectionNote(const aiScene& scene, const std::string& extension, std::optional<UpDirection> chosen);

// How the file's axes lie: which way is up, which way its front faces (where the viewer of
// its front view stands) and which way is right for that viewer.
struct FileAxes {
  AxisDirection up, front, right;
};
// The axes of a file that names its up direction only, as such files are drawn: Y up faces
// +Z, Z up faces -Y, X up faces -Y (right-handed throughout).
FileAxes axesWithUp(UpDirection up);
// The file's axes: with the user's up direction, that one as above; else all three as FBX
// metadata declares them (up, front and coord axes with their signs); else the up direction
// alone, as above. Metadata that leaves one out or names an axis twice counts for its up only.
FileAxes fileAxes(const aiScene& scene, const std::string& extension, std::optional<UpDirection> chosen);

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
