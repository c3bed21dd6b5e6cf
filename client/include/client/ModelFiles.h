// How Assimp reads a model's files from disk: the model file and every file it names (an OBJ's
// material library, the meshes an Irrlicht scene places). Models often come from Windows,
// which does not tell letter cases apart: a file named "Model.MTL" or "..\obj\spider.obj" is
// found as model.mtl or ../OBJ/spider.obj. A file saved as UTF-16 text arrives as its UTF-8
// text, which Assimp's text importers read.
#pragma once

namespace Assimp {
class Importer;
}

namespace hostclient {

void readModelFiles(Assimp::Importer& importer);

}  // namespace hostclient
