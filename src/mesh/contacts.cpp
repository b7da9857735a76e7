// FlushStructures: the deferred structure polygons resolved against each other, then inserted.
//
// The stages, on the polygons of the whole device (mesh units):
// 1. Welding: structure corners closer than kWeld are made one point, and a corner that close to another
//    structure's polygon is moved onto its plane (and onto an air-box side). Gaps and steps that small cannot
//    be meshed; the refinement would chase them without end.
// 2. Crossings: two solids (hexahedra, cylinders) whose surfaces cross are resolved so that the later one
//    keeps the shared volume: the earlier one loses it (its faces outside the later solid, plus the parts of
//    the later solid's faces inside it). Any other crossing (an open patch through a surface) is an error.
// 3. Touching: polygons of different structures that lie in one plane and overlap are split into their
//    common refinement; an overlap becomes one polygon that both structures create, so the coincident-face
//    rule gives it both materials, and the rest of each polygon keeps a Patch of its own.
// 4. Corners of one polygon lying on a side of another are made corners of that one too, and polygons that
//    lie in an air-box side are left to the box.
// Polygons that none of this changes are inserted exactly as given, in creation order.
#include "mesh/contacts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <cmath>
#include <map>
#include <set>
#include <numeric>

#include "common/vec3.h"
#include "mesh/contact_geometry.h"
#include "mesh/recovery.h"
#include "mesh/structures.h"

namespace fw {

namespace {

using contact::Plane;
using contact::Polygon;

constexpr double kWeld = 0.5;     // mesh units: features closer than this are merged
constexpr double kTol = 1e-6;     // mesh units: rounding of the clipping arithmetic
constexpr double kMinArea = 1e-3; // mesh units^2: pieces smaller than this are rounding
// Mesh units: corners closer than this were the same corner already (the vertex coincidence tolerance);
// moving them is no news.
constexpr double kCoincidence = 0.0001;

// The points sorted by x, for the searches that want only the points near a place (every stage would
// otherwise test every point against every polygon or side).
class XIndex {
  public:
    void build(const std::vector<Vec3>& points) {
        byX_.clear();
        for (std::size_t i = 0; i < points.size(); ++i) byX_.push_back({points[i].x, static_cast<int>(i)});
        std::sort(byX_.begin(), byX_.end());
    }
    // Calls f(index) for every point whose x was in [lo, hi] when the index was built.
    template <class F> void within(double lo, double hi, F&& f) const {
        auto it = std::lower_bound(byX_.begin(), byX_.end(), std::pair<double, int>{lo, -1});
        for (; it != byX_.end() && it->first <= hi; ++it) f(it->second);
    }

  private:
    std::vector<std::pair<double, int>> byX_;
};

// One polygon of the device while it is being resolved.
struct Item {
    std::vector<int> corners; // indices into the point table
    int source = -1;          // the deferred polygon it comes from (its structure, material, place in order)
    std::vector<int> owners;  // the deferred polygons that create it, in creation order (source first)
    bool changed = false;     // it is not the deferred polygon as given
    bool dropped = false;
};

struct Resolver {
    Mesh& mesh;
    std::vector<DeferredInsertion>& work;
    std::vector<Vec3> points;
    std::vector<Item> items;
    int welded = 0;

    Resolver(Mesh& m, std::vector<DeferredInsertion>& w) : mesh(m), work(w) {}

    const StructureRecord* structureOf(int source) const {
        const int s = work[static_cast<std::size_t>(source)].structure;
        if (s < 0 || static_cast<std::size_t>(s) >= mesh.structures.size()) return nullptr;
        return &mesh.structures[static_cast<std::size_t>(s)];
    }
    int structureIndex(const Item& it) const { return work[static_cast<std::size_t>(it.source)].structure; }

    Polygon polygon(const Item& it) const {
        Polygon p;
        for (int c : it.corners) p.push_back(points[static_cast<std::size_t>(c)]);
        return p;
    }

    // The index of a point within tol of x, or a new one.
    int pointAt(const Vec3& x, double tol) {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (Length(points[i] - x) <= tol) return static_cast<int>(i);
        points.push_back(x);
        return static_cast<int>(points.size()) - 1;
    }

    Item itemOf(const Polygon& p, const Item& like) {
        Item it;
        it.source = like.source;
        it.owners = like.owners;
        it.changed = true;
        for (const Vec3& x : p) {
            const int c = pointAt(x, kWeld * 0.01);
            if (it.corners.empty() || it.corners.back() != c) it.corners.push_back(c);
        }
        while (it.corners.size() > 1 && it.corners.back() == it.corners.front()) it.corners.pop_back();
        return it;
    }

    // The bits of a position (-0 taken as 0), for finding exact repeats.
    static std::array<std::uint64_t, 3> Key(const Vec3& x) {
        std::array<std::uint64_t, 3> k;
        for (int i = 0; i < 3; ++i) {
            const double v = x[i] + 0.0;
            std::memcpy(&k[static_cast<std::size_t>(i)], &v, sizeof v);
        }
        return k;
    }
    struct KeyHash {
        std::size_t operator()(const std::array<std::uint64_t, 3>& k) const {
            return std::hash<std::uint64_t>()(k[0] * 0x9e3779b97f4a7c15ull ^ k[1] * 0xc2b2ae3d27d4eb4full ^ k[2]);
        }
    };
    std::unordered_map<std::array<std::uint64_t, 3>, int, KeyHash> exact;
    XIndex index;

