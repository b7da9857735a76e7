// Boundary recovery: completeness count, polygon projection, candidate search, Patch recovery and the
// RecoverBoundary driver. Every search that a plain description would do by scanning all vertices, all
// segments or all faces goes through the mesh's vertex tree or a grid of segment balls instead; each
// returns what the scan returns, in the scan's order.
#include "mesh/recovery.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>

#include "mesh/insertion.h"
#include "mesh/mesh_bounds.h"

namespace fw {

namespace {

constexpr double kCoincidence = 0.0001; // mesh units
constexpr double kCandidateSpacing = 1.0;

void Progress(Mesh& mesh, const std::string& text) {
    if (mesh.progressTarget) mesh.reporter.status(1, text);
}

bool HasID(const Mesh& mesh, VertexId v, int id) {
    const auto& ids = mesh.vertices[static_cast<std::size_t>(v)].boundaryIDs;
    return std::binary_search(ids.begin(), ids.end(), id);
}

void SharedIDs(const Mesh& mesh, VertexId a, VertexId b, std::vector<int>& out) {
    out.clear();
    const auto& ia = mesh.vertices[static_cast<std::size_t>(a)].boundaryIDs;
    const auto& ib = mesh.vertices[static_cast<std::size_t>(b)].boundaryIDs;
    std::set_intersection(ia.begin(), ia.end(), ib.begin(), ib.end(), std::back_inserter(out));
}

} // namespace

// ---- Searches ----

VertexId FindNearbyVertex(Mesh& mesh, const Vec3& point, double tolerance) {
    mesh.vertexTree.sync(mesh.vertices);
    VertexId best = kNull;
    mesh.vertexTree.ball(point, tolerance, 0, mesh.vertexTree.size(), [&](VertexId v) {
        if ((best == kNull || v < best) && Length(point - VertexPosition(mesh, v)) < tolerance) best = v;
    });
    return best;
}

namespace {

bool AllCarryIDs(const Mesh& mesh, const MeshFace& f) {
    for (VertexId v : f.v)
        if (mesh.vertices[static_cast<std::size_t>(v)].boundaryIDs.empty()) return false;
    return true;
}

bool ElementHas(const Tetrahedron& t, VertexId v) {
    return t.v[0] == v || t.v[1] == v || t.v[2] == v || t.v[3] == v;
}

// The faces around v, found by walking the elements around it from one that the point location finds;
// false when no element around v is found that way (the caller then scans the face list).
bool FacesAround(const Mesh& mesh, VertexId v, std::vector<FaceId>& faces) {
    faces.clear();
    ElementId start = LocatePoint(mesh, VertexPosition(mesh, v));
    if (start == kNull) return false;
    if (!ElementHas(mesh.elements[start], v)) {
        ElementId found = kNull;
        for (int i = 0; i < 4 && found == kNull; ++i) {
            const ElementId n = Neighbour(mesh, start, i);
            if (n != kNull && ElementHas(mesh.elements[n], v)) found = n;
        }
        if (found == kNull) return false;
        start = found;
    }
    std::vector<ElementId> stack{start}, seen{start};
    while (!stack.empty()) {
        const ElementId e = stack.back();
        stack.pop_back();
        const Tetrahedron& t = mesh.elements[e];
        for (int i = 0; i < 4; ++i) {
            if (t.v[i] == v || t.f[i] == kNull) continue; // the face opposite v does not hold it
            if (std::find(faces.begin(), faces.end(), t.f[i]) == faces.end()) faces.push_back(t.f[i]);
            const ElementId n = Neighbour(mesh, e, i);
            if (n != kNull && std::find(seen.begin(), seen.end(), n) == seen.end()) {
                seen.push_back(n);
                stack.push_back(n);
            }
        }
    }
    return true;
}

} // namespace

void RemarkFacesAround(Mesh& mesh, VertexId v) {
    std::vector<FaceId> faces;
    if (!FacesAround(mesh, v, faces)) {
        mesh.faces.forEach([&](FaceId f) {
            const MeshFace& face = mesh.faces[f];
            if ((face.v[0] == v || face.v[1] == v || face.v[2] == v)) faces.push_back(f);
        });
    }
    for (FaceId f : faces)
        if (AllCarryIDs(mesh, mesh.faces[f])) Remark(mesh, f);
}

// ---- Completeness ----

void UpdatePatchCompleteness(Mesh& mesh) {
    // Counter of ID k: the census value (vertex weights minus marked faces) less 2.
    for (Patch& patch : mesh.patches) {
        const bool counted = patch.id >= 0 && patch.id <= mesh.lastBoundaryID;
        const std::int64_t counter = counted ? mesh.idCensus.value(patch.id) - (patch.id >= 1 ? 2 : 0) : 0;
        patch.complete = counter <= 0 ? 1 : 0;
    }
}

// ---- Projection ----

namespace {

// The plane frame of ProjectIntoPolygon: e1 = unit(Q2 - Q0), e2 = unit(w - (w.e1) e1) with w = Q1 - Q0.
struct PlaneFrame {
    Vec3 origin, e1, e2;
};

PlaneFrame FrameOf(const Vec3* Q) {
    PlaneFrame f;
    f.origin = Q[0];
    f.e1 = Normalised(Q[2] - Q[0]);
    const Vec3 w = Q[1] - Q[0];
    f.e2 = Normalised(w - f.e1 * Dot(w, f.e1));
    return f;
}

} // namespace

bool ProjectIntoPolygon(const Vec3* Q, int n, const Vec3& x, Vec3& projection, double& planeDistance) {
    if (n < 3) return false;
    const PlaneFrame f = FrameOf(Q);
    const Vec3 d = x - f.origin;
    const double u = Dot(d, f.e1), v = Dot(d, f.e2);
    projection = f.origin + f.e1 * u + f.e2 * v;
    planeDistance = Length(d - f.e1 * u - f.e2 * v);
    auto coords = [&](int i, double& ui, double& vi) {
        const Vec3 q = Q[i % n] - f.origin;
        ui = Dot(q, f.e1);
        vi = Dot(q, f.e2);
    };
    for (int i = 0; i < n; ++i) {
        double ui, vi, un, vn;
        coords(i, ui, vi);
        coords(i + 1, un, vn);
        const double c = (vn - v) * (ui - u) - (vi - v) * (un - u);
        // Truncated towards zero, c must be -1 or less (c <= -1); this also refuses a NaN.
        if (!(c <= -1.0)) return false;
    }
    return true;
}

// ---- Candidates ----

namespace {

// The lexicographic key of the candidate order: plane distance, then centroid distance.
bool KeyLess(const RecoveryCandidate& a, const RecoveryCandidate& b) {
    return a.planeDistance < b.planeDistance ||
           (a.planeDistance == b.planeDistance && a.centroidDistance < b.centroidDistance);
}

// A conservative test that no point of the box [lo, hi] projects inside the polygon: some edge value is
// above -1 (with a rounding margin) everywhere in the box.
struct PrismTest {
    struct Edge {
        Vec3 g;   // gradient of the edge value in space
        double k; // its value at the frame origin
    };
    std::vector<Edge> edges;
    Vec3 origin;
    double margin = 0.0;
    bool empty = false; // the frame is degenerate: nothing projects inside

