// The TetGen and VTK files of a painted mesh, read back by meshio (an independent reader).
#include "mesh/export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>

#include "fem/solver_records.h"
#include "mesh/insertion.h"
#include "mesh/painting.h"
#include "mesh_check.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::P;

// Runs read_mesh.py and returns its key=value lines.
std::map<std::string, std::string> ReadBack(const std::string& kind, const std::string& name) {
    const fs::path script = fs::path(__FILE__).parent_path() / "read_mesh.py";
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' " + kind + " '" + name + "' 2>&1";
    std::map<std::string, std::string> values;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return values;
    char line[4096];
    std::string all;
    while (std::fgets(line, sizeof line, p)) {
        all += line;
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        const auto eq = s.find('=');
        if (eq != std::string::npos) values[s.substr(0, eq)] = s.substr(eq + 1);
    }
    if (pclose(p) != 0) values["error"] = all; // meshio missing: scripts/install-deps.sh installs it
    return values;
}

class Export : public ::testing::Test {
  protected:
    FemMesh mesh;
    MaterialLibrary library;
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("fluxwise_export_" + std::to_string(getpid()));
        fs::create_directories(dir);
        mesh.meshSize = {0.5, 0.25, 0.125}; // a box of volume 0.125
        mesh.volumeBound = 1e30;
        mesh.angleRatio = 1e30;
        BuildAirBox(mesh);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-0.9, 0.9);
        for (int i = 0; i < 600; ++i) {
            const Vec3 p{u(rng) * 5000, u(rng) * 2500, u(rng) * 1250};
            if (BuildCavity(mesh, p)) InsertPoint(mesh, p, {}, false);
        }
        // Faces between elements with centroid x < 0 and x >= 0, inside |y| < 1250, marked 7: not a closed
        // surface, so only the markers and the regions' counts are compared, not an inside.
        mesh.faces.forEach([&](FaceId f) {
            MeshFace& face = mesh.faces[f];
            if (face.element[0] == kNull || face.element[1] == kNull) return;
            auto side = [&](ElementId e) {
                const Tetrahedron& t = mesh.elements[e];
                return (P(mesh, t.v[0]) + P(mesh, t.v[1]) + P(mesh, t.v[2]) + P(mesh, t.v[3])).x < 0;
            };
            if (side(face.element[0]) != side(face.element[1])) face.marker = 7;
        });
        mesh.patchMaterials = {{1, 0}};
        library.materials.resize(2);
        PaintRegions(mesh, true, [&](Mesh&, ElementId e, int r) { CreateSolverRecord(mesh, library, e, r); });
        RecordsMade(mesh, library);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::map<int, int> regionCounts() const {
        std::map<int, int> n;
        mesh.elements.forEach([&](ElementId e) { ++n[mesh.elements[e].region]; });
        return n;
    }
};

TEST_F(Export, TetGenFilesReadBackWithTheSameMeshRegionsAndMarkers) {
    const std::string prefix = (dir / "m").string();
    ASSERT_TRUE(WriteTetGen(mesh, prefix));
    auto got = ReadBack("tetgen", prefix);
    ASSERT_EQ(got.count("error"), 0u) << got["error"];
    EXPECT_EQ(std::stoul(got["points"]), mesh.vertices.size());
    EXPECT_EQ(std::stoi(got["cells"]), mesh.elements.size());
    EXPECT_NEAR(std::stod(got["volume"]), 0.125, 1e-12);
    EXPECT_GT(std::stod(got["min_volume"]), 0.0);
    const auto regions = regionCounts();
    ASSERT_EQ(regions.size(), 2u);
    for (const auto& [r, n] : regions) EXPECT_EQ(std::stoi(got["count_region_" + std::to_string(r)]), n) << r;
    // Every marked face, with its marker: the air-box sides (1 to 6) and the hand-marked faces (7).
    std::map<int, int> markers;
    std::map<int, double> area;
    mesh.faces.forEach([&](FaceId f) {
        const MeshFace& face = mesh.faces[f];
        if (face.marker == 0) return;
        ++markers[face.marker];
        area[face.marker] += 0.5e-8 * Length(Cross(P(mesh, face.v[1]) - P(mesh, face.v[0]),
                                                   P(mesh, face.v[2]) - P(mesh, face.v[0])));
    });
    int total = 0;
    for (const auto& [m, n] : markers) {
        EXPECT_EQ(std::stoi(got["marker_" + std::to_string(m)]), n) << m;
        EXPECT_NEAR(std::stod(got["face_area_" + std::to_string(m)]), area[m], 1e-12) << m;
        total += n;
    }
    EXPECT_EQ(std::stoi(got["faces"]), total);
    // The air-box sides keep their areas: +z and -z are 1 x 0.5.
    EXPECT_NEAR(std::stod(got["face_area_1"]), 0.5, 1e-12);
    EXPECT_NEAR(std::stod(got["face_area_4"]), 0.125, 1e-12);
}

