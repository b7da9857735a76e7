// PaintRegions: the elements fall into components, face-connected sets of elements that no structure face
// separates; every component is one material. The materials go out breadth-first from the component at the
// air box's corner (region 0), each component taking its material from the structure face it is first
// entered across and from the component it is entered from:
// - across a face whose Patch has the pair (first, second), from a component of material r, the material
//   is first; or second when first == r and second != 0 (the face two structures share);
// - when first == r and second == 0 the crossing either leaves a structure of material r, and the
//   component takes the material around that structure (the material of the component its side was
//   entered from), or enters a structure of the same material nested in it, which keeps r. The two are
//   told apart by the structure's own polygons: a closed structure that encloses the new component is
//   entered.
// So every element gets the material of the innermost structure that encloses it, and a device whose
// structures do not nest is painted as a flood across the structure faces would paint it.
#include "mesh/painting.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/insertion.h"

namespace fw {

namespace {

// A structure face of a component, and the element on its far side.
struct Crossing {
    FaceId face;
    ElementId to;
};

struct Component {
    int material = -1;    // -1 while not reached
    int parent = -1;      // the component it was entered from (-1: the start, or none)
    bool painted = false; // holds an element painted before (regions kept)
    std::vector<Crossing> crossings;
};

// The PatchMaterialPair of a structure face, or nullptr for a face that separates nothing.
const PatchMaterialPair* PairOf(const Mesh& mesh, FaceId f) {
    const int marker = mesh.faces[f].marker;
    if (marker < kFirstPatchID ||
        static_cast<std::size_t>(marker - kFirstPatchID) >= mesh.patchMaterials.size())
        return nullptr;
    return &mesh.patchMaterials[static_cast<std::size_t>(marker - 7)];
}

// The structure whose Patch carries the face's marker, or -1.
int StructureOf(const Mesh& mesh, FaceId f) {
    const int marker = mesh.faces[f].marker;
    for (const Patch& p : mesh.patches)
        if (p.id == marker) return p.structure;
    return -1;
}

Vec3 Centroid(const Mesh& mesh, ElementId e) {
    const Tetrahedron& t = mesh.elements[e];
    Vec3 c;
    for (VertexId v : t.v) c += mesh.vertexPositions[static_cast<std::size_t>(v)];
    return c * 0.25;
}

// True when the ray p + t d (t > 0) passes through the planar polygon.
bool RayCrosses(const std::vector<Vec3>& poly, const Vec3& p, const Vec3& d) {
    if (poly.size() < 3) return false;
    Vec3 n; // Newell's normal
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec3& a = poly[i];
        const Vec3& b = poly[(i + 1) % poly.size()];
        n += Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    const double denom = Dot(n, d);
    if (std::fabs(denom) <= 1e-12 * Length(n)) return false;
    const double t = Dot(n, poly[0] - p) / denom;
    if (!(t > 0.0)) return false;
    const Vec3 x = p + d * t;
    // Crossing-number test in the coordinate plane the polygon projects onto best.
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    auto uv = [&](const Vec3& q) {
        if (ax >= ay && ax >= az) return std::pair<double, double>{q.y, q.z};
        if (ay >= az) return std::pair<double, double>{q.z, q.x};
        return std::pair<double, double>{q.x, q.y};
    };
    const auto [xu, xv] = uv(x);
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [iu, iv] = uv(poly[i]);
        const auto [ju, jv] = uv(poly[j]);
        if ((iv > xv) != (jv > xv) && xu < (ju - iu) * (xv - iv) / (jv - iv) + iu) inside = !inside;
    }
    return inside;
}

// True when the closed structure encloses the point (parity of a ray's crossings with its polygons).
bool Encloses(const StructureRecord& s, const Vec3& p) {
    // A direction no structure of the scripts is likely to line up with.
    const Vec3 d{0.5773502691896258, 0.6123724356957945, 0.5400617248673217};
    bool inside = false;
    for (const std::vector<Vec3>& poly : s.polygons)
        if (RayCrosses(poly, p, d)) inside = !inside;
    return inside;
}

class Painter {
  public:
    explicit Painter(Mesh& mesh) : mesh_(mesh) {
        componentOf_.assign(static_cast<std::size_t>(mesh.elements.capacity()), -1);
    }

