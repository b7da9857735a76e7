// Point location and Bowyer-Watson Delaunay insertion: the air box, the visibility walk, cavity growth,
// the encroachment check of the cavity boundary, and the re-triangulation of the cavity.
#pragma once

#include <span>

#include "common/vec3.h"
#include "mesh/mesh.h"

namespace fw {

// Builds the initial mesh: the eight corners of the air box (meshSize x MeshScale half-extents), its
// sixteen faces with their side markers (1 +z, 2 -x, 3 -z, 4 +x, 5 +y, 6 -y), five elements and the
// twelve box edges.
void BuildAirBox(Mesh& mesh);

// The element containing point, found by a walk along face planes from the last element of the element
// list; kNull when the walk leaves the mesh (or the mesh has no element).
ElementId LocatePoint(const Mesh& mesh, const Vec3& point);
// The same walk started at element start (kNull: the last element of the element list).
ElementId LocatePointFrom(const Mesh& mesh, const Vec3& point, ElementId start);

// Fills cavityElements, cavityBoundaryFaces and cavityInteriorFaces for point: the located element and,
// depth first in face order, every neighbour whose circumsphere contains the point or passes through it.
// False after a fatal error (box shown, continueFlag cleared).
bool BuildCavity(Mesh& mesh, const Vec3& point);

// Queues the structure edges of the cavity's marked faces whose diametral sphere holds point and, when
// none is queued and segmentsOnly is false, the marked faces whose equatorial sphere holds it strictly.
// True only when faces were examined.
bool CheckCavityBoundary(Mesh& mesh, const Vec3& point, bool segmentsOnly);

// Replaces the cavity of the preceding BuildCavity(point) by the elements joining a new vertex at point
// (with BoundaryIDs ids) to the cavity boundary. protectPatches records pending insertions that restore
// structure faces the cavity cuts. Returns the new vertex, or kNull when the cavity had no boundary face.
VertexId InsertPoint(Mesh& mesh, const Vec3& point, std::span<const int> ids, bool protectPatches);

} // namespace fw