    PrismTest(const std::vector<Vec3>& Q) {
        const int n = static_cast<int>(Q.size());
        const PlaneFrame f = FrameOf(Q.data());
        origin = f.origin;
        double reach = 0.0;
        for (int i = 0; i < n && !empty; ++i) {
            const Vec3 qi = Q[static_cast<std::size_t>(i)] - f.origin,
                       qn = Q[static_cast<std::size_t>((i + 1) % n)] - f.origin;
            const double ui = Dot(qi, f.e1), vi = Dot(qi, f.e2), un = Dot(qn, f.e1), vn = Dot(qn, f.e2);
            // c = (vn - v)(ui - u) - (vi - v)(un - u) = (vn ui - vi un) + u (vi - vn) + v (un - ui).
            Edge e{f.e1 * (vi - vn) + f.e2 * (un - ui), vn * ui - vi * un};
            if (!(std::isfinite(e.k) && std::isfinite(e.g.x) && std::isfinite(e.g.y) && std::isfinite(e.g.z)))
                empty = true;
            edges.push_back(e);
            reach = std::max(reach, Length(qi));
        }
        margin = reach;
    }
    bool mayHold(const Vec3& lo, const Vec3& hi) const {
        if (empty) return false;
        const Vec3 centre = (lo + hi) * 0.5 - origin, half = (hi - lo) * 0.5;
        const double r = margin + Length(centre) + Length(half);
        const double slack = 1e-9 * r * r + 1e-6;
        for (const Edge& e : edges) {
            const double spread =
                std::fabs(e.g.x) * half.x + std::fabs(e.g.y) * half.y + std::fabs(e.g.z) * half.z;
            if (e.k + Dot(e.g, centre) - spread > -1.0 + slack) return false;
        }
        return true;
    }
};

std::vector<Vec3> CornerPositions(const Mesh& mesh, const Patch& patch) {
    std::vector<Vec3> Q;
    Q.reserve(patch.vertices.size());
    for (VertexId v : patch.vertices) Q.push_back(VertexPosition(mesh, v));
    return Q;
}

// The candidate search. Every vertex from the search start to the end of the vertex list becomes a
// candidate; only those whose projection is usable are kept, which are the only ones ever taken. Returns
// whether any vertex was examined (the candidate list grew).
bool Populate(Mesh& mesh, Patch& patch) {
    const auto count = static_cast<VertexId>(mesh.vertices.size());
    bool grew = false;
    if (mesh.continueFlag && count > 0) {
        // The vertices up to the search start are candidates already (the last one examined included).
        const VertexId from = patch.searchStart == kNull ? 0 : patch.searchStart + 1;
        grew = from < count;
        if (grew && patch.vertices.size() >= 3) {
            mesh.vertexTree.sync(mesh.vertices);
            const std::vector<Vec3> Q = CornerPositions(mesh, patch);
            const PrismTest prism(Q);
            std::vector<VertexId> hits;
            mesh.vertexTree.visit(
                from, count, [&](const Vec3& lo, const Vec3& hi) { return prism.mayHold(lo, hi); },
                [&](VertexId v) { hits.push_back(v); });
            std::sort(hits.begin(), hits.end());
            for (VertexId v : hits) {
                if (HasID(mesh, v, patch.id)) continue;
                RecoveryCandidate c;
                c.vertex = v;
                if (!ProjectIntoPolygon(Q.data(), static_cast<int>(Q.size()), VertexPosition(mesh, v), c.projection,
                                        c.planeDistance))
                    continue;
                c.centroidDistance = LengthSquared(patch.centroid - c.projection);
                if (FindBoundaryVertex(mesh, c.projection, kCoincidence) != kNull) continue;
                // Every vertex before v is a candidate of this Patch by now.
                bool spaced = true;
                mesh.vertexTree.ball(c.projection, kCandidateSpacing, 0, v, [&](VertexId u) {
                    if (spaced && Length(VertexPosition(mesh, u) - c.projection) < kCandidateSpacing) spaced = false;
                });
                if (!spaced) continue;
                c.usable = 1;
                // Kept best last: in the ascending list the new candidate goes before the first one whose key
                // is at least as great, here after every candidate whose key is at least as great.
                auto at = std::partition_point(patch.candidates.begin(), patch.candidates.end(),
                                               [&](const RecoveryCandidate& x) { return !KeyLess(x, c); });
                patch.candidates.insert(at, c);
            }
        }
    }
    patch.searchStart = count > 0 ? count - 1 : kNull;
    return grew;
}

} // namespace

void PopulatePatch(Mesh& mesh, Patch& patch) {
    Populate(mesh, patch);
}

namespace {

// The free sides of a Patch: sides that no other Patch shares (an open patch's edges, where nothing meets
// them). A shared side is split when the faces along it encroach on it, since they flag it as a structure
// edge; a free side has no marked face until its Patch is recovered, and a recovery that filled the polygon
// from inside without splitting it would never end. So a recovery point that encroaches on a piece of a
// free side splits that piece instead, as a planar refinement does with its segments.
class FreeSides {
  public:
    FreeSides(Mesh& mesh, const Patch& patch) : mesh_(mesh), id_(patch.id) {
        const std::size_t k = patch.vertices.size();
        std::vector<int> shared;
        for (std::size_t c = 0; c < k; ++c) {
            const VertexId a = patch.vertices[c], b = patch.vertices[(c + 1) % k];
            SharedIDs(mesh, a, b, shared);
            if (shared.size() != 1 || shared[0] != id_) continue;
            // The side's points so far: its ends and the vertices of this Patch that lie on it.
            const Vec3 pa = VertexPosition(mesh, a), pb = VertexPosition(mesh, b);
            const double len = Length(pb - pa);
            if (!(len > 0.0)) continue;
            std::vector<std::pair<double, VertexId>> side{{0.0, a}, {1.0, b}};
            mesh.vertexTree.sync(mesh.vertices);
            mesh.vertexTree.ball((pa + pb) * 0.5, len * 0.5, 0, mesh.vertexTree.size(), [&](VertexId v) {
                if (v == a || v == b || !HasID(mesh, v, id_)) return;
                const Vec3 x = VertexPosition(mesh, v);
                const double t = Dot(x - pa, pb - pa) / (len * len);
                if (t > 0.0 && t < 1.0 && Length(pa + (pb - pa) * t - x) < kCoincidence) side.push_back({t, v});
            });
            std::sort(side.begin(), side.end());
            sides_.push_back(std::move(side));
        }
    }

