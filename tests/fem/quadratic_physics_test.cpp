// The quadratic solve against independent references, beside the linear solve on the same mesh: the
// uniformly magnetised cube (closed-form charge field plus mu0 M inside) and the current bar in the
// grounded box (series solution) on structured meshes whose element faces follow the device's faces,
// the bar once more through the reduced scalar potential, and the magnetised sphere of recoil
// permeability 10 built by script (closed form). Also: Break ends the quadratic solve as it ends the linear.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "fem/quadratic_solve.h"
#include "fem/solve_driver.h"
#include "support/fem_meshes.h"
#include "support/field_references.h"
#include "linalg/amg.h"
#include "script/script_fixture.h"
#include "solve_test_host.h"
#include "sphere_device.h"
#include "model/units.h"

namespace fw {
namespace {

struct Point {
    Vec3 x;
    Vec3 reference;
};

// Largest |B - Bref| / |Bref| over the points.
double WorstError(const std::vector<Point>& points, const std::function<Vec3(const Vec3&)>& field) {
    double worst = 0;
    for (const Point& p : points)
        worst = std::max(worst, Length(field(p.x) - p.reference) / Length(p.reference));
    return worst;
}

// The worst errors of each order over each set of points.
struct Errors {
    std::vector<double> linear, quadratic;
};

// Solves the painted mesh with both orders (the linear one first, then the quadratic one on the same
// mesh) and measures both on every set of points.
Errors SolveBoth(FemMesh& mesh, const std::vector<FemMaterial>& library,
                 const std::vector<std::vector<Point>>& sets, int expectedFormulation) {
    SolveSettings settings;
    settings.convergence = 1e-10;
    std::atomic<bool> flag{true};
    SolveStats linear, quadratic;
    EXPECT_TRUE(SolveDriver(mesh, library, settings, flag, Reporter{}, &linear));
    Errors e;
    for (const auto& points : sets)
        e.linear.push_back(WorstError(points, [&](const Vec3& x) { return test::FieldAt(mesh, x); }));
    QuadraticSolution sol;
    EXPECT_TRUE(SolveQuadratic(mesh, library, settings, flag, Reporter{}, sol, &quadratic));
    EXPECT_EQ(quadratic.formulation, expectedFormulation);
    for (const auto& points : sets)
        e.quadratic.push_back(
            WorstError(points, [&](const Vec3& x) { return QuadraticFieldAtPoint(mesh, sol, x); }));
    std::printf(
        "  %u elements; linear %u unknowns, quadratic %u unknowns; worst errors (linear / quadratic):",
        linear.elements, linear.vertices, quadratic.vertices);
    for (std::size_t i = 0; i < sets.size(); ++i)
        std::printf(" %.2f %% / %.2f %%", 100 * e.linear[i], 100 * e.quadratic[i]);
    std::printf("\n");
    return e;
}

struct GridCase {
    const char* name;
    bool cube;        // the cube magnet, else the current bar
    double h;         // grid spacing about the device
    int formulation;  // expected: 0 vector potential, 2 reduced scalar potential
    double quadratic; // the quadratic solve's worst error must stay below
};

TEST(QuadraticPhysics, CubeMagnetAndCurrentBarOnStructuredMeshes) {
    const double a = 0.05;
    const Vec3 Mt(0, 0, 1);
    std::vector<Point> cube;
    for (Vec3 x : {Vec3(0, 0, 0), Vec3(0.02, 0.02, 0.03), Vec3(0.03, 0, -0.02), Vec3(0, 0, 0.06),
                   Vec3(0, 0, 0.08), Vec3(0.06, 0, 0), Vec3(0.065, 0.03, 0.02), Vec3(0.03, 0.03, 0.07)})
        cube.push_back({x, test::CubeMagnetField(a, Mt, x)});
    const Vec3 bar(0.05, 0.05, 0.3);
    const double J = 1e6, L = 0.5;
    std::vector<Point> barPoints;
    for (Vec3 x : {Vec3(0.02, 0.03, 0), Vec3(0.06, 0, 0), Vec3(0.1, 0.05, 0.1), Vec3(0, 0.15, -0.2),
                   Vec3(0.08, 0.08, 0.25)})
        barPoints.push_back({x, test::BoxBarCurrentField(L, bar, J, x)});
    auto inBar = [&](const Vec3& c) {
        return std::fabs(c.x) < bar.x && std::fabs(c.y) < bar.y && std::fabs(c.z) < bar.z;
    };

    const GridCase cases[] = {
        {"cube magnet", true, 0.025, 0, 0.05},
        {"current bar", false, 0.025, 0, 0.03},
        // A soft block far from the bar turns on the reduced scalar potential; mu this close to 1 leaves
        // the bar's field as in air.
        {"current bar, reduced scalar potential", false, 0.025, 2, 0.03},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::printf(" %s\n", c.name);
        FemMesh mesh;
        const bool isCube = c.cube;
        const std::vector<double> xy = test::GradedCoordinates(L, 0.1, c.h);
        const std::vector<double> z = isCube ? xy : test::GradedCoordinates(L, 0.3, 2 * c.h);
        test::StructuredBoxMesh(mesh, xy, xy, z);
        std::vector<FemMaterial> library;
        if (isCube) {
            library = {{1, {}, {}}, {1, {}, Mt * kTeslaToAm}};
            test::PaintByCentroid(mesh, [&](const Vec3& p) { return test::InCube(p, a) ? 1 : 0; });
        } else {
            library = {{1, {}, {}}, {1, {0, 0, J}, {}}, {1.000000001, {}, {}}};
            const bool soft = c.formulation == 2;
            test::PaintByCentroid(mesh, [&](const Vec3& p) {
                if (inBar(p)) return 1;
                return soft && p.x > 0.4 && p.y > 0.4 ? 2 : 0;
            });
        }
        const Errors e = SolveBoth(mesh, library, {isCube ? cube : barPoints}, c.formulation);
        EXPECT_LT(e.quadratic[0], c.quadratic);
        EXPECT_LT(e.quadratic[0], 0.5 * e.linear[0]);
    }
}

// On a coarse mesh (about 100,000 elements) the quadratic elements hold the uniform field inside the
// sphere within 1 %, and the dipole outside (1.5 to 3 radii, where the elements grow) within 10 %.
TEST(QuadraticPhysics, SphereOfRecoilPermeabilityTenMatchesTheClosedForm) {
    const double a = 0.05, mu = 10;
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run(test::SphereScript(mu, 2, 0.006, 0.01, false)));
    std::vector<Point> inside, outside;
    for (Vec3 x : {Vec3(0, 0, 0), Vec3(0, 0, 0.03), Vec3(0.03, 0, 0), Vec3(0.015, -0.02, 0.015)})
        inside.push_back({x, test::SphereField(a, 1, mu, x)});
    for (double r : {1.5, 2.0, 3.0})
        for (const Vec3& u : {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, -1, 0), Normalised(Vec3(1, 1, 1))})
            outside.push_back({u * (r * a), test::SphereField(a, 1, mu, u * (r * a))});
    const std::vector<FemMaterial> library = {{1, {}, {}}, {mu, {}, Vec3(0, 0, kTeslaToAm)}};
    const Errors e = SolveBoth(*f.session.mesh, library, {inside, outside}, 1);
    EXPECT_LT(e.quadratic[0], 0.01);
    EXPECT_LT(e.quadratic[1], 0.10);
    EXPECT_LT(e.quadratic[0], 0.5 * e.linear[0]);
    EXPECT_LT(e.quadratic[1], 0.5 * e.linear[1]);
}