    void load() {
        for (std::size_t i = 0; i < work.size(); ++i) {
            const DeferredInsertion& d = work[i];
            if (d.kind != DeferredInsertion::Kind::Polygon) continue;
            Item it;
            it.source = static_cast<int>(i);
            it.owners = {it.source};
            for (const Vec3& x : d.points) {
                // Exact repeats only here: welding comes next and counts what it moves.
                const auto [at, added] = exact.try_emplace(Key(x), static_cast<int>(points.size()));
                if (added) points.push_back(x);
                it.corners.push_back(at->second);
            }
            items.push_back(std::move(it));
        }
    }

    // Stage 1. Points closer than kWeld become the earlier one; a point that close to a polygon of another
    // structure (and over it) moves onto its plane; a point that close to an air-box side moves onto it.
    void weld() {
        std::vector<int> to(points.size());
        std::iota(to.begin(), to.end(), 0);
        index.build(points);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The first earlier point, itself not welded, closer than kWeld.
            int first = -1;
            index.within(points[i].x - kWeld, points[i].x + kWeld, [&](int k) {
                if (k < static_cast<int>(i) && (first < 0 || k < first) && to[static_cast<std::size_t>(k)] == k &&
                    Length(points[i] - points[static_cast<std::size_t>(k)]) < kWeld)
                    first = k;
            });
            if (first < 0) continue;
            to[i] = first;
            if (Length(points[i] - points[static_cast<std::size_t>(first)]) >= kCoincidence) ++welded;
        }
        for (Item& it : items) {
            std::vector<int> c;
            for (int x : it.corners) {
                const int y = to[static_cast<std::size_t>(x)];
                if (y != x) it.changed = true;
                if (c.empty() || c.back() != y) c.push_back(y);
            }
            while (c.size() > 1 && c.back() == c.front()) c.pop_back();
            it.corners = std::move(c);
        }
        snapToPlanes();
        snapToAirBox();
    }

    void snapToPlanes() {
        // The structures that use each point.
        std::vector<std::vector<int>> users(points.size());
        for (const Item& it : items)
            for (int c : it.corners) users[static_cast<std::size_t>(c)].push_back(structureIndex(it));
        std::vector<int> snappedTo(points.size(), -1); // the polygon whose plane a point was moved onto
        for (std::size_t j = 0; j < items.size(); ++j) {
            const Item& it = items[j];
            if (it.corners.size() < 3) continue;
            const Polygon p = polygon(it);
            const Plane plane = contact::PlaneOf(p);
            if (LengthSquared(plane.n) == 0.0) continue;
            const std::vector<Plane> edges = contact::EdgePlanes(p);
            const int s = structureIndex(it);
            double lo = p[0].x, hi = p[0].x;
            for (const Vec3& x : p) {
                lo = std::min(lo, x.x);
                hi = std::max(hi, x.x);
            }
            std::vector<int> near;
            index.within(lo - 2 * kWeld, hi + 2 * kWeld, [&](int k) { near.push_back(k); });
            std::sort(near.begin(), near.end());
            for (int k : near) {
                const std::size_t i = static_cast<std::size_t>(k);
                const auto& u = users[i];
                if (u.empty() || std::find(u.begin(), u.end(), s) != u.end()) continue;
                const double h = plane.distance(points[i]);
                if (h == 0.0 || std::fabs(h) >= kWeld) continue;
                bool over = true;
                for (const Plane& e : edges) over = over && e.distance(points[i]) < kWeld;
                if (!over) continue;
                points[i] -= plane.n * h;
                if (std::fabs(h) >= kCoincidence) ++welded;
                markUsersChanged(static_cast<int>(i));
                snappedTo[i] = static_cast<int>(j);
            }
        }
        // A face that lay within kWeld of that plane, parallel to it, moves onto it as a whole: moving only
        // the corners over the other polygon would bend it (a block beside another, its face a rounding
        // error off the other's and reaching past it).
        for (Item& f : items) {
            if (f.dropped || f.corners.size() < 3) continue;
            int onto = -1;
            for (int c : f.corners)
                if (snappedTo[static_cast<std::size_t>(c)] >= 0) onto = snappedTo[static_cast<std::size_t>(c)];
            if (onto < 0) continue;
            const Plane target = contact::PlaneOf(polygon(items[static_cast<std::size_t>(onto)]));
            const Plane own = contact::PlaneOf(polygon(f));
            if (std::fabs(Dot(target.n, own.n)) < 0.999) continue;
            bool close = true;
            for (int c : f.corners) close = close && std::fabs(target.distance(points[static_cast<std::size_t>(c)])) < kWeld;
            if (!close) continue;
            for (int c : f.corners) {
                const std::size_t i = static_cast<std::size_t>(c);
                const double h = target.distance(points[i]);
                if (h == 0.0) continue;
                points[i] -= target.n * h;
                if (std::fabs(h) >= kCoincidence) ++welded;
                markUsersChanged(c);
            }
        }
    }

