// PaintRegions on air-box meshes whose structure surfaces are marked by hand: closed shells of faces
// between the elements inside a sphere and those outside it.
#include "mesh/painting.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "fem/solver_records.h"
#include "host/recording_host.h"
#include "mesh/insertion.h"
#include "mesh/refinement.h"
#include "mesh_check.h"

namespace fw {
namespace {

using test::P;

class Painting : public ::testing::Test {
  protected:
    Mesh mesh;
    static constexpr double X = 10000.0;

    void SetUp() override {
        mesh.meshSize = {1, 1, 1};
        mesh.volumeBound = 1e30;
        mesh.angleRatio = 1e30;
        BuildAirBox(mesh);
        insertRandom(4000, 1);
    }
    void insertRandom(int n, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-0.95 * X, 0.95 * X);
        for (int i = 0; i < n; ++i) {
            const Vec3 p{u(rng), u(rng), u(rng)};
            if (BuildCavity(mesh, p)) InsertPoint(mesh, p, {}, false);
        }
    }
    Vec3 centroid(ElementId e) const {
        const Tetrahedron& t = mesh.elements[e];
        return (P(mesh, t.v[0]) + P(mesh, t.v[1]) + P(mesh, t.v[2]) + P(mesh, t.v[3])) * 0.25;
    }
    // 0 outside radius r1, 1 between r2 and r1, 2 inside r2 (r2 = 0: no inner shell).
    int shell(ElementId e, double r1, double r2) const {
        const double d = Length(centroid(e));
        return d >= r1 ? 0 : (d >= r2 ? 1 : 2);
    }
    // Marks every face between elements of different shells: 7 for the outer, 8 for the inner surface.
    void markShells(double r1, double r2) {
        mesh.faces.forEach([&](FaceId f) {
            MeshFace& face = mesh.faces[f];
            if (face.element[0] == kNull || face.element[1] == kNull) return;
            const int a = shell(face.element[0], r1, r2), b = shell(face.element[1], r1, r2);
            if (a != b) face.marker = std::min(a, b) == 0 ? 7 : 8;
        });
    }
};

TEST_F(Painting, ClosedShellsArePaintedInsideAndOutside) {
    // Outer shell of material 2; the inner shell's surface was made by material 3 and again by 2 (its
    // pair is (3, 2)), so that crossing it either way switches between 2 and 3.
    markShells(0.6 * X, 0.3 * X);
    mesh.patchMaterials = {{2, 0}, {3, 2}};
    std::vector<std::pair<ElementId, int>> made;
    PaintRegions(mesh, true, [&](Mesh&, ElementId e, int region) { made.emplace_back(e, region); });
    const int expectedRegion[3] = {0, 2, 3};
    std::size_t k = 0;
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e), ++k) {
        const int r = expectedRegion[shell(e, 0.6 * X, 0.3 * X)];
        ASSERT_EQ(mesh.elements[e].region, r) << "element " << e;
        // One record per element, in list order, naming the element's region.
        ASSERT_LT(k, made.size());
        EXPECT_EQ(made[k], (std::pair<ElementId, int>{e, r}));
    }
    EXPECT_EQ(made.size(), k);
}

TEST_F(Painting, SecondMaterialOfAPatchIsTakenFromTheFirstSide) {
    // A shell whose pair is (0, 5): the region outside is 0, which equals firstMaterial, so the inside
    // becomes the second material.
    markShells(0.5 * X, 0);
    mesh.patchMaterials = {{0, 5}};
    PaintRegions(mesh, true, nullptr);
    mesh.elements.forEach(
        [&](ElementId e) { EXPECT_EQ(mesh.elements[e].region, shell(e, 0.5 * X, 0) == 0 ? 0 : 5) << e; });
}

