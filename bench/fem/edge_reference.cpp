// Whitney edge elements for the vector potential, assembled from the mesh's vertex positions alone.
#include "edge_reference.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <unordered_map>

#include "host/host.h"
#include "linalg/solvers.h"
#include "linalg/sparse.h"
#include "mesh/insertion.h"
#include "mesh/mesh.h"

namespace fw::bench {

namespace {

// Reads the steady clock, so only differences between two calls mean anything, and a change of the
// system time cannot distort them.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Local vertex pairs of a tetrahedron's six edges. The position q in this table also indexes
// elementEdge and curl, so reordering it in one place would mismatch them.
constexpr int kEdge[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

} // namespace

// Solves curl((1/mu) curl A) = curl of the magnetisation term with one unknown per free edge, then
// takes B as curl A. Only m feeds the right-hand side; current density does not enter. Per-element
// arrays here are indexed by position in the elements list, not by ElementId.
EdgeReference SolveEdgeReference(const FemMesh& mesh, std::span<const FemMaterial> library,
                                 double tolerance) {
    const double t0 = Now();
    EdgeReference out;
    std::vector<ElementId> elements;
    mesh.elements.forEach([&](ElementId e) { elements.push_back(e); });
    // One past the largest id, because elementB is indexed by ElementId and ids may have gaps.
    const std::size_t maxId =
        elements.empty() ? 0
                         : static_cast<std::size_t>(*std::max_element(elements.begin(), elements.end())) + 1;

    // Geometry in script units: gradients of the barycentric functions and volumes.
    auto position = [&](VertexId v) {
        return mesh.vertices[static_cast<std::size_t>(v)].position / MeshScale;
    };
    std::vector<std::array<Vec3, 4>> grad(elements.size());
    std::vector<double> volume(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Tetrahedron& t = mesh.elements[elements[i]];
        const Vec3 p0 = position(t.v[0]), d1 = position(t.v[1]) - p0, d2 = position(t.v[2]) - p0,
                   d3 = position(t.v[3]) - p0;
        // Six times the signed volume. Dividing by the signed value keeps the gradients right for
        // either vertex orientation, while the volume takes the absolute value.
        const double det = Dot(d1, Cross(d2, d3));
        const Vec3 g1 = Cross(d2, d3) / det, g2 = Cross(d3, d1) / det, g3 = Cross(d1, d2) / det;
        // The four barycentric functions sum to 1, so their gradients sum to zero and the first
        // follows from the others. With d1, d2, d3 the unit axes, det is 1, the first gradient is
        // (-1,-1,-1) and the volume 1/6.
        grad[i] = {-(g1 + g2 + g3), g1, g2, g3};
        volume[i] = std::fabs(det) / 6;
    }

    // Edges, numbered in order of appearance; those of faces on the air box (no neighbour) are fixed.
    std::unordered_map<std::uint64_t, std::int32_t> index;
    index.reserve(elements.size() * 2);
    std::vector<std::array<std::int32_t, 6>> elementEdge(elements.size());
    std::vector<char> fixed;
    auto edgeOf = [&](VertexId a, VertexId b) {
        if (a > b) std::swap(a, b);
        // The smaller vertex goes in the high half, so (7,3) and (3,7) both give 3 << 32 | 7 and
        // neighbouring elements share one edge number. The direction is lost here and restored by
        // the sign in the curl loop.
        const std::uint64_t key = (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b);
        auto [it, fresh] = index.try_emplace(key, static_cast<std::int32_t>(fixed.size()));
        if (fresh) fixed.push_back(0);
        return it->second;
    };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Tetrahedron& t = mesh.elements[elements[i]];
        for (int q = 0; q < 6; ++q) elementEdge[i][q] = edgeOf(t.v[kEdge[q][0]], t.v[kEdge[q][1]]);
        // Face f lies opposite vertex f, so its edges are the three that avoid f: for f = 0 they
        // are q = 3, 4, 5. An edge marked by one element stays fixed for all others that share it.
        for (int f = 0; f < 4; ++f)
            if (Neighbour(mesh, elements[i], f) == kNull)
                for (int q = 0; q < 6; ++q)
                    if (kEdge[q][0] != f && kEdge[q][1] != f)
                        fixed[static_cast<std::size_t>(elementEdge[i][q])] = 1;
    }
    // Free edges get consecutive equation numbers; fixed ones keep -1, meaning a coefficient of
    // zero, so dropping their columns leaves nothing to move to the right-hand side.
    std::vector<std::int32_t> unknown(fixed.size(), -1);
    std::uint32_t n = 0;
    for (std::size_t g = 0; g < fixed.size(); ++g)
        if (!fixed[g]) unknown[g] = static_cast<std::int32_t>(n++);

