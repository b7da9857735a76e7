// The solved field against independent references: a uniformly magnetised cube (closed-form charge
// field plus mu0 M inside) and a current bar in the grounded box (series solution), on meshes whose
// element faces follow the magnet's and the bar's faces; and the same devices built by script.
#include <gtest/gtest.h>

#include <cstdio>

#include "fem/solve_driver.h"
#include "support/fem_meshes.h"
#include "support/field_references.h"
#include "script/builtin.h"
#include "script/script_fixture.h"
#include "model/units.h"

namespace fw {
namespace {

// A probe position in script units (the magnet's half-edge is 0.05) and the field expected there
// in tesla. The reference must not be zero, because WorstError divides by its length.
struct Point {
    Vec3 x;
    Vec3 reference;
};

// Largest relative error |B - Bref| / |Bref| over the points.
double WorstError(const FemMesh& mesh, const std::vector<Point>& points, bool print) {
    double worst = 0;
    for (const Point& p : points) {
        const Vec3 B = test::FieldAt(mesh, p.x);
        // The error is taken on the vector difference, so a field of the right size but wrong
        // direction counts too: turned by 90 degrees it gives about 1.41, not 0.
        const double e = Length(B - p.reference) / Length(p.reference);
        if (print)
            std::printf("  at (%.3f %.3f %.3f): B (%.5f %.5f %.5f) reference (%.5f %.5f %.5f) error %.2f%%\n", p.x.x,
                        p.x.y, p.x.z, B.x, B.y, B.z, p.reference.x, p.reference.y, p.reference.z, 100 * e);
        worst = std::max(worst, e);
    }
    return worst;
}

// Meshes the box on the given grid planes, paints it, solves and returns the worst relative error
// at the points. regionAt's result selects the library entry, so 0 is air and 1 the device.
double SolveOnGrid(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& zs,
                   const std::function<int(const Vec3&)>& regionAt, const std::vector<FemMaterial>& library,
                   const std::vector<Point>& points) {
    FemMesh mesh;
    test::StructuredBoxMesh(mesh, xs, ys, zs);
    test::PaintByCentroid(mesh, regionAt);
    std::atomic<bool> flag{true};
    SolveSettings settings;
    // The solver's own error has to stay well below the mesh error, or the comparisons between
    // successive grids would say nothing about refinement.
    settings.convergence = 1e-8;
    SolveStats stats;
    SolveDriver(mesh, library, settings, flag, Reporter{}, &stats);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed solve is
    // recorded here and the comparison still runs.
    EXPECT_TRUE(stats.completed);
    std::printf(" %u vertices, %u elements, %d iterations\n", stats.vertices, stats.elements,
                std::max({stats.iterations[0], stats.iterations[1], stats.iterations[2]}));
    return WorstError(mesh, points, true);
}

TEST(Physics, CubeMagnetMatchesTheClosedFormAndConverges) {
    const double a = 0.05;
    const Vec3 Mt(0, 0, 1); // tesla
    std::vector<Point> points;
    // The first three points lie inside the magnet and the other five outside. None is nearer than
    // 0.01 to a face, where the tangential part of B jumps and an element's value would depend on
    // the side chosen.
    for (Vec3 x : {Vec3(0, 0, 0), Vec3(0.02, 0.02, 0.03), Vec3(0.03, 0, -0.02), Vec3(0, 0, 0.06), Vec3(0, 0, 0.08),
                   Vec3(0.06, 0, 0), Vec3(0.065, 0.03, 0.02), Vec3(0.03, 0.03, 0.07)})
        points.push_back({x, test::CubeMagnetField(a, Mt, x)});
    // The library takes magnetisation in A/m while the reference takes tesla, hence the conversion
    // here only.
    const std::vector<FemMaterial> library = {{1, {}, {}}, {1, {}, Mt * kTeslaToAm}};
    auto region = [&](const Vec3& c) { return test::InCube(c, a) ? 1 : 0; };
    std::vector<double> errors;
    // Spacings that put grid planes on the magnet's faces.
    for (double h : {0.025, 0.0125, 0.00625}) {
        const std::vector<double> c = test::GradedCoordinates(0.5, 0.1, h);
        errors.push_back(SolveOnGrid(c, c, c, region, library, points));
    }
    // Only the finest grid must come within 3%; the coarser ones need only show the error falling
    // at each halving.
    EXPECT_LT(errors.back(), 0.03);
    EXPECT_LT(errors[1], errors[0]);
    EXPECT_LT(errors[2], errors[1]);
}

TEST(Physics, BarCurrentMatchesTheBoxSeriesAndConverges) {
    // Half-extents of the bar, so it is 0.1 x 0.1 x 0.6 and carries 1e6 * 0.01 = 1e4 A along z.
    const Vec3 bar(0.05, 0.05, 0.3);
    const double J = 1e6, L = 0.5;
    std::vector<Point> points;
    // Only the first point is inside the bar. Its axis is left out: B vanishes there by symmetry
    // and the relative error would divide by zero.
    for (Vec3 x : {Vec3(0.02, 0.03, 0), Vec3(0.06, 0, 0), Vec3(0.1, 0.05, 0.1), Vec3(0, 0.15, -0.2),
                   Vec3(0.08, 0.08, 0.25)})
        points.push_back({x, test::BoxBarCurrentField(L, bar, J, x)});
    const std::vector<FemMaterial> library = {{1, {}, {}}, {1, {0, 0, J}, {}}};
    auto region = [&](const Vec3& c) {
        return std::fabs(c.x) < bar.x && std::fabs(c.y) < bar.y && std::fabs(c.z) < bar.z ? 1 : 0;
    };
    std::vector<double> errors;
    for (double h : {0.025, 0.0125}) {
        const std::vector<double> xy = test::GradedCoordinates(L, 0.1, h);
        // Twice the step still puts planes on the bar's ends: 0.3 is 6 steps of 0.05, then 12 of
        // 0.025.
        const std::vector<double> z = test::GradedCoordinates(L, 0.3, 2 * h);
        errors.push_back(SolveOnGrid(xy, xy, z, region, library, points));
    }
    EXPECT_LT(errors.back(), 0.03);
    EXPECT_LT(errors[1], errors[0]);
}

TEST(Physics, SeriesReferenceHasConverged) {
    // The truncation of the series is far below the tolerance of the checks.
    const Vec3 bar(0.05, 0.05, 0.3), x(0.06, 0, 0);
    const Vec3 b200 = test::BoxBarCurrentField(0.5, bar, 1e6, x, 200), b400 = test::BoxBarCurrentField(0.5, bar, 1e6, x, 400);
    // Doubling the truncation may move the result by 0.1%, a thirtieth of the 3% allowed to the
    // solved field.
    EXPECT_LT(Length(b200 - b400), 1e-3 * Length(b400));
    // Close to the bar the box hardly matters: an infinite bar of the same section gives nearly the same.
    EXPECT_GT(Length(b400), 0.02);
}

// The same devices built by script (structures, MeshBuild with finer elements near the origin) and solved.
TEST(Physics, ScriptCubeMagnetMatchesTheClosedForm) {
    testing::ScriptFixture f;
    // The commands run in order, so materials, mesh settings and geometry must precede MeshBuild.
    // The corners are listed with x changing fastest, then y, then z. The magnetisation is given
    // in tesla here, matching the reference below.
    ASSERT_TRUE(f.run("AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                      "AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1], [1,0,0]);"
                      "SetGlobal(\"MESH_SIZE\", [0.5,0.5,0.5]);"
                      "SetGlobal(\"MESH_VOLUME_BOUND\", 0.00001);"
                      "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", 0.01);"
                      "SetGlobal(\"MESH_ANISOTROPIC_POWER\", 2);"
                      "SetGlobal(\"MESH_ANGLE_RATIO\", 2);"
                      "CreateQuad(1, [-0.05,-0.05,-0.05], [0.05,-0.05,-0.05], [-0.05,0.05,-0.05], [0.05,0.05,-0.05],"
                      "  [-0.05,-0.05,0.05], [0.05,-0.05,0.05], [-0.05,0.05,0.05], [0.05,0.05,0.05], 1);"
                      "MeshBuild(); MeshSolve();"));
    // Fatal, so that the field is not read from an unsolved mesh.
    ASSERT_TRUE(f.session.solved);
    std::vector<Point> points;
    for (Vec3 x : {Vec3(0, 0, 0), Vec3(0.02, 0.02, 0.03), Vec3(0, 0, 0.06), Vec3(0.06, 0, 0), Vec3(0, 0, 0.08)})
        points.push_back({x, test::CubeMagnetField(0.05, Vec3(0, 0, 1), x)});
    EXPECT_LT(WorstError(*f.session.mesh, points, true), 0.03);
}

