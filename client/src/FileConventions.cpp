#include "client/FileConventions.h"

#include <assimp/scene.h>

#include <cctype>
#include <cstdio>
#include <map>

namespace hostclient {
namespace {

// A metadata number whatever type the importer stored it as.
std::optional<double> metadataNumber(const aiScene& scene, const char* key) {
  if (!scene.mMetaData) return std::nullopt;
  const aiMetadataEntry* entry = nullptr;
  const aiString* name = nullptr;
  for (unsigned i = 0; i < scene.mMetaData->mNumProperties; ++i) {
    if (scene.mMetaData->Get(i, name, entry) && std::string(name->C_Str()) == key) break;
    entry = nullptr;
  }
  if (!entry || !entry->mData) return std::nullopt;
  switch (entry->mType) {
    case AI_INT32: return *static_cast<const int32_t*>(entry->mData);
    case AI_UINT64: return static_cast<double>(*static_cast<const uint64_t*>(entry->mData));
    case AI_FLOAT: return *static_cast<const float*>(entry->mData);
    case AI_DOUBLE: return *static_cast<const double*>(entry->mData);
    default: return std::nullopt;
  }
}

bool isGltf(const std::string& extension) { return extension == ".gltf" || extension == ".glb"; }

// Assimp scales a Collada file by the unit its header declares (metres where it declares none).
bool isCollada(const std::string& extension) { return extension == ".dae" || extension == ".zae"; }

}  // namespace

UpDirection fileUpDirection(const aiScene& scene, const std::string& extension, std::optional<UpDirection> chosen) {
  if (chosen) return *chosen;
  const auto axis = metadataNumber(scene, "UpAxis");
  if (axis && *axis >= 0 && *axis <= 2) {
    const auto sign = metadataNumber(scene, "UpAxisSign");
    return {static_cast<Axis>(static_cast<int>(*axis)), sign && *sign < 0};
  }
  // STL, AMF and 3MF come from 3-D printing (Z up from the build plate), .blend from Blender,
  // .cob from trueSpace, .smd from Half-Life's tools and .hmp (a terrain's heights) from 3D
  // GameStudio, all Z up; Assimp hands them over in the file's own axes and declares none.
  for (const char* zUp : {".stl", ".amf", ".3mf", ".blend", ".cob", ".smd", ".hmp"})
    if (extension == zUp) return {Axis::Z, false};
  return {Axis::Y, false};
}

std::string upDirectionNote(const aiScene& scene, const std::string& extension, std::optional<UpDirection> chosen) {
  if (chosen || metadataNumber(scene, "UpAxis") || isGltf(extension) || isCollada(extension) || extension == ".blend")
    return {};
  const UpDirection up = fileUpDirection(scene, extension, chosen);
  std::string format;
  for (char c : extension.substr(extension.empty() ? 0 : 1))
    format += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::string("the file declares no up axis: taking ") + "XYZ"[static_cast<int>(up.axis)] + " up, as " + format +
         " files usually are (--up to choose)";
}

FileAxes axesWithUp(UpDirection up) {
  switch (up.axis) {
    case Axis::X: return {up, {Axis::Y, true}, {Axis::Z, !up.negative}};
    case Axis::Y: return {up, {Axis::Z, up.negative}, {Axis::X, false}};
    case Axis::Z: return {up, {Axis::Y, !up.negative}, {Axis::X, false}};
  }
  return {up, {Axis::Z, false}, {Axis::X, false}};
}

FileAxes fileAxes(const aiScene& scene, const std::string& extension, std::optional<UpDirection> chosen) {
  const FileAxes byUp = axesWithUp(fileUpDirection(scene, extension, chosen));
  if (chosen) return byUp;
  const auto declared = [&](const char* axisKey, const char* signKey) -> std::optional<AxisDirection> {
    const auto axis = metadataNumber(scene, axisKey);
    const auto sign = metadataNumber(scene, signKey);
    if (!axis || !sign || !(*axis >= 0 && *axis <= 2)) return std::nullopt;
    return AxisDirection{static_cast<Axis>(static_cast<int>(*axis)), *sign < 0};
  };
  const auto up = declared("UpAxis", "UpAxisSign");
  const auto front = declared("FrontAxis", "FrontAxisSign");
  const auto right = declared("CoordAxis", "CoordAxisSign");
  if (!up || !front || !right || up->axis == front->axis || up->axis == right->axis || front->axis == right->axis)
    return byUp;
  return {*up, *front, *right};
}

UnitChoice fileUnit(const aiScene& scene, const std::string& extension, double largestExtent,
                    std::optional<double> chosenMetresPerUnit) {
  if (chosenMetresPerUnit) return {*chosenMetresPerUnit, {}};
  // FBX counts its unit in centimetres.
  const auto centimetres = metadataNumber(scene, "UnitScaleFactor");
  if (centimetres && *centimetres > 0) return {*centimetres / 100.0, {}};
  if (isGltf(extension) || isCollada(extension)) return {1.0, {}};
  char extent[32];
  std::snprintf(extent, sizeof extent, "%.4g", largestExtent);
  if (largestExtent >= 1000.0) {
    return {0.001, std::string("the file declares no unit and measures ") + extent +
                       " across: taking millimetres (--units to choose)"};
  }
  return {1.0, std::string("the file declares no unit and measures ") + extent + " across: taking metres (--units to choose)"};
}

std::optional<double> parseUnit(const std::string& name) {
  static const std::map<std::string, double> units{
      {"mm", 0.001}, {"millimetres", 0.001}, {"millimeters", 0.001}, {"cm", 0.01}, {"centimetres", 0.01},
      {"centimeters", 0.01}, {"m", 1.0}, {"metres", 1.0}, {"meters", 1.0}, {"in", 0.0254}, {"inches", 0.0254},
      {"ft", 0.3048}, {"feet", 0.3048}};
  const auto unit = units.find(name);
  if (unit == units.end()) return std::nullopt;
  return unit->second;
}

std::optional<UpDirection> parseUpDirection(const std::string& name) {
  std::string axis = name;
  bool negative = false;
  if (!axis.empty() && (axis[0] == '-' || axis[0] == '+')) {
    negative = axis[0] == '-';
    axis.erase(0, 1);
  }
  if (axis == "x" || axis == "X") return UpDirection{Axis::X, negative};
  if (axis == "y" || axis == "Y") return UpDirection{Axis::Y, negative};
  if (axis == "z" || axis == "Z") return UpDirection{Axis::Z, negative};
  return std::nullopt;
}

}  // namespace hostclient