    void snapToAirBox() {
        const Vec3 box = mesh.meshSize * MeshScale;
        for (std::size_t i = 0; i < points.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                double& x = points[i][k];
                const double side = x < 0 ? -box[k] : box[k];
                if (x != side && std::fabs(x - side) < kWeld) {
                    x = side;
                    markUsersChanged(static_cast<int>(i));
                }
            }
    }

    void markUsersChanged(int point) {
        for (Item& it : items)
            if (std::find(it.corners.begin(), it.corners.end(), point) != it.corners.end()) it.changed = true;
    }

    // Polygons of fewer than three distinct corners, or of no area, enter no mesh.
    void dropDegenerate() {
        for (Item& it : items)
            if (!it.dropped && (it.corners.size() < 3 || contact::Area(polygon(it)) <= kMinArea)) it.dropped = true;
    }

    // A closed structure whose corners all lie in one plane (after welding) encloses no volume.
    bool checkVolumes() {
        for (std::size_t s = 0; s < mesh.structures.size(); ++s) {
            if (!mesh.structures[s].closed) continue;
            const Item* largest = nullptr;
            double area = 0.0;
            bool any = false;
            for (const Item& it : items) {
                if (structureIndex(it) != static_cast<int>(s)) continue;
                any = true;
                if (it.dropped) continue;
                const double a = contact::Area(polygon(it));
                if (a > area) {
                    area = a;
                    largest = &it;
                }
            }
            if (!any) continue;
            bool flat = true;
            if (largest) {
                const Plane plane = contact::PlaneOf(polygon(*largest));
                for (const Item& it : items)
                    if (structureIndex(it) == static_cast<int>(s))
                        for (int c : it.corners)
                            flat = flat && std::fabs(plane.distance(points[static_cast<std::size_t>(c)])) < kWeld;
            }
            if (flat) {
                MeshingError(mesh, "Mesh building failed: " + describe(static_cast<int>(s)) +
                                       " encloses no volume (its corners lie in one plane)");
                return false;
            }
        }
        return true;
    }

    // ---- Stage 2: crossings ----

    struct Solid {
        int structure = -1;
        std::vector<int> faces; // item indices
        std::vector<Plane> planes; // outward
        bool convex = false;
    };

    // The solid of a closed structure: its faces' planes turned outward from its centroid.
    Solid solidOf(int structure) const {
        Solid s;
        s.structure = structure;
        Vec3 centroid;
        int count = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            if (it.dropped || structureIndex(it) != structure) continue;
            s.faces.push_back(static_cast<int>(i));
            for (int c : it.corners) {
                centroid += points[static_cast<std::size_t>(c)];
                ++count;
            }
        }
        if (count == 0) return s;
        centroid = centroid / static_cast<double>(count);
        s.convex = true;
        for (int f : s.faces) {
            const Polygon p = polygon(items[static_cast<std::size_t>(f)]);
            Plane plane = contact::PlaneOf(p);
            if (plane.distance(centroid) > 0) {
                plane.n = -plane.n;
                plane.d = -plane.d;
            }
            s.convex = s.convex && contact::IsConvex(p, kWeld * 0.1) && plane.distance(centroid) < -kWeld;
            s.planes.push_back(plane);
        }
        // Every corner of the solid lies below every face plane.
        for (int f : s.faces)
            for (int c : items[static_cast<std::size_t>(f)].corners)
                for (const Plane& plane : s.planes)
                    if (plane.distance(points[static_cast<std::size_t>(c)]) > kWeld * 0.1) s.convex = false;
        return s;
    }

    std::string describe(int structure) const {
        if (structure < 0 || static_cast<std::size_t>(structure) >= mesh.structures.size())
            return "a structure";
        const StructureRecord& r = mesh.structures[static_cast<std::size_t>(structure)];
        return "'" + r.kind + "'" + (r.where.empty() ? "" : " at " + r.where);
    }

    bool closed(int structure) const {
        return structure >= 0 && static_cast<std::size_t>(structure) < mesh.structures.size() &&
               mesh.structures[static_cast<std::size_t>(structure)].closed;
    }

