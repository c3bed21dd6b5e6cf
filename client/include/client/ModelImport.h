// Importing a model file as the host would hold it: Assimp reads it; the client converts it
// to the host's Z-up inches, stands it on the ground and frames it with a camera.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "client/FileConventions.h"
#include "client/HostModel.h"

namespace hostclient {

struct ImportOptions {
  std::optional<double> metresPerUnit;  // overrides the file's unit and the guess
  std::optional<UpDirection> up;        // overrides the file's up axis
  // Where textures carried inside the model file are written out for the renderer; without
  // one their materials keep their colour.
  std::filesystem::path embeddedTextureFolder;
  // Hears what the user should know: a guessed unit, a texture that cannot be found (each
  // named once). Silent when empty.
  std::function<void(const std::string&)> tell;
};

// A file that cannot be rendered: unreadable, or without a single triangle.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Imports a model file through Assimp (OBJ, glTF, 3DS, FBX, STL, PLY, ...). Files without
// normals get them with a smoothing angle limit, so hard edges stay hard. Texture references
// are resolved to absolute paths of existing files, textures inside the file written out to
// files first; one that cannot be found is named and its material keeps its colour. The sun comes from the sample scene; the camera shows the
// whole model. Throws ModelError.
HostModel importModel(const std::string& path, const ImportOptions& options = {});

}  // namespace hostclient
