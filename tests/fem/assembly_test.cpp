// Element matrices and assembly: the lone tetrahedron's coefficients, products, matrix and forcing;
// independence of the slot order; the boundary rows; the connection check; the patch test of B.
#include "fem/assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fem/solve_driver.h"
#include "support/fem_meshes.h"
#include "host/recording_host.h"
#include "linalg/worker_pool.h"

namespace fw {
namespace {

const std::array<Vec3, 4> kUnit = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};

struct Prepared {
    IncidenceLists incidence;
    std::vector<FemMaterial> materials;
    std::uint32_t n = 0;
};

Prepared Prepare(FemMesh& mesh, std::span<const FemMaterial> library) {
    Prepared p;
    NumberVertices(mesh);
    for (ElementFem& r : mesh.solverRecords.records) ComputeElementMatrix(mesh, r);
    p.n = static_cast<std::uint32_t>(mesh.vertices.size());
    p.incidence = BuildIncidenceLists(mesh, p.n);
    p.materials = ElementMaterials(mesh, library);
    return p;
}

TEST(ElementMatrix, UnitTetrahedronValuesMatrixAndMagnetisationForcing) {
    FemMesh mesh;
    const ElementId e = test::SingleTetrahedron(mesh, kUnit);
    CreateElementFem(mesh, e);
    AssignElementMaterial(mesh, e, 0);
    const FemMaterial library[] = {{1.0, {}, {0, 0, 1}}};
    Prepared p = Prepare(mesh, library);
    const ElementFem& r = *SolverRecordOf(mesh, e);
    EXPECT_EQ(mesh.elements[e].determinant, 1.0);
    EXPECT_EQ(r.nodes, (std::array<std::int32_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(r.vertexSlots, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    const double a[4] = {1, 0, 0, 0};
    const Vec3 b[4] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ConstantOf(r, k), a[k]) << k;
        EXPECT_EQ(GradientOf(r, k), b[k]) << k;
    }
    const std::array<double, 10> s = {3, -1, -1, -1, 1, 0, 0, 1, 0, 1};
    EXPECT_EQ(r.products, s);

    std::atomic<bool> flag{true};
    SparseMatrix m;
    ASSERT_TRUE(AssembleStiffness(mesh, p.materials, p.incidence, p.n, flag, m, nullptr));
    for (int k = 0; k < 4; ++k) {
        double rowSum = 0;
        for (int l = 0; l < 4; ++l) {
            EXPECT_DOUBLE_EQ(Get(m.row[static_cast<std::size_t>(k)], static_cast<std::uint32_t>(l)),
                             ProductOf(r, k, l) / 6.0);
            rowSum += Get(m.row[static_cast<std::size_t>(k)], static_cast<std::uint32_t>(l));
        }
        EXPECT_NEAR(rowSum, 0.0, 1e-15);
    }
    // Zero products are not stored: vertex 1 and 2 do not couple.
    EXPECT_EQ(m.row[1].count(), 2);

    const std::array<SparseVector, 3> f = AssembleForcing(mesh, p.materials, p.incidence, p.n, nullptr);
    const double R = 1.2566370614e-6 / 6;
    const std::vector<double> fx = ToDense(f[0], 4), fy = ToDense(f[1], 4);
    EXPECT_EQ(fx, (std::vector<double>{R, 0, -R, 0}));
    EXPECT_EQ(fy, (std::vector<double>{-R, R, 0, 0}));
    EXPECT_TRUE(f[2].empty()); // M along z gives no z forcing
}

TEST(ElementMatrix, CoefficientsDependOnlyOnVerticesAndIndices) {
    // Four vertices of a general element, given to the element in every slot order; each vertex keeps
    // its solver index.
    const std::array<Vec3, 4> pts = {Vec3(1200, -300, 55), Vec3(2100, 400, -90), Vec3(1500, 1300, 210),
                                     Vec3(1650, 350, 1400)};
    const int index[4] = {7, 2, 9, 4};
    std::array<int, 4> order = {0, 1, 2, 3};
    std::optional<ElementFem> first;
    do {
        FemMesh mesh;
        std::array<Vec3, 4> given;
        for (int i = 0; i < 4; ++i) given[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(order[i])];
        const ElementId e = test::SingleTetrahedron(mesh, given);
        for (std::size_t v = 0; v < 4; ++v)
            for (int i = 0; i < 4; ++i)
                if (mesh.vertices[v].position == pts[static_cast<std::size_t>(i)]) mesh.vertices[v].solverIndex = index[i];
        CreateElementFem(mesh, e);
        ElementFem& r = *SolverRecordOf(mesh, e);
        ComputeElementMatrix(mesh, r);
        EXPECT_EQ(r.nodes, (std::array<std::int32_t, 4>{2, 4, 7, 9}));
        // lambda_k is 1 at its own vertex and 0 at the others, for the positive determinant.
        const double det = mesh.elements[e].determinant;
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j) {
                const Vec3& P = mesh.vertices[static_cast<std::size_t>(mesh.elements[e].v[r.vertexSlots[static_cast<std::size_t>(j)]])].position;
                EXPECT_NEAR((ConstantOf(r, k) + Dot(GradientOf(r, k), P)) / det, k == j ? 1.0 : 0.0, 1e-12);
            }
        if (!first) first = r;
        EXPECT_EQ(r.coefficients, first->coefficients);
        EXPECT_EQ(r.products, first->products);
    } while (std::next_permutation(order.begin(), order.end()));
}

class BoxMesh : public ::testing::Test {
  protected:
    RecordingHost host;
    FemMesh mesh{Reporter{&host, nullptr}};
    const std::vector<FemMaterial> library = {{1, {}, {}}, {1, {0, 0, 1e6}, {0, 0, 795774.7154822217}}};

