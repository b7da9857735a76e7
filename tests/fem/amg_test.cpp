// Algebraic multigrid: the preconditioned solve against the direct factor, the cycle's symmetry, thread
// independence, iteration counts that stay flat as the grid grows, the refusals and failures with their
// reasons, and the choice of preconditioner by name and size.
#include "linalg/amg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fem/solvers.h"
#include "fem/worker_pool.h"
#include "fem_meshes.h"
#include "host/recording_host.h"
#include "matrices.h"
#include "session/session.h"

namespace fw {
namespace {

// The 7-point grid Laplacian with random positive couplings (seeded), built row by row so that large
// grids stay cheap; the outer layer is held by identity rows with no entries toward them.
SparseMatrix SparseGrid(int m, unsigned seed) {
    // Vertex (i, j, k) has row (k * m + j) * m + i, so x runs fastest and m = 14 gives 2744 rows.
    const int n = m * m * m;
    auto id = [&](int i, int j, int k) { return (k * m + j) * m + i; };
    auto outer = [&](int i, int j, int k) {
        return i == 0 || j == 0 || k == 0 || i == m - 1 || j == m - 1 || k == m - 1;
    };
    // Coupling of the edge from a vertex toward +x, +y, +z.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> weight(0.5, 2.0);
    // Entry 3 * v + axis belongs to the edge leaving v toward +axis. Both ends of an edge read
    // this same entry, which is what makes the matrix symmetric.
    std::vector<double> w(3 * static_cast<std::size_t>(n));
    for (double& x : w) x = weight(rng);
    SparseMatrix a;
    a.rows = a.columns = static_cast<std::uint32_t>(n);
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                SparseVector row;
                row.length = a.columns;
                const int v = id(i, j, k);
                // The identity row has no couplings, and the interior rows leave out theirs toward
                // it, so symmetry also holds at the border.
                if (outer(i, j, k)) {
                    row.values = {1.0};
                    row.indices = {static_cast<std::uint32_t>(v)};
                    a.row.push_back(row);
                    continue;
                }
                // Neighbours in ascending index order: -z, -y, -x, self, +x, +y, +z.
                const int nb[6] = {id(i, j, k - 1), id(i, j - 1, k), id(i - 1, j, k),
                                   id(i + 1, j, k), id(i, j + 1, k), id(i, j, k + 1)};
                // The three backward couplings are stored at the lower neighbour, the three
                // forward ones at v itself.
                const double c[6] = {w[3 * nb[0] + 2], w[3 * nb[1] + 1], w[3 * nb[2]],
                                     w[3 * v],         w[3 * v + 1],     w[3 * v + 2]};
                const bool fixed[6] = {k - 1 == 0,     j - 1 == 0,     i - 1 == 0,
                                       i + 1 == m - 1, j + 1 == m - 1, k + 1 == m - 1};
                // All six couplings count, including those toward held vertices whose entries are
                // dropped. A row next to the border is therefore strictly dominant, which keeps
                // the matrix positive definite.
                double diag = 0;
                for (double x : c) diag += x;
                for (int s = 0; s < 6; ++s) {
                    // The diagonal goes in before the +x neighbour to keep the indices ascending.
                    // It has to come before the skip below, or a row whose +x neighbour is held
                    // would lose its diagonal.
                    if (s == 3) {
                        row.values.push_back(diag);
                        row.indices.push_back(static_cast<std::uint32_t>(v));
                    }
                    if (fixed[s]) continue;
                    row.values.push_back(-c[s]);
                    row.indices.push_back(static_cast<std::uint32_t>(nb[s]));
                }
                a.row.push_back(row);
            }
    return a;
}

// The stiffness matrix and the first right-hand side of a solve on a random box mesh with a magnet.
void MeshSystem(int points, SparseMatrix& a, SparseVector& b) {
    // The results leave by reference because ASSERT_TRUE needs a function that returns void. If
    // the solve doesn't complete, a and b stay as the caller passed them.
    RecordingHost host;
    Session session(host);
    Mesh& mesh = *session.mesh;
    test::RandomBoxMesh(mesh, 1.0, points, 11);
    test::PaintByCentroid(mesh, [](const Vec3& c) { return test::InCube(c, 0.3) ? 1 : 0; });
    const std::vector<FemMaterial> library = {{1.0, Vec3(), Vec3()}, {1.0, Vec3(), Vec3(0.6, 0, 0.8)}};
    SolveSettings settings;
    settings.method = 0;
    SolveStats stats;
    // Asks the driver to leave the assembled matrix and right-hand sides in stats, from which they
    // are copied below.
    stats.keepSystem = true;
    SolveDriver(mesh, library, settings, session.solver->continueFlag, Reporter{}, &stats);
    ASSERT_TRUE(stats.completed);
    a = stats.a;
    b = stats.f[0];
}

// Largest absolute difference over the largest absolute reference value, so ref needs a nonzero
// entry. For x = (1, 2.02) and ref = (1, 2) it is 0.02 / 2 = 0.01. Small entries are judged
// against the largest one, not against themselves.
double RelativeDifference(const std::vector<double>& x, const std::vector<double>& ref) {
    double d = 0, s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        d = std::max(d, std::fabs(x[i] - ref[i]));
        s = std::max(s, std::fabs(ref[i]));
    }
    return d / s;
}