    // Splits the first piece of a free side that p encroaches on (p inside its diametral sphere); true when
    // a point was inserted.
    bool splitEncroached(const Vec3& p) {
        for (auto& side : sides_)
            for (std::size_t i = 0; i + 1 < side.size(); ++i) {
                const VertexId u = side[i].second, w = side[i + 1].second;
                if (Dot(VertexPosition(mesh_, u) - p, VertexPosition(mesh_, w) - p) > 0.0) continue;
                const Vec3 m = (VertexPosition(mesh_, u) + VertexPosition(mesh_, w)) * 0.5;
                if (FindNearbyVertex(mesh_, m, kCoincidence) != kNull || !BuildCavity(mesh_, m)) return false;
                const int ids[1] = {id_};
                const VertexId v = InsertPoint(mesh_, m, ids, false);
                if (v == kNull) return false;
                MarkEdgeVertex(mesh_, v);
                side.insert(side.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            {(side[i].first + side[i + 1].first) * 0.5, v});
                return true;
            }
        return false;
    }
    bool empty() const { return sides_.empty(); }

  private:
    Mesh& mesh_;
    int id_;
    std::vector<std::vector<std::pair<double, VertexId>>> sides_;
};

} // namespace

namespace {

const Patch* PatchWithID(const Mesh& mesh, int id) {
    auto it = std::lower_bound(mesh.patches.begin(), mesh.patches.end(), id,
                               [](const Patch& p, int x) { return p.id < x; });
    return it != mesh.patches.end() && it->id == id ? &*it : nullptr;
}

// True when some side's two corners share exactly one ID (this Patch's). Asked for every face split and
// protection point, so it counts without building the shared list.
bool HasFreeSide(const Mesh& mesh, const Patch& patch) {
    const std::size_t k = patch.vertices.size();
    for (std::size_t c = 0; c < k; ++c) {
        const auto& a = mesh.vertices[static_cast<std::size_t>(patch.vertices[c])].boundaryIDs;
        const auto& b = mesh.vertices[static_cast<std::size_t>(patch.vertices[(c + 1) % k])].boundaryIDs;
        int shared = 0;
        for (std::size_t i = 0, j = 0; i < a.size() && j < b.size() && shared < 2;) {
            if (a[i] < b[j]) ++i;
            else if (b[j] < a[i]) ++j;
            else ++shared, ++i, ++j;
        }
        if (shared == 1) return true;
    }
    return false;
}

// True when x lies outside the polygon of the Patch's corners by more than the coincidence tolerance.
bool OutsidePolygon(const Mesh& mesh, const Patch& patch, const Vec3& x) {
    const std::vector<Vec3> Q = CornerPositions(mesh, patch);
    const std::size_t k = Q.size();
    Vec3 normal; // twice the vector area
    for (std::size_t c = 0; c < k; ++c) normal += Cross(Q[c], Q[(c + 1) % k]);
    for (std::size_t c = 0; c < k; ++c) {
        const Vec3 e = Q[(c + 1) % k] - Q[c];
        const Vec3 out = Cross(e, normal);
        const double len = Length(out);
        if (len > 0.0 && Dot(x - Q[c], out) / len > kCoincidence) return true;
    }
    return false;
}

} // namespace

FreeSideCheck CheckFreeSides(Mesh& mesh, int patchID, const Vec3& point, bool maySplit) {
    const Patch* patch = PatchWithID(mesh, patchID);
    if (!patch || patch->vertices.size() < 3) return FreeSideCheck::kClear;
    if (!HasFreeSide(mesh, *patch)) return FreeSideCheck::kClear;
    if (maySplit) {
        FreeSides free(mesh, *patch);
        if (free.splitEncroached(point)) return FreeSideCheck::kSplit;
    }
    return OutsidePolygon(mesh, *patch, point) ? FreeSideCheck::kOutside : FreeSideCheck::kClear;
}

bool RecoverPatch(Mesh& mesh, Patch& patch) {
    mesh.pendingInsertions.clear();
    FreeSides free(mesh, patch);
    while (MeshMayGrow(mesh) && !patch.complete) {
        if (!patch.candidates.empty()) {
            const RecoveryCandidate c = patch.candidates.back();
            if (!free.empty() && free.splitEncroached(c.projection)) {
                UpdatePatchCompleteness(mesh);
                continue;
            }
            patch.candidates.pop_back();
            mesh.pendingInsertions.push_back({c.projection, {patch.id}});
            InsertPendingPoints(mesh);
            UpdatePatchCompleteness(mesh);
            continue;
        }
        if (!Populate(mesh, patch)) {
            RepeatedWarning(mesh, "Mesh --> Warning: Patch cannot be recovered");
            return false;
        }
        InsertPendingPoints(mesh);
        UpdatePatchCompleteness(mesh);
    }
    return true;
}

// ---- Edge recovery ----

namespace {

// Balls of segments known to be free of encroaching vertices, so that a new vertex finds the segments it
// encroaches on. Each ball sits in the one cell holding its centre, in the grid level whose cell edge is at
// least the ball's diameter: a point in the ball lies in that cell or a neighbour.
class BallGrid {
  public:
    void insert(std::int32_t item, const Vec3& centre, double radius) {
        int level = kMinLevel;
        while (level < kMaxLevel && std::ldexp(1.0, level) < 2.0 * radius) ++level;
        std::int64_t c[3];
        if (!cellOf(centre, level, c)) {
            loose_.push_back(item);
            return;
        }
        cells_[Key(level, c)].push_back(item);
        if (std::find(levels_.begin(), levels_.end(), level) == levels_.end()) levels_.push_back(level);
    }
    template <class F> void query(const Vec3& p, F&& f) const {
        for (std::int32_t item : loose_) f(item);
        for (int level : levels_) {
            std::int64_t c[3];
            if (!cellOf(p, level, c)) {
                // A point the grid cannot place: hand over everything of this level.
                for (const auto& [key, items] : cells_)
                    if (static_cast<int>(key >> 58) == level - kMinLevel)
                        for (std::int32_t item : items) f(item);
                continue;
            }
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy)
                    for (std::int64_t dz = -1; dz <= 1; ++dz) {
                        const std::int64_t n[3] = {c[0] + dx, c[1] + dy, c[2] + dz};
                        auto it = cells_.find(Key(level, n));
                        if (it == cells_.end()) continue;
                        for (std::int32_t item : it->second) f(item);
                    }
        }
    }