    // Pairs of structures (earlier, later) whose polygons cross.
    std::vector<std::pair<int, int>> crossings() const {
        std::vector<std::pair<int, int>> out;
        std::vector<Polygon> polys(items.size());
        std::vector<Plane> planes(items.size());
        std::vector<std::pair<Vec3, Vec3>> boxes(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].dropped) continue;
            polys[i] = polygon(items[i]);
            planes[i] = contact::PlaneOf(polys[i]);
            Vec3 lo = polys[i][0], hi = polys[i][0];
            for (const Vec3& x : polys[i])
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], x[k]);
                    hi[k] = std::max(hi[k], x[k]);
                }
            boxes[i] = {lo, hi};
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].dropped) continue;
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                if (items[j].dropped) continue;
                const int si = structureIndex(items[i]), sj = structureIndex(items[j]);
                if (si == sj) continue;
                bool apart = false;
                for (int k = 0; k < 3; ++k)
                    apart = apart || boxes[i].second[k] < boxes[j].first[k] - kWeld ||
                            boxes[j].second[k] < boxes[i].first[k] - kWeld;
                if (apart) continue;
                if (!contact::InteriorsCross(polys[i], planes[i], polys[j], planes[j], kWeld * 0.1)) continue;
                const std::pair<int, int> pair{std::min(si, sj), std::max(si, sj)};
                if (std::find(out.begin(), out.end(), pair) == out.end()) out.push_back(pair);
            }
        }
        return out;
    }

    // The part of polygon p outside solid `cutter`. A polygon lying in a face plane of the cutter and facing
    // the other way only touches it from outside and loses nothing.
    std::vector<Polygon> outside(const Polygon& p, const Solid& cutter) const {
        const Plane pp = contact::PlaneOf(p);
        for (const Plane& q : cutter.planes) {
            bool inPlane = true;
            for (const Vec3& x : p) inPlane = inPlane && std::fabs(q.distance(x)) <= kWeld * 0.1;
            if (inPlane && Dot(pp.n, q.n) < 0) return {p};
        }
        return contact::Subtract(p, cutter.planes, kTol, kMinArea);
    }

    // Stage 2 for one solid: it loses the volumes of the later solids that cross it.
    void cut(const Solid& target, const std::vector<Solid>& cutters) {
        std::vector<Item> made;
        const Item& like = items[static_cast<std::size_t>(target.faces.front())];
        // Its own faces, less every cutter.
        for (int f : target.faces) {
            Item& face = items[static_cast<std::size_t>(f)];
            std::vector<Polygon> pieces{polygon(face)};
            for (const Solid& c : cutters) {
                std::vector<Polygon> next;
                for (const Polygon& piece : pieces)
                    for (Polygon& rest : outside(piece, c)) next.push_back(std::move(rest));
                pieces = std::move(next);
            }
            if (pieces.size() == 1 && pieces[0] == polygon(face)) continue; // untouched
            face.dropped = true;
            for (const Polygon& piece : pieces) made.push_back(itemOf(piece, face));
        }
        // The cutters' faces inside it (and inside no other cutter) bound what is left of it.
        for (std::size_t k = 0; k < cutters.size(); ++k)
            for (int g : cutters[k].faces) {
                const Polygon gp = polygon(items[static_cast<std::size_t>(g)]);
                const Plane gpl = contact::PlaneOf(gp);
                bool onFace = false;
                for (const Plane& q : target.planes) {
                    bool inPlane = true;
                    for (const Vec3& x : gp) inPlane = inPlane && std::fabs(q.distance(x)) <= kWeld * 0.1;
                    onFace = onFace || (inPlane && std::fabs(Dot(q.n, gpl.n)) > 0.5);
                }
                if (onFace) continue;
                Polygon inside = contact::ClipAll(gp, target.planes, kTol);
                if (inside.size() < 3 || contact::Area(inside) <= kMinArea) continue;
                std::vector<Polygon> pieces{inside};
                for (std::size_t j = 0; j < cutters.size(); ++j) {
                    if (j == k) continue;
                    std::vector<Polygon> next;
                    for (const Polygon& piece : pieces)
                        for (Polygon& rest : outside(piece, cutters[j])) next.push_back(std::move(rest));
                    pieces = std::move(next);
                }
                for (const Polygon& piece : pieces) made.push_back(itemOf(piece, like));
            }
        for (Item& it : made) items.push_back(std::move(it));
    }

    bool resolveCrossings() {
        const std::vector<std::pair<int, int>> pairs = crossings();
        if (pairs.empty()) return true;
        for (const auto& [a, b] : pairs) {
            if (!closed(a) || !closed(b)) {
                MeshingError(mesh, "Mesh building failed: " + describe(b) + " crosses " + describe(a) +
                                       "; only solids (CreateQuad, CreateCylinder) may overlap");
                return false;
            }
        }
        // Every structure that is crossed, with the later solids that cross it.
        std::vector<int> targets;
        for (const auto& p : pairs)
            if (std::find(targets.begin(), targets.end(), p.first) == targets.end()) targets.push_back(p.first);
        std::vector<Solid> solids;
        for (const auto& p : pairs)
            for (int s : {p.first, p.second})
                if (std::none_of(solids.begin(), solids.end(), [&](const Solid& x) { return x.structure == s; }))
                    solids.push_back(solidOf(s));
        auto solid = [&](int s) -> const Solid& {
            return *std::find_if(solids.begin(), solids.end(), [&](const Solid& x) { return x.structure == s; });
        };
        for (const Solid& s : solids)
            if (!s.convex || s.faces.empty()) {
                MeshingError(mesh, "Mesh building failed: " + describe(s.structure) +
                                       " overlaps another structure and is not convex");
                return false;
            }
        for (const auto& p : pairs) {
            overlapping.insert(p.first);
            overlapping.insert(p.second);
        }
        for (int t : targets) {
            std::vector<Solid> cutters;
            for (const auto& p : pairs)
                if (p.first == t) cutters.push_back(solid(p.second));
            cut(solid(t), cutters);
        }
        mesh.reporter.line(Format("Mesh --> Warning: %d overlapping structures: each later one keeps the volume "
                                  "it shares with earlier ones",
                                  static_cast<int>(solids.size())));
        return true;
    }

    // ---- Stage 3: touching polygons in one plane ----

    struct Region {
        Polygon polygon;
        std::vector<int> owners; // item indices, in creation order
    };

    void splitTouching() {
        const std::size_t n = items.size();
        std::vector<Polygon> polys(n);
        std::vector<Plane> planes(n);
        std::vector<char> convex(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (items[i].dropped) continue;
            polys[i] = polygon(items[i]);
            planes[i] = contact::PlaneOf(polys[i]);
            convex[i] = contact::IsConvex(polys[i], kWeld * 0.1);
        }
        std::vector<int> group(n);
        std::iota(group.begin(), group.end(), 0);
        auto find = [&](int x) {
            while (group[static_cast<std::size_t>(x)] != x) x = group[static_cast<std::size_t>(x)];
            return x;
        };
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (items[i].dropped || !convex[i]) continue;
            for (std::size_t j = i + 1; j < n; ++j) {
                if (items[j].dropped || !convex[j]) continue;
                if (structureIndex(items[i]) == structureIndex(items[j])) continue;
                if (std::fabs(Dot(planes[i].n, planes[j].n)) < 0.999) continue;
                if (!contact::Coplanar(polys[i], planes[i], polys[j], planes[j], kWeld * 0.1)) continue;
                const Polygon overlap = contact::ClipAll(polys[i], contact::EdgePlanes(polys[j]), kTol);
                if (overlap.size() < 3 || contact::Area(overlap) <= kMinArea) continue;
                // Two polygons that are the same polygon need nothing: the coincident-face rule handles them.
                if (SamePolygon(items[i], items[j])) continue;
                group[static_cast<std::size_t>(find(static_cast<int>(j)))] = find(static_cast<int>(i));
                any = true;
            }
        }
        if (!any) return;
        std::vector<std::vector<int>> members(n);
        for (std::size_t i = 0; i < n; ++i)
            if (!items[i].dropped && convex[i]) members[static_cast<std::size_t>(find(static_cast<int>(i)))].push_back(static_cast<int>(i));
        std::vector<Item> made;
        for (const std::vector<int>& g : members) {
            if (g.size() < 2) continue;
            // The common refinement, polygon by polygon in creation order.
            std::vector<Region> regions;
            for (int x : g) {
                const Polygon& px = polys[static_cast<std::size_t>(x)];
                const std::vector<Plane> xEdges = contact::EdgePlanes(px);
                std::vector<Region> next;
                std::vector<Polygon> uncovered{px};
                for (Region& r : regions) {
                    const Polygon inter = contact::ClipAll(r.polygon, xEdges, kTol);
                    if (inter.size() >= 3 && contact::Area(inter) > kMinArea) {
                        Region shared{inter, r.owners};
                        shared.owners.push_back(x);
                        next.push_back(std::move(shared));
                        for (Polygon& rest : contact::Subtract(r.polygon, xEdges, kTol, kMinArea))
                            next.push_back({std::move(rest), r.owners});
                        const std::vector<Plane> rEdges = contact::EdgePlanes(r.polygon);
                        std::vector<Polygon> left;
                        for (const Polygon& u : uncovered)
                            for (Polygon& rest : contact::Subtract(u, rEdges, kTol, kMinArea)) left.push_back(std::move(rest));
                        uncovered = std::move(left);
                    } else {
                        next.push_back(std::move(r));
                    }
                }
                for (Polygon& u : uncovered) next.push_back({std::move(u), {x}});
                regions = std::move(next);
            }
            for (int x : g) items[static_cast<std::size_t>(x)].dropped = true;
            for (const Region& r : regions) {
                // The region's owners as deferred polygons: the innermost solid on each side of the
                // surface (the others lie around it and meet it only at this face), open patches after.
                Item it = itemOf(r.polygon, items[static_cast<std::size_t>(r.owners[0])]);
                it.owners = sideOwners(r.owners, planes[static_cast<std::size_t>(r.owners[0])].n);
                if (it.corners.size() >= 3) made.push_back(std::move(it));
            }
        }
        for (Item& it : made) items.push_back(std::move(it));
    }

    // Where a closed structure lies: its centroid and its volume (from its faces turned outward).
    struct Extent {
        Vec3 centroid;
        double volume = 0.0;
    };
    Extent extentOf(int structure) {
        auto it = extents.find(structure);
        if (it != extents.end()) return it->second;
        Extent e;
        int count = 0;
        std::vector<Polygon> faces;
        for (const Item& x : items)
            if (structureIndex(x) == structure && x.owners.size() == 1 && x.owners[0] == x.source) {
                faces.push_back(polygon(x));
                for (const Vec3& p : faces.back()) {
                    e.centroid += p;
                    ++count;
                }
            }
        if (count > 0) e.centroid = e.centroid / static_cast<double>(count);
        for (const Polygon& f : faces) {
            const Plane pl = contact::PlaneOf(f);
            e.volume += contact::Area(f) * std::fabs(pl.distance(e.centroid)) / 3.0;
        }
        extents[structure] = e;
        return e;
    }
    std::map<int, Extent> extents;
    std::set<int> overlapping; // structures that crossed others (cut or cutting)

    // The deferred polygons that make a region shared by several polygons of one plane (normal n): for each
    // side of the plane, the smallest closed structure whose inside lies on that side; then open patches;
    // at most two in all (the two sides of one surface).
    std::vector<int> sideOwners(const std::vector<int>& regionOwners, const Vec3& n) {
        int best[2] = {-1, -1};
        double volume[2] = {0, 0};
        std::vector<int> open;
        // Solids that overlapped were cut: their faces no longer say which side is inside. Their shared
        // polygons keep the first two makers.
        bool cutAny = false;
        for (int o : regionOwners) cutAny = cutAny || overlapping.count(structureIndex(items[static_cast<std::size_t>(o)])) != 0;
        if (cutAny) {
            std::vector<int> out;
            for (int o : regionOwners) {
                const int src = items[static_cast<std::size_t>(o)].source;
                if (std::find(out.begin(), out.end(), src) == out.end()) out.push_back(src);
            }
            if (out.size() > 2) out.resize(2);
            return out;
        }
        for (int o : regionOwners) {
            const Item& x = items[static_cast<std::size_t>(o)];
            const int st = structureIndex(x);
            if (!closed(st)) {
                open.push_back(x.source);
                continue;
            }
            const Extent e = extentOf(st);
            const Polygon p = polygon(x);
            const int side = Dot(e.centroid - p[0], n) > 0 ? 1 : 0;
            if (best[side] < 0 || e.volume < volume[side]) {
                best[side] = x.source;
                volume[side] = e.volume;
            }
        }
        std::vector<int> out;
        for (int b : best)
            if (b >= 0) out.push_back(b);
        for (int o : open)
            if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
        std::sort(out.begin(), out.end());
        if (out.size() > 2) out.resize(2);
        return out;
    }

    static bool SamePolygon(const Item& a, const Item& b) {
        if (a.corners.size() != b.corners.size()) return false;
        std::vector<int> x = a.corners, y = b.corners;
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        return x == y;
    }

    // ---- Stage 3b ----

    // An edge of one structure that lies inside another structure's polygon (a patch standing on a face, a
    // block whose edge rests on a face) is a line the mesh has to follow across that polygon: the polygon is
    // cut along it into two convex pieces, and the edge's ends become corners of the pieces in stage 4.
    // Without the cut, the polygon's own triangles cross the edge and neither surface can be recovered.
    void cutAlongLyingEdges() {
        constexpr double kOn = kWeld * 0.1; // in the plane, or on a side, within the welding's rounding
        struct Box {
            Vec3 lo, hi;
        };
        auto boxOf = [&](const Item& it) {
            Box b{points[static_cast<std::size_t>(it.corners[0])], points[static_cast<std::size_t>(it.corners[0])]};
            for (int c : it.corners)
                for (int k = 0; k < 3; ++k) {
                    b.lo[k] = std::min(b.lo[k], points[static_cast<std::size_t>(c)][k] - kWeld);
                    b.hi[k] = std::max(b.hi[k], points[static_cast<std::size_t>(c)][k] + kWeld);
                }
            return b;
        };
        // Each round cuts every polygon at most once; the pieces are looked at again in the next round.
        for (int round = 0; round < 8; ++round) {
            const std::size_t n = items.size();
            std::vector<Box> boxes(n);
            std::vector<int> order;
            for (std::size_t i = 0; i < n; ++i)
                if (!items[i].dropped && items[i].corners.size() >= 3) {
                    boxes[i] = boxOf(items[i]);
                    order.push_back(static_cast<int>(i));
                }
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                return boxes[static_cast<std::size_t>(a)].lo.x < boxes[static_cast<std::size_t>(b)].lo.x;
            });
            std::vector<Item> made;
            for (std::size_t oi = 0; oi < order.size(); ++oi) {
                const std::size_t i = static_cast<std::size_t>(order[oi]);
                const Polygon P = polygon(items[i]);
                const Plane plane = contact::PlaneOf(P);
                if (!(LengthSquared(plane.n) > 0.5) || !contact::IsConvex(P, kWeld * 0.1)) continue;
                const std::vector<Plane> sides = contact::EdgePlanes(P);
                const Box& bi = boxes[i];
                bool cut = false;
                for (std::size_t oj = 0; oj < order.size() && !cut; ++oj) {
                    const std::size_t j = static_cast<std::size_t>(order[oj]);
                    const Box& bj = boxes[j];
                    if (bj.lo.x > bi.hi.x) break;
                    if (j == i || bj.hi.x < bi.lo.x || bj.hi.y < bi.lo.y || bj.lo.y > bi.hi.y ||
                        bj.hi.z < bi.lo.z || bj.lo.z > bi.hi.z)
                        continue;
                    if (structureIndex(items[j]) == structureIndex(items[i])) continue;
                    const std::vector<int>& cj = items[j].corners;
                    for (std::size_t k = 0; k < cj.size() && !cut; ++k) {
                        const Vec3 a = points[static_cast<std::size_t>(cj[k])];
                        const Vec3 b = points[static_cast<std::size_t>(cj[(k + 1) % cj.size()])];
                        if (std::fabs(plane.distance(a)) > kOn || std::fabs(plane.distance(b)) > kOn) continue;
                        const Vec3 dir = b - a;
                        const double len = Length(dir);
                        if (len <= kWeld) continue;
                        // The part of the edge strictly inside P (away from its sides).
                        double t0 = 0.0, t1 = 1.0;
                        for (const Plane& side : sides) {
                            const double da = side.distance(a) + kOn, db = side.distance(b) + kOn;
                            if (da >= 0.0 && db >= 0.0) {
                                t1 = -1.0;
                                break;
                            }
                            if (da >= 0.0) t0 = std::max(t0, da / (da - db));
                            else if (db >= 0.0) t1 = std::min(t1, da / (da - db));
                        }
                        if ((t1 - t0) * len <= kWeld) continue;
                        const Vec3 cn = Normalised(Cross(plane.n, dir));
                        const Plane line{cn, Dot(cn, a)};
                        Polygon below = contact::Clip(P, line, true, kTol);
                        Polygon above = contact::Clip(P, line, false, kTol);
                        if (below.size() < 3 || above.size() < 3 || contact::Area(below) <= kMinArea ||
                            contact::Area(above) <= kMinArea)
                            continue;
                        for (Polygon* piece : {&below, &above}) {
                            Item it = itemOf(*piece, items[i]);
                            if (it.corners.size() >= 3) made.push_back(std::move(it));
                        }
                        items[i].dropped = true;
                        cut = true;
                    }
                }
            }
            if (made.empty()) break;
            for (Item& it : made) items.push_back(std::move(it));
        }
    }

    // ---- Stage 4 ----

    // Every corner of a polygon that lies on a side of another polygon becomes a corner of that one as well,
    // so that no structure edge passes through a vertex of another structure.
    void insertJunctions() {
        std::vector<char> used(points.size(), 0);
        for (const Item& it : items)
            if (!it.dropped)
                for (int c : it.corners) used[static_cast<std::size_t>(c)] = 1;
        index.build(points);
        for (Item& it : items) {
            if (it.dropped) continue;
            std::vector<int> out;
            const std::size_t k = it.corners.size();
            bool grew = false;
            for (std::size_t i = 0; i < k; ++i) {
                const int a = it.corners[i], b = it.corners[(i + 1) % k];
                out.push_back(a);
                const Vec3 pa = points[static_cast<std::size_t>(a)], pb = points[static_cast<std::size_t>(b)];
                const double len = Length(pb - pa);
                std::vector<std::pair<double, int>> on;
                index.within(std::min(pa.x, pb.x) - kWeld, std::max(pa.x, pb.x) + kWeld, [&](int k) {
                    const std::size_t p = static_cast<std::size_t>(k);
                    if (p >= used.size() || !used[p] || k == a || k == b) return;
                    double t;
                    if (contact::SegmentDistance(pa, pb, points[p], t) < kWeld * 0.1 && t * len > kWeld &&
                        (1 - t) * len > kWeld)
                        on.push_back({t, k});
                });
                std::sort(on.begin(), on.end());
                for (const auto& [t, p] : on) {
                    const Vec3 exact = pa + (pb - pa) * t; // exactly on the side
                    if (points[static_cast<std::size_t>(p)] != exact) {
                        points[static_cast<std::size_t>(p)] = exact;
                        markUsersChanged(p);
                    }
                    out.push_back(p);
                    grew = true;
                }
            }
            if (grew) {
                it.corners = std::move(out);
                it.changed = true;
            }
        }
    }

    // A polygon lying in an air-box side adds nothing to the box's own boundary.
    void leaveAirBoxFacesToTheBox() {
        const Vec3 box = mesh.meshSize * MeshScale;
        for (Item& it : items) {
            if (it.dropped) continue;
            for (int k = 0; k < 3 && !it.dropped; ++k)
                for (double side : {-box[k], box[k]}) {
                    bool all = true;
                    for (int c : it.corners) all = all && points[static_cast<std::size_t>(c)][k] == side;
                    if (all) {
                        it.dropped = true;
                        break;
                    }
                }
        }
    }
};

