// The holes an importer can leave in a scene graph that everything after it would follow into
// a crash: a missing node, mesh or material, a face without its index list, an index past the
// end of what it points into.
#pragma once

#include <optional>
#include <string>

struct aiScene;

namespace hostclient {

// What is broken in the scene as an importer handed it over, or nothing. Checks only what
// Assimp's post-processing and the client's conversion follow; lights and cameras that name no
// node are left to the conversion, which places such a light where its own position says.
std::optional<std::string> sceneStructureFault(const aiScene& scene);

// A mesh without faces (an STL file's empty solid) is no hole, but it has no primitive type,
// for which Assimp's post-processing refuses the whole file: such a mesh is given the type of
// triangles, of which it draws none.
void typeFacelessMeshes(aiScene& scene);

}  // namespace hostclient
