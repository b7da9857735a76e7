// Structure creation through the built-ins: Patches and their coincidence rules, quads, cylinders, charge
// polygons, the transform, the shape counter, display polygons and the start of mesh generation.
#include <gtest/gtest.h>

#include <cmath>

#include "../script/script_fixture.h"
#include "mesh/structures.h"
#include "mesh_check.h"

namespace fw {
namespace {

using testing::ScriptFixture;

const char* kHeader = "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);\n"
                      "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [1,0,0]);\n"
                      "AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1.2], [0,0,1]);\n"
                      "AddMaterial(\"Ghost\", 1, [0,0,0], [0,0,0], [0,0,0]);\n"
                      "AddMaterial(\"Probe\", 1, [0,0,0], [0,0,0], [0,1,0], 1, 1);\n"
                      "SetGlobal(\"MESH_SIZE\", [0.05,0.05,0.05]);\n";

// A square of side 0.01 in the z = 0 plane, listed counter-clockwise seen from +z. Elements of z
// are not assigned, and the tests rely on them reading as 0.
const char* kSquare = "x = Array(4); y = Array(4); z = Array(4);\n"
                      "x[0] = 0; x[1] = 0.01; x[2] = 0.01; x[3] = 0;\n"
                      "y[0] = 0; y[1] = 0; y[2] = 0.01; y[3] = 0.01;\n";

// Builds a CreateQuad call for a cube of half-edge h centred at (cx, 0, 0).
std::string Quad(int material, double h, double cx, int subdivisions = 1) {
    auto v = [&](double x, double y, double z) {
        char b[96];
        // Fixed six-decimal text makes the touching faces of neighbouring cubes parse to identical
        // coordinates: cx -0.005 and cx 0.005 with h 0.005 both print the shared x as 0.000000.
        std::snprintf(b, sizeof b, "[%.6f,%.6f,%.6f]", cx + x, y, z);
        return std::string(b);
    };
    std::string s = "CreateQuad(" + std::to_string(material);
    // The bits of i choose the signs of x, y and z in turn, so corner 5 (binary 101) is (+h, -h,
    // +h). The charge quad calls below list their corners in the same order.
    for (int i = 0; i < 8; ++i) s += ", " + v((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
    return s + ", " + std::to_string(subdivisions) + ");\n";
}

// Runs the header and a script body in a session of its own, so vertex indices and boundary IDs
// start afresh for each Device. The run must succeed even where a test expects mesh error texts,
// because those are reported without failing the script. References from mesh() may be used only
// while the Device lives.
struct Device {
    ScriptFixture f;
    explicit Device(const std::string& body) { EXPECT_TRUE(f.run(kHeader + body)); }
    FemMesh& mesh() { return *f.session.mesh; }
};

TEST(Structures, PatchCornersMidpointEdgesAndPatch) {
    Device r(std::string(kSquare) + "CreatePatch(1, x, y, z);");
    FemMesh& m = r.mesh();
    EXPECT_TRUE(r.f.texts().empty());
    ASSERT_EQ(m.patches.size(), 1u);
    const Patch& p = m.patches[0];
    // The six air-box sides hold boundary IDs 1 to 6, so the first Patch gets 7.
    EXPECT_EQ(p.id, 7);
    EXPECT_EQ(m.lastBoundaryID, 7);
    ASSERT_EQ(p.vertices.size(), 4u);
    EXPECT_EQ(m.vertices.size(), 8u + 4u + 1u); // box, corners, midpoint
    // Mesh positions are script coordinates times MeshScale: 0.005 becomes 50. Vertices 0 to 7 are
    // the box and 8 to 11 the corners, which puts the midpoint at 12.
    EXPECT_EQ(m.vertices[12].position, Vec3(50, 50, 0));
    EXPECT_EQ(m.vertices[12].boundaryIDs, std::vector<int>{7});
    EXPECT_EQ(m.vertices[static_cast<std::size_t>(p.vertices[2])].position, Vec3(100, 100, 0));
    EXPECT_EQ(p.centroid, Vec3(50, 50, 0));
    // Twelve box edges plus the four sides of the square; the lines from the midpoint to the
    // corners are not recorded as structure edges.
    EXPECT_EQ(m.edges.size(), 12u + 4u);
    EXPECT_EQ(m.patchMaterials.size(), 1u);
    EXPECT_EQ(m.patchMaterials[0].firstMaterial, 1);
    EXPECT_EQ(test::CheckMesh(m), "");
}

// A repeated Patch makes no second Patch and uses up no boundary ID. What changes is the meaning
// of the first one: the same material on both sides takes the ID off its corners, while another
// material is stored as the second of the pair and the ID stays.
TEST(Structures, IdenticalPatchesWithTheSameOrAnotherMaterial) {
    {
        Device r(std::string(kSquare) + "CreatePatch(1, x, y, z);\nCreatePatch(1, x, y, z);");
        FemMesh& m = r.mesh();
        EXPECT_EQ(m.patches.size(), 1u);
        EXPECT_EQ(m.lastBoundaryID, 7);
        for (VertexId v : m.patches[0].vertices)
            EXPECT_TRUE(m.vertices[static_cast<std::size_t>(v)].boundaryIDs.empty());
        // The repeated material is not entered as a second one.
        EXPECT_EQ(m.patchMaterials[0].secondMaterial, 0);
    }
    {
        Device r(std::string(kSquare) + "CreatePatch(1, x, y, z);\nCreatePatch(2, x, y, z);");
        FemMesh& m = r.mesh();
        EXPECT_EQ(m.patches.size(), 1u);
        EXPECT_EQ(m.patchMaterials.size(), 1u);
        EXPECT_EQ(m.patchMaterials[0].firstMaterial, 1);
        EXPECT_EQ(m.patchMaterials[0].secondMaterial, 2);
        for (VertexId v : m.patches[0].vertices)
            EXPECT_EQ(m.vertices[static_cast<std::size_t>(v)].boundaryIDs, std::vector<int>{7});
    }
}

TEST(Structures, QuadsSharingAFaceReuseItsCornersAndSubdivisionsChangeNothing) {
    Device r(Quad(1, 0.005, -0.005) + Quad(2, 0.005, 0.005, 10));
    FemMesh& m = r.mesh();
    // Two cubes have 16 corners, of which the 4 at x = 0 coincide, leaving 12. The count also
    // shows that CreateQuad, unlike CreatePatch, adds no face midpoints.
    EXPECT_EQ(m.vertices.size(), 8u + 12u);
    // Six faces each, less the one in common: 6 + 6 - 1 = 11.
    EXPECT_EQ(m.patches.size(), 11u); // the shared face gives the first quad's Patch a second material
    int shared = 0;
    for (const PatchMaterialPair& pair : m.patchMaterials) shared += pair.secondMaterial == 2;
    EXPECT_EQ(shared, 1);
    Device one(Quad(1, 0.005, 0, 1)), ten(Quad(1, 0.005, 0, 10));
    EXPECT_EQ(one.mesh().patches.size(), 6u);
    EXPECT_EQ(ten.mesh().patches.size(), 6u);
    EXPECT_EQ(one.mesh().vertices.size(), ten.mesh().vertices.size());
}

TEST(Structures, CylinderCornersForFourSegments) {
    ScriptFixture f;
    // The second SetGlobal replaces the header's box, which would be far too small for a cylinder
    // of radius 1 reaching z = 2 and -2.
    ASSERT_TRUE(
        f.run(std::string(kHeader) + "SetGlobal(\"MESH_SIZE\", [2,2,3]);\nCreateCylinder(1, 1, 2, 4, 0.5);"));
    FemMesh& m = *f.session.mesh;
    ASSERT_EQ(m.patches.size(), 6u);
    // The corners follow (sin theta, 0.5 cos theta), the last argument scaling y. The top cap
    // starts at +y and goes towards +x; the bottom cap starts at +y as well but runs the other
    // way, so bottom[1] lies under top[3].
    const Vec3 top[4] = {{0, 0.5, 2}, {1, 0, 2}, {0, -0.5, 2}, {-1, 0, 2}};
    const Vec3 bottom[4] = {{0, 0.5, -2}, {-1, 0, -2}, {0, -0.5, -2}, {1, 0, -2}};
    for (int i = 0; i < 4; ++i) {
        const Vec3 t = m.vertices[static_cast<std::size_t>(m.patches[0].vertices[i])].position / MeshScale;
        const Vec3 b = m.vertices[static_cast<std::size_t>(m.patches[1].vertices[i])].position / MeshScale;
        EXPECT_LT(Length(t - top[i]), 1e-12) << i;
        EXPECT_LT(Length(b - bottom[i]), 1e-12) << i;
    }
    // Patches 0 and 1 are the caps, and 2 to 5 the four-cornered sides.
    for (int k = 2; k < 6; ++k) EXPECT_EQ(m.patches[static_cast<std::size_t>(k)].vertexCount, 4);
    // Each side's vertical edge at theta_o waits for the next refinement run.
    ASSERT_EQ(m.segmentQueue.size(), 4u);
    const auto [a, b] = m.segmentQueue.front();
    EXPECT_LT(Length(m.vertices[static_cast<std::size_t>(a)].position / MeshScale - top[0]), 1e-12);
    EXPECT_LT(Length(m.vertices[static_cast<std::size_t>(b)].position / MeshScale - bottom[0]), 1e-12);
}

// A polygon of more than three corners becomes one triangle per side, all starting at the
// centroid, whereas a triangle stays a single sheet: 5 + 1 = 6. Sheet coordinates remain in script
// units and are not multiplied by MeshScale.
TEST(Structures, ChargePatchesMakeSheetsAroundTheCentroid) {
    Device r("x = Array(5); y = Array(5); z = Array(5);\n"
             "x[0] = 0; x[1] = 0.01; x[2] = 0.012; x[3] = 0.005; x[4] = -0.002;\n"
             "y[0] = 0; y[1] = 0; y[2] = 0.008; y[3] = 0.012; y[4] = 0.008;\n"
             "CreateChargePatch(2, x, y, z);\n"
             "t = Array(3); u = Array(3); w = Array(3); t[1] = 0.01; u[2] = 0.01;\n"
             "CreateChargePatch(2, t, u, w);");
    FemMesh& m = r.mesh();
    ASSERT_EQ(m.chargeSheets.size(), 6u);
    // The plain average of the corners: x = 0.025 / 5 = 0.005 and y = 0.028 / 5 = 0.0056.
    const Vec3 c(0.005, 0.0056, 0);
    for (int k = 0; k < 5; ++k) EXPECT_LT(Length(m.chargeSheets[static_cast<std::size_t>(k)].p1 - c), 1e-15);
    EXPECT_EQ(m.chargeSheets[0].p2, Vec3(-0.002, 0.008, 0)); // (C, P4, P3) first
    const ChargeSheet& tri = m.chargeSheets[5];
    // The corners come out as P0, P2, P1, the reverse of the script's winding, as in the
    // pentagon's sheets.
    EXPECT_EQ(tri.p1, Vec3(0, 0, 0));
    EXPECT_EQ(tri.p2, Vec3(0, 0.01, 0));
    EXPECT_EQ(tri.p3, Vec3(0.01, 0, 0));
    // M = 1.2 T along z: sigma = normal . M, with the sheet's own normal.
    EXPECT_NEAR(std::fabs(tri.sigma), 1.2, 1e-9);
    EXPECT_TRUE(m.elements.size() > 0); // CreateChargePatch starts mesh generation
}

TEST(Structures, RotateByAnglesAndTheTransformExamples) {
    const double h = 1.5707963267948966;
    Vec3 p[2] = {{0, 1, 0}, {1, 0, 0}};
    // Each call turns one vector, through the one-element span. A positive angle turns against the
    // right-hand rule: a quarter turn about x takes +y to -z, and one about z takes +x to -y.
    RotateByAngles(std::span<Vec3>(p, 1), {h, 0, 0});
    RotateByAngles(std::span<Vec3>(p + 1, 1), {0, 0, h});
    EXPECT_LT(Length(p[0] - Vec3(0, 0, -1)), 1e-15);
    EXPECT_LT(Length(p[1] - Vec3(0, -1, 0)), 1e-15);
    struct Row {
        const char* transform;
        Vec3 corner;
    };
    // The corner checked is the triangle's origin, so it shows where the translation ends up. The
    // third argument turns the shape before it is moved and leaves this corner at (0.01, 0, 0).
    // The second turns it after the move, taking the corner to (0, -0.01, 0). Omitted angles act
    // as zero.
    const Row rows[] = {{"SetTransform([0.01,0,0], [0,0,0], [0,0,1.5707963267948966]);", {0.01, 0, 0}},
                        {"SetTransform([0.01,0,0], [0,0,1.5707963267948966], [0,0,0]);", {0, -0.01, 0}},
                        {"SetTransform([0.01,0,0]);", {0.01, 0, 0}}};
    for (const Row& row : rows) {
        Device r(std::string(row.transform) +
                 "\nt = Array(3); u = Array(3); w = Array(3); t[1] = 0.001; u[2] = 0.001;\n"
                 "CreateChargePatch(2, t, u, w);");
        ASSERT_EQ(r.mesh().chargeSheets.size(), 1u) << row.transform;
        EXPECT_LT(Length(r.mesh().chargeSheets[0].p1 - row.corner), 1e-15) << row.transform;
    }
}

// Charge patches take the current counter and leave it alone, so several can form one shape. A
// charge quad takes the current value and then advances it, which gives the patch after it a new
// ID.
TEST(Structures, ShapeCounter) {
    Device r(
        "t = Array(3); u = Array(3); w = Array(3); t[1] = 0.001; u[2] = 0.001;\n"
        "CreateChargePatch(2, t, u, w); CreateChargePatch(2, t, u, w); CreateChargePatch(2, t, u, w);\n"
        "IncrementShapeCounter();\nCreateChargePatch(2, t, u, w);\n" +
        std::string("CreateChargeQuad(2, [0,0,0], [0.001,0,0], [0,0.001,0], [0.001,0.001,0], [0,0,0.001], "
                    "[0.001,0,0.001], [0,0.001,0.001], [0.001,0.001,0.001]);\n") +
        "CreateChargePatch(2, t, u, w);");
    FemMesh& m = r.mesh();
    // Sheets 0 to 2 come from the first three patches, 3 from the patch after the increment, 4 to
    // 15 from the quad (six faces of two triangles) and 16 from the last patch.
    ASSERT_EQ(m.chargeSheets.size(), 4u + 12u + 1u);
    EXPECT_EQ(m.chargeSheets[0].shapeID, 1);
    EXPECT_EQ(m.chargeSheets[2].shapeID, 1);
    EXPECT_EQ(m.chargeSheets[3].shapeID, 2);
    EXPECT_EQ(m.chargeSheets[4].shapeID, 2);
    EXPECT_EQ(m.chargeSheets[15].shapeID, 2);
    EXPECT_EQ(m.chargeSheets[16].shapeID, 3);
    EXPECT_EQ(m.shapeCounter, 3);
}

TEST(Structures, DisplayPolygons) {
    // Materials: 1 coloured, 2 coloured magnet, 3 without colour, 4 an observation material.
    Device r(
        std::string(kSquare) + "CreatePatch(1, x, y, z);\nCreatePatch(3, x, y, x);\n" +
        "CreateChargePatch(2, x, y, z);\nCreateChargePatch(2, x, z, y);\nCreateChargePatch(4, x, y, z);");
    FemMesh& m = r.mesh();
    // Five calls give four polygons, because the Patch of material 3 has no colour and is not
    // displayed.
    ASSERT_EQ(m.displayPolygons.size(), 4u);
    const DisplayPolygon& plain = m.displayPolygons[0];
    EXPECT_FALSE(plain.charge);
    EXPECT_EQ(plain.material, 1);
    ASSERT_EQ(plain.vertices.size(), 4u);
    EXPECT_EQ(plain.vertices[0], Vec3(0, 0.01, 0)); // reversed
    EXPECT_EQ(plain.vertices[3], Vec3(0, 0, 0));
    // The normal follows the script's corner order, not the reversed order in which the vertices
    // are stored.
    EXPECT_LT(Length(plain.normal - Vec3(0, 0, 1)), 1e-12);
    EXPECT_EQ(plain.colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_TRUE(m.displayPolygons[1].charge);
    EXPECT_LT(Length(m.displayPolygons[1].normal - Vec3(0, 0, 1)), 1e-12);
    // In the x-z plane a z magnetisation has no normal component: no charge, no direction shown.
    EXPECT_EQ(m.displayPolygons[2].normal, Vec3());
    EXPECT_EQ(m.displayPolygons[3].colour[3], 0.75f);
    // The reduced opacity is written to the material itself as well as to the polygon.
    EXPECT_EQ(r.f.session.solver->materials.materials[4].colour->at(3), 0.75f);
    // The reference m is read again after Reset, so this relies on Reset emptying the mesh in
    // place rather than replacing it.
    ASSERT_TRUE(r.f.run("Reset();"));
    EXPECT_TRUE(m.displayPolygons.empty());
}

TEST(Structures, StartMeshGenerationOnceAndOnlyByPlainStructures) {
    {
        Device r("CreateChargeQuad(2, [0,0,0], [0.001,0,0], [0,0.001,0], [0.001,0.001,0], [0,0,0.001], "
                 "[0.001,0,0.001], [0,0.001,0.001], [0.001,0.001,0.001]);\nCreateChargeCylinder(2, 0.01, "
                 "0.01, 5);");
        // Charge quads and cylinders add sheets without starting the mesh, in contrast to
        // CreateChargePatch.
        EXPECT_FALSE(r.f.session.meshStarted);
        EXPECT_TRUE(r.mesh().elements.empty());
        EXPECT_FALSE(r.mesh().progressTarget);
    }
    Device r(Quad(1, 0.005, 0) + "CreateCylinder(1, 0.002, 0.02, 6);");
    EXPECT_TRUE(r.f.session.meshStarted);
    EXPECT_TRUE(r.mesh().progressTarget);
    // Two plain structures are created, but the start message may appear only once.
    int started = 0;
    for (const auto& [part, text] : r.f.host.statuses())
        started += part == 0 && text == "Session " + std::to_string(r.f.session.number) +
                                            "; Script: Mesh Build Started...";
    EXPECT_EQ(started, 1);
    int corners = 0;
    for (const MeshVertex& v : r.mesh().vertices)
        corners += v.boundaryIDs.size() == 3 && v.boundaryIDs[0] <= 6;
    EXPECT_EQ(corners, 8); // one air box
}

TEST(Structures, AFailedPatchLeavesItsCornersButNoPatch) {
    // The third corner has x = 0.06, beyond the box's half-extent of 0.05; the first two lie
    // inside, yet are not inserted either.
    Device r("x = Array(3); y = Array(3); z = Array(3);\n"
             "x[0] = 0; x[1] = 0.01; x[2] = 0.06; y[1] = 0.01;\n"
             "CreatePatch(1, x, y, z);");
    EXPECT_TRUE(r.mesh().patches.empty());
    EXPECT_EQ(r.mesh().vertices.size(), 8u); // the air-box check comes before any insertion
    EXPECT_EQ(r.f.texts()[0], "Mesh building failed: Patch vertex outside air box");
}

TEST(Structures, ScriptVertices) {
    Device r("CreateQuad(1, [-0.01,-0.01,-0.01], [0.01,-0.01,-0.01], [-0.01,0.01,-0.01], [0.01,0.01,-0.01], "
             "[-0.01,-0.01,0.01], [0.01,-0.01,0.01], [-0.01,0.01,0.01], [0.01,0.01,0.01]);\n"
             "CreateVertex([0.001,0.002,0.003], "
             "42);\nCreateVertex([0.001,0.002,0.003]);\nCreateVertex([0.2,0,0]);");
    FemMesh& m = r.mesh();
    // Eight box vertices and eight quad corners come first, so the script vertex is number 16.
    // This holds as long as creating the quad adds no refinement points.
    const MeshVertex& v = m.vertices[8 + 8];
    EXPECT_EQ(v.position, Vec3(10, 20, 30));
    EXPECT_EQ(v.boundaryIDs, std::vector<int>{42});
    // The vertex at x = 0.2 lies outside the box and adds nothing to the count either.
    EXPECT_EQ(m.vertices.size(), 8u + 8u + 1u); // the repeated vertex is not inserted twice
    EXPECT_EQ(r.f.lines(),
              std::vector<std::string>{"Mesh --> Warning: Script vertex coincides with an existing vertex"});
    EXPECT_EQ(r.f.texts(),
              (std::vector<std::string>{"Mesh Creation Error: HitTest Failed!",
                                        "Mesh Creation Error: Empty Cavity (Inserting Script Vertex)!"}));
    EXPECT_EQ(test::CheckMesh(m), "");
}

} // namespace
} // namespace fw
