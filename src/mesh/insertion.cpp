// BuildAirBox, LocatePoint, BuildCavity, CheckCavityBoundary and InsertPoint.
#include "mesh/insertion.h"

#include <algorithm>
#include <bit>

#include "mesh/predicates.h"
#include "mesh/recovery.h"

namespace fw {

namespace {

const Vec3& Pos(const Mesh& mesh, VertexId v) {
    return VertexPosition(mesh, v);
}

void FatalCavityError(Mesh& mesh, std::string_view text) {
    FatalMeshingError(mesh, text);
}

// Cavity marks: bits 5-31 the cavity's number, bit 4 "outside", bits 0-3 the faces passed by the growth.
constexpr std::uint32_t kMarkOutside = 16, kMarkNumber = ~31u;

// The number of a new cavity, shifted into place.
std::uint32_t NextCavityMark(Mesh& mesh) {
    std::uint32_t& epoch = mesh.scratch.cavityEpoch;
    if (++epoch >= (1u << 27)) {
        mesh.elements.forEach([&](ElementId e) { mesh.elements[e].cavityMark = 0; });
        epoch = 1;
    }
    return epoch << 5;
}

} // namespace

void BuildAirBox(Mesh& mesh) {
    const double X = mesh.meshSize.x * MeshScale, Y = mesh.meshSize.y * MeshScale,
                 Z = mesh.meshSize.z * MeshScale;
    const VertexId A = AddVertex(mesh, {-X, +Y, +Z});
    const VertexId B = AddVertex(mesh, {+X, +Y, +Z});
    const VertexId C = AddVertex(mesh, {-X, -Y, +Z});
    const VertexId D = AddVertex(mesh, {+X, -Y, +Z});
    const VertexId E = AddVertex(mesh, {-X, +Y, -Z});
    const VertexId F = AddVertex(mesh, {+X, +Y, -Z});
    const VertexId G = AddVertex(mesh, {-X, -Y, -Z});
    const VertexId H = AddVertex(mesh, {+X, -Y, -Z});

    const FaceId f0 = AddFace(mesh, 1, A, C, D);
    const FaceId f1 = AddFace(mesh, 0, A, D, G);
    const FaceId f2 = AddFace(mesh, 2, A, G, C);
    const FaceId f3 = AddFace(mesh, 5, A, B, F);
    const FaceId f4 = AddFace(mesh, 5, A, F, E);
    const FaceId f5 = AddFace(mesh, 1, A, D, B);
    const FaceId f6 = AddFace(mesh, 0, A, G, F);
    const FaceId f7 = AddFace(mesh, 0, F, G, D);
    const FaceId f8 = AddFace(mesh, 3, F, H, G);
    const FaceId f9 = AddFace(mesh, 3, F, G, E);
    const FaceId f10 = AddFace(mesh, 6, C, G, D);
    const FaceId f11 = AddFace(mesh, 6, H, D, G);
    const FaceId f12 = AddFace(mesh, 0, A, F, D);
    const FaceId f13 = AddFace(mesh, 4, F, B, D);
    const FaceId f14 = AddFace(mesh, 4, F, D, H);
    const FaceId f15 = AddFace(mesh, 2, A, E, G);

    // Every corner now carries the IDs of its three sides: re-mark, which makes the box edges structure
    // edges.
    mesh.faces.forEach([&](FaceId f) { Remark(mesh, f); });

    AddElement(mesh, {A, C, G, D}, {f0, f1, f2, f10});
    AddElement(mesh, {A, B, F, D}, {f3, f5, f12, f13});
    AddElement(mesh, {F, H, D, G}, {f7, f8, f11, f14});
    AddElement(mesh, {A, E, F, G}, {f4, f6, f9, f15});
    AddElement(mesh, {A, F, D, G}, {f1, f6, f7, f12});

    const VertexId edges[12][2] = {{A, B}, {B, D}, {D, C}, {C, A}, {E, F}, {F, H},
                                   {H, G}, {G, E}, {A, E}, {B, F}, {D, H}, {C, G}};
    for (const auto& e : edges) AddEdge(mesh, e[0], e[1]);
}

namespace {

// Walk steps before the walk turns random.
constexpr std::int64_t kSteadySteps = 10000;

// True when the element holds the point (inside or on its boundary), by exact orientations.
bool Holds(const Mesh& mesh, ElementId e, const Vec3& point) {
    const Tetrahedron& t = mesh.elements[e];
    const Vec3 &p0 = Pos(mesh, t.v[0]), &p1 = Pos(mesh, t.v[1]), &p2 = Pos(mesh, t.v[2]), &p3 = Pos(mesh, t.v[3]);
    const double d = Orient3d(p1, p2, p3, p0);
    if (d == 0.0) return false;
    const double s = d > 0 ? 1.0 : -1.0;
    return s * Orient3d(p1, p2, p3, point) >= 0 && s * Orient3d(p0, p3, p2, point) >= 0 &&
           s * Orient3d(p0, p1, p3, point) >= 0 && s * Orient3d(p0, p2, p1, point) >= 0;
}

// The element that holds the point, by a scan of every element: for a walk that has taken as many steps as
// there are elements. The walk's last element when none does.
ElementId ContainingElement(const Mesh& mesh, const Vec3& point, ElementId last) {
    ElementId found = kNull;
    mesh.elements.forEach([&](ElementId e) {
        if (found == kNull && Holds(mesh, e, point)) found = e;
    });
    return found != kNull ? found : last;
}

} // namespace

ElementId LocatePoint(const Mesh& mesh, const Vec3& point) {
    return LocatePointFrom(mesh, point, kNull);
}

ElementId LocatePointFrom(const Mesh& mesh, const Vec3& point, ElementId start) {
    ElementId e = start != kNull ? start : mesh.elements.tail();
    if (e == kNull) return kNull;
    const Vec3 point3 = point * 3.0;
    const std::int64_t limit = mesh.elements.size();
    std::int64_t steps = 0;
    std::uint64_t random = 0x9E3779B97F4A7C15ull;
    for (;;) {
        const Tetrahedron& t = mesh.elements[e];
        // The faces are needed for their vertex sums; with them the neighbours are known, so their records
        // start loading now and the step to the next element does not wait for memory as long.
        ElementId across[4];
        for (int i = 0; i < 4; ++i) {
            across[i] = kNull;
            if (t.f[i] == kNull) continue;
            const MeshFace& face = mesh.faces[t.f[i]];
            across[i] = face.element[0] == e ? face.element[1] : face.element[0];
            if (across[i] != kNull) __builtin_prefetch(&mesh.elements[across[i]]);
        }
        const Vec3& p0 = Pos(mesh, t.v[0]);
        const Vec3& p1 = Pos(mesh, t.v[1]);
        const Vec3& p2 = Pos(mesh, t.v[2]);
        const Vec3& p3 = Pos(mesh, t.v[3]);
        // Outward normals as ElementNormal gives them.
        const Vec3 normal[4] = {Normalised(Cross(p2 - p1, p3 - p1)), Normalised(Cross(p3 - p0, p2 - p0)),
                                Normalised(Cross(p1 - p0, p3 - p0)), Normalised(Cross(p2 - p0, p1 - p0))};
        // s_i = (3 point - vertexSum_i) . N_i: three times the signed distance from face i, positive outside.
        int best = -1;
        double bestS = 0.0;
        double sides[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            if (t.f[i] == kNull) continue;
            const double s = Dot(point3 - FaceVertexSum(mesh, t.f[i]), normal[i]);
            sides[i] = s;
            if (best < 0 || s > bestS) {
                best = i;
                bestS = s;
            }
        }
        const bool outside = best >= 0 && bestS > 0.0;
        // The walk to the face the point is farthest beyond ends in a Delaunay mesh; where structure faces
        // stopped cavities the mesh is only nearly Delaunay and the walk can go round in a circle. There,
        // after kSteadySteps, it takes a face the point lies beyond at random, which ends with certainty.
        if (outside && mesh.wallRefinement && steps > kSteadySteps) {
            random ^= random << 13;
            random ^= random >> 7;
            random ^= random << 17;
            int count = 0, pick = best;
            for (int i = 0; i < 4; ++i)
                if (t.f[i] != kNull && sides[i] > 0.0 && random % static_cast<std::uint64_t>(++count) == 0) pick = i;
            best = pick;
        }
        if (outside) {
            if (across[best] == kNull) return kNull;
            e = across[best];
        }
        // A walk as long as the mesh has elements went round in a circle: where the device's refinement
        // stops at structure faces the scan finds the element that holds the point; otherwise the walk's
        // last element is taken, as it always was.
        if (++steps > limit) return mesh.wallRefinement ? ContainingElement(mesh, point, e) : e;
        if (!outside) return e;
    }
}

namespace {
bool BuildCavityOnce(Mesh& mesh, const Vec3& point, bool walls) {
    auto& cavity = mesh.cavityElements;
    auto& boundary = mesh.cavityBoundaryFaces;
    auto& interior = mesh.cavityInteriorFaces;
    auto& boundarySides = mesh.scratch.boundarySides;
    cavity.clear();
    boundary.clear();
    interior.clear();
    boundarySides.clear();

    const ElementId start = LocatePoint(mesh, point);
    if (start == kNull) {
        FatalCavityError(mesh, "Mesh Creation Error: HitTest Failed!");
        return false;
    }

    const std::uint32_t mark = NextCavityMark(mesh);
    auto& growth = mesh.scratch.growth;
    growth.clear();
    // Grow(e, entryFace) as an explicit stack; the face the element was entered by has been recorded by
    // its parent, so it counts as passed. (Inlined at both calls: a call per cavity element costs more
    // than the copy.)
    auto enter = [&](ElementId e, int entryFace) __attribute__((always_inline)) {
        Tetrahedron& t = mesh.elements[e];
        t.cavityMark = mark | (entryFace >= 0 ? 1u << entryFace : 0u);
        cavity.push_back(e);
        InsertionScratch::Frame& frame = growth.emplace_back();
        frame.element = e;
        frame.entryFace = static_cast<std::int8_t>(entryFace);
        frame.nextFace = 0;
        // Read all four faces now and start loading the neighbours, so that the loads overlap.
        for (int k = 0; k < 4; ++k) {
            const FaceId f = t.f[k];
            frame.face[k] = f;
            frame.neighbour[k] = kNull;
            if (k == entryFace || f == kNull) continue;
            const MeshFace& face = mesh.faces[f];
            const int side = face.element[0] == e ? 1 : 0;
            const ElementId n = face.element[side];
            frame.neighbour[k] = n;
            frame.across[k] = face.localIndex[side];
            frame.cavitySide[k] = static_cast<std::uint8_t>(1 - side);
            if (n != kNull) __builtin_prefetch(&mesh.elements[n]);
        }
    };
    enter(start, -1);
    while (!growth.empty()) {
        InsertionScratch::Frame& frame = growth.back();
        if (frame.nextFace == 4) {
            growth.pop_back();
            continue;
        }
        const int i = frame.nextFace++;
        if (i == frame.entryFace) continue;
        const FaceId f = frame.face[i];
        if (f == kNull) continue;
        mesh.elements[frame.element].cavityMark |= 1u << i;
        const ElementId n = frame.neighbour[i];
        if (n == kNull) {
            boundary.push_back(f);
            boundarySides.push_back(frame.cavitySide[i]);
            continue;
        }
        Tetrahedron& nt = mesh.elements[n];
        if (walls && mesh.faces[f].marker != 0 && (nt.cavityMark & kMarkNumber) != mark) {
            // A structure face bounds the cavity: the element behind it stays, whatever its sphere.
            nt.cavityMark = mark | kMarkOutside;
        }
        if ((nt.cavityMark & kMarkNumber) == mark) {
            if (!(nt.cavityMark & kMarkOutside)) {
                // Both sides are in the cavity: the face is recorded once, unless n has passed it already.
                if (!(nt.cavityMark & (1u << frame.across[i]))) interior.push_back(f);
                continue;
            }
            // A neighbour once found outside stays outside for this point: its test is not repeated.
            boundary.push_back(f);
            boundarySides.push_back(frame.cavitySide[i]);
            continue;
        }
        // Should n join the cavity, its faces are read next: they start loading while InSphere computes.
        for (int k = 0; k < 4; ++k)
            if (nt.f[k] != kNull) __builtin_prefetch(&mesh.faces[nt.f[k]]);
        if (InSphere(Pos(mesh, nt.v[0]), Pos(mesh, nt.v[1]), Pos(mesh, nt.v[2]), Pos(mesh, nt.v[3]), point) <=
            0.0) {
            interior.push_back(f);
            enter(n, frame.across[i]); // frame dangles from here on
            continue;
        }
        nt.cavityMark = mark | kMarkOutside;
        boundary.push_back(f);
        boundarySides.push_back(frame.cavitySide[i]);
    }

    if (cavity.empty()) {
        FatalCavityError(mesh, "Mesh Creation Error: Empty Cavity!");
        return false;
    }
    return true;
}

// Makes the cavity star-shaped from point: every boundary face must see the point strictly on the cavity's
// side, or its new element would turn inside out, and every boundary edge must belong to two boundary faces.
// In a Delaunay mesh the cavity of a point always is; where structure faces stopped a cavity (or left the
// mesh not quite Delaunay), elements whose boundary faces fail are taken out of the cavity until it passes,
// the located element always staying in. False when the cavity cannot be mended.
bool RepairCavity(Mesh& mesh, const Vec3& point) {
    auto& cavity = mesh.cavityElements;
    auto& boundary = mesh.cavityBoundaryFaces;
    auto& interior = mesh.cavityInteriorFaces;
    auto& boundarySides = mesh.scratch.boundarySides;
    if (cavity.empty()) return false;
    ElementId start = cavity[0];
    std::vector<std::pair<std::uint64_t, FaceId>> edges;
    for (int round = 0; round < 64; ++round) {
        std::vector<ElementId> bad;
        edges.clear();
        for (std::size_t k = 0; k < boundary.size(); ++k) {
            const MeshFace& face = mesh.faces[boundary[k]];
            const ElementId e = face.element[boundarySides[k]];
            const Tetrahedron& t = mesh.elements[e];
            VertexId opposite = kNull;
            for (int i = 0; i < 4; ++i)
                if (t.v[i] != face.v[0] && t.v[i] != face.v[1] && t.v[i] != face.v[2]) opposite = t.v[i];
            const Vec3 &a = Pos(mesh, face.v[0]), &b = Pos(mesh, face.v[1]), &c = Pos(mesh, face.v[2]);
            const double own = Orient3d(a, b, c, Pos(mesh, opposite)), p = Orient3d(a, b, c, point);
            // A point in the plane of a boundary face (on a structure face or an air-box side) is left
            // to the insertion's own rules; only a face seen from behind is a fault.
            if ((own > 0 && p < 0) || (own < 0 && p > 0)) bad.push_back(e);
            for (int i = 0; i < 3; ++i) {
                const auto x = static_cast<std::uint32_t>(std::min(face.v[i], face.v[(i + 1) % 3]));
                const auto y = static_cast<std::uint32_t>(std::max(face.v[i], face.v[(i + 1) % 3]));
                edges.push_back({(static_cast<std::uint64_t>(x) << 32) | y, static_cast<FaceId>(k)});
            }
        }
        std::sort(edges.begin(), edges.end());
        for (std::size_t i = 0; i < edges.size();) {
            std::size_t j = i;
            while (j < edges.size() && edges[j].first == edges[i].first) ++j;
            if (j - i != 2)
                for (std::size_t m = i; m < j; ++m) {
                    const std::size_t k = static_cast<std::size_t>(edges[m].second);
                    bad.push_back(mesh.faces[boundary[k]].element[boundarySides[k]]);
                }
            i = j;
        }
        if (bad.empty()) return true;
        if (std::find(bad.begin(), bad.end(), start) != bad.end()) {
            // The walk's rounding can end next to the element that holds the point: take that one.
            if (round > 0) return false;
            ElementId holder = kNull;
            for (ElementId e : cavity)
                if (e != start && Holds(mesh, e, point)) holder = e;
            if (holder == kNull || std::find(bad.begin(), bad.end(), holder) != bad.end()) return false;
            start = holder;
        }
        // The cavity again without the failing elements: those still joined to the located element.
        const std::uint32_t mark = NextCavityMark(mesh);
        for (ElementId e : cavity) mesh.elements[e].cavityMark = mark | 1u;
        for (ElementId e : bad) mesh.elements[e].cavityMark = 0;
        std::vector<ElementId> kept{start};
        mesh.elements[start].cavityMark = mark;
        boundary.clear();
        interior.clear();
        boundarySides.clear();
        for (std::size_t q = 0; q < kept.size(); ++q) {
            const ElementId e = kept[q];
            const Tetrahedron& t = mesh.elements[e];
            for (int i = 0; i < 4; ++i) {
                const FaceId f = t.f[i];
                if (f == kNull) continue;
                const MeshFace& face = mesh.faces[f];
                const int side = face.element[0] == e ? 0 : 1;
                const ElementId n = face.element[1 - side];
                if (n != kNull && (mesh.elements[n].cavityMark & kMarkNumber) == mark) {
                    if (mesh.elements[n].cavityMark & 1u) { // in the cavity, not reached yet
                        mesh.elements[n].cavityMark = mark;
                        kept.push_back(n);
                    }
                    if (e < n) interior.push_back(f);
                    continue;
                }
                boundary.push_back(f);
                boundarySides.push_back(static_cast<std::uint8_t>(side));
            }
        }
        cavity = std::move(kept);
    }
    return false;
}
} // namespace

bool BuildCavity(Mesh& mesh, const Vec3& point) {
    if (mesh.cavityWalls) {
        if (!BuildCavityOnce(mesh, point, true)) return false;
        if (RepairCavity(mesh, point)) return true;
    }
    if (!BuildCavityOnce(mesh, point, false)) return false;
    // A mesh whose refinement stopped at structure faces is not quite Delaunay: its plain cavities are
    // checked and mended too (left as they were where they cannot be).
    if (mesh.wallRefinement && !RepairCavity(mesh, point)) return BuildCavityOnce(mesh, point, false);
    return true;
}

bool CheckCavityBoundary(Mesh& mesh, const Vec3& point, bool segmentsOnly) {
    if (mesh.cavityElements.empty()) {
        FatalCavityError(mesh, "Mesh Creation Error: Empty Cavity In Cavity_BoundaryCheck!");
        return false;
    }
    std::vector<FaceId> marked;
    for (FaceId f : mesh.cavityBoundaryFaces)
        if (mesh.faces[f].marker != 0) marked.push_back(f);
    for (FaceId f : mesh.cavityInteriorFaces)
        if (mesh.faces[f].marker != 0) marked.push_back(f);
    if (marked.empty()) return false;

    for (FaceId f : marked) {
        const MeshFace& face = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            if (!(face.edgeFlags & (1u << k))) continue;
            const VertexId a = face.v[k], b = face.v[(k + 1) % 3];
            if (Dot(Pos(mesh, a) - point, Pos(mesh, b) - point) <= 0.0) QueueSegment(mesh, a, b);
        }
    }
    if (!mesh.segmentQueue.empty() || segmentsOnly) return false;
    for (FaceId f : marked) {
        const Vec3 centre = FaceCircumcentre(mesh, f);
        const MeshFace& face = mesh.faces[f];
        if (LengthSquared(point - centre) < LengthSquared(Pos(mesh, face.v[0]) - centre) &&
            face.queueNode == kNull)
            QueueFace(mesh, f);
    }
    return true;
}