// MESH_SIZE and the bar's corners must agree with the 0.5 and the half-extents passed to the
// series, since the grounded walls shape the reference field as well.
TEST(Physics, ScriptBarCurrentMatchesTheBoxSeries) {
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                      "AddMaterial(\"Bar\", 1, [0,0,1000000], [0,0,0], [1,0,0]);"
                      "SetGlobal(\"MESH_SIZE\", [0.5,0.5,0.5]);"
                      "SetGlobal(\"MESH_VOLUME_BOUND\", 0.00001);"
                      "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", 0.01);"
                      "SetGlobal(\"MESH_ANISOTROPIC_POWER\", 2);"
                      "SetGlobal(\"MESH_ANGLE_RATIO\", 2);"
                      "CreateQuad(1, [-0.05,-0.05,-0.3], [0.05,-0.05,-0.3], [-0.05,0.05,-0.3], [0.05,0.05,-0.3],"
                      "  [-0.05,-0.05,0.3], [0.05,-0.05,0.3], [-0.05,0.05,0.3], [0.05,0.05,0.3], 1);"
                      "MeshBuild(); MeshSolve();"));
    ASSERT_TRUE(f.session.solved);
    std::vector<Point> points;
    // The first three points of the grid test, one inside the bar and two outside.
    for (Vec3 x : {Vec3(0.02, 0.03, 0), Vec3(0.06, 0, 0), Vec3(0.1, 0.05, 0.1)})
        points.push_back({x, test::BoxBarCurrentField(0.5, Vec3(0.05, 0.05, 0.3), 1e6, x)});
    // A single mesh is solved, so this checks accuracy only, not convergence.
    EXPECT_LT(WorstError(*f.session.mesh, points, true), 0.03);
}

} // namespace
} // namespace fw
