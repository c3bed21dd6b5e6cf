// Importing a model file in a process of its own: Assimp's importers can crash on a malformed
// file (a segmentation fault inside the library), which would take the client down with a
// signal instead of a message.
#pragma once

#include <functional>
#include <string>

#include "client/ModelImport.h"

namespace hostclient {

// importModel() run in a child process that hands the model back; a child that dies (a crash
// in the importer) or runs out of the memory it may take (half the machine's) is a ModelError
// that says so. Messages for the user are told as the import finds them (the child's `tell`).
HostModel importModelIsolated(const std::string& path, const ImportOptions& options = {});

// The same for any import of the file at `path` (named in the errors).
HostModel runIsolated(const std::string& path, const std::function<HostModel()>& import);

}  // namespace hostclient
