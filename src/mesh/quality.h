// The quality test every new element goes through, and the element circumcentre it uses.
#pragma once

#include "common/vec3.h"
#include "mesh/mesh.h"

namespace fw {

// Queues the element for refinement (ElementQueue) by the first rule that holds:
//   1. determinant > volumeBound;
//   2. circumradius / shortest edge > angleRatio;
//   3. V3 lies less than 0.1 (mesh units) from the plane through V0, V1, V2.
void QualityTest(Mesh& mesh, ElementId e);

// Centre of the sphere through four points. When |2 D| < 0.001, with D the determinant of the rows
// (x_i, y_i, z_i, 1), the points count as degenerate and the result is their centroid.
Vec3 Circumcentre(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3);
Vec3 Circumcentre(const Mesh& mesh, const Tetrahedron& t);

} // namespace fw