// The matrix A stays unset: the multigrid solve is handed its hierarchy instead, while a caller of
// SolvePcg has to fill A in itself.
CgSystem SystemOf(const SparseVector& b, double tolerance) {
    CgSystem s;
    s.b = b;
    s.tolerance = tolerance;
    return s;
}

TEST(AmgPcg, SolvesAsTheDirectFactorToTheTolerance) {
    struct Row {
        const char* name;
        int sweeps;
        std::uint32_t coarseRows;
        std::size_t minLevels;
    };
    // A small coarseRows forces a deeper hierarchy, and minLevels checks that it did, so that the
    // solve really exercises the transfer between levels.
    const Row rows[] = {{"one sweep, many levels", 1, 40, 3}, {"two sweeps", 2, 200, 2}};
    SparseMatrix mesh, grid = SparseGrid(14, 3);
    SparseVector meshB, gridB = test::RandomVector(grid.rows, 4);
    MeshSystem(2500, mesh, meshB);
    const std::pair<const SparseMatrix*, const SparseVector*> systems[] = {{&grid, &gridB}, {&mesh, &meshB}};
    for (const auto& [a, b] : systems) {
        CholeskyFactor direct;
        ASSERT_TRUE(FactorCholesky(*a, direct, Reporter{}));
        const std::vector<double> reference = ToDense(SolveCholesky(direct, *b), a->rows);
        for (const Row& row : rows) {
            AmgOptions options;
            options.sweeps = row.sweeps;
            options.coarseRows = row.coarseRows;
            AmgHierarchy h;
            std::string failure;
            ASSERT_TRUE(BuildAmg(*a, h, failure, nullptr, options)) << failure;
            EXPECT_GE(h.levels.size(), row.minLevels) << row.name;
            // The tolerance is much tighter than the 1e-8 allowed below, since a small residual
            // can still go with a larger error in the solution when the matrix is ill conditioned.
            CgSystem s = SystemOf(*b, 1e-12);
            ASSERT_TRUE(SolveAmgPcg(s, h, nullptr, kAmgMaxIterations, failure)) << failure;
            EXPECT_LT(RelativeDifference(ToDense(s.x, a->rows), reference), 1e-8)
                << row.name << ", " << a->rows;
            // A weak preconditioner could still reach the right answer slowly; this bound catches
            // that.
            EXPECT_LT(s.iterations, 60) << row.name << ", " << a->rows;
        }
    }
}

// Conjugate gradients need a symmetric positive definite preconditioner. With M as one cycle,
// symmetry means v.Mu = u.Mv, and positivity means u.Mu > 0, both tried on random vectors.
TEST(AmgHierarchy, CycleIsSymmetricAndPositive) {
    SparseMatrix a;
    SparseVector unused;
    MeshSystem(2500, a, unused);
    AmgOptions options;
    options.coarseRows = 60;
    AmgHierarchy h;
    std::string failure;
    ASSERT_TRUE(BuildAmg(a, h, failure, nullptr, options)) << failure;
    // With at least three levels the cycle passes through one that is neither the finest nor the
    // coarsest.
    ASSERT_GE(h.levels.size(), 3u);
    const std::uint32_t n = a.rows;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::vector<double> u = ToDense(test::RandomVector(n, seed), n),
                                  v = ToDense(test::RandomVector(n, seed + 10), n);
        std::vector<double> mu(n), mv(n);
        ApplyAmg(h, u.data(), mu.data());
        ApplyAmg(h, v.data(), mv.data());
        double vMu = 0, uMv = 0, uMu = 0, scale = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            vMu += v[i] * mu[i];
            uMv += u[i] * mv[i];
            uMu += u[i] * mu[i];
            // Sums magnitudes, so that the tolerance follows the rounding error of the products
            // even when the signed sum nearly cancels.
            scale += std::fabs(v[i] * mu[i]);
        }
        EXPECT_NEAR(vMu, uMv, 1e-12 * scale) << seed;
        EXPECT_GT(uMu, 0) << seed;
    }
}