// The direct method, CG with either preconditioner and plain CG solve the same systems: both formulations,
// the corner B of every element alike to the CG tolerance.
TEST(QuadraticSolve, MethodsAgreeForBothFormulations) {
    for (double mu : {1.0, 5.0}) {
        SCOPED_TRACE(mu);
        FemMesh mesh;
        test::RandomBoxMesh(mesh, 0.5, 400, 11);
        test::PaintByCentroid(mesh, [](const Vec3& p) { return test::InCube(p, 0.2) ? 1 : 0; });
        const std::vector<FemMaterial> library = {{1, {}, {}}, {mu, {}, {0, 0.3 * kTeslaToAm, kTeslaToAm}}};
        std::vector<std::vector<std::array<Vec3, 4>>> corners;
        // Direct; CG with incomplete Cholesky, with multigrid; plain CG.
        for (const auto& [method, preconditioner] :
             {std::pair{0, 1}, {1, 1}, {1, kAmgPreconditioner}, {2, 1}}) {
            SolveSettings settings;
            settings.method = method;
            settings.preconditioner = preconditioner;
            settings.convergence = 1e-12;
            std::atomic<bool> flag{true};
            QuadraticSolution sol;
            SolveStats st;
            ASSERT_TRUE(SolveQuadratic(mesh, library, settings, flag, Reporter{}, sol, &st)) << method;
            if (method == 1) {
                EXPECT_EQ(st.preconditionerUsed, preconditioner);
            }
            EXPECT_EQ(st.formulation, mu == 1.0 ? 0 : 1);
            corners.push_back(sol.cornerB);
        }
        double worst = 0, scale = 0;
        for (std::size_t m = 1; m < corners.size(); ++m)
            for (std::size_t i = 0; i < corners[0].size(); ++i)
                for (int k = 0; k < 4; ++k) {
                    worst = std::max(worst, Length(corners[m][i][k] - corners[0][i][k]));
                    scale = std::max(scale, Length(corners[0][i][k]));
                }
        EXPECT_GT(scale, 0.1);
        EXPECT_LT(worst, 1e-7 * scale);
    }
}

TEST(QuadraticSolve, BreakAtAStageEndsTheSolveAborted) {
    for (const char* stage :
         {"Building Stiffness Matrix..", "Solving Ay (Cholesky)", "Building Forcing Vectors (Phi).."}) {
        SCOPED_TRACE(stage);
        FemMesh mesh;
        test::RandomBoxMesh(mesh, 0.5, 300, 3);
        const bool soft = std::string(stage).find("Phi") != std::string::npos;
        test::PaintByCentroid(mesh, [](const Vec3& p) { return test::InCube(p, 0.2) ? 1 : 0; });
        const std::vector<FemMaterial> library = {{1, {}, {}}, {soft ? 5.0 : 1.0, {}, {0, 0, kTeslaToAm}}};
        testing::BreakingHost host;
        std::atomic<bool> flag{true};
        host.flag = &flag;
        host.breakAt = stage;
        QuadraticSolution sol;
        SolveStats st;
        EXPECT_FALSE(
            SolveQuadratic(mesh, library, SolveSettings{}, flag, Reporter{&host, nullptr}, sol, &st));
        EXPECT_FALSE(st.completed);
        const auto statuses = host.statuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back().second, "FEM execution aborted");
    }
}

} // namespace
} // namespace fw
