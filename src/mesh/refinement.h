// Delaunay refinement: the driver that inserts the circumcentres of queued (bad) elements while keeping
// structure segments and faces intact, and the three passes that queue further elements between runs.
#pragma once

#include "mesh/mesh.h"

namespace fw {

// Refines until the ElementQueue is empty or continueFlag is clear. A circumcentre outside the air box is
// not inserted (a warning line; the element's boundary faces are queued for splitting instead), and one
// that encroaches on a structure segment or face is not inserted either: those are split first.
void RefineQueue(Mesh& mesh);

// Queues every element within MeshScale x (largest meshSize component) of the origin whose determinant
// exceeds (k + (t/R)^q (1 - k)) x volumeBound, t its centroid's distance from the origin. False when
// anisotropicConstant is 0 or nothing was queued. With MESH_GRADING set, GradingPass instead.
bool AnisotropicPass(Mesh& mesh);

// Queues every element whose solver record names a material and whose determinant exceeds volumeBound x
// the material's BreakFraction. breakFractionOf(ElementId, double& fraction) returns false for an element
// without a material and otherwise gives its material's BreakFraction. True when something was queued.
template <class BreakFractionOf> bool MaterialPass(Mesh& mesh, BreakFractionOf&& breakFractionOf);

// Queues every element whose V3 lies less than 0.1 from the plane through V0, V1, V2. True when
// something was queued.
bool SliverPass(Mesh& mesh);

// The distance of V3 from the plane through V0, V1, V2 is below 0.1 (a base without area counts as flat).
bool IsSliver(const Mesh& mesh, const Tetrahedron& t);

// ---- Inline definitions ----

template <class BreakFractionOf> bool MaterialPass(Mesh& mesh, BreakFractionOf&& breakFractionOf) {
    bool queued = false;
    for (ElementId e = mesh.elements.head(); e != kNull && mesh.continueFlag; e = mesh.elements.next(e)) {
        double fraction = 0.0;
        if (!breakFractionOf(e, fraction)) continue;
        if (mesh.volumeBound * fraction < mesh.elements[e].determinant) {
            QueueElement(mesh, e);
            queued = true;
        }
    }
    return queued;
}

} // namespace fw