// Exact equality is meant: sums added in an order that depended on the thread count would round
// differently and fail here.
TEST(AmgPcg, SameBitsOnAnyNumberOfThreads) {
    SparseMatrix a;
    SparseVector b;
    MeshSystem(2500, a, b);
    AmgOptions options;
    options.coarseRows = 60;
    std::vector<std::vector<double>> solutions, coarseValues;
    std::vector<int> iterations;
    for (int threads : {1, 2, 5}) {
        WorkerPool pool(threads);
        AmgHierarchy h;
        std::string failure;
        ASSERT_TRUE(BuildAmg(a, h, failure, &pool, options)) << failure;
        CgSystem s = SystemOf(b, 1e-8);
        ASSERT_TRUE(SolveAmgPcg(s, h, &pool, kAmgMaxIterations, failure)) << failure;
        solutions.push_back(ToDense(s.x, a.rows));
        // The coarsest matrix is the product of the whole setup, so comparing it tells a
        // difference in the build from one in the solve.
        coarseValues.push_back(h.levels.back().a.value);
        iterations.push_back(s.iterations);
    }
    for (std::size_t k = 1; k < solutions.size(); ++k) {
        EXPECT_EQ(solutions[k], solutions[0]) << k;
        EXPECT_EQ(coarseValues[k], coarseValues[0]) << k;
        EXPECT_EQ(iterations[k], iterations[0]) << k;
    }
}

TEST(AmgPcg, IterationsStayFlatAsTheGridGrowsWhereIncompleteCholeskysGrow) {
    struct Count {
        int amg = 0, ic = 0;
    };
    // Solves one grid with both preconditioners, on the same matrix, right-hand side and
    // tolerance, so that the counts can be compared. It uses EXPECT_TRUE because the ASSERT forms
    // can't be used in a lambda that returns a value.
    auto count = [](int m) {
        const SparseMatrix a = SparseGrid(m, 7);
        const SparseVector b = test::RandomVector(a.rows, 8);
        Count c;
        AmgOptions options;
        options.coarseRows = 100;
        AmgHierarchy h;
        std::string failure;
        EXPECT_TRUE(BuildAmg(a, h, failure, nullptr, options)) << failure;
        CgSystem s = SystemOf(b, 1e-8);
        EXPECT_TRUE(SolveAmgPcg(s, h, nullptr, kAmgMaxIterations, failure)) << failure;
        c.amg = s.iterations;
        Preconditioner pre = BuildPreconditioner(a, kCholeskyPreconditioner, Reporter{});
        CgSystem ic = SystemOf(b, 1e-8);
        ic.A = a;
        ic.kind = pre.kind;
        ic.factor = std::move(pre.factor);
        ic.invDiag = std::move(pre.invDiag);
        SolvePcg(ic);
        c.ic = ic.iterations;
        return c;
    };
    const Count small = count(10), large = count(32); // 1000 and 32768 unknowns
    EXPECT_LE(large.amg, small.amg + 4) << small.amg << " -> " << large.amg;
    // Incomplete Cholesky's count grows roughly with the grid's side, here 3.2 times longer, so a
    // factor of two leaves a margin. Without this check the flat multigrid count could just mean
    // that both grids were easy.
    EXPECT_GT(large.ic, 2 * small.ic) << small.ic << " -> " << large.ic; // the sizes are far enough apart
}

