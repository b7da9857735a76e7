// The grading pass and its element-count estimate, with CGAL's AABB tree for the distances.
#include "mesh/grading.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fw {

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Triangle = Kernel::Triangle_3;
using Point = Kernel::Point_3;
using TriangleIterator = std::vector<Triangle>::const_iterator;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, TriangleIterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

Point ToPoint(const Vec3& p) {
    return {p.x, p.y, p.z};
}

// Triangles with an area only: a degenerate one adds no distance that its neighbours do not give.
void AddTriangle(std::vector<Triangle>& out, const Vec3& a, const Vec3& b, const Vec3& c) {
    if (LengthSquared(Cross(b - a, c - a)) > 0.0) out.emplace_back(ToPoint(a), ToPoint(b), ToPoint(c));
}

// The distance to the nearest of the triangles, which the tree holds by reference.
struct FaceDistance {
    std::vector<Triangle> triangles;
    Tree tree;

    void build() {
        tree.insert(triangles.cbegin(), triangles.cend());
        tree.build();
        tree.accelerate_distance_queries();
    }
    bool empty() const { return triangles.empty(); }
    double operator()(const Vec3& p) const { return std::sqrt(tree.squared_distance(ToPoint(p))); }
};

// The recovered structure faces of the mesh.
void BuildFromMeshFaces(const Mesh& mesh, FaceDistance& out) {
    mesh.faces.forEach([&](FaceId f) {
        const MeshFace& face = mesh.faces[f];
        if (face.marker >= 7)
            AddTriangle(out.triangles, VertexPosition(mesh, face.v[0]), VertexPosition(mesh, face.v[1]),
                        VertexPosition(mesh, face.v[2]));
    });
    if (!out.empty()) out.build();
}

// The structures' polygons as given (fans from each polygon's first corner), before they are recovered.
void BuildFromStructures(const Mesh& mesh, FaceDistance& out) {
    for (const StructureRecord& s : mesh.structures)
        for (const std::vector<Vec3>& poly : s.polygons)
            for (std::size_t i = 1; i + 1 < poly.size(); ++i)
                AddTriangle(out.triangles, poly[0], poly[i], poly[i + 1]);
    if (!out.empty()) out.build();
}

// Cells of the estimate are split until the integrand varies by less than this ratio across them, or
// until they are this many halvings below the air box.
constexpr double kCellRatio = 2.0;
constexpr int kCellDepth = 7;
constexpr int kDistanceSamples = 16;

double Integrand(const Mesh& mesh, double d) {
    return mesh.volumeBound / GradedDeterminantBound(mesh, d);
}

// The integral of Integrand over a cell (centre c, half-sides h): split where it varies; a cell left
// whole takes the mean over the distances it spans (its centre's distance +- its half-diagonal).
double IntegrateCell(const Mesh& mesh, const FaceDistance& distance, const Vec3& c, const Vec3& h,
                     int depth) {
    const double volume = 8.0 * h.x * h.y * h.z;
    const double d = distance(c), r = Length(h);
    const double lo = std::max(d - r, 0.0), hi = d + r;
    const double near = Integrand(mesh, lo), far = Integrand(mesh, hi);
    if (near == 1.0) return volume; // at the volume bound throughout
    if (near > kCellRatio * far && depth < kCellDepth) {
        const Vec3 q = h * 0.5;
        double sum = 0.0;
        for (int i = 0; i < 8; ++i) {
            const Vec3 o((i & 1) ? q.x : -q.x, (i & 2) ? q.y : -q.y, (i & 4) ? q.z : -q.z);
            sum += IntegrateCell(mesh, distance, c + o, q, depth + 1);
        }
        return sum;
    }
    double mean = 0.0;
    for (int i = 0; i < kDistanceSamples; ++i)
        mean += Integrand(mesh, lo + (hi - lo) * (i + 0.5) / kDistanceSamples);
    return volume * mean / kDistanceSamples;
}

} // namespace

bool GradingOn(const Mesh& mesh) {
    return mesh.grading.x != 0.0 || mesh.grading.y != 0.0 || mesh.grading.z != 0.0;
}

std::string_view GradingOptionError(const Mesh& mesh) {
    if (!GradingOn(mesh)) return {};
    const Vec3& g = mesh.grading;
    if (!(g.x > 0.0) || !std::isfinite(g.x) || !(g.y >= 1.0) || !std::isfinite(g.y) || g.z != 0.0)
        return "Mesh generation: MESH_GRADING needs [size, rate, 0]: the element edge length at the "
               "structures "
               "(script units, above 0) and the growth rate away from them (1 or more)";
    return {};
}

double GradedDeterminantBound(const Mesh& mesh, double d) {
    const double h = mesh.grading.x * MeshScale + (mesh.grading.y - 1.0) * d;
    // A regular tetrahedron of edge h has volume h^3 / (6 sqrt 2), so a determinant of h^3 / sqrt 2.
    return std::min(mesh.volumeBound, h * h * h * 0.7071067811865476);
}

bool GradingPass(Mesh& mesh) {
    // Vertices never move and the structure faces keep their place while the mesh is refined, so a
    // vertex's distance is found once; the tree is built only when a vertex still needs it.
    std::vector<double>& known = mesh.gradingDistance;
    known.resize(mesh.vertices.size(), std::nan(""));
    FaceDistance distance;
    auto vertexDistance = [&](VertexId v) {
        double& d = known[static_cast<std::size_t>(v)];
        if (std::isnan(d)) {
            if (distance.empty()) BuildFromMeshFaces(mesh, distance);
            d = distance.empty() ? INFINITY : distance(VertexPosition(mesh, v));
        }
        return d;
    };
    // Elements no larger than the bound at the faces themselves are small enough wherever they are.
    const double smallest = GradedDeterminantBound(mesh, 0.0);
    bool queued = false;
    for (ElementId e = mesh.elements.head(); e != kNull && mesh.continueFlag; e = mesh.elements.next(e)) {
        const Tetrahedron& t = mesh.elements[e];
        if (t.determinant <= smallest) continue;
        // The element's distance: that of its nearest vertex (an element does not cross a structure face).
        const double d = std::min(std::min(vertexDistance(t.v[0]), vertexDistance(t.v[1])),
                                  std::min(vertexDistance(t.v[2]), vertexDistance(t.v[3])));
        if (t.determinant > GradedDeterminantBound(mesh, d)) {
            QueueElement(mesh, e);
            queued = true;
        }
    }
    return queued;
}

double GradedEffectiveVolume(const Mesh& mesh) {
    const Vec3 h = mesh.meshSize * MeshScale;
    FaceDistance distance;
    BuildFromStructures(mesh, distance);
    if (distance.empty() || mesh.volumeBound <= 0.0) return 8.0 * h.x * h.y * h.z;
    return IntegrateCell(mesh, distance, Vec3(), h, 0);
}

} // namespace fw