TEST_F(Painting, KeptRegionsStayAndNewElementsAreFilledIn) {
    markShells(0.5 * X, 0);
    mesh.patchMaterials = {{4, 0}};
    PaintRegions(mesh, true, nullptr);
    // Refinement inside the shell leaves new, unpainted elements; the markers of the faces it cuts
    // are lost, so a painting that kept no regions could not tell inside from outside there. With the
    // regions kept, the new elements take the region of the painted elements next to them.
    int inside = 0;
    mesh.elements.forEach([&](ElementId e) { inside += mesh.elements[e].region == 4; });
    ASSERT_GT(inside, 50);
    for (int i = 0; i < 20; ++i) {
        const Vec3 p{0.05 * X * i - 0.5 * X, 0.01 * X * i, -0.02 * X * i}; // crosses the shell
        if (BuildCavity(mesh, p)) InsertPoint(mesh, p, {}, false);
    }
    int unpainted = 0;
    mesh.elements.forEach([&](ElementId e) { unpainted += mesh.elements[e].region == -1; });
    ASSERT_GT(unpainted, 0);
    PaintRegions(mesh, false, nullptr);
    int checked = 0;
    mesh.elements.forEach([&](ElementId e) {
        ASSERT_NE(mesh.elements[e].region, -1);
        // Far from the points' line (y from 0 to 0.19) the old painting stands.
        if (centroid(e).y < -0.3 * X) {
            EXPECT_EQ(mesh.elements[e].region, Length(centroid(e)) < 0.5 * X ? 4 : 0);
            ++checked;
        }
    });
    EXPECT_GT(checked, 100);
}

// The painting as a plain recursion with full sweeps of the element list, for comparison.
void ReferencePaint(Mesh& mesh) {
    int depth = 0;
    std::function<void(ElementId, int)> flood = [&](ElementId e, int r) {
        if (++depth <= 10) {
            mesh.elements[e].region = r;
            for (int i = 0; i < 4; ++i) {
                const ElementId n = Neighbour(mesh, e, i);
                if (n == kNull || mesh.elements[n].region != -1) continue;
                int next = r;
                const int m = mesh.faces[mesh.elements[e].f[i]].marker;
                if (m >= 7 && static_cast<std::size_t>(m - 7) < mesh.patchMaterials.size()) {
                    const PatchMaterialPair& pair = mesh.patchMaterials[static_cast<std::size_t>(m - 7)];
                    next = pair.firstMaterial == r ? pair.secondMaterial : pair.firstMaterial;
                }
                flood(n, next);
            }
        }
        --depth;
    };
    mesh.elements.forEach([&](ElementId e) { mesh.elements[e].region = -1; });
    ElementId start = LocatePoint(mesh, mesh.meshSize * MeshScale);
    flood(start == kNull ? mesh.elements.head() : start, 0);
    for (bool unfinished = true; unfinished;) {
        unfinished = false;
        mesh.elements.forEach([&](ElementId e) {
            if (mesh.elements[e].region == -1)
                unfinished = true;
            else
                flood(e, mesh.elements[e].region);
        });
    }
}

TEST_F(Painting, NestedShellsTakeTheMaterialOfTheInnermostShell) {
    // The inner shell's pair is (3, 0): crossing it outwards from 3 leaves the inner structure, into the
    // material around it (2), whichever side of it is reached first.
    markShells(0.6 * X, 0.3 * X);
    for (const std::vector<PatchMaterialPair>& pairs :
         {std::vector<PatchMaterialPair>{{2, 0}, {3, 0}}, std::vector<PatchMaterialPair>{{2, 0}, {3, 2}}}) {
        mesh.patchMaterials = pairs;
        PaintRegions(mesh, true, nullptr);
        const int expectedRegion[3] = {0, 2, 3};
        mesh.elements.forEach([&](ElementId e) {
            ASSERT_EQ(mesh.elements[e].region, expectedRegion[shell(e, 0.6 * X, 0.3 * X)]) << "element " << e;
        });
    }
}