    // curl w for w = lambda_i grad(lambda_j) - lambda_j grad(lambda_i), i < j in vertex numbering:
    // 2 grad(lambda_i) x grad(lambda_j). Stiffness vol / mu curl . curl, forcing vol mu0 (M / mu) . curl.
    std::vector<std::array<Vec3, 6>> curl(elements.size());
    std::vector<std::vector<std::pair<std::uint32_t, double>>> rows(n);
    std::vector<double> f(n, 0.0);
    std::vector<const FemMaterial*> material(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Tetrahedron& t = mesh.elements[elements[i]];
        const ElementFem* r = SolverRecordOf(mesh, elements[i]);
        material[i] = r ? MaterialOf(*r, library) : nullptr;
        static const FemMaterial kAir{};
        if (!material[i]) material[i] = &kAir;
        for (int q = 0; q < 6; ++q) {
            const int a = kEdge[q][0], b = kEdge[q][1];
            // Every element sharing an edge must orient it from the lower to the higher vertex
            // number, or their contributions would cancel instead of adding. For vertices 9 and 4
            // the factor is -2, which equals 2 with the cross product's operands swapped.
            const double sign = t.v[a] < t.v[b] ? 2.0 : -2.0;
            curl[i][q] = Cross(grad[i][a], grad[i][b]) * sign;
        }
        // The curls are constant within an element, so volume times the product is the exact
        // integral.
        const double w = volume[i] / material[i]->mu;
        for (int q = 0; q < 6; ++q) {
            const std::int32_t u = unknown[static_cast<std::size_t>(elementEdge[i][q])];
            if (u < 0) continue;
            for (int s = 0; s < 6; ++s) {
                const std::int32_t v = unknown[static_cast<std::size_t>(elementEdge[i][s])];
                if (v >= 0)
                    rows[static_cast<std::size_t>(u)].push_back(
                        {static_cast<std::uint32_t>(v), w * Dot(curl[i][q], curl[i][s])});
            }
            f[static_cast<std::size_t>(u)] += w * kMu0 * Dot(material[i]->m, curl[i][q]);
        }
    }
    SparseMatrix a;
    a.rows = a.columns = n;
    a.row.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        auto& r = rows[i];
        // Sorting brings contributions from different elements to the same column together.
        // Entries (5, 1.0), (2, 3.0), (5, 0.5) become columns 2, 5 with values 3.0, 1.5; the inner
        // loop is what advances k.
        std::sort(r.begin(), r.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<double> values;
        std::vector<std::uint32_t> columns;
        for (std::size_t k = 0; k < r.size();) {
            double sum = 0;
            const std::uint32_t c = r[k].first;
            for (; k < r.size() && r[k].first == c; ++k) sum += r[k].second;
            values.push_back(sum);
            columns.push_back(c);
        }
        a.row[i] = FromArrays(n, values, columns);
        // Swapping with an empty vector releases the row's memory at once, where clear() would
        // keep its capacity.
        std::vector<std::pair<std::uint32_t, double>>().swap(r);
    }
    out.unknowns = n;
    out.nonzeros = a.nonzeros();

    // CG with incomplete Cholesky (the singular system needs the factor's diagonal shift).
    CgSystem system;
    {
        // Must run before the matrix is moved into the system below.
        Preconditioner pre = BuildPreconditioner(a, kCholeskyPreconditioner, Reporter{});
        system.kind = pre.kind;
        system.factor = std::move(pre.factor);
        system.invDiag = std::move(pre.invDiag);
    }
    // A gradient field can be added to A without changing its curl, so the edge values are not
    // unique, but B computed from them is.
    system.A = std::move(a);
    system.tolerance = tolerance;
    system.b = FromDense(n, f);
    const CompiledSystem compiled = CompileSystem(system);
    SolvePcg(system, compiled);
    out.iterations = system.iterations;
    const std::vector<double> x = ToDense(system.x, n);

    out.elementB.assign(maxId, Vec3());
    std::vector<Vec3> sum(mesh.vertices.size());
    std::vector<int> count(mesh.vertices.size(), 0);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // B is constant per element; fixed edges add nothing.
        Vec3 B;
        for (int q = 0; q < 6; ++q) {
            const std::int32_t u = unknown[static_cast<std::size_t>(elementEdge[i][q])];
            if (u >= 0) B += curl[i][q] * x[static_cast<std::size_t>(u)];
        }
        out.elementB[static_cast<std::size_t>(elements[i])] = B;
        for (VertexId v : mesh.elements[elements[i]].v) {
            sum[static_cast<std::size_t>(v)] += B;
            ++count[static_cast<std::size_t>(v)];
        }
    }
    out.vertexB.resize(sum.size());
    // Plain average over the touching elements, not weighted by volume: 1.0 and 0.6 give 0.8. At a
    // material boundary it mixes both sides. Vertices of no element get zero.
    for (std::size_t v = 0; v < sum.size(); ++v)
        out.vertexB[v] = count[v] ? sum[v] / static_cast<double>(count[v]) : Vec3();
    out.seconds = Now() - t0;
    return out;
}

// X is in script units and vertexB must come from the same mesh, as it is indexed by vertex id. A
// point for which no element is found yields a zero field.
Vec3 InterpolateVertexB(const Mesh& mesh, const std::vector<Vec3>& vertexB, const Vec3& X) {
    const Vec3 P = X * MeshScale;
    const ElementId e = LocatePoint(mesh, P);
    if (e == kNull) return {};
    const Tetrahedron& t = mesh.elements[e];
    const Vec3 p0 = mesh.vertices[static_cast<std::size_t>(t.v[0])].position;
    const Vec3 d1 = mesh.vertices[static_cast<std::size_t>(t.v[1])].position - p0,
               d2 = mesh.vertices[static_cast<std::size_t>(t.v[2])].position - p0,
               d3 = mesh.vertices[static_cast<std::size_t>(t.v[3])].position - p0;
    const double det = Dot(d1, Cross(d2, d3));
    const Vec3 d = P - p0;
    // Barycentric weights are ratios of volumes, so the mesh scale cancels. They sum to 1: at a
    // vertex the result is that vertex's value, at the centroid the mean of the four.
    const double l1 = Dot(d, Cross(d2, d3)) / det, l2 = Dot(d, Cross(d3, d1)) / det,
                 l3 = Dot(d, Cross(d1, d2)) / det;
    const double l[4] = {1 - l1 - l2 - l3, l1, l2, l3};
    Vec3 B;
    for (int k = 0; k < 4; ++k) B += vertexB[static_cast<std::size_t>(t.v[k])] * l[k];
    return B;
}

} // namespace fw::bench
