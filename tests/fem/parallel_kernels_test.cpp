// The kernels on several threads: the preconditioner's sweeps with their levels shared out, and the
// blocked conjugate-gradient methods, give the same bits for every number of threads.
#include <gtest/gtest.h>

#include "fem/assembly.h"
#include "support/fem_meshes.h"
#include "linalg/solvers.h"
#include "linalg/worker_pool.h"

namespace fw {
namespace {

// The stiffness matrix of a structured box with an inner block of mu 3, its boundary rows applied.
SparseMatrix GridMatrix() {
    FemMesh mesh;
    const std::vector<double> c = test::GradedCoordinates(0.5, 0.2, 0.02);
    test::StructuredBoxMesh(mesh, c, c, c);
    test::PaintByCentroid(mesh, [](const Vec3& x) { return test::InCube(x, 0.1) ? 1 : 0; });
    const FemMaterial library[] = {{1, {}, {}}, {3, {}, {}}};
    NumberVertices(mesh);
    for (ElementFem& r : mesh.solverRecords.records) ComputeElementMatrix(mesh, r);
    const auto n = static_cast<std::uint32_t>(mesh.vertices.size());
    const IncidenceLists incidence = BuildIncidenceLists(mesh, n);
    std::atomic<bool> flag{true};
    SparseMatrix a;
    EXPECT_TRUE(AssembleStiffness(mesh, ElementMaterials(mesh, library), incidence, n, flag, a, nullptr));
    ApplyOuterBoundary(mesh, a);
    return a;
}

TEST(ParallelKernels, SharedSweepsAndBlockedSolvesGiveTheSameBits) {
    const SparseMatrix a = GridMatrix();
    const std::uint32_t n = a.rows;
    ASSERT_GT(n, 20000u);
    Preconditioner pre = BuildPreconditioner(a, kCholeskyPreconditioner, Reporter{});
    ASSERT_EQ(pre.kind, kCholeskyPreconditioner);
    std::vector<double> r(n);
    for (std::uint32_t i = 0; i < n; ++i) r[i] = std::sin(0.37 * i) + 0.1;
    const TriangularSweeps blocked = SplitFactor(pre.factor, pre.invDiag, false);
    const TriangularSweeps whole = SplitFactor(pre.factor, pre.invDiag, true);
    // Long enough levels for two threads to share them (ApplySweeps runs short ones on one thread).
    ASSERT_LT((whole.lower.levelStart.size() + whole.upper.levelStart.size()) * 32 * 2, 2 * std::size_t(n));
    std::vector<double> z1(n), z4(n);
    ApplySweeps(blocked, r.data(), z1.data());
    WorkerPool pool(2);
    ApplySweeps(whole, r.data(), z4.data(), &pool);
    EXPECT_EQ(z1, z4);

    CgSystem s;
    s.A = a;
    s.kind = pre.kind;
    s.factor = pre.factor;
    s.invDiag = pre.invDiag;
    s.b = FromDense(n, r);
    const CompiledSystem c1 = CompileSystem(s, true, false), c4 = CompileSystem(s, true, true);
    CgSystem one = s, four = s, plain1 = s, plain4 = s;
    SolvePcgBlocked(one, c1, nullptr);
    SolvePcgBlocked(four, c4, &pool);
    EXPECT_GT(one.iterations, 10);
    EXPECT_EQ(one.iterations, four.iterations);
    EXPECT_EQ(one.x.values, four.x.values);
    SolveCgBlocked(plain1, c1, nullptr);
    SolveCgBlocked(plain4, c1, &pool);
    EXPECT_EQ(plain1.iterations, plain4.iterations);
    EXPECT_EQ(plain1.x.values, plain4.x.values);
    // The blocked sums differ from the one-pass sums only in rounding.
    CgSystem serial = s;
    SolvePcg(serial, c1);
    double worst = 0, scale = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        worst = std::max(worst, std::fabs(Get(serial.x, i) - Get(one.x, i)));
        scale = std::max(scale, std::fabs(Get(serial.x, i)));
    }
    EXPECT_LT(worst, 1e-8 * scale);
}

} // namespace
} // namespace fw
