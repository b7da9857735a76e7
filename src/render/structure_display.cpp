// Structure surfaces, flat elements, charge polygons, periodic arrows and the mesh overlay.
#include "render/structure_display.h"

#include <algorithm>
#include <cmath>

#include "fem/fem_mesh.h"
#include "mesh/mesh.h"
#include "render/arrow.h"

namespace fw {

namespace {

constexpr double kMeshToDisplay = 0.01;  // mesh units to display units
constexpr double kScriptToDisplay = 100; // script units to display units

// Vertex orders of the faces, face i opposite vertex i: as coloured structure faces (seen from outside
// the element) and, reversed, as the faces of a flat element.
constexpr int kFaceOrder[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
constexpr int kFlatOrder[4][3] = {{1, 3, 2}, {0, 2, 3}, {0, 3, 1}, {0, 1, 2}};

void MeshVertex3(DrawList& l, const Mesh& mesh, VertexId v) {
    const Vec3 p = VertexPosition(mesh, v) * kMeshToDisplay;
    DrawVertex(l, p.x, p.y, p.z);
}

bool IsFlat(const Mesh& mesh, const Tetrahedron& t) {
    const Vec3 &P = VertexPosition(mesh, t.v[0]), &Q = VertexPosition(mesh, t.v[1]),
               &R = VertexPosition(mesh, t.v[2]), &S = VertexPosition(mesh, t.v[3]);
    const Vec3 n = Cross(Q - P, R - P);
    const double area2 = Length(n);
    // Three collinear corners span no plane: the element has no volume and is flat.
    if (!(area2 > 0.0)) return true;
    return std::fabs(Dot(n, S - P)) / area2 < kFlatElementDistance;
}

// The faces of list 6 go into one triangle batch: a polygon of three vertices is a triangle, and
// material colours and normals may change between the vertices of a batch.
class TriangleBatch {
  public:
    explicit TriangleBatch(DrawList& l) : l_(l) {}
    ~TriangleBatch() { close(); }
    void face(const Mesh& mesh, const Tetrahedron& t, const int (&order)[3], const Vec3& normal) {
        if (!open_) DrawBegin(l_, Primitive::Triangles), open_ = true;
        DrawNormal(l_, normal.x, normal.y, normal.z);
        for (int k : order) MeshVertex3(l_, mesh, t.v[k]);
    }
    void close() {
        if (open_) DrawEnd(l_), open_ = false;
    }

  private:
    DrawList& l_;
    bool open_ = false;
};

void PeriodicArrows(DrawList& l, const Vec3& P) {
    if (P == Vec3()) return;
    DrawLineWidth(l, 2);
    DrawColour(l, 0, 0, 0, 1);
    ArrowBatch arrows;
    arrows.add(Vec3(), P * kScriptToDisplay, 3);
    arrows.add(Vec3(), P * -kScriptToDisplay, 3);
    arrows.flush(l);
    DrawLineWidth(l, 1);
}

void ElementFaces(DrawList& l, const Mesh& mesh, const ElementColour& colourOf) {
    TriangleBatch batch(l);
    bool anyFlat = false;
    const std::array<float, 4>* current = nullptr;
    bool red = false;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        const std::array<float, 4>* colour = nullptr;
        for (int i = 0; i < 4; ++i) {
            const FaceId f = t.f[i];
            if (f == kNull || mesh.faces[f].marker <= kLastAirBoxSide) continue;
            if (!colour) colour = colourOf ? colourOf(t) : nullptr;
            if (!colour) break;
            if (colour != current || red) {
                const auto& c = *colour;
                DrawColour(l, c[0], c[1], c[2], c[3]);
                current = colour, red = false;
            }
            batch.face(mesh, t, kFaceOrder[i], ElementNormal(mesh, t, i));
        }
        if (IsFlat(mesh, t)) {
            anyFlat = true;
            if (!red) DrawColour(l, 1, 0, 0, 1), red = true;
            for (int i = 0; i < 4; ++i) batch.face(mesh, t, kFlatOrder[i], ElementNormal(mesh, t, i));
        }
    });
    batch.close();
    // Line width 0.5 is what a flat element leaves for the lines drawn after this list.
    if (anyFlat) DrawLineWidth(l, 0.5);
}

// The polygons of charge structures, which have no elements of their own, once there are charge sheets.
void ChargePolygons(DrawList& l, const FemMesh& mesh) {
    if (mesh.chargeSheets.empty()) return;
    for (const DisplayPolygon& p : mesh.displayPolygons) {
        if (!p.charge) continue;
        DrawColour(l, p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
        DrawBegin(l, Primitive::Polygon);
        DrawNormal(l, p.normal.x, p.normal.y, p.normal.z);
        for (const Vec3& v : p.vertices) {
            const Vec3 d = v * kScriptToDisplay;
            DrawVertex(l, d.x, d.y, d.z);
        }
        DrawEnd(l);
    }
}

void MeshOverlay(DrawList& l, const FemMesh& mesh) {
    // Segment pairs draw the same lines as a loop through the three corners of each triangle.
    if (!mesh.chargeSheets.empty()) {
        DrawColour(l, 1, 0, 0, 1);
        DrawLineWidth(l, 1);
        DrawBegin(l, Primitive::Lines);
        for (const ChargeSheet& s : mesh.chargeSheets) {
            const Vec3 p[3] = {s.p1 * kScriptToDisplay, s.p2 * kScriptToDisplay, s.p3 * kScriptToDisplay};
            for (int k = 0; k < 3; ++k) {
                DrawVertex(l, p[k].x, p[k].y, p[k].z);
                DrawVertex(l, p[(k + 1) % 3].x, p[(k + 1) % 3].y, p[(k + 1) % 3].z);
            }
        }
        DrawEnd(l);
    }
    DrawDepthMask(l, false);
    DrawColour(l, 0.25, 0.25, 0.25, 1);
    DrawLineWidth(l, 1);
    bool open = false;
    mesh.faces.forEach([&](FaceId f) {
        const MeshFace& face = mesh.faces[f];
        if (face.marker <= kLastAirBoxSide) return;
        if (!open) DrawBegin(l, Primitive::Lines), open = true;
        for (int k = 0; k < 3; ++k) {
            MeshVertex3(l, mesh, face.v[k]);
            MeshVertex3(l, mesh, face.v[(k + 1) % 3]);
        }
    });
    if (open) DrawEnd(l);
    if (!mesh.edges.empty()) {
        DrawColour(l, 0.5, 0.5, 0.5, 1);
        DrawLineWidth(l, 2);
        DrawBegin(l, Primitive::Lines);
        for (const MeshEdge& e : mesh.edges) {
            MeshVertex3(l, mesh, e.a);
            MeshVertex3(l, mesh, e.b);
        }
        DrawEnd(l);
    }
    DrawLineWidth(l, 1);
    DrawPointSize(l, 2);
    DrawDepthMask(l, true);
}

} // namespace

bool StructureExtent(const FemMesh& mesh, Vec3& lo, Vec3& hi) {
    bool any = false;
    auto take = [&](const Vec3& p) {
        if (!any) lo = hi = p;
        lo = Vec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        any = true;
    };
    for (const DisplayPolygon& p : mesh.displayPolygons)
        for (const Vec3& v : p.vertices) take(v);
    for (const Patch& p : mesh.patches)
        for (VertexId v : p.vertices) take(VertexPosition(mesh, v) / MeshScale);
    for (const DeferredInsertion& d : mesh.deferred) // polygons waiting for the mesh build
        if (d.kind == DeferredInsertion::Kind::Polygon)
            for (const Vec3& p : d.points) take(p / MeshScale);
    for (const ChargeSheet& c : mesh.chargeSheets) take(c.p1), take(c.p2), take(c.p3);
    return any;
}

StructureLists BuildStructureLists(const FemMesh& mesh, const ElementColour& colourOf) {
    StructureLists out;
    PeriodicArrows(out.structures, mesh.chargePeriodic);
    // A mesh that a fatal mesher error left behind may be corrupt: none of it is drawn.
    const bool usable = MeshFailure(mesh).empty();
    if (usable) ElementFaces(out.structures, mesh, colourOf);
    ChargePolygons(out.structures, mesh);
    if (usable) MeshOverlay(out.mesh, mesh);
    return out;
}

} // namespace fw
