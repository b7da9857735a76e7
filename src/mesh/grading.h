// Grading by distance from the structures (MESH_GRADING): the allowed element size grows from a given
// edge length at the structure faces by a growth rate, up to the volume bound. The distance is found
// with a bounding-volume tree over the structure faces.
#pragma once

#include <string_view>

#include "mesh/mesh.h"

namespace fw {

// MESH_GRADING is set (any component non-zero).
bool GradingOn(const Mesh& mesh);

// Why the MESH_GRADING value makes no mesh, as the text of its error; empty when it is off or sound.
std::string_view GradingOptionError(const Mesh& mesh);

// The largest determinant (6 x volume, mesh units^3) allowed at distance d (mesh units) from the nearest
// structure face: that of a regular element of edge h = size + (rate - 1) d, and never above volumeBound.
double GradedDeterminantBound(const Mesh& mesh, double d);

// Queues every element whose determinant exceeds GradedDeterminantBound at the element's distance from
// the structure faces (faces with a BoundaryID of 7 or more), taken as its nearest vertex's. True when
// something was queued; false too when the mesh has no structure face. The vertices' distances are kept
// in mesh.gradingDistance for the passes that follow.
bool GradingPass(Mesh& mesh);

// The integral over the air box of volumeBound / GradedDeterminantBound (mesh units^3), the distances
// taken from the structures' polygons: the volume that a uniform bound would give as many elements.
double GradedEffectiveVolume(const Mesh& mesh);

} // namespace fw
