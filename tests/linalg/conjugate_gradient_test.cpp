// The conjugate-gradient methods: the compressed kernels against the record-form reference (same
// iterations, same bits), the stopping rules, the zero right-hand side, the continue flag and the
// iteration bound.
#include <gtest/gtest.h>

#include <cmath>

#include "linalg/solvers.h"
#include "linalg/worker_pool.h"
#include "matrices.h"

namespace fw {
namespace {

using test::FromRows;
using test::Vec;

double RelativeResidual(const CgSystem& s) {
    std::vector<double> ax = ToDense(MatrixTimesVector(s.A, s.x), s.A.rows), b = ToDense(s.b, s.A.rows);
    double rr = 0, bb = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        rr += (b[i] - ax[i]) * (b[i] - ax[i]);
        bb += b[i] * b[i];
    }
    return std::sqrt(rr / bb);
}

CgSystem System(const SparseMatrix& a, const SparseVector& b, int kind, double tol) {
    CgSystem s;
    s.A = a;
    s.b = b;
    s.tolerance = tol;
    s.kind = kind;
    if (kind >= 0) {
        Preconditioner p = BuildPreconditioner(a, kind, Reporter{});
        s.kind = p.kind;
        s.factor = std::move(p.factor);
        s.invDiag = std::move(p.invDiag);
    }
    return s;
}

// Runs the kernel and the reference on copies and returns the kernel's result after checking that
// both did the same iterations and produced the same numbers.
CgSystem SolveBoth(const CgSystem& s, bool preconditioned) {
    CgSystem fast = s, ref = s;
    if (preconditioned) {
        SolvePcg(fast);
        SolvePcgReference(ref);
    } else {
        SolveCg(fast);
        SolveCgReference(ref);
    }
    EXPECT_EQ(fast.iterations, ref.iterations);
    EXPECT_EQ(ToDense(fast.x, s.A.rows), ToDense(ref.x, s.A.rows));
    return fast;
}

SparseMatrix Chain(int n) {
    // A 1D stiffness chain with identity end rows: needs many iterations without a good preconditioner.
    std::vector<std::vector<double>> rows(n, std::vector<double>(n, 0.0));
    for (int i = 1; i + 1 < n; ++i) {
        rows[i][i] = 2.0 + 0.001 * i;
        if (i > 1) rows[i][i - 1] = -1.0;
        if (i + 2 < n) rows[i][i + 1] = -1.0;
    }
    rows[0][0] = rows[n - 1][n - 1] = 1.0;
    return FromRows(rows);
}

struct Case {
    const char* name;
    SparseMatrix a;
    SparseVector b;
    int kind;
    double tol;
    int minIterations; // the case is meant to pass the fresh residuals at 50, 100, ...
};

TEST(ConjugateGradient, KernelsMatchTheReferenceBitForBit) {
    SparseMatrix grid = test::GridMatrix(9, 8, 7, 11);
    SparseMatrix chain = Chain(240);
    const std::vector<Case> cases = {
        {"grid, Cholesky", grid, test::RandomVector(grid.rows, 1), kCholeskyPreconditioner, 1e-6, 5},
        {"grid, Cholesky, tight", grid, test::RandomVector(grid.rows, 2), kCholeskyPreconditioner, 1e-12, 5},
        {"grid, diagonal", grid, test::RandomVector(grid.rows, 3), kDiagonalPreconditioner, 1e-8, 5},
        {"grid, none", grid, test::RandomVector(grid.rows, 4), -1, 1e-8, 5},
        {"grid, sparse b", grid, test::RandomVector(grid.rows, 5, 0.05), kCholeskyPreconditioner, 1e-8, 5},
        {"chain, diagonal", chain, test::RandomVector(chain.rows, 6), kDiagonalPreconditioner, 1e-10, 51},
        {"chain, Cholesky", chain, test::RandomVector(chain.rows, 7), kCholeskyPreconditioner, 1e-10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CgSystem s = System(c.a, c.b, c.kind, c.tol);
        CgSystem pcg = SolveBoth(s, true);
        EXPECT_GE(pcg.iterations, c.minIterations);
        EXPECT_LT(RelativeResidual(pcg), 1000 * c.tol);
        CgSystem cg = SolveBoth(s, false);
        EXPECT_LT(RelativeResidual(cg), 1000 * c.tol);
    }
}

TEST(ConjugateGradient, CompiledFormsServeSeveralRightHandSides) {
    SparseMatrix grid = test::GridMatrix(7, 6, 5, 8);
    CgSystem s = System(grid, SparseVector{}, kCholeskyPreconditioner, 1e-9);
    const CompiledSystem pcg = CompileSystem(s), cg = CompileSystem(s, false);
    ASSERT_TRUE(pcg.usable);
    for (unsigned seed : {20u, 21u, 22u}) {
        CgSystem fast = s, ref = s;
        fast.b = ref.b = test::RandomVector(grid.rows, seed);
        SolvePcg(fast, pcg);
        SolvePcgReference(ref);
        EXPECT_EQ(fast.iterations, ref.iterations);
        EXPECT_EQ(ToDense(fast.x, grid.rows), ToDense(ref.x, grid.rows));
        fast.x = ref.x = SparseVector{};
        SolveCg(fast, cg);
        SolveCgReference(ref);
        EXPECT_EQ(fast.iterations, ref.iterations);
        EXPECT_EQ(ToDense(fast.x, grid.rows), ToDense(ref.x, grid.rows));
    }
}

TEST(ConjugateGradient, StartsFromTheGivenX) {
    SparseMatrix grid = test::GridMatrix(6, 6, 6, 5);
    CgSystem s = System(grid, test::RandomVector(grid.rows, 8), kCholeskyPreconditioner, 1e-9);
    s.x = test::RandomVector(grid.rows, 9, 0.3);
    SolveBoth(s, true);
    SolveBoth(s, false);
}

TEST(ConjugateGradient, StoppingRulesCompareWithTheInitialProduct) {
    // A = ((2,1),(1,2)), b = (1,0): after one step r = (0,-1/2), so r.r / r0.r0 = 1/4 (and r.z / r0.z0
    // = 1/4 with the diagonal preconditioner): tol 0.5 stops there (equality counts), 0.49 goes on.
    SparseMatrix a = FromRows({{2, 1}, {1, 2}});
    SparseVector b = Vec({1, 0});
    for (bool preconditioned : {true, false}) {
        SCOPED_TRACE(preconditioned ? "pcg" : "cg");
        CgSystem one = SolveBoth(System(a, b, kDiagonalPreconditioner, 0.5), preconditioned);
        EXPECT_EQ(one.iterations, 1);
        EXPECT_EQ(ToDense(one.x, 2), (std::vector<double>{0.5, 0}));
        CgSystem two = SolveBoth(System(a, b, kDiagonalPreconditioner, 0.49), preconditioned);
        EXPECT_EQ(two.iterations, 2);
        EXPECT_NEAR(Get(two.x, 0), 2.0 / 3, 1e-15);
        EXPECT_NEAR(Get(two.x, 1), -1.0 / 3, 1e-15);
    }
}

TEST(ConjugateGradient, DiagonalMatrixConvergesInOneIteration) {
    SparseMatrix a = FromRows({{4, 0, 0}, {0, 0.5, 0}, {0, 0, 3}});
    SparseVector b = Vec({1, 2, 3});
    for (int kind : {kCholeskyPreconditioner, kDiagonalPreconditioner}) {
        CgSystem s = SolveBoth(System(a, b, kind, 1e-6), true);
        EXPECT_EQ(s.iterations, 1);
        std::vector<double> x = ToDense(s.x, 3);
        EXPECT_DOUBLE_EQ(x[0], 0.25);
        EXPECT_DOUBLE_EQ(x[1], 4);
        EXPECT_DOUBLE_EQ(x[2], 1);
    }
}

TEST(ConjugateGradient, RightHandSideWithoutEntriesLeavesXEmpty) {
    SparseMatrix grid = test::GridMatrix(5, 5, 5, 2);
    for (int kind : {kCholeskyPreconditioner, kDiagonalPreconditioner, -1})
        for (bool preconditioned : {true, false}) {
            CgSystem s = SolveBoth(System(grid, SparseVector{}, kind, 1e-6), preconditioned);
            EXPECT_EQ(s.iterations, 1);
            EXPECT_TRUE(s.x.empty());
        }
}

TEST(ConjugateGradient, ZeroRightHandSideWithStoredZerosGivesZero) {
    // The 0/0 step factor is taken as 0, so stored zeros do not turn into NaN.
    SparseMatrix grid = test::GridMatrix(5, 5, 5, 2);
    SparseVector b = FromArrays(grid.rows, std::vector<double>{0, 0}, std::vector<std::uint32_t>{31, 62});
    for (int kind : {kCholeskyPreconditioner, kDiagonalPreconditioner})
        for (bool preconditioned : {true, false}) {
            CgSystem s = SolveBoth(System(grid, b, kind, 1e-6), preconditioned);
            EXPECT_EQ(s.iterations, 1);
            for (double v : s.x.values) EXPECT_EQ(v, 0.0);
        }
}

TEST(ConjugateGradient, NonFiniteValuesFollowTheStoredEntries) {
    // Row 1 has no diagonal, so the diagonal preconditioner stores infinity there; r never stores index
    // 1, so the element-wise product never meets it. Dense arithmetic would give inf * 0 = NaN.
    SparseMatrix a;
    a.rows = a.columns = 2;
    a.row = {Vec({1, 0}), SparseVector{2, {}, {}}};
    CgSystem s = System(a, Vec({1, 0}), kDiagonalPreconditioner, 1e-6);
    ASSERT_EQ(Get(s.invDiag, 1), INFINITY);
    CgSystem r = SolveBoth(s, true);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(ToDense(r.x, 2), (std::vector<double>{1, 0}));
}

TEST(ConjugateGradient, ClearedContinueFlagStopsAfterTheCurrentIteration) {
    SparseMatrix grid = test::GridMatrix(7, 7, 7, 4);
    std::atomic<bool> go{false};
    for (bool preconditioned : {true, false}) {
        CgSystem s = System(grid, test::RandomVector(grid.rows, 12), kCholeskyPreconditioner, 1e-10);
        s.continueFlag = &go;
        CgSystem stopped = SolveBoth(s, preconditioned);
        EXPECT_EQ(stopped.iterations, 1);
        EXPECT_FALSE(stopped.x.empty());
        std::atomic<bool> on{true};
        s.continueFlag = &on;
        EXPECT_GT(SolveBoth(s, preconditioned).iterations, 1);
    }
}

// Every method stops after maxIterations when it has not converged by then and says so (stalled); a
// bound it does not reach changes nothing.
TEST(ConjugateGradient, IterationBoundStopsAStagnatingSolve) {
    const SparseMatrix chain = Chain(240);
    WorkerPool pool(3);
    using Solve = void (*)(CgSystem&, const CompiledSystem&, WorkerPool*);
    const struct Method {
        const char* name;
        bool preconditioned;
        Solve solve;
    } methods[] = {
        {"pcg", true, [](CgSystem& s, const CompiledSystem& c, WorkerPool*) { SolvePcg(s, c); }},
        {"cg", false, [](CgSystem& s, const CompiledSystem& c, WorkerPool*) { SolveCg(s, c); }},
        {"pcg reference", true,
         [](CgSystem& s, const CompiledSystem&, WorkerPool*) { SolvePcgReference(s); }},
        {"cg reference", false, [](CgSystem& s, const CompiledSystem&, WorkerPool*) { SolveCgReference(s); }},
        {"pcg blocked", true,
         [](CgSystem& s, const CompiledSystem& c, WorkerPool* p) { SolvePcgBlocked(s, c, p); }},
        {"cg blocked", false,
         [](CgSystem& s, const CompiledSystem& c, WorkerPool* p) { SolveCgBlocked(s, c, p); }},
    };
    for (const Method& m : methods) {
        const CgSystem base =
            System(chain, test::RandomVector(chain.rows, 5), kDiagonalPreconditioner, 1e-12);
        const CompiledSystem compiled = CompileSystem(base, m.preconditioned);
        CgSystem free = base;
        m.solve(free, compiled, &pool);
        ASSERT_GT(free.iterations, 60) << m.name;
        EXPECT_FALSE(free.stalled) << m.name;

        // Bounded below what it needs: it stops there, stalled, short of the tolerance.
        CgSystem bounded = base;
        bounded.maxIterations = 60;
        m.solve(bounded, compiled, &pool);
        EXPECT_EQ(bounded.iterations, 60) << m.name;
        EXPECT_TRUE(bounded.stalled) << m.name;
        EXPECT_GT(RelativeResidual(bounded), 1e-9) << m.name;

        // A bound above what it needs changes nothing, bit for bit.
        CgSystem roomy = base;
        roomy.maxIterations = free.iterations + 1;
        m.solve(roomy, compiled, &pool);
        EXPECT_EQ(roomy.iterations, free.iterations) << m.name;
        EXPECT_FALSE(roomy.stalled) << m.name;
        EXPECT_EQ(ToDense(roomy.x, chain.rows), ToDense(free.x, chain.rows)) << m.name;
        // Exactly at what it needs it converges on its last iteration: not stalled.
        CgSystem exact = base;
        exact.maxIterations = free.iterations;
        m.solve(exact, compiled, &pool);
        EXPECT_FALSE(exact.stalled) << m.name;
        EXPECT_EQ(ToDense(exact.x, chain.rows), ToDense(free.x, chain.rows)) << m.name;
    }
}

} // namespace
} // namespace fw
