// RefineQueue and the anisotropic and sliver passes.
#include "mesh/refinement.h"
#include "mesh/mesh_bounds.h"

#include <algorithm>
#include <cmath>

#include "mesh/grading.h"
#include "mesh/insertion.h"
#include "mesh/quality.h"
#include "mesh/recovery.h"

namespace fw {

namespace {

void ShowQueueProgress(Mesh& mesh) {
    if (!mesh.progressTarget) return;
    mesh.reporter.status(1, Format("Queue: Elements %d Faces %d", static_cast<int>(mesh.elementQueue.size()),
                                   static_cast<int>(mesh.faceQueue.size())));
}

bool OutsideAirBox(const Mesh& mesh, const Vec3& c) {
    return std::fabs(c.x) > mesh.meshSize.x * MeshScale || std::fabs(c.y) > mesh.meshSize.y * MeshScale ||
           std::fabs(c.z) > mesh.meshSize.z * MeshScale;
}

// The element's circumcentre is outside the air box: its structure faces are split instead.
void QueueBoundaryFacesOf(Mesh& mesh, ElementId e) {
    RepeatedWarning(mesh, "Mesh --> Warning: Vertex outside mesh");
    const Tetrahedron& t = mesh.elements[e];
    for (FaceId f : t.f)
        if (f != kNull && mesh.faces[f].marker != 0 && mesh.faces[f].queueNode == kNull) QueueFace(mesh, f);
    UnqueueElement(mesh, e);
}

void RefineElements(Mesh& mesh);

} // namespace

bool IsSliver(const Mesh& mesh, const Tetrahedron& t) {
    const auto& vs = mesh.vertices;
    const Vec3& p0 = vs[static_cast<std::size_t>(t.v[0])].position;
    const Vec3 ab = Cross(vs[static_cast<std::size_t>(t.v[1])].position - p0,
                          vs[static_cast<std::size_t>(t.v[2])].position - p0);
    // The height of V3 is 6 x volume over twice the base area |ab|: height < 0.1 is det^2 < 0.01 |ab|^2.
    const double base2 = LengthSquared(ab);
    return base2 == 0.0 || t.determinant * t.determinant < 0.01 * base2;
}

void RefineQueue(Mesh& mesh) {
    mesh.paintingStale = true; // new elements have no material yet
    mesh.processedCount = 0;
    SplitEncroachedSegments(mesh);
    SplitEncroachedFaces(mesh);
    for (;;) {
        RefineElements(mesh);
        // Faces queued for the last element taken (its circumcentre outside the air box) would otherwise
        // stay queued, and encroached, after the run: they are split, and the elements made, refined.
        if (!MeshMayGrow(mesh) || (mesh.segmentQueue.empty() && mesh.faceQueue.empty())) break;
        SplitEncroachedSegments(mesh);
        SplitEncroachedFaces(mesh);
    }
    mesh.processedCount = 0;
    ShowQueueProgress(mesh);
}

namespace {

void RefineElements(Mesh& mesh) {
    // The refinement's own points: their cavities stop at structure faces where the device asks for it.
    auto cavity = [&](const Vec3& c) {
        mesh.cavityWalls = mesh.wallRefinement;
        const bool ok = BuildCavity(mesh, c);
        mesh.cavityWalls = false;
        return ok;
    };
    while (MeshMayGrow(mesh) && !mesh.elementQueue.empty()) {
        const ElementId e = mesh.elementQueue[mesh.elementQueue.head()];
        const Vec3 c = Circumcentre(mesh, mesh.elements[e]);
        if (OutsideAirBox(mesh, c)) {
            QueueBoundaryFacesOf(mesh, e);
            continue;
        }
        if (!cavity(c)) break;
        CheckCavityBoundary(mesh, c, false);
        if (!mesh.segmentQueue.empty() || !mesh.faceQueue.empty()) {
            // The boundary has priority: c is not inserted, and e stays queued unless a split deletes it.
            // Splits that could insert nothing (a vertex stands where each split point falls) leave the
            // mesh as it was, and e would be taken again, and c refused again, for ever: e leaves the queue.
            const std::size_t before = mesh.vertices.size();
            SplitEncroachedSegments(mesh);
            SplitEncroachedFaces(mesh);
            if (mesh.vertices.size() == before && mesh.elements.alive(e) && mesh.elements[e].queueNode != kNull)
                UnqueueElement(mesh, e);
            continue;
        }
        if (!cavity(c)) break;
        // e lies in the cavity of its own circumcentre and goes with it. A cavity that does not reach it
        // (where the mesh is no longer Delaunay) would leave it first in the queue for ever: it leaves the
        // queue instead, and c is not inserted.
        const auto& cavity = mesh.cavityElements;
        if (std::find(cavity.begin(), cavity.end(), e) == cavity.end()) {
            UnqueueElement(mesh, e);
            continue;
        }
        InsertPoint(mesh, c, {}, true);
        InsertPendingPoints(mesh);
        if (++mesh.processedCount % 100 == 0) ShowQueueProgress(mesh);
    }
}

} // namespace

bool AnisotropicPass(Mesh& mesh) {
    if (GradingOn(mesh)) return GradingPass(mesh); // by distance from the structures instead
    if (mesh.anisotropicConstant == 0.0) return false;
    const double R = MeshScale * std::max({mesh.meshSize.x, mesh.meshSize.y, mesh.meshSize.z});
    const double k = mesh.anisotropicConstant, q = mesh.anisotropicPower;
    const auto& vs = mesh.vertices;
    bool queued = false;
    for (ElementId e = mesh.elements.head(); e != kNull && mesh.continueFlag; e = mesh.elements.next(e)) {
        const Tetrahedron& t = mesh.elements[e];
        const Vec3 centroid =
            (vs[static_cast<std::size_t>(t.v[0])].position + vs[static_cast<std::size_t>(t.v[1])].position +
             vs[static_cast<std::size_t>(t.v[2])].position + vs[static_cast<std::size_t>(t.v[3])].position) *
            0.25;
        const double d = Length(centroid);
        if (d < R && (k + std::pow(d / R, q) * (1.0 - k)) * mesh.volumeBound < t.determinant) {
            QueueElement(mesh, e);
            queued = true;
        }
    }
    return queued;
}

bool SliverPass(Mesh& mesh) {
    bool queued = false;
    for (ElementId e = mesh.elements.head(); e != kNull && mesh.continueFlag; e = mesh.elements.next(e)) {
        if (IsSliver(mesh, mesh.elements[e])) {
            QueueElement(mesh, e);
            queued = true;
        }
    }
    return queued;
}

} // namespace fw