    // Splits the elements into components, in element-list order of their first elements.
    void findComponents() {
        std::vector<ElementId> stack;
        for (ElementId e = mesh_.elements.head(); e != kNull; e = mesh_.elements.next(e)) {
            if (componentOf_[static_cast<std::size_t>(e)] != -1) continue;
            const int c = static_cast<int>(components_.size());
            components_.push_back({});
            componentOf_[static_cast<std::size_t>(e)] = c;
            stack.push_back(e);
            while (!stack.empty()) {
                const ElementId x = stack.back();
                stack.pop_back();
                for (int i = 0; i < 4; ++i) {
                    const ElementId n = Neighbour(mesh_, x, i);
                    if (n == kNull) continue;
                    const FaceId f = mesh_.elements[x].f[i];
                    if (PairOf(mesh_, f)) {
                        components_[static_cast<std::size_t>(c)].crossings.push_back({f, n});
                    } else if (componentOf_[static_cast<std::size_t>(n)] == -1) {
                        componentOf_[static_cast<std::size_t>(n)] = c;
                        stack.push_back(n);
                    }
                }
            }
        }
    }

    // Gives every component reached from the start its material.
    void assignMaterials(ElementId start) {
        std::vector<int> queue;
        const int c0 = componentOf(start);
        components_[static_cast<std::size_t>(c0)].material = 0;
        queue.push_back(c0);
        for (std::size_t k = 0; k < queue.size(); ++k) {
            const int x = queue[k];
            for (const Crossing& cr : components_[static_cast<std::size_t>(x)].crossings) {
                const int y = componentOf(cr.to);
                if (components_[static_cast<std::size_t>(y)].material != -1) continue;
                enter(x, y, cr);
                queue.push_back(y);
            }
        }
    }

    // With resetRegions every element takes its component's material. Otherwise painted elements keep
    // their regions, and an unpainted one takes the region of the painted elements nearest to it in its
    // component (its component's material when no element of the component is painted).
    void paint(bool resetRegions) {
        std::vector<ElementId> front;
        for (ElementId e = mesh_.elements.head(); e != kNull; e = mesh_.elements.next(e)) {
            if (resetRegions || mesh_.elements[e].region == -1) continue;
            front.push_back(e);
            components_[static_cast<std::size_t>(componentOf(e))].painted = true;
        }
        for (std::size_t k = 0; k < front.size(); ++k) {
            const ElementId e = front[k];
            for (int i = 0; i < 4; ++i) {
                const ElementId n = Neighbour(mesh_, e, i);
                if (n == kNull || mesh_.elements[n].region != -1 || componentOf(n) != componentOf(e))
                    continue;
                mesh_.elements[n].region = mesh_.elements[e].region;
                front.push_back(n);
            }
        }
        for (ElementId e = mesh_.elements.head(); e != kNull; e = mesh_.elements.next(e)) {
            const Component& c = components_[static_cast<std::size_t>(componentOf(e))];
            if (resetRegions || (mesh_.elements[e].region == -1 && !c.painted))
                mesh_.elements[e].region = c.material;
        }
    }

  private:
    int componentOf(ElementId e) const { return componentOf_[static_cast<std::size_t>(e)]; }

    void enter(int x, int y, const Crossing& cr) {
        Component& cx = components_[static_cast<std::size_t>(x)];
        Component& cy = components_[static_cast<std::size_t>(y)];
        const PatchMaterialPair& pair = *PairOf(mesh_, cr.face);
        const int r = cx.material;
        int m = pair.firstMaterial;
        cy.parent = x;
        if (pair.firstMaterial == r) {
            if (pair.secondMaterial != 0) {
                m = pair.secondMaterial;
            } else if (!entersClosedStructure(cr)) {
                // Out of a structure of material r: back to the material around it.
                const int around = cx.parent;
                m = around >= 0 ? components_[static_cast<std::size_t>(around)].material : r;
                cy.parent = around >= 0 ? components_[static_cast<std::size_t>(around)].parent : -1;
            }
        }
        // A negative material index selects the first material.
        cy.material = m < 0 ? 0 : m;
    }

    bool entersClosedStructure(const Crossing& cr) const {
        const int s = StructureOf(mesh_, cr.face);
        if (s < 0 || static_cast<std::size_t>(s) >= mesh_.structures.size()) return false;
        const StructureRecord& rec = mesh_.structures[static_cast<std::size_t>(s)];
        return rec.closed && Encloses(rec, Centroid(mesh_, cr.to));
    }

    Mesh& mesh_;
    std::vector<int> componentOf_;
    std::vector<Component> components_;
};

} // namespace

void PaintRegions(Mesh& mesh, bool resetRegions, const SolverRecordMaker& makeRecord) {
    if (mesh.elements.empty()) return;
    Painter painter(mesh);
    painter.findComponents();
    ElementId start = LocatePoint(mesh, mesh.meshSize * MeshScale);
    if (start == kNull) start = mesh.elements.head();
    painter.assignMaterials(start);
    painter.paint(resetRegions);
    if (!makeRecord) return;
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e))
        makeRecord(mesh, e, mesh.elements[e].region);
}

} // namespace fw