    void SetUp() override {
        test::RandomBoxMesh(mesh, 1.0, 800, 11);
        test::PaintByCentroid(mesh, [](const Vec3& c) { return test::InCube(c, 0.4) ? 1 : 0; });
    }
};

TEST_F(BoxMesh, OuterBoundaryRowsAndColumnsAreUnit) {
    Prepared p = Prepare(mesh, library);
    std::atomic<bool> flag{true};
    SparseMatrix a;
    ASSERT_TRUE(AssembleStiffness(mesh, p.materials, p.incidence, p.n, flag, a, nullptr));
    ApplyOuterBoundary(mesh, a);
    EXPECT_TRUE(CheckConnections(a, flag, Reporter{}));
    std::vector<bool> outer(p.n, false);
    int outerCount = 0;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
        if (IsOuterBoundaryVertex(mesh, static_cast<VertexId>(v)))
            outer[static_cast<std::size_t>(mesh.vertices[v].solverIndex)] = true, ++outerCount;
    EXPECT_EQ(outerCount, 8); // the corners: random points all lie inside
    for (std::uint32_t i = 0; i < p.n; ++i) {
        const SparseVector& row = a.row[i];
        if (outer[i]) {
            EXPECT_EQ(row.indices, std::vector<std::uint32_t>{i});
            EXPECT_EQ(row.values, std::vector<double>{1.0});
            continue;
        }
        for (int t = 0; t < row.count(); ++t) {
            const std::uint32_t j = row.indices[static_cast<std::size_t>(t)];
            EXPECT_FALSE(outer[j]) << "row " << i << " stores column " << j;
            EXPECT_EQ(row.values[static_cast<std::size_t>(t)], Get(a.row[j], i)); // symmetric
        }
        EXPECT_GT(Get(row, i), 0.0);
    }
    // Forcing is zero at the box: the elements at the corners are air here, and the outer rows are
    // zeroed whatever the material.
    std::vector<FemMaterial> allCurrent(p.materials.size(), library[1]);
    const auto f = AssembleForcing(mesh, allCurrent, p.incidence, p.n, nullptr);
    for (std::uint32_t i = 0; i < p.n; ++i)
        if (outer[i]) {
            EXPECT_EQ(Get(f[2], i), 0.0);
        }
    EXPECT_GT(f[2].count(), 0);
}

TEST_F(BoxMesh, AssemblyIsTheSameOnAnyNumberOfThreads) {
    Prepared p = Prepare(mesh, library);
    std::atomic<bool> flag{true};
    SparseMatrix one, many;
    ASSERT_TRUE(AssembleStiffness(mesh, p.materials, p.incidence, p.n, flag, one, nullptr));
    WorkerPool pool(5);
    ASSERT_TRUE(AssembleStiffness(mesh, p.materials, p.incidence, p.n, flag, many, &pool));
    for (std::uint32_t i = 0; i < p.n; ++i) {
        EXPECT_EQ(one.row[i].indices, many.row[i].indices);
        EXPECT_EQ(one.row[i].values, many.row[i].values);
    }
    const auto f1 = AssembleForcing(mesh, p.materials, p.incidence, p.n, nullptr);
    const auto f5 = AssembleForcing(mesh, p.materials, p.incidence, p.n, &pool);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(f1[static_cast<std::size_t>(c)].values, f5[static_cast<std::size_t>(c)].values);
}

TEST_F(BoxMesh, ClearedFlagStopsTheAssembly) {
    Prepared p = Prepare(mesh, library);
    std::atomic<bool> flag{false};
    SparseMatrix a;
    EXPECT_FALSE(AssembleStiffness(mesh, p.materials, p.incidence, p.n, flag, a, nullptr));
}

TEST_F(BoxMesh, CurrentLoadIsMuZeroJVolumeOverFour) {
    // The load summed over all vertices (none on the box excluded: the box corners touch only air) is
    // mu0 J times the current-carrying volume, in the units where B = curl A comes out in tesla:
    // sum F = mu0 J V_mesh / MeshScale with a script unit of one metre.
    Prepared p = Prepare(mesh, library);
    const auto f = AssembleForcing(mesh, p.materials, p.incidence, p.n, nullptr);
    double volume = 0;
    for (const ElementFem& r : mesh.solverRecords.records)
        if (r.material == 1) volume += mesh.elements[r.element].determinant / 6;
    double sum = 0;
    for (double v : f[2].values) sum += v;
    EXPECT_NEAR(sum, 1.2566370614e-6 * 1e6 * volume / MeshScale, 1e-9 * sum);
    // Metres x 10^exponent / applicationUnits: millimetre script units scale the load by 1/1000.
    mesh.exponent = -3;
    const auto g = AssembleForcing(mesh, p.materials, p.incidence, p.n, nullptr);
    double sumMm = 0;
    for (double v : g[2].values) sumMm += v;
    EXPECT_NEAR(sumMm, sum / 1000, 1e-9 * sum);
}

TEST_F(BoxMesh, ConnectionErrorNamesTheEmptyRow) {
    AddVertex(mesh, Vec3(1, 2, 3)); // in no element
    Prepared p = Prepare(mesh, library);
    std::atomic<bool> flag{true};
    SparseMatrix a;
    ASSERT_TRUE(AssembleStiffness(mesh, p.materials, p.incidence, p.n, flag, a, nullptr));
    ApplyOuterBoundary(mesh, a);
    EXPECT_FALSE(CheckConnections(a, flag, mesh.reporter));
    EXPECT_FALSE(flag);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, Format("FEM: Stiffness matrix connection error;\nVertex: %u", p.n - 1));
    EXPECT_EQ(host.messages()[0].caption, "Fluxwise");
    EXPECT_EQ(host.messages()[0].icon, Icon::Error);
}

TEST_F(BoxMesh, LinearPotentialGivesItsConstantCurlExactly) {
    // A = B0 x X / 2 has curl B0; every element and every vertex must reproduce it.
    Prepared p = Prepare(mesh, library);
    const Vec3 B0(0.3, -1.2, 0.7);
    std::vector<double> ax(p.n), ay(p.n), az(p.n);
    for (const MeshVertex& v : mesh.vertices) {
        const Vec3 A = Cross(B0, v.position) * 0.5;
        const auto i = static_cast<std::size_t>(v.solverIndex);
        ax[i] = A.x, ay[i] = A.y, az[i] = A.z;
    }
    ComputeElementB(mesh, ax.data(), ay.data(), az.data());
    ComputeVertexB(mesh, p.incidence);
    for (const ElementFem& r : mesh.solverRecords.records)
        EXPECT_LT(Length(r.B - B0), 1e-9) << r.element;
    for (const MeshVertex& v : mesh.vertices) EXPECT_LT(Length(v.nodalValue - B0), 1e-9);
}

} // namespace
} // namespace fw
