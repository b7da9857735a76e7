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
    const Vec3 p[4] = {VertexPosition(mesh, t.v[0]), VertexPosition(mesh, t.v[1]), VertexPosition(mesh, t.v[2]),
                       VertexPosition(mesh, t.v[3])};
    return std::acos(LargestDihedralCosine(p)) * (180.0 / M_PI);
}

namespace {

int CountAndQueue(Mesh& mesh, bool queue) {
    int below = 0;
    for (ElementId e = mesh.elements.head(); e != kNull && mesh.continueFlag; e = mesh.elements.next(e)) {
        if (SmallestDihedralDeg(mesh, mesh.elements[e]) >= mesh.minDihedral) continue;
        ++below;
        if (queue) QueueElement(mesh, e);
    }
    return below;
}

} // namespace

std::string_view DihedralOptionError(const Mesh& mesh) {
    const double d = mesh.minDihedral;
    if (!(d >= 0.0 && d <= kHighestDihedral))
        return "Mesh generation: MESH_MIN_DIHEDRAL must be an angle from 0 to 30 degrees (0: no bound)";
    return {};
}

bool DihedralPass(Mesh& mesh, DihedralPasses& state) {
    if (mesh.minDihedral <= 0.0 || state.passes >= kDihedralPasses || state.stalled >= kDihedralStall) return false;
    const int below = CountAndQueue(mesh, false);
    if (below == 0) return false;
    if (state.best < 0 || below < state.best) {
        state.best = below;
        state.stalled = 0;
    } else if (++state.stalled >= kDihedralStall) {
        return false;
    }
    ++state.passes;
    CountAndQueue(mesh, true);
    return true;
}

int ReportLowDihedrals(Mesh& mesh) {
    if (mesh.minDihedral <= 0.0) return 0;
    const int below = CountAndQueue(mesh, false);
    if (below > 0)
        mesh.reporter.line(Format("Mesh --> Warning: %d elements keep a dihedral angle below %g degrees "
                                  "(MESH_MIN_DIHEDRAL)",
                                  below, mesh.minDihedral));
    return below;
}

} // namespace fw
