// The quadratic tetrahedron against independent references: its element terms against a collapsed
// Gauss-Legendre quadrature of shape functions written here from their definition (gradients by central
// differences, which are exact for quadratics); the numbering of the edge midpoints; and patch tests on a
// mesh: a quadratic potential gives the exact load of its Laplacian, and its curl is reproduced exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "fem/quadratic_element.h"
#include "fem/quadratic_numbering.h"
#include "fem/quadratic_solve.h"
#include "support/fem_meshes.h"

namespace fw {
namespace {

// A tetrahedron with corners P[0..3] and the test's own barycentric coordinates and shape functions.
struct Tet {
    std::array<Vec3, 4> P;
    // lambda_k(X), from the volumes of the sub-tetrahedra with corner k replaced by X.
    static double Volume6(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
        return Dot(b - a, Cross(c - a, d - a));
    }
    std::array<double, 4> Lambda(const Vec3& X) const {
        const double whole = Volume6(P[0], P[1], P[2], P[3]);
        std::array<double, 4> l{};
        for (int k = 0; k < 4; ++k) {
            std::array<Vec3, 4> q = P;
            q[k] = X;
            l[k] = Volume6(q[0], q[1], q[2], q[3]) / whole;
        }
        return l;
    }
    // Vertex k: lambda_k (2 lambda_k - 1); edge (i, j) of the list (0,1) (0,2) (0,3) (1,2) (1,3) (2,3):
    // 4 lambda_i lambda_j.
    double Shape(int a, const Vec3& X) const {
        static const int ends[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
        const auto l = Lambda(X);
        if (a < 4) return l[a] * (2 * l[a] - 1);
        return 4 * l[ends[a - 4][0]] * l[ends[a - 4][1]];
    }
    Vec3 ShapeGradient(int a, const Vec3& X, double h) const {
        auto d = [&](const Vec3& e) { return (Shape(a, X + e * h) - Shape(a, X - e * h)) / (2 * h); };
        return {d({1, 0, 0}), d({0, 1, 0}), d({0, 0, 1})};
    }
    double Det() const { return std::fabs(Volume6(P[0], P[1], P[2], P[3])); }
    // b_k = det grad(lambda_k), from the test's own lambda (linear, so differences are exact).
    Gradients B() const {
        Gradients b;
        const double h = 1e-3;
        for (int k = 0; k < 4; ++k) {
            auto d = [&](const Vec3& e) {
                return (Lambda(P[0] + e * h)[k] - Lambda(P[0] - e * h)[k]) / (2 * h);
            };
            b[k] = Vec3(d({1, 0, 0}), d({0, 1, 0}), d({0, 0, 1})) * Det();
        }
        return b;
    }
    // int f dV by the collapsed product of 5-point Gauss-Legendre rules (exact to degree 7 here).
    template <class F> auto Integrate(F&& f) const {
        static const double x[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                    0.9061798459386640};
        static const double w[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                    0.4786286704993665, 0.2369268850561891};
        decltype(f(P[0])) sum{};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                for (int k = 0; k < 5; ++k) {
                    const double u = (x[i] + 1) / 2, v = (x[j] + 1) / 2, s = (x[k] + 1) / 2;
                    // (u, v, s) in the unit cube onto the reference simplex: r1 = u, r2 = v (1-u),
                    // r3 = s (1-u)(1-v), Jacobian (1-u)^2 (1-v), times 1/8 for the [-1, 1] rules.
                    const double r1 = u, r2 = v * (1 - u), r3 = s * (1 - u) * (1 - v);
                    const Vec3 X = P[0] + (P[1] - P[0]) * r1 + (P[2] - P[0]) * r2 + (P[3] - P[0]) * r3;
                    const double weight = w[i] * w[j] * w[k] * (1 - u) * (1 - u) * (1 - v) / 8 * Det();
                    sum = sum + f(X) * weight;
                }
        return sum;
    }
};

Tet RandomTet(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-3, 3);
    for (;;) {
        Tet t;
        for (Vec3& p : t.P) p = Vec3(u(rng), u(rng), u(rng));
        if (Tet::Volume6(t.P[0], t.P[1], t.P[2], t.P[3]) > 4) return t; // not too flat; positive orientation
    }
}

TEST(QuadraticElement, TermsMatchQuadratureOfTheShapeFunctions) {
    for (unsigned seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        const Tet t = RandomTet(seed);
        const Gradients b = t.B();
        const double det = t.Det(), V = det / 6, h = 1e-4;
        std::mt19937 rng(seed + 100);
        std::uniform_real_distribution<double> u(-1, 1);
        std::array<Vec3, 4> field; // corner values of a linear field
        for (Vec3& f : field) f = Vec3(u(rng), u(rng), u(rng));
        auto linearField = [&](const Vec3& X) {
            const auto l = t.Lambda(X);
            return field[0] * l[0] + field[1] * l[1] + field[2] * l[2] + field[3] * l[3];
        };
        for (int a = 0; a < kQuadraticNodes; ++a) {
            const auto row = QuadraticStiffnessRow(b, det, a);
            for (int c = 0; c < kQuadraticNodes; ++c) {
                const double ref = t.Integrate(
                    [&](const Vec3& X) { return Dot(t.ShapeGradient(a, X, h), t.ShapeGradient(c, X, h)); });
                EXPECT_NEAR(row[c], ref, 1e-8 * (1 + std::fabs(ref))) << a << " " << c;
            }
            EXPECT_NEAR(QuadraticShapeMean(a) * V, t.Integrate([&](const Vec3& X) { return t.Shape(a, X); }),
                        1e-10 * V);
            const Vec3 g = QuadraticGradientIntegral(b, a);
            const Vec3 gRef = t.Integrate([&](const Vec3& X) { return t.ShapeGradient(a, X, h); });
            EXPECT_LT(Length(g - gRef), 1e-8 * (1 + Length(gRef))) << a;
            const double load = LinearFieldLoad(b, field, a);
            const double loadRef =
                t.Integrate([&](const Vec3& X) { return Dot(linearField(X), t.ShapeGradient(a, X, h)); });
            EXPECT_NEAR(load, loadRef, 1e-8 * (1 + std::fabs(loadRef))) << a;
        }
    }
}

// A quadratic scalar u and vector field A with their exact gradient and curl.
double U(const Vec3& p) {
    return p.x * p.x - 2 * p.y * p.z + 0.5 * p.z * p.z + 3 * p.x * p.y - p.y + 2;
}
Vec3 GradU(const Vec3& p) {
    return {2 * p.x + 3 * p.y, -2 * p.z + 3 * p.x - 1, -2 * p.y + p.z};
}
Vec3 A(const Vec3& p) {
    return {p.y * p.z + p.x, p.x * p.x - p.z * p.z, 2 * p.x * p.y + p.y * p.y};
}
// curl A = (dAz/dy - dAy/dz, dAx/dz - dAz/dx, dAy/dx - dAx/dy)
Vec3 CurlA(const Vec3& p) {
    return {2 * p.x + 2 * p.y + 2 * p.z, p.y - 2 * p.y, 2 * p.x - p.z};
}

TEST(QuadraticElement, GradientAndCurlAtTheCornersReproduceQuadratics) {
    const Tet t = RandomTet(5);
    const Gradients b = t.B();
    const double det = t.Det();
    std::array<Vec3, kQuadraticNodes> at; // the nodes: corners, then edge midpoints
    for (int k = 0; k < 4; ++k) at[k] = t.P[k];
    for (int e = 0; e < 6; ++e) at[4 + e] = (t.P[kEdgeEnds[e][0]] + t.P[kEdgeEnds[e][1]]) * 0.5;
    std::array<double, kQuadraticNodes> u;
    std::array<Vec3, kQuadraticNodes> a;
    for (int n = 0; n < kQuadraticNodes; ++n) u[n] = U(at[n]), a[n] = A(at[n]);
    for (int m = 0; m < 4; ++m) {
        EXPECT_LT(Length(QuadraticGradientAtCorner(b, det, u, m) - GradU(t.P[m])), 1e-9) << m;
        EXPECT_LT(Length(QuadraticCurlAtCorner(b, det, a, m) - CurlA(t.P[m])), 1e-9) << m;
    }
}

// A structured box mesh of unequal spacings, all air, with its records ready and the edges numbered;
// the position of every unknown.
struct PatchMesh {
    FemMesh mesh;
    QuadraticNumbering q;
    std::vector<Vec3> at; // mesh units
    PatchMesh() {
        const std::vector<double> c = {-0.5, -0.3, -0.12, 0.05, 0.2, 0.5};
        test::StructuredBoxMesh(mesh, c, {-0.5, -0.1, 0.15, 0.5}, c);
        test::PaintByCentroid(mesh, [](const Vec3&) { return 0; });
        NumberVertices(mesh);
        for (ElementFem& r : mesh.solverRecords.records) ComputeElementMatrix(mesh, r);
        q = NumberQuadratic(mesh, static_cast<std::uint32_t>(mesh.vertices.size()));
        at.assign(q.unknowns, Vec3());
        for (const MeshVertex& v : mesh.vertices) at[static_cast<std::size_t>(v.solverIndex)] = v.position;
        for (std::size_t rec = 0; rec < q.unknown.size(); ++rec)
            for (int e = 0; e < 6; ++e)
                at[q.unknown[rec][4 + e]] =
                    (at[q.unknown[rec][kEdgeEnds[e][0]]] + at[q.unknown[rec][kEdgeEnds[e][1]]]) * 0.5;
    }
};

TEST(QuadraticNumbering, EdgesFollowTheVerticesOnceEachWithTheirBoxFlags) {
    PatchMesh p;
    const QuadraticNumbering& q = p.q;
    // Every distinct vertex pair of an element is one edge unknown, numbered from n up.
    std::map<std::pair<int, int>, std::uint32_t> edges;
    std::size_t holders = 0;
    for (std::size_t rec = 0; rec < q.unknown.size(); ++rec) {
        const ElementFem& r = p.mesh.solverRecords.records[rec];
        for (int e = 0; e < 6; ++e) {
            const auto key = std::minmax(r.nodes[kEdgeEnds[e][0]], r.nodes[kEdgeEnds[e][1]]);
            const auto [it, fresh] = edges.try_emplace(key, q.unknown[rec][4 + e]);
            EXPECT_EQ(it->second, q.unknown[rec][4 + e]);
            (void)fresh;
        }
        holders += kQuadraticNodes;
    }
    EXPECT_EQ(q.vertices, p.mesh.vertices.size());
    EXPECT_EQ(q.unknowns, q.vertices + edges.size());
    for (const auto& [key, u] : edges) EXPECT_GE(u, q.vertices);
    EXPECT_EQ(q.entry.size(), holders);
    // On the box surface exactly where the unknown's position is on a side (|coordinate| = half).
    for (std::uint32_t i = 0; i < q.unknowns; ++i) {
        const Vec3 x = p.at[i] / MeshScale;
        const bool onBox = std::fabs(std::fabs(x.x) - 0.5) < 1e-12 ||
                           std::fabs(std::fabs(x.y) - 0.5) < 1e-12 || std::fabs(std::fabs(x.z) - 0.5) < 1e-12;
        EXPECT_EQ(q.outer[i] != 0, onBox) << i;
    }
}

TEST(QuadraticPatch, QuadraticPotentialGivesTheLoadOfItsLaplacianAndItsExactCurl) {
    PatchMesh p;
    const QuadraticNumbering& q = p.q;
    std::atomic<bool> flag{true};
    SparseMatrix k;
    const std::vector<double> one(p.mesh.solverRecords.records.size(), 1.0);
    const std::vector<std::uint8_t> none(q.unknowns, 0);
    ASSERT_TRUE(AssembleQuadraticStiffness(p.mesh, q, one, none, flag, k, nullptr));
    // int grad u . grad N_a = -int lap(u) N_a for every unknown off the box (lap U = 2 + 1 = 3); the
    // integral of N_a is -V/20 per element at a vertex, V/5 at an edge midpoint.
    std::vector<double> load(q.unknowns, 0.0);
    for (std::size_t rec = 0; rec < q.unknown.size(); ++rec) {
        const double V = p.mesh.elements[p.mesh.solverRecords.records[rec].element].determinant / 6;
        for (int a = 0; a < kQuadraticNodes; ++a) load[q.unknown[rec][a]] += -3 * V * (a < 4 ? -0.05 : 0.2);
    }
    double scale = 0, worst = 0;
    for (std::uint32_t i = 0; i < q.unknowns; ++i) {
        if (q.outer[i]) continue;
        double ku = 0;
        for (int e = 0; e < k.row[i].count(); ++e) ku += k.row[i].values[e] * U(p.at[k.row[i].indices[e]]);
        worst = std::max(worst, std::fabs(ku - load[i]));
        scale = std::max(scale, std::fabs(load[i]));
    }
    EXPECT_LT(worst, 1e-9 * scale);

    // The curl of the interpolated A at any point of an element is the exact (linear) curl.
    QuadraticSolution sol;
    sol.numbering = q;
    sol.cornerB.assign(q.unknown.size(), {});
    for (std::size_t rec = 0; rec < q.unknown.size(); ++rec) {
        const ElementFem& r = p.mesh.solverRecords.records[rec];
        std::array<Vec3, kQuadraticNodes> local;
        for (int a = 0; a < kQuadraticNodes; ++a) local[a] = A(p.at[q.unknown[rec][a]]);
        const Gradients b = {GradientOf(r, 0), GradientOf(r, 1), GradientOf(r, 2), GradientOf(r, 3)};
        for (int m = 0; m < 4; ++m)
            sol.cornerB[rec][m] = QuadraticCurlAtCorner(b, p.mesh.elements[r.element].determinant, local, m);
    }
    for (const Vec3& x : {Vec3(0.013, -0.27, 0.31), Vec3(-0.4, 0.2, -0.05), Vec3(0.33, 0.44, 0.1)}) {
        const Vec3 X = x * MeshScale;
        EXPECT_LT(Length(QuadraticFieldAtPoint(p.mesh, sol, x) - CurlA(X)), 1e-9 * Length(CurlA(X)));
    }
}

} // namespace
} // namespace fw