TEST(BuildAmg, RefusesWithTheReason) {
    struct Row {
        const char* name;
        SparseMatrix a;
        std::string reason;
        int maxLevels = 25;
        double maxComplexity = 3.0;
    };
    // Row 0 is a corner of the grid and so an identity row; negated, its diagonal is -1, the value
    // that the expected message names.
    SparseMatrix negative = SparseGrid(5, 1);
    for (SparseVector& r : negative.row)
        for (double& v : r.values) v = -v;
    // The indefinite matrix has a positive diagonal but eigenvalues 3 and -1, so it passes the
    // diagonal checks and fails only at the coarsest level. One allowed level leaves all 14 * 14 *
    // 14 = 2744 rows uncoarsened. A complexity limit of 1.01 leaves almost no room for coarse
    // entries, and its reason ends at "1." so that the remaining digits aren't pinned. The 25
    // repeats the default just to reach the last field.
    Row rows[] = {
        {"not square", test::FromRows({{1, 0, 0}, {0, 1, 0}}), "not square"},
        {"zero diagonal", test::FromRows({{1, 0}, {0, 0}}), "diagonal entry 1 is 0"},
        {"negative definite", negative, "diagonal entry 0 is -1"},
        {"indefinite", test::FromRows({{1, 2}, {2, 1}}), "the coarsest level is not positive definite"},
        {"too few levels", SparseGrid(14, 1), "the coarsest level keeps 2744 rows", 1},
        {"too dense", SparseGrid(14, 1), "the coarse levels grow too dense (operator complexity 1.", 25,
         1.01},
    };
    for (const Row& row : rows) {
        AmgOptions options;
        options.maxLevels = row.maxLevels;
        options.maxComplexity = row.maxComplexity;
        AmgHierarchy h;
        std::string failure;
        EXPECT_FALSE(BuildAmg(row.a, h, failure, nullptr, options)) << row.name;
        // Matches a part of the message, so the wording around the reason may change.
        EXPECT_NE(failure.find(row.reason), std::string::npos) << row.name << ": " << failure;
    }
}

TEST(AmgPcg, StopsWithTheReasonAtTheIterationLimitOrAValueThatIsNotFinite) {
    const SparseMatrix a = SparseGrid(12, 2);
    AmgOptions options;
    options.coarseRows = 50;
    AmgHierarchy h;
    std::string failure;
    ASSERT_TRUE(BuildAmg(a, h, failure, nullptr, options)) << failure;

    // Three iterations can't reach 1e-14 on this grid, so the limit is what ends the solve.
    CgSystem limited = SystemOf(test::RandomVector(a.rows, 5), 1e-14);
    EXPECT_FALSE(SolveAmgPcg(limited, h, nullptr, 3, failure));
    EXPECT_EQ(limited.iterations, 3);
    EXPECT_NE(failure.find("no convergence in 3 iterations"), std::string::npos) << failure;

    std::vector<double> nan(a.rows, 1.0);
    // Row 864 of 1728 is vertex (0, 0, 6), on the outer layer and coupled to no other row. The NaN
    // still reaches the solve's scalars through the inner products over all rows.
    nan[a.rows / 2] = std::nan("");
    CgSystem broken = SystemOf(FromDense(a.rows, nan), 1e-8);
    // Drops the first solve's message, so the check below can't be met by old text.
    failure.clear();
    EXPECT_FALSE(SolveAmgPcg(broken, h, nullptr, kAmgMaxIterations, failure));
    EXPECT_NE(failure.find("stopped being finite"), std::string::npos) << failure;
}

TEST(Preconditioner, ChoiceByNameAndSize) {
    struct Name {
        const char* text;
        bool ok;
        int setting;
    };
    // Letter case doesn't matter, but the whole text must match: a trailing space, an empty string
    // or an extra letter is refused. The -7 shows that a refused name leaves the caller's setting
    // as it was.
    const Name names[] = {{"IC", true, kCholeskyPreconditioner},
                          {"amg", true, kAmgPreconditioner},
                          {"Auto", true, kAutoPreconditioner},
                          {"AMG ", false, -7},
                          {"", false, -7},
                          {"ICC", false, -7}};
    for (const Name& n : names) {
        int setting = -7;
        EXPECT_EQ(ParsePreconditionerName(n.text, setting), n.ok) << n.text;
        EXPECT_EQ(setting, n.setting) << n.text;
    }
    struct Size {
        int setting;
        std::uint32_t rows;
        int chosen;
    };
    // The automatic choice switches exactly at kAmgAutoRows, which itself already gets multigrid.
    // A preconditioner asked for by name is kept at any size tried, even multigrid for 10 rows.
    const Size sizes[] = {{kAutoPreconditioner, kAmgAutoRows - 1, kCholeskyPreconditioner},
                          {kAutoPreconditioner, kAmgAutoRows, kAmgPreconditioner},
                          {kCholeskyPreconditioner, 100000000, kCholeskyPreconditioner},
                          {kAmgPreconditioner, 10, kAmgPreconditioner},
                          {kDiagonalPreconditioner, 100000000, kDiagonalPreconditioner}};
    for (const Size& s : sizes)
        EXPECT_EQ(ChoosePreconditioner(s.setting, s.rows), s.chosen) << s.setting << " " << s.rows;
}

} // namespace
} // namespace fw