  private:
    static constexpr int kMinLevel = -24, kMaxLevel = 38;
    static bool cellOf(const Vec3& p, int level, std::int64_t c[3]) {
        for (int k = 0; k < 3; ++k) {
            const double x = std::floor(std::ldexp(p[k], -level));
            if (!(std::fabs(x) < 1e5)) return false;
            c[k] = static_cast<std::int64_t>(x);
        }
        return true;
    }
    static std::uint64_t Key(int level, const std::int64_t c[3]) {
        auto part = [](std::int64_t x) { return static_cast<std::uint64_t>(x + (1 << 18)) & 0x7ffffu; };
        return (static_cast<std::uint64_t>(level - kMinLevel) << 58) | (part(c[0]) << 38) |
               (part(c[1]) << 19) | part(c[2]);
    }
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> cells_;
    std::vector<int> levels_;
    std::vector<std::int32_t> loose_;
};

bool Encroaches(const Mesh& mesh, VertexId a, VertexId b, const Vec3& p) {
    return Dot(VertexPosition(mesh, a) - p, VertexPosition(mesh, b) - p) <= 0.0;
}

class EdgeRecovery {
  public:
    explicit EdgeRecovery(Mesh& mesh) : mesh_(mesh) {
        for (const MeshEdge& e : mesh.edges) append(e.a, e.b);
    }