TEST_F(Painting, SeparateStructuresArePaintedAsTheFloodPaintsThem) {
    // Two balls apart, of pairs (2, 0) and (0, 5), and in the first a ball whose surface two structures
    // share (pair (2, 4)): where no structure nests in one of its own kind the regions are the flood's.
    auto zone = [&](ElementId e) {
        const Vec3 c = centroid(e);
        const double d = Length(c - Vec3{0.45 * X, 0, 0});
        if (d < 0.35 * X) return d < 0.15 * X ? 2 : 1;
        return Length(c + Vec3{0.45 * X, 0, 0}) < 0.35 * X ? 3 : 0;
    };
    mesh.faces.forEach([&](FaceId f) {
        MeshFace& face = mesh.faces[f];
        if (face.element[0] == kNull || face.element[1] == kNull) return;
        const int a = zone(face.element[0]), b = zone(face.element[1]);
        if (a == b) return;
        face.marker = (a == 0 || b == 0) ? (std::max(a, b) == 3 ? 9 : 7) : 8;
    });
    mesh.patchMaterials = {{2, 0}, {2, 4}, {0, 5}};
    ReferencePaint(mesh);
    std::vector<int> expected;
    mesh.elements.forEach([&](ElementId e) { expected.push_back(mesh.elements[e].region); });
    PaintRegions(mesh, true, nullptr);
    std::vector<int> got;
    mesh.elements.forEach([&](ElementId e) { got.push_back(mesh.elements[e].region); });
    EXPECT_EQ(got, expected);
    std::map<int, int> seen;
    for (int r : got) ++seen[r];
    EXPECT_EQ(seen.size(), 4u); // 0 outside, 2 and 4 in the first ball, 5 in the second
}

TEST_F(Painting, NegativeMaterialPaintsTheFirstMaterialAndEnds) {
    markShells(0.5 * X, 0);
    mesh.patchMaterials = {{-3, 0}};
    PaintRegions(mesh, true, nullptr);
    mesh.elements.forEach([&](ElementId e) { EXPECT_EQ(mesh.elements[e].region, 0); });
}

TEST_F(Painting, UnmarkedMeshIsAllRegionZero) {
    PaintRegions(mesh, true, nullptr);
    const auto volumes = test::PaintedVolumes(mesh);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_NEAR(volumes.at(0), 8.0, 1e-9);
}

} // namespace
} // namespace fw

namespace fw {
namespace {

TEST(SolverRecords, NameTheRegionsMaterialUntilTheMaterialsAreReset) {
    FemMesh mesh;
    mesh.meshSize = {1, 1, 1};
    BuildAirBox(mesh);
    MaterialLibrary library;
    library.materials.resize(2);
    library.materials[0].name = "Air";
    library.materials[1].name = "Iron";
    const ElementId e = mesh.elements.head(), f = mesh.elements.next(e), g = mesh.elements.next(f);
    EXPECT_EQ(RecordMaterial(mesh, library, e), nullptr); // no record yet
    EXPECT_FALSE(RecordMaterialsReset(mesh, library));
    CreateSolverRecord(mesh, library, e, 1);
    CreateSolverRecord(mesh, library, f, 7);  // past the end: the last
    CreateSolverRecord(mesh, library, g, -1); // negative: the first
    RecordsMade(mesh, library);
    EXPECT_EQ(RecordMaterial(mesh, library, e)->name, "Iron");
    EXPECT_EQ(RecordMaterial(mesh, library, f)->name, "Iron");
    EXPECT_EQ(RecordMaterial(mesh, library, g)->name, "Air");
    library.reset();
    library.materials.resize(1);
    EXPECT_TRUE(RecordMaterialsReset(mesh, library));
    EXPECT_EQ(RecordMaterial(mesh, library, e), nullptr);
    // A new painting names the new materials.
    CreateSolverRecord(mesh, library, e, 0);
    RecordsMade(mesh, library);
    EXPECT_FALSE(RecordMaterialsReset(mesh, library));
    EXPECT_NE(RecordMaterial(mesh, library, e), nullptr);
    ResetFemMesh(mesh);
    EXPECT_FALSE(RecordMaterialsReset(mesh, library));
}

} // namespace
} // namespace fw
