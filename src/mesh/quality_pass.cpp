// The dihedral-angle pass: the test of an element's angles and the bounded pass loop around refinement.
#include "mesh/quality_pass.h"

#include <algorithm>
#include <cmath>

#include "mesh/mesh_bounds.h"

namespace fw {

namespace {

// The largest bound that refinement can be asked for: well below the 70.5 degrees of a regular element,
// and above what Delaunay refinement reaches in practice (a bound there only adds passes).
constexpr double kHighestDihedral = 30.0;

// The faces' area vectors N_i (face i opposite V_i, each pointing out of the element). The dihedral
// angle at the edge shared by faces i and j is pi minus the angle between N_i and N_j, so its cosine is
// -N_i.N_j / (|N_i| |N_j|); the smallest angle has the largest cosine.
double LargestDihedralCosine(const Vec3 p[4]) {
    const Vec3 n[4] = {Cross(p[2] - p[1], p[3] - p[1]), Cross(p[3] - p[0], p[2] - p[0]),
                       Cross(p[1] - p[0], p[3] - p[0]), Cross(p[2] - p[0], p[1] - p[0])};
    double length[4];
    for (int i = 0; i < 4; ++i) length[i] = Length(n[i]);
    double largest = -1.0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (length[i] == 0.0 || length[j] == 0.0) return 1.0;
            largest = std::max(largest, -Dot(n[i], n[j]) / (length[i] * length[j]));
        }
    return std::min(largest, 1.0);
}

} // namespace

double SmallestDihedralDeg(const Mesh& mesh, const Tetrahedron& t) {
    const Vec3 p[4] = {VertexPosition(mesh, t.v[0]), VertexPosition(mesh, t.v[1]),
                       VertexPosition(mesh, t.v[2]), VertexPosition(mesh, t.v[3])};
    return std::acos(LargestDihedralCosine(p)) * (180.0 / M_PI);
}

namespace {

// Counts the elements whose smallest dihedral angle is below minDihedral (its cosine above the bound's)
// and queues them when asked.
int CountBelow(Mesh& mesh, bool queue) {
    const double bound = std::cos(mesh.minDihedral * (M_PI / 180.0));
    int below = 0;
    for (ElementId e = mesh.elements.head(); e != kNull && mesh.continueFlag; e = mesh.elements.next(e)) {
        const Tetrahedron& t = mesh.elements[e];
        const Vec3 p[4] = {VertexPosition(mesh, t.v[0]), VertexPosition(mesh, t.v[1]),
                           VertexPosition(mesh, t.v[2]), VertexPosition(mesh, t.v[3])};
        if (!(LargestDihedralCosine(p) > bound)) continue;
        ++below;
        if (queue) QueueElement(mesh, e);
    }
    return below;
}

void ClearElementQueue(Mesh& mesh) {
    mesh.elementQueue.forEach(
        [&](std::int32_t node) { mesh.elements[mesh.elementQueue[node]].queueNode = kNull; });
    mesh.elementQueue.clear();
}

} // namespace

std::string_view DihedralOptionError(const Mesh& mesh) {
    const double d = mesh.minDihedral;
    if (!(d >= 0.0 && d <= kHighestDihedral))
        return "Mesh generation: MESH_MIN_DIHEDRAL must be an angle from 0 to 30 degrees (0: no bound)";
    return {};
}

bool DihedralPass(Mesh& mesh, DihedralPasses& state) {
    if (mesh.minDihedral <= 0.0) return false;
    const int below = CountBelow(mesh, true);
    if (below == 0) return false;
    if (state.best < 0 || below < state.best) {
        state.best = below;
        state.stalled = 0;
    } else {
        ++state.stalled;
    }
    // Refinement near the last few may make new ones as fast as it removes them: the loop gives up
    // after a run of passes that found no fewer, or at its bound, and leaves the rest for the count.
    if (state.passes == 0) state.startElements = mesh.elements.size();
    if (state.passes >= kDihedralPasses || state.stalled >= kDihedralStall ||
        mesh.elements.size() > kDihedralGrowth * state.startElements) {
        ClearElementQueue(mesh);
        return false;
    }
    ++state.passes;
    return true;
}

int ReportLowDihedrals(Mesh& mesh) {
    if (mesh.minDihedral <= 0.0) return 0;
    const int below = CountBelow(mesh, false);
    if (below > 0)
        mesh.reporter.line(Format("Mesh --> Warning: %d elements keep a dihedral angle below %g degrees "
                                  "(MESH_MIN_DIHEDRAL)",
                                  below, mesh.minDihedral));
    return below;
}

} // namespace fw