    // Walks the work list: the first pair (in work-list order) that a vertex encroaches on is split, and the
    // walk starts again from the first pair. A pair found free stays free until a new vertex encroaches on
    // it, so the restart looks only at such pairs and at the pairs not yet examined.
    void run() {
        while (MeshMayGrow(mesh_) && !heap_.empty()) {
            const std::int32_t i = heap_.top();
            heap_.pop();
            Pair& pair = pairs_[static_cast<std::size_t>(i)];
            if (!pair.alive || pair.state != kWaiting) continue;
            std::vector<VertexId> E = encroachers(pair.a, pair.b);
            if (E.empty()) {
                markFree(i);
                continue;
            }
            newVertices_.clear();
            split(i, E);
            if (newVertices_.empty() && mesh_.continueFlag) {
                // The midpoint could not be inserted (a vertex stands there already): trying again would
                // repeat for ever, so the pair is left as it is.
                pair.state = kGivenUp;
                if (!warned_)
                    mesh_.reporter.line("Mesh --> Warning: Segment cannot be split (vertices too close)");
                warned_ = true;
                continue;
            }
            for (VertexId v : newVertices_) wake(v);
        }
    }

  private:
    enum State : std::uint8_t { kWaiting, kFree, kGivenUp };
    struct Pair {
        VertexId a, b;
        bool alive;
        State state;
    };

