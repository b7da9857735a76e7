// Structure contacts. The polygons of plain structures wait in Mesh::deferred until the mesh is built; then
// they are resolved against each other (corners closer than the mesh can resolve welded, polygons that lie
// in one plane and overlap split into their common refinement, crossing solids cut so that the later one
// keeps the shared volume, faces on the air box given to the box) and inserted in creation order.
#pragma once

#include "mesh/mesh.h"

namespace fw {

// Resolves and inserts the deferred polygons and script vertices. False after a message box (a crossing that
// cannot be resolved, or an insertion that failed); kind receives the failed structure's built-in name.
bool FlushStructures(Mesh& mesh, std::string* failedKind = nullptr);

} // namespace fw
