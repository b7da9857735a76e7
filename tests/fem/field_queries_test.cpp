// The field queries on a hand-made mesh: the walk, the interpolation of vertex values, the total field,
// volumes and observation statistics.
#include "fem/field_queries.h"

#include <gtest/gtest.h>

#include <random>

#include "charge/charge_polygons.h"
#include "charge/charge_test_util.h"
#include "fem/field_test_mesh.h"
#include "mesh/insertion.h"
#include "model/material.h"

namespace fw {
namespace {

using testutil::FieldMesh;

// A linear field, reproduced exactly (to rounding) by linear interpolation: the reference the
// interpolation is checked against.
Vec3 Linear(const Vec3& X) {
    return {0.3 + 2e-4 * X.x - 1e-4 * X.y + 5e-5 * X.z, -0.1 + 1e-4 * X.x + 3e-4 * X.z,
            1.2 - 2e-4 * X.y + 1e-4 * X.z};
}

TEST(FieldWalk, FromTheLastElementItIsLocatePointAndFromAnyElementItFindsTheContainingOne) {
    FieldMesh m(200);
    std::mt19937_64 rng(11);
    const double X = m.halfExtent() * MeshScale;
    std::uniform_real_distribution<double> u(-X, X);
    std::uniform_int_distribution<int> pick(0, m.mesh.elements.capacity() - 1);
    for (int i = 0; i < 400; ++i) {
        const Vec3 p{u(rng), u(rng), u(rng)};
        EXPECT_EQ(WalkToPoint(m.mesh, p, kNull), LocatePoint(m.mesh, p));
        ElementId start = pick(rng);
        if (!m.mesh.elements.alive(start)) start = m.mesh.elements.head();
        const ElementId e = WalkToPoint(m.mesh, p, start);
        ASSERT_NE(e, kNull);
        EXPECT_TRUE(m.contains(e, p)) << i;
    }
    EXPECT_EQ(WalkToPoint(m.mesh, {X * 1.001, 0, 0}, m.mesh.elements.head()), kNull);
}

TEST(FieldAtPoint, InterpolatesVertexValuesLinearlyAndIsZeroOutsideTheMesh) {
    FieldMesh m(150);
    m.setNodalValues([](const Vec3& X) { return Linear(X); });
    std::mt19937_64 rng(5);
    const double h = m.halfExtent();
    std::uniform_real_distribution<double> u(-h, h);
    for (int i = 0; i < 300; ++i) {
        const Vec3 P{u(rng), u(rng), u(rng)};
        const Vec3 got = FieldAtPoint(m.mesh, P), want = Linear(P * MeshScale);
        EXPECT_LT(Length(got - want), 1e-12 * Length(want)) << i;
    }
    // At a vertex the vertex's own value; outside the air box nothing.
    const MeshVertex& v = m.mesh.vertices[42];
    const Vec3 at = FieldAtPoint(m.mesh, v.position / MeshScale);
    EXPECT_LT(Length(at - v.nodalValue), 1e-12 * Length(v.nodalValue));
    EXPECT_EQ(FieldAtPoint(m.mesh, {h * 1.01, 0, 0}), Vec3{});
    EXPECT_EQ(FieldAtPoint(m.mesh, {0, 0, -h * 2}), Vec3{});
}

// Walks that start where the last one ended give the values of walks from the last element, also for
// points on vertices, edges and faces, where the two walks may end in different elements.
TEST(FieldAtPoint, ChainedWalksAlongAListGiveTheValuesOfSeparateWalks) {
    FieldMesh m(300);
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (MeshVertex& v : m.mesh.vertices) v.nodalValue = {value(rng), value(rng), value(rng)};
    std::vector<Vec3> points;
    const double h = m.halfExtent();
    for (int i = 0; i <= 400; ++i) points.push_back({-h + 2 * h * i / 400.0, 0.3 * h, -0.2 * h});
    for (std::size_t v = 8; v < 60; ++v) points.push_back(m.mesh.vertices[v].position / MeshScale);
    int n = 0; // midpoints of element edges and centroids of element faces
    m.mesh.elements.forEach([&](ElementId e) {
        if (n++ >= 60) return;
        const Vec3 a = m.corner(e, 0), b = m.corner(e, 1), c = m.corner(e, 2);
        points.push_back((a + b) * (0.5 / MeshScale));
        points.push_back((a + b + c) * (1.0 / 3.0 / MeshScale));
    });
    points.push_back({2 * h, 0, 0}); // outside: contributes nothing, the next walk restarts
    points.push_back({0.1 * h, 0.1 * h, 0.1 * h});

    std::vector<Vec3> chained(points.size(), Vec3{1, 2, 3});
    AddFieldAtPoints(m.mesh, points, chained);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 want = FieldAtPoint(m.mesh, points[i]) + Vec3{1, 2, 3};
        EXPECT_LT(Length(chained[i] - want), 1e-13) << i;
    }
}

TEST(TotalField, IsTheSheetFieldWithImagesPlusTheFiniteElementFieldWhenSolved) {
    FieldMesh m(50);
    m.setNodalValues([](const Vec3& X) { return Linear(X); });
    AppendChargeHexahedron(m.mesh.chargeSheets, {0, 0, 1.2}, BoxCorners({0, 0, 0}, {0.005, 0.005, 0.005}), 1);
    m.mesh.chargePeriods = 2;
    m.mesh.chargePeriodic = {0.02, 0, 0};
    const Vec3 P{0.003, 0.001, 0.008};
    const Vec3 sheets = PeriodicSheetsField(m.mesh.chargeSheets, P, 2, {0.02, 0, 0}, Reporter{});
    EXPECT_EQ(TotalField(m.mesh, false, P), sheets);
    EXPECT_EQ(TotalField(m.mesh, true, P), sheets + FieldAtPoint(m.mesh, P));
    // Outside the air box only the sheets count.
    const Vec3 far{1, 1, 1};
    EXPECT_EQ(TotalField(m.mesh, true, far),
              PeriodicSheetsField(m.mesh.chargeSheets, far, 2, {0.02, 0, 0}, {}));

    EXPECT_TRUE(HasFields(m.mesh, false));
    m.mesh.chargeSheets.clear();
    EXPECT_EQ(TotalField(m.mesh, true, P), FieldAtPoint(m.mesh, P));
    EXPECT_EQ(TotalField(m.mesh, false, P), Vec3{});
    EXPECT_FALSE(HasFields(m.mesh, false));
    EXPECT_TRUE(HasFields(m.mesh, true));
}

// The many-point total field on any number of threads is the one-point field, bit for bit, and its
// warning lines come in point order.
TEST(TotalField, ManyPointsOnAllThreadsEqualOnePointSumsWithWarningsInOrder) {
    testutil::RecordingReporter rec;
    FieldMesh m(80, rec.reporter());
    m.setNodalValues([](const Vec3& X) { return Linear(X); });
    for (int s = 0; s < 40; ++s)
        AppendChargeHexahedron(m.mesh.chargeSheets, {0.1 * s, 1.0, -0.5},
                               BoxCorners({0.001 * s, 0, 0}, {0.0005, 0.0007, 0.0011}), s + 1);
    m.mesh.chargePeriods = 2;
    m.mesh.chargePeriodic = {0.05, 0, 0};
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(-0.04, 0.04);
    std::vector<Vec3> points(3000);
    for (Vec3& p : points) p = {u(rng), u(rng), u(rng)};
    // A sheet with an exact frame (u = x, v = y) and points exactly on its sides, whose non-finite
    // components are dropped with a line each.
    const double q = 1.0 / 128;
    m.mesh.chargeSheets.append(
        ConstructChargeSheet({0.3, -0.2, 1.1}, {0, 0, 0}, {2 * q, 0, 0}, {q, q, 0}, 99));
    points[17] = {1.5 * q, 0.5 * q, 0};
    points[2500] = {0.5 * q, 0, 0};

    std::vector<Vec3> sequential(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) sequential[i] = TotalField(m.mesh, true, points[i]);
    const std::vector<std::string> wantLines = rec.lines();
    ASSERT_FALSE(wantLines.empty());
    for (int threads : {1, 3, 8, 0}) {
        SCOPED_TRACE(threads);
        rec.host.reset();
        std::vector<Vec3> out(points.size(), Vec3{9, 9, 9});
        TotalFieldMany(m.mesh, true, points, out, threads);
        for (std::size_t i = 0; i < points.size(); ++i) ASSERT_EQ(out[i], sequential[i]) << i;
        EXPECT_EQ(rec.lines(), wantLines);
    }
}

TEST(MaterialVolumes, SumTheElementsByTheKindOfTheirMaterialOnceTheyHaveSolverRecords) {
    FieldMesh m(120);
    MaterialLibrary lib;
    lib.materials.resize(4);
    lib.materials[1].m = {0, 0, 1e6}; // hard
    lib.materials[2].mu = 1000;       // soft
    lib.materials[3].isObservation = true;
    lib.materials[3].j = {0, 0, 5};
    // Before painting no element names a material.
    EXPECT_EQ(MaterialVolumes(m.mesh, lib).hard, 0.0);

    // Paint by the element centroid's octant; the reference volumes come from the vertex positions.
    double want[4] = {0, 0, 0, 0};
    m.mesh.elements.forEach([&](ElementId e) {
        const Vec3 c = m.centroid(e);
        const int region = (c.x > 0 ? 1 : 0) + (c.y > 0 ? 2 : 0);
        m.paint(e, region);
        want[region] += m.volume(e);
    });
    const MeshVolumeSums v = MaterialVolumes(m.mesh, lib);
    EXPECT_NEAR(v.hard, want[1], 1e-12 * want[1]);
    EXPECT_NEAR(v.soft, want[2], 1e-12 * want[2]);
    EXPECT_NEAR(v.observation, want[3], 1e-12 * want[3]);
    EXPECT_NEAR(v.nonAir, want[1] + want[2] + want[3], 1e-12 * (want[1] + want[2] + want[3]));
    const double box = 8 * std::pow(m.halfExtent(), 3);
    EXPECT_NEAR(want[0] + want[1] + want[2] + want[3], box, 1e-12 * box);
}

TEST(ObservationStatistics, MeanSpreadMagnitudeCountAndVolumeOfTheObservedElements) {
    FieldMesh m(60);
    std::vector<Vec3> Bs;
    double volume = 0.0;
    int k = 0;
    std::vector<std::pair<bool, Vec3>> byElement(static_cast<std::size_t>(m.mesh.elements.capacity()));
    m.mesh.elements.forEach([&](ElementId e) {
        const bool observed = k % 3 != 0;
        const Vec3 B{0.1 * (k % 7), -0.05 * (k % 5), 1.0 + 0.01 * k};
        byElement[static_cast<std::size_t>(e)] = {observed, B};
        if (observed) {
            Bs.push_back(B);
            volume += m.volume(e) * 1e12; // mesh units^3
        }
        ++k;
    });
    const auto observedB = [&](const Tetrahedron& t, Vec3& B) {
        const ElementId e = m.elementOf(t);
        B = byElement[static_cast<std::size_t>(e)].second;
        return byElement[static_cast<std::size_t>(e)].first;
    };
    const ObservationStats s = ObservationStatisticsOf(m.mesh, observedB);

    // Reference: the population mean and standard deviation of the observed B, component by component.
    ASSERT_EQ(s.count, static_cast<int>(Bs.size()));
    for (int c = 0; c < 3; ++c) {
        long double mean = 0, var = 0;
        for (const Vec3& B : Bs) mean += B[c];
        mean /= Bs.size();
        for (const Vec3& B : Bs) var += (B[c] - mean) * (B[c] - mean);
        EXPECT_NEAR(s.mean[c], static_cast<double>(mean), 1e-14);
        EXPECT_NEAR(s.spread[c], std::sqrt(static_cast<double>(var / Bs.size())), 1e-14);
    }
    EXPECT_DOUBLE_EQ(s.magnitude, Length(s.mean));
    EXPECT_NEAR(s.volume, volume, 1e-9 * volume);

    // Nothing observed: every statistic zero (no mean of nothing).
    const ObservationStats none =
        ObservationStatisticsOf(m.mesh, [](const Tetrahedron&, Vec3&) { return false; });
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.mean, Vec3{});
    EXPECT_EQ(none.spread, Vec3{});
    EXPECT_EQ(none.magnitude, 0.0);
    EXPECT_EQ(none.volume, 0.0);
}

TEST(ObservationStatistics, ReadsTheMaterialOfEachElementsSolverRecord) {
    FieldMesh m(30);
    MaterialLibrary lib;
    lib.materials.resize(2);
    lib.materials[1].isObservation = true;
    EXPECT_EQ(ObservationStatistics(m.mesh, lib).count, 0); // no solver records yet
    int observed = 0;
    m.mesh.elements.forEach([&](ElementId e) {
        const int region = m.centroid(e).z > 0 ? 1 : 0;
        m.paint(e, region);
        observed += region;
    });
    ASSERT_GT(observed, 0);
    EXPECT_EQ(ObservationStatistics(m.mesh, lib).count, observed);
}

} // namespace
} // namespace fw
