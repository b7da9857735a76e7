// SplitEncroachedSegments, SplitEncroachedFaces and InsertPendingPoints: the queue-driven splits that
// recovery and refinement share.
#include "mesh/insertion.h"
#include "mesh/mesh_bounds.h"
#include "mesh/recovery.h"

namespace fw {

namespace {

constexpr double kCoincidence = 0.0001; // mesh units

// The BoundaryIDs that a and b share, in a's ascending order.
void SharedIDs(const Mesh& mesh, VertexId a, VertexId b, std::vector<int>& out) {
    out.clear();
    const auto& ia = mesh.vertices[static_cast<std::size_t>(a)].boundaryIDs;
    const auto& ib = mesh.vertices[static_cast<std::size_t>(b)].boundaryIDs;
    for (int id : ia)
        for (int jd : ib)
            if (id == jd) {
                out.push_back(id);
                break;
            }
}

void ShowQueueProgress(Mesh& mesh) {
    if (!mesh.progressTarget) return;
    mesh.reporter.status(1, Format("Queue: Elements %d Faces %d", static_cast<int>(mesh.elementQueue.size()),
                                   static_cast<int>(mesh.faceQueue.size())));
}

} // namespace

void SplitEncroachedSegments(Mesh& mesh) {
    while (MeshMayGrow(mesh) && !mesh.segmentQueue.empty()) {
        const auto [a, b] = mesh.segmentQueue.front();
        SharedIDs(mesh, a, b, mesh.splitIDs);
        const Vec3 p = (mesh.vertices[static_cast<std::size_t>(a)].position +
                        mesh.vertices[static_cast<std::size_t>(b)].position) *
                       0.5;
        // The pair stays queued during the cavity check (its own midpoint encroaches on it, and the
        // check must not queue it again); it leaves the queue once processed. A midpoint where a vertex
        // stands already (the pair was split before, or its ends nearly coincide) is not inserted: a second
        // vertex there would cut the first out of the mesh.
        if (FindNearbyVertex(mesh, p, kCoincidence) == kNull && BuildCavity(mesh, p)) {
            CheckCavityBoundary(mesh, p, false);
            const std::vector<int> ids = mesh.splitIDs;
            const VertexId v = InsertPoint(mesh, p, ids, false);
            if (v != kNull) MarkEdgeVertex(mesh, v);
        }
        mesh.segmentQueue.popFront();
    }
}

void SplitEncroachedFaces(Mesh& mesh) {
    while (MeshMayGrow(mesh) && !mesh.faceQueue.empty()) {
        const FaceId f = mesh.faceQueue[mesh.faceQueue.head()];
        mesh.splitIDs.assign(1, mesh.faces[f].marker);
        const Vec3 p = FaceCircumcentre(mesh, f);
        if (FindNearbyVertex(mesh, p, kCoincidence) != kNull) {
            // A vertex stands at the circumcentre already; inserting another there would cut it out of
            // the mesh, and taking the face again would never end.
            UnqueueFace(mesh, f);
        } else if (const FreeSideCheck free = CheckFreeSides(mesh, mesh.splitIDs[0], p, true);
                   free != FreeSideCheck::kClear) {
            // The circumcentre encroached on a free side, which was split instead (the face is taken
            // again if it is still there), or it lies beyond the Patch's sides, where it would widen the
            // Patch: the face is left as it is.
            if (free == FreeSideCheck::kOutside && mesh.faces.alive(f) && mesh.faces[f].queueNode != kNull)
                UnqueueFace(mesh, f);
        } else if (BuildCavity(mesh, p)) {
            CheckCavityBoundary(mesh, p, false);
            if (mesh.continueFlag && !mesh.segmentQueue.empty()) {
                const std::size_t before = mesh.vertices.size();
                SplitEncroachedSegments(mesh);
                // F is taken again only when the splits changed something; otherwise the same segments
                // would be queued and skipped for ever.
                if (mesh.vertices.size() == before && mesh.faces.alive(f)) UnqueueFace(mesh, f);
            } else if (BuildCavity(mesh, p)) {
                const std::vector<int> ids = mesh.splitIDs;
                // F lies in the new point's cavity, so a successful insertion deletes it and takes it
                // out of the queue. An insertion that made no vertex would leave F at the front for ever:
                // drop it from the queue instead.
                if (InsertPoint(mesh, p, ids, true) == kNull && mesh.faces.alive(f)) UnqueueFace(mesh, f);
                InsertPendingPoints(mesh);
            }
        }
        if (mesh.faceQueue.size() > 1000000) {
            FatalMeshingError(mesh, "Fatal Mesh Creation Error: Face list too large!");
        }
        if (++mesh.processedCount % 100 == 0) ShowQueueProgress(mesh);
    }
}

void InsertPendingPoints(Mesh& mesh) {
    while (MeshMayGrow(mesh) && !mesh.pendingInsertions.empty()) {
        // The entry stays first in the list while it is processed (protection looks at the list to
        // avoid restoring a face twice); insertions append behind it.
        const PendingInsertion entry = mesh.pendingInsertions.front();
        const VertexId existing = FindNearbyVertex(mesh, entry.point, kCoincidence);
        if (existing != kNull) {
            // A vertex stands there already (a Steiner vertex in the structure's plane): it takes the IDs
            // instead of a second vertex at the same place.
            for (int id : entry.ids) AddBoundaryID(mesh, existing, id);
            RemarkFacesAround(mesh, existing);
        } else if (BuildCavity(mesh, entry.point)) {
            CheckCavityBoundary(mesh, entry.point, true);
            if (!mesh.segmentQueue.empty())
                SplitEncroachedSegments(mesh);
            else
                InsertPoint(mesh, entry.point, entry.ids, true);
        }
        mesh.pendingInsertions.pop_front();
    }
}

} // namespace fw