// Inserts one deferred polygon or vertex with the quality options that were in force when it was made.
bool InsertDeferred(Mesh& mesh, const DeferredInsertion& d, std::span<const Vec3> points, bool asGiven,
                    int coincideWith) {
    const double volumeBound = mesh.volumeBound, angleRatio = mesh.angleRatio;
    mesh.volumeBound = d.volumeBound;
    mesh.angleRatio = d.angleRatio;
    bool ok = true;
    if (d.kind == DeferredInsertion::Kind::Vertex) {
        InsertScriptVertex(mesh, d.points[0], d.boundaryID);
    } else {
        const int structure = mesh.currentStructure;
        mesh.currentStructure = d.structure;
        std::vector<VertexId> corners;
        ok = InsertPolygon(mesh, points, d.material, d.withMidpoint, &corners, coincideWith);
        if (ok && asGiven && d.queueSideEdge && corners.size() >= 3) QueueSegment(mesh, corners[1], corners[2]);
        mesh.currentStructure = structure;
    }
    mesh.volumeBound = volumeBound;
    mesh.angleRatio = angleRatio;
    return ok;
}

} // namespace

namespace {

// True when a closed structure is a thin plate or disc, much thinner than the elements its volume bound asks
// for: its thickness t = 2 V / A (a plate's thickness; a third of a cube's side) below 0.06 of its width
// sqrt(A / 2) and below 0.15 of the edge of a regular tetrahedron of the volume bound.
bool HasThinStructure(const std::vector<DeferredInsertion>& work, const Mesh& mesh) {
    std::map<int, std::pair<double, double>> sums; // structure: (6 x volume, twice the area)
    std::map<int, double> bounds;
    for (const DeferredInsertion& d : work) {
        if (d.kind != DeferredInsertion::Kind::Polygon || d.structure < 0 ||
            static_cast<std::size_t>(d.structure) >= mesh.structures.size() ||
            !mesh.structures[static_cast<std::size_t>(d.structure)].closed || d.points.size() < 3)
            continue;
        const Vec3 twiceArea = contact::AreaVector(d.points);
        auto& [volume6, area2] = sums[d.structure];
        volume6 += Dot(d.points[0], twiceArea);
        area2 += Length(twiceArea);
        bounds[d.structure] = d.volumeBound;
    }
    for (const auto& [s, sum] : sums) {
        const double volume = std::fabs(sum.first) / 6.0, area = sum.second / 2.0;
        const double edge = 2.04 * std::cbrt(bounds[s]);
        const double thickness = area > 0.0 ? 2.0 * volume / area : 0.0;
        if (area > 0.0 && edge > 0.0 && thickness < 0.06 * std::sqrt(area / 2.0) && thickness < 0.15 * edge)
            return true;
    }
    return false;
}

} // namespace

