// Sends a host model through the server protocol in the order the application expects:
// materials; per mesh the start call, face batches and the end call (or, on a reload, the
// cache test and a re-placement), further placements; lights; sun settings; camera; name;
// the window; and finally the request to render.
#pragma once

#include "client/HXServerProxy.h"
#include "client/HostModel.h"

namespace hostclient {

// Faces per appendFaces call: bounds each message and lets the application show progress.
constexpr size_t kFacesPerBatch = 16384;

void sendModel(HXServerProxy& server, const std::string& modelGUID, const HostModel& model, bool reload);

// Sends one mesh's faces in batches; each batch carries just the vertices it uses, and its
// face indices count from the first vertex of that batch.
void sendFaceBatches(HXServerProxy& server, const std::string& modelGUID, const HostMesh& mesh,
                     size_t facesPerBatch = kFacesPerBatch);

}  // namespace hostclient