    std::int32_t append(VertexId a, VertexId b) {
        const auto i = static_cast<std::int32_t>(pairs_.size());
        pairs_.push_back({a, b, true, kWaiting});
        heap_.push(i);
        return i;
    }

    // Every vertex other than a and b inside or on the diametral sphere of (a, b), in vertex-list order.
    std::vector<VertexId> encroachers(VertexId a, VertexId b) {
        mesh_.vertexTree.sync(mesh_.vertices);
        const Vec3 m = (VertexPosition(mesh_, a) + VertexPosition(mesh_, b)) * 0.5;
        const double r = Length(VertexPosition(mesh_, a) - VertexPosition(mesh_, b)) * 0.5;
        std::vector<VertexId> E;
        mesh_.vertexTree.ball(m, r, 0, mesh_.vertexTree.size(), [&](VertexId v) {
            if (v != a && v != b && Encroaches(mesh_, a, b, VertexPosition(mesh_, v))) E.push_back(v);
        });
        std::sort(E.begin(), E.end());
        return E;
    }

    void markFree(std::int32_t i) {
        Pair& pair = pairs_[static_cast<std::size_t>(i)];
        pair.state = kFree;
        const Vec3 a = VertexPosition(mesh_, pair.a), b = VertexPosition(mesh_, pair.b);
        const double r = Length(a - b) * 0.5;
        balls_.insert(i, (a + b) * 0.5, r * (1.0 + 1e-9) + 1e-9);
    }

    // A new vertex: the free pairs it encroaches on wait for the walk again.
    void wake(VertexId v) {
        const Vec3 p = VertexPosition(mesh_, v);
        balls_.query(p, [&](std::int32_t i) {
            Pair& pair = pairs_[static_cast<std::size_t>(i)];
            if (!pair.alive || pair.state != kFree || v == pair.a || v == pair.b) return;
            if (!Encroaches(mesh_, pair.a, pair.b, p)) return;
            pair.state = kWaiting;
            heap_.push(i);
        });
    }

    // Splits the pair at its midpoint while a vertex of E encroaches on it; the halves replace it at the end
    // of the work list and are split in turn against E.
    void split(std::int32_t i, const std::vector<VertexId>& E) {
        if (!mesh_.continueFlag) return;
        const VertexId a = pairs_[static_cast<std::size_t>(i)].a, b = pairs_[static_cast<std::size_t>(i)].b;
        bool encroached = false;
        for (VertexId v : E)
            if (Encroaches(mesh_, a, b, VertexPosition(mesh_, v))) {
                encroached = true;
                break;
            }
        if (!encroached) return;
        SharedIDs(mesh_, a, b, mesh_.splitIDs);
        const Vec3 m = (VertexPosition(mesh_, a) + VertexPosition(mesh_, b)) * 0.5;
        // A second vertex at the place of another would cut the first out of the mesh.
        if (FindNearbyVertex(mesh_, m, kCoincidence) != kNull) return;
        if (!BuildCavity(mesh_, m)) return;
        const std::vector<int> ids = mesh_.splitIDs;
        const VertexId v = InsertPoint(mesh_, m, ids, false);
        if (v == kNull) return;
        MarkEdgeVertex(mesh_, v);
        newVertices_.push_back(v);
        pairs_[static_cast<std::size_t>(i)].alive = false;
        const std::int32_t first = append(a, v);
        const std::int32_t second = append(v, b);
        split(first, E);
        split(second, E);
    }