bool FlushStructures(Mesh& mesh, std::string* failedKind) {
    std::vector<DeferredInsertion> work = std::move(mesh.deferred);
    mesh.deferred.clear();
    if (work.empty()) return true;
    mesh.wallRefinement = HasThinStructure(work, mesh);

    Resolver r(mesh, work);
    r.load();
    r.weld();
    r.dropDegenerate();
    if (!r.checkVolumes() || !r.resolveCrossings()) {
        mesh.continueFlag = false;
        return false;
    }
    r.splitTouching();
    r.cutAlongLyingEdges();
    r.insertJunctions();
    r.leaveAirBoxFacesToTheBox();
    r.dropDegenerate();
    if (r.welded > 0)
        mesh.reporter.line(Format("Mesh --> Warning: %d structure corners closer than %g to another structure "
                                  "were moved onto it",
                                  r.welded, kWeld / MeshScale));

    // What each deferred polygon creates, in creation order: its own polygons, then the shared ones.
    std::vector<std::vector<std::pair<int, int>>> byOwner(work.size()); // (item, position among owners)
    for (std::size_t i = 0; i < r.items.size(); ++i) {
        const Item& it = r.items[i];
        if (it.dropped) continue;
        for (std::size_t k = 0; k < it.owners.size(); ++k)
            byOwner[static_cast<std::size_t>(it.owners[k])].push_back({static_cast<int>(i), static_cast<int>(k)});
    }
    std::vector<int> sharedID(r.items.size(), 0);
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (!mesh.continueFlag) break;
        const DeferredInsertion& d = work[i];
        bool ok = true;
        if (d.kind == DeferredInsertion::Kind::Vertex) {
            ok = InsertDeferred(mesh, d, {}, true, -1);
        } else {
            for (const auto& [item, position] : byOwner[i]) {
                const Item& it = r.items[static_cast<std::size_t>(item)];
                const Polygon p = r.polygon(it);
                // The second structure of a shared polygon makes the first one's Patch again; everything
                // else follows the coincident-face rule of a polygon whose corners all exist.
                int coincide = -1;
                if (position > 0 && sharedID[static_cast<std::size_t>(item)] != 0)
                    coincide = sharedID[static_cast<std::size_t>(item)];
                const int before = mesh.lastBoundaryID;
                ok = InsertDeferred(mesh, d, p, !it.changed, coincide);
                if (!ok) break;
                if (position == 0 && mesh.lastBoundaryID != before) sharedID[static_cast<std::size_t>(item)] = mesh.lastBoundaryID;
            }
        }
        if (!ok) {
            if (failedKind && d.structure >= 0 && static_cast<std::size_t>(d.structure) < mesh.structures.size())
                *failedKind = mesh.structures[static_cast<std::size_t>(d.structure)].kind;
            return false;
        }
    }
    return true;
}

} // namespace fw