namespace {

bool Contains(std::span<const int> ids, int id) {
    for (int x : ids)
        if (x == id) return true;
    return false;
}

// Records the pending insertion that restores structure face f when the new point cuts it (protection).
void ProtectFace(Mesh& mesh, const Vec3& point, FaceId f, int own) {
    const MeshFace& face = mesh.faces[f];
    const int m = face.marker;
    if (m == 0 || m == own) return;
    for (const PendingInsertion& pending : mesh.pendingInsertions)
        if (Contains(pending.ids, m)) return;
    const Vec3& a = Pos(mesh, face.v[0]);
    const Vec3 n = Normalised(Cross(Pos(mesh, face.v[1]) - a, Pos(mesh, face.v[2]) - a));
    const Vec3 foot = point - n * Dot(point - a, n);
    const Vec3 centre = FaceCircumcentre(mesh, f);
    if (!(LengthSquared(foot - centre) < LengthSquared(a - centre))) return;
    if (FindBoundaryVertex(mesh, foot, 0.0001) != kNull) return;
    // A foot beyond an open patch's free side would widen the Patch; the recovery restores it instead.
    if (CheckFreeSides(mesh, m, foot, false) == FreeSideCheck::kOutside) return;
    mesh.pendingInsertions.push_back({foot, {m}});
}

// The side-face table of one insertion: the face made for each cavity-boundary edge, keyed by vertex pair.
class SideFaces {
  public:
    SideFaces(InsertionScratch& s, std::size_t boundaryFaces) : s_(s) {
        const std::size_t need = std::bit_ceil(std::max<std::size_t>(16, boundaryFaces * 4));
        if (s_.edgeSlots.size() < need) {
            s_.edgeSlots.assign(need, InsertionScratch::EdgeSlot{});
            s_.edgeStamp = 0;
        }
        if (++s_.edgeStamp == 0) {
            for (InsertionScratch::EdgeSlot& slot : s_.edgeSlots) slot.stamp = 0;
            s_.edgeStamp = 1;
        }
        mask_ = s_.edgeSlots.size() - 1;
        shift_ = 64 - std::countr_zero(s_.edgeSlots.size());
    }
    // The side face over edge (x, y): the one made earlier, or make() now.
    template <class Make> FaceId get(VertexId x, VertexId y, Make&& make) {
        const auto lo = static_cast<std::uint32_t>(std::min(x, y)),
                   hi = static_cast<std::uint32_t>(std::max(x, y));
        const std::uint64_t key = (static_cast<std::uint64_t>(lo) << 32) | hi;
        std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
        InsertionScratch::EdgeSlot* slots = s_.edgeSlots.data();
        while (slots[h].stamp == s_.edgeStamp) {
            if (slots[h].key == key) return slots[h].face;
            h = (h + 1) & mask_;
        }
        const FaceId f = make();
        slots[h] = {key, f, s_.edgeStamp};
        return f;
    }