    Mesh& mesh_;
    std::vector<Pair> pairs_;
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> heap_;
    BallGrid balls_;
    std::vector<VertexId> newVertices_;
    bool warned_ = false;
};

// Queues every boundary face that a vertex other than its own three lies strictly inside the equatorial
// sphere of, in face-list order. Returns whether a face was queued.
bool QueueEncroachedFaces(Mesh& mesh) {
    bool queued = false;
    mesh.vertexTree.sync(mesh.vertices);
    mesh.faces.forEach([&](FaceId f) {
        if (!mesh.continueFlag) return;
        const MeshFace& face = mesh.faces[f];
        if (face.marker == 0) return;
        const Vec3 c = FaceCircumcentre(mesh, f);
        const double r2 = LengthSquared(VertexPosition(mesh, face.v[0]) - c);
        bool found = false;
        mesh.vertexTree.ball(c, std::sqrt(r2), 0, mesh.vertexTree.size(), [&](VertexId v) {
            if (found || v == face.v[0] || v == face.v[1] || v == face.v[2]) return;
            if (LengthSquared(VertexPosition(mesh, v) - c) < r2) found = true;
        });
        if (!found) return;
        if (mesh.faces[f].queueNode == kNull) QueueFace(mesh, f);
        queued = true;
    });
    return queued;
}

// Rounds of patch and face recovery, and face passes within a round, that no device of the examples or the
// tests comes near (they need at most ROUNDS and PASSES); a device that needs more would not end.
constexpr int kRecoveryRounds = 100;
constexpr int kFacePasses = 100;

int LastIncompletePatch(Mesh& mesh) {
    UpdatePatchCompleteness(mesh);
    int id = 0;
    for (const Patch& p : mesh.patches)
        if (!p.complete) id = p.id;
    return id;
}

// The marker of the face at the end of the FaceQueue (0 when it is empty).
int LastQueuedFaceMarker(const Mesh& mesh) {
    if (mesh.faceQueue.empty()) return 0;
    return mesh.faces[mesh.faceQueue[mesh.faceQueue.tail()]].marker;
}

} // namespace

void RecoverBoundary(Mesh& mesh) {
    // 1. Edges.
    Progress(mesh, "Recovering Edges");
    {
        EdgeRecovery edges(mesh);
        edges.run();
    }
    // 2. Patches and faces, until a round changes nothing.
    bool done = false;
    for (int round = 0; !done && MeshMayGrow(mesh); ++round) {
        if (round == kRecoveryRounds) {
            BoundWarning(mesh, "Boundary recovery", LastIncompletePatch(mesh));
            break;
        }
        done = true;
        Progress(mesh, "Recovering Patches");
        UpdatePatchCompleteness(mesh);
        for (std::size_t i = 0; i < mesh.patches.size(); ++i) {
            Patch& patch = mesh.patches[i];
            if (!patch.complete) {
                Progress(mesh, Format("Recovering Patches (Patch ID %d)", patch.id));
                done = !RecoverPatch(mesh, patch);
            }
            if (!mesh.continueFlag) break;
        }
        Progress(mesh, "Recovering Faces");
        for (int pass = 0; MeshMayGrow(mesh); ++pass) {
            if (pass == kFacePasses) {
                BoundWarning(mesh, "Face recovery", LastQueuedFaceMarker(mesh));
                break;
            }
            Progress(mesh, Format("Recovering Faces (Pass %d)", pass));
            if (!QueueEncroachedFaces(mesh)) break;
            const std::size_t before = mesh.vertices.size();
            SplitEncroachedFaces(mesh);
            if (mesh.vertices.size() == before) {
                // Nothing could be split (a vertex stands at every circumcentre): another pass would queue
                // the same faces again for ever.
                if (mesh.continueFlag)
                    RepeatedWarning(mesh, "Mesh --> Warning: Faces cannot be split (vertices too close)");
                break;
            }
            done = false;
        }
    }
}

} // namespace fw