TEST_F(Export, VtuCarriesRegionAndMaterial) {
    const std::string file = (dir / "m.vtu").string();
    std::vector<VtuArray> cells{RegionArray(mesh)};
    auto material = MaterialArray(mesh, library);
    ASSERT_TRUE(material.has_value());
    cells.push_back(*material);
    ASSERT_TRUE(WriteVtu(mesh, file, cells, {}));
    auto got = ReadBack("vtu", file);
    ASSERT_EQ(got.count("error"), 0u) << got["error"];
    EXPECT_EQ(std::stoi(got["cells"]), mesh.elements.size());
    EXPECT_NEAR(std::stod(got["volume"]), 0.125, 1e-12);
    EXPECT_GT(std::stod(got["min_volume"]), 0.0);
    for (const auto& [r, n] : regionCounts()) {
        EXPECT_EQ(std::stoi(got["count_region_" + std::to_string(r)]), n) << r;
        EXPECT_EQ(std::stoi(got["count_material_" + std::to_string(r)]), n) << r;
    }
    // Once the materials are reset the records name nothing, and no material array is written.
    library.reset();
    EXPECT_FALSE(MaterialArray(mesh, library).has_value());
}

TEST_F(Export, VtuCarriesElementAndVertexFluxDensity) {
    // Values that differ from element to element and vertex to vertex, so that an array written in another
    // order than its cells or points changes the moments meshio computes.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double cellMoment = 0, pointMoment = 0;
    mesh.elements.forEach([&](ElementId e) {
        ElementFem* record = SolverRecordOf(mesh, e);
        ASSERT_NE(record, nullptr);
        record->B = {u(rng), u(rng), u(rng)};
        const Tetrahedron& t = mesh.elements[e];
        const Vec3 centroid =
            (P(mesh, t.v[0]) + P(mesh, t.v[1]) + P(mesh, t.v[2]) + P(mesh, t.v[3])) / (4 * MeshScale);
        cellMoment += Dot(record->B, centroid);
    });
    for (MeshVertex& v : mesh.vertices) {
        v.nodalValue = {u(rng), u(rng), u(rng)};
        pointMoment += Dot(v.nodalValue, v.position / MeshScale);
    }
    const std::string file = (dir / "b.vtu").string();
    ASSERT_TRUE(WriteVtu(mesh, file, {RegionArray(mesh), ElementFluxDensityArray(mesh)},
                         {VertexFluxDensityArray(mesh)}));
    auto got = ReadBack("vtu", file);
    ASSERT_EQ(got.count("error"), 0u) << got["error"];
    EXPECT_EQ(got["cell_B_components"], "3");
    EXPECT_EQ(got["point_B_components"], "3");
    EXPECT_NEAR(std::stod(got["cell_B_moment"]), cellMoment, 1e-9 * std::fabs(cellMoment) + 1e-12);
    EXPECT_NEAR(std::stod(got["point_B_moment"]), pointMoment, 1e-9 * std::fabs(pointMoment) + 1e-12);
    // The integer arrays are still counted beside the vector ones.
    for (const auto& [r, n] : regionCounts())
        EXPECT_EQ(std::stoi(got["count_region_" + std::to_string(r)]), n) << r;
}

TEST_F(Export, UnwritableFilesAreReported) {
    EXPECT_FALSE(WriteTetGen(mesh, (dir / "missing" / "m").string()));
    EXPECT_FALSE(WriteVtu(mesh, (dir / "missing" / "m.vtu").string(), {}, {}));
}

} // namespace
} // namespace fw