  private:
    InsertionScratch& s_;
    std::size_t mask_;
    int shift_;
};

} // namespace

VertexId InsertPoint(Mesh& mesh, const Vec3& point, std::span<const int> ids, bool protectPatches) {
    auto& boundary = mesh.cavityBoundaryFaces;
    auto& boundarySides = mesh.scratch.boundarySides;

    // 1. A point on a side must not be joined to the hull faces of that side it lies on.
    if (!ids.empty()) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < boundary.size(); ++k) {
            const FaceId f = boundary[k];
            const MeshFace& face = mesh.faces[f];
            const bool hull = (face.element[0] == kNull) != (face.element[1] == kNull);
            if (face.marker != 0 && hull && Contains(ids, face.marker)) {
                DeleteFace(mesh, f);
                continue;
            }
            boundarySides[kept] = boundarySides[k];
            boundary[kept++] = f;
        }
        boundary.resize(kept);
        boundarySides.resize(kept);
    }

    // 2. The cavity goes. Each face of its elements is on one of the two face lists, and the interior
    // faces are deleted next: only the boundary faces need to let go of the cavity, each on the side
    // BuildCavity recorded.
    for (std::size_t k = 0; k < boundary.size(); ++k)
        mesh.faces[boundary[k]].element[boundarySides[k]] = kNull;
    for (ElementId e : mesh.cavityElements) {
        Tetrahedron& t = mesh.elements[e];
        if (t.queueNode != kNull) UnqueueElement(mesh, e);
        t.solverRecord = kNull;
        mesh.elements.erase(e);
    }
    mesh.cavityElements.clear();

    // 3-4. Interior faces go, each first given the chance to leave a pending insertion behind. Both their
    // elements are gone already, so no element slot is cleared.
    const int own = ids.empty() ? 0 : (ids.size() == 1 ? ids[0] : -1);
    for (FaceId f : mesh.cavityInteriorFaces) {
        if (protectPatches && own >= 0) ProtectFace(mesh, point, f, own);
        MeshFace& face = mesh.faces[f];
        if (face.queueNode != kNull) UnqueueFace(mesh, f);
        if (face.marker != 0) mesh.idCensus.add(face.marker, 1);
        mesh.faces.erase(f);
    }
    mesh.cavityInteriorFaces.clear();

    // 5.
    if (boundary.empty()) return kNull;

    // 6.
    const VertexId V = AddVertex(mesh, point, ids);

    // 7. One side face per cavity-boundary edge, in the order the boundary faces list them.
    auto& sides = mesh.scratch.sides;
    sides.resize(boundary.size());
    SideFaces table(mesh.scratch, boundary.size());
    for (std::size_t k = 0; k < boundary.size(); ++k) {
        const MeshFace& face = mesh.faces[boundary[k]];
        const VertexId a = face.v[0], b = face.v[1], c = face.v[2];
        sides[k][0] = table.get(b, c, [&] { return AddFace(mesh, 0, V, b, c); });
        sides[k][1] = table.get(c, a, [&] { return AddFace(mesh, 0, V, c, a); });
        sides[k][2] = table.get(a, b, [&] { return AddFace(mesh, 0, V, b, a); });
    }

    // 8. One element per boundary face.
    for (std::size_t k = 0; k < boundary.size(); ++k) {
        const FaceId f = boundary[k];
        const MeshFace& face = mesh.faces[f];
        // Each face lacks exactly one of V, a, b, c, so it is already known which slot it takes.
        VertexId v[4] = {V, face.v[0], face.v[1], face.v[2]};
        FaceId slots[4] = {f, sides[k][0], sides[k][1], sides[k][2]};
        detail::AddElementInSlots(mesh, v, slots);
    }
    return V;
}

} // namespace fw
