// Boundary recovery written the plain way, with the quadratic scans (every vertex against every segment
// and boundary face, every vertex a candidate of every Patch, the completeness count over all vertices and
// faces). The tests run it beside RecoverBoundary on the same device: the searches of the real one must
// change the cost only, never the result.
#pragma once

#include <algorithm>
#include <list>
#include <vector>

#include "mesh/insertion.h"
#include "mesh/recovery.h"
#include "mesh_check.h"

namespace fw::test::reference {

inline void UpdateCompleteness(Mesh& mesh) {
    std::vector<long> counter(static_cast<std::size_t>(mesh.lastBoundaryID) + 1, 0);
    auto in = [&](int id) { return id >= 0 && id <= mesh.lastBoundaryID; };
    for (const MeshVertex& v : mesh.vertices) {
        const int w = v.boundaryIDs.size() == 1 ? 2 : 1;
        for (int id : v.boundaryIDs)
            if (in(id)) counter[static_cast<std::size_t>(id)] += w;
    }
    for (std::size_t id = 1; id < counter.size(); ++id) counter[id] -= 2;
    mesh.faces.forEach([&](FaceId f) {
        const int m = mesh.faces[f].marker;
        if (m != 0 && in(m)) counter[static_cast<std::size_t>(m)] -= 1;
    });
    // Zero or less means that at least as many faces carry the ID as its vertices call for.
    for (Patch& p : mesh.patches) p.complete = counter[static_cast<std::size_t>(p.id)] <= 0 ? 1 : 0;
}

// Kept across the rounds of RecoverBoundary, so a projection already used is not tried again. Both
// vectors are indexed like mesh.patches, and searchStart holds kNull until the first scan.
struct State {
    std::vector<std::vector<RecoveryCandidate>> candidates; // the full lists, one per Patch
    std::vector<VertexId> searchStart;
};

// Adds a candidate for each vertex not yet listed for Patch k, usable or not. RecoverPatch relies
// on this: a list that did not grow means there was no new vertex to look at.
inline void Populate(Mesh& mesh, State& s, std::size_t k) {
    Patch& patch = mesh.patches[k];
    auto& list = s.candidates[k];
    VertexId start = s.searchStart[k] == kNull ? 0 : s.searchStart[k];
    std::vector<Vec3> Q;
    for (VertexId v : patch.vertices) Q.push_back(P(mesh, v));
    if (mesh.continueFlag) {
        for (VertexId v = start; v < static_cast<VertexId>(mesh.vertices.size()); ++v) {
            bool known = false;
            for (const auto& c : list) known = known || c.vertex == v;
            if (known) continue;
            RecoveryCandidate c;
            c.vertex = v;
            const auto& ids = mesh.vertices[static_cast<std::size_t>(v)].boundaryIDs;
            // A vertex already carrying the Patch's ID is listed without a projection and stays
            // unusable.
            if (!std::binary_search(ids.begin(), ids.end(), patch.id)) {
                Vec3 proj;
                if (ProjectIntoPolygon(Q.data(), static_cast<int>(Q.size()), P(mesh, v), proj,
                                       c.planeDistance)) {
                    c.centroidDistance = LengthSquared(patch.centroid - proj);
                    bool near = false;
                    // Measures from the projection to the listed vertices themselves, not to their
                    // projections; one closer than 1 mesh unit rules the projection out.
                    for (const auto& o : list) near = near || Length(P(mesh, o.vertex) - proj) < 1.0;
                    if (FindBoundaryVertex(mesh, proj, 0.0001) == kNull && !near) {
                        c.projection = proj;
                        c.usable = 1;
                    }
                }
            }
            // Keeps the list ascending by plane distance, then by centroid distance. On a full tie
            // the newcomer goes in front, which decides the insertion order and so the resulting
            // mesh.
            auto at = list.begin();
            while (at != list.end() &&
                   !(at->planeDistance > c.planeDistance ||
                     (at->planeDistance == c.planeDistance && at->centroidDistance >= c.centroidDistance)))
                ++at;
            list.insert(at, c);
        }
    }
    // Points at the last vertex scanned, not past it; the next call meets that vertex again and
    // the known test drops it.
    s.searchStart[k] = static_cast<VertexId>(mesh.vertices.size()) - 1;
}

// Alternates between using up candidates and scanning for new ones until the count is met. Returns
// false only when a scan finds no new vertex; a cleared continueFlag ends the loop with true, so
// the caller must test the flag itself.
inline bool RecoverPatch(Mesh& mesh, State& s, std::size_t k) {
    Patch& patch = mesh.patches[k];
    mesh.pendingInsertions.clear();
    while (mesh.continueFlag && !patch.complete) {
        RecoveryCandidate* usable = nullptr;
        for (auto& c : s.candidates[k])
            if (c.usable) {
                usable = &c;
                break;
            }
        if (usable) {
            // Cleared before the insertion, so a point that fails to go in cannot be picked
            // forever.
            usable->usable = 0;
            mesh.pendingInsertions.push_back({usable->projection, {patch.id}});
            InsertPendingPoints(mesh);
            UpdateCompleteness(mesh);
            continue;
        }
        const std::size_t n = s.candidates[k].size();
        Populate(mesh, s, k);
        if (s.candidates[k].size() == n) {
            mesh.reporter.line("Mesh --> Warning: Patch cannot be recovered");
            return false;
        }
        InsertPendingPoints(mesh);
        UpdateCompleteness(mesh);
    }
    return true;
}

// True when the angle at p is 90 degrees or more, that is, p is in or on the sphere with diameter
// ab. For a = (0,0,0), b = (2,0,0), p = (1,1,0) the product is -1 + 1 = 0, which counts. An end
// itself also gives 0, so callers leave a and b out.
inline bool Encroaches(const Mesh& mesh, VertexId a, VertexId b, VertexId p) {
    return Dot(P(mesh, a) - P(mesh, p), P(mesh, b) - P(mesh, p)) <= 0.0;
}

struct Work {
    std::list<std::pair<VertexId, VertexId>> pairs;
    bool inserted = false;
};

// Halves the segment recursively while a vertex of E encroaches. E is gathered once for the whole
// segment: the sphere of a half lies inside that of its parent, so no other existing vertex can
// encroach on a half.
inline void SplitSegment(Mesh& mesh, Work& w, std::list<std::pair<VertexId, VertexId>>::iterator it,
                         const std::vector<VertexId>& E) {
    // Copied, because the ends are still needed after the pair is erased.
    const auto [a, b] = *it;
    if (!mesh.continueFlag) return;
    bool any = false;
    for (VertexId v : E) any = any || Encroaches(mesh, a, b, v);
    if (!any) return;
    // The midpoint carries just the IDs both ends share. The list stays ascending because
    // boundaryIDs is sorted, as binary_search requires.
    mesh.splitIDs.clear();
    for (int id : mesh.vertices[static_cast<std::size_t>(a)].boundaryIDs) {
        const auto& ib = mesh.vertices[static_cast<std::size_t>(b)].boundaryIDs;
        if (std::binary_search(ib.begin(), ib.end(), id)) mesh.splitIDs.push_back(id);
    }
    const Vec3 m = (P(mesh, a) + P(mesh, b)) * 0.5;
    if (FindNearbyVertex(mesh, m, 0.0001) != kNull) return;
    if (!BuildCavity(mesh, m)) return;
    const std::vector<int> ids = mesh.splitIDs;
    const VertexId v = InsertPoint(mesh, m, ids, false);
    if (v == kNull) return;
    w.inserted = true;
    w.pairs.erase(it);
    auto first = w.pairs.insert(w.pairs.end(), {a, v});
    // List iterators survive other insertions and erasures, so second stays valid while the first
    // half is being split.
    auto second = w.pairs.insert(w.pairs.end(), {v, b});
    SplitSegment(mesh, w, first, E);
    SplitSegment(mesh, w, second, E);
}

inline void RecoverBoundary(Mesh& mesh) {
    Work w;
    for (const MeshEdge& e : mesh.edges) w.pairs.push_back({e.a, e.b});
    std::vector<std::pair<VertexId, VertexId>> givenUp;
    for (auto it = w.pairs.begin(); mesh.continueFlag && it != w.pairs.end();) {
        const auto [a, b] = *it;
        std::vector<VertexId> E;
        for (VertexId v = 0; v < static_cast<VertexId>(mesh.vertices.size()); ++v)
            if (v != a && v != b && Encroaches(mesh, a, b, v)) E.push_back(v);
        // Pairs that could not be split are passed over; otherwise the restart below would return
        // to them endlessly.
        if (E.empty() || std::find(givenUp.begin(), givenUp.end(), *it) != givenUp.end()) {
            ++it;
            continue;
        }
        w.inserted = false;
        SplitSegment(mesh, w, it, E);
        if (!w.inserted && mesh.continueFlag) {
            if (givenUp.empty())
                mesh.reporter.line("Mesh --> Warning: Segment cannot be split (vertices too close)");
            givenUp.push_back(*it);
        }
        // After a split the iterator's pair is gone, and the new vertices may encroach on pairs
        // already passed, so the scan starts over.
        it = w.pairs.begin();
    }
    State s;
    s.candidates.resize(mesh.patches.size());
    s.searchStart.assign(mesh.patches.size(), kNull);
    bool done = false;
    while (!done && mesh.continueFlag) {
        done = true;
        UpdateCompleteness(mesh);
        for (std::size_t k = 0; k < mesh.patches.size(); ++k) {
            // A recovered Patch asks for another round, one that cannot be recovered does not.
            // Each result overwrites the previous one.
            if (!mesh.patches[k].complete) done = !RecoverPatch(mesh, s, k);
            if (!mesh.continueFlag) break;
        }
        for (int pass = 0; mesh.continueFlag; ++pass) {
            bool queued = false;
            mesh.faces.forEach([&](FaceId f) {
                if (!mesh.continueFlag) return;
                const MeshFace& face = mesh.faces[f];
                if (face.marker == 0) return;
                const Vec3 c = FaceCircumcentre(mesh, f);
                const double r2 = LengthSquared(P(mesh, face.v[0]) - c);
                for (VertexId v = 0; v < static_cast<VertexId>(mesh.vertices.size()); ++v) {
                    if (v == face.v[0] || v == face.v[1] || v == face.v[2]) continue;
                    // Strictly inside: unlike for segments, a vertex on the sphere does not
                    // encroach.
                    if (LengthSquared(P(mesh, v) - c) < r2) {
                        if (mesh.faces[f].queueNode == kNull) QueueFace(mesh, f);
                        queued = true;
                        break;
                    }
                }
            });
            if (!queued) break;
            const std::size_t before = mesh.vertices.size();
            SplitEncroachedFaces(mesh);
            // No new vertex means the same faces would be queued again, so the passes stop here.
            if (mesh.vertices.size() == before) {
                if (mesh.continueFlag)
                    mesh.reporter.line("Mesh --> Warning: Faces cannot be split (vertices too close)");
                break;
            }
            // New vertices can change the completeness counts, so the Patches are gone through
            // again.
            done = false;
        }
    }
}

} // namespace fw::test::reference
