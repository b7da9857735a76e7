// The formulation units behind the solve driver: which unit the factory picks for a material table and
// the settings, and that the driver runs every unit through the same stages and texts whatever the
// order of the elements.
#include "fem/formulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "fem/fem_mesh.h"
#include "fem/quadratic_solve.h"
#include "host/recording_host.h"
#include "linalg/worker_pool.h"
#include "support/fem_meshes.h"
#include "model/units.h"

namespace fw {
namespace {

// A small random box mesh: a magnet cube (region 1) and a block beside it (region 2).
void SmallDevice(FemMesh& mesh) {
    test::RandomBoxMesh(mesh, 1.0, 250, 11);
    test::PaintByCentroid(mesh, [](const Vec3& c) {
        if (test::InCube(c, 0.3)) return 1;
        return c.x > 0.4 && std::fabs(c.y) < 0.4 && std::fabs(c.z) < 0.4 ? 2 : 0;
    });
}

// Air, a magnet and the block, with the magnet's and the block's mu and the block's current.
std::vector<FemMaterial> Library(double magnetMu, double blockMu, double blockJ) {
    return {{1, {}, {}}, {magnetMu, {}, {0, 0, kTeslaToAm}}, {blockMu, {0, blockJ, 0}, {}}};
}

TEST(Formulation, FactoryPicksTheUnitForTheMaterialsAndSettings) {
    struct Case {
        const char* name;
        std::vector<FemMaterial> library;
        bool vectorPotentialOnly;
        int order;
        bool softOrphanRecord; // an extra record, of no live element, naming a soft material
        int kind;              // SolveStats::formulation
        int systems;
    };
    const Case cases[] = {
        {"mu 1 everywhere", Library(1, 1, 0), false, 1, false, 0, 1},
        {"currents in air", Library(1, 1, 1e6), false, 1, false, 0, 1},
        {"recoil magnet", Library(1.05, 1, 0), false, 1, false, 1, 1},
        {"iron block", Library(1, 1000, 0), false, 1, false, 1, 1},
        {"iron and current", Library(1.05, 1, 1e6), false, 1, false, 2, 2},
        {"current in the iron", Library(1, 1000, 1e6), false, 1, false, 2, 2},
        {"forced vector potential", Library(1.05, 1000, 0), true, 1, false, 0, 1},
        {"quadratic, mu 1", Library(1, 1, 1e6), false, 2, false, 0, 1},
        {"quadratic, iron", Library(1, 1000, 0), false, 2, false, 1, 1},
        {"quadratic, iron and current", Library(1000, 1, 1e6), false, 2, false, 2, 2},
        {"quadratic, forced vector potential", Library(1.05, 1000, 1e6), true, 2, false, 0, 1},
        {"soft material only in a record of no element", Library(1, 1, 0), false, 1, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FemMesh mesh;
        SmallDevice(mesh);
        std::vector<FemMaterial> library = c.library;
        if (c.softOrphanRecord) {
            library.push_back({50, {}, {}});
            ElementFem orphan; // as a deleted element leaves its record behind
            orphan.element = mesh.elements.head();
            orphan.material = static_cast<int>(library.size()) - 1;
            mesh.solverRecords.records.push_back(orphan);
        }
        SolveSettings settings;
        settings.vectorPotentialOnly = c.vectorPotentialOnly;
        settings.order = c.order;
        SolveStats st;
        WorkerPool pool(1);
        std::atomic<bool> flag{true};
        const Reporter report;
        FormulationRun run{
            mesh, settings, flag, report, st, pool, static_cast<std::uint32_t>(mesh.vertices.size()), {}, {}};
        run.materials = ElementMaterials(mesh, library);
        const auto unit = MakeFormulation(mesh, run.materials, settings);
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->kind(), c.kind);
        EXPECT_EQ(unit->systems(), c.systems);
        const std::uint32_t unknowns = unit->number(run);
        if (c.order == 2)
            EXPECT_GT(unknowns, run.vertices); // the edge midpoints follow the vertices
        else
            EXPECT_EQ(unknowns, run.vertices);
    }
}

// The status texts of part 2 and the output lines, with the system sizes and times masked.
std::vector<std::string> Masked(const RecordingHost& host) {
    static const std::regex numbers(R"([0-9]+ x [0-9]+|N = [0-9]+|[0-9]+\.[0-9]+ s)");
    std::vector<std::string> out;
    for (const auto& [part, text] : host.statuses())
        if (part == 2) out.push_back(std::regex_replace(text, numbers, "#"));
    for (const std::string& line : host.lines())
        out.push_back("line: " + std::regex_replace(line, numbers, "#"));
    return out;
}

TEST(Formulation, BothOrdersRunThroughTheSameStagesAndTexts) {
    struct Case {
        const char* name;
        std::vector<FemMaterial> library;
        int kind;
        const char* firstSolve; // the first "Solving" text
    };
    const Case cases[] = {
        {"vector potential", Library(1, 1, 1e6), 0, "Solving Ax (Diagonal)"},
        {"scalar potential", Library(1.05, 1000, 0), 1, "Solving Phi (Diagonal)"},
        {"reduced scalar potential", Library(1.05, 1000, 1e6), 2, "Solving Ax (Diagonal)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts[2];
        for (int order : {1, 2}) {
            FemMesh mesh;
            SmallDevice(mesh);
            RecordingHost host;
            SolveSettings settings;
            settings.order = order;
            settings.preconditioner = 0; // no retries of the incomplete factor, which depend on the matrix
            SolveStats st;
            std::atomic<bool> flag{true};
            ASSERT_TRUE(SolveDriver(mesh, c.library, settings, flag, Reporter{&host, nullptr}, &st)) << order;
            EXPECT_EQ(st.formulation, c.kind) << order;
            EXPECT_TRUE(host.messages().empty()) << order;
            texts[order - 1] = Masked(host);

            if (order == 2) {
                // Without a QuadraticSolution the unit keeps its own; the records' B are those of the
                // solve that hands the corner values back.
                std::vector<Vec3> b;
                for (const ElementFem& r : mesh.solverRecords.records) b.push_back(r.B);
                QuadraticSolution sol;
                ASSERT_TRUE(SolveQuadratic(mesh, c.library, settings, flag, Reporter{}, sol));
                ASSERT_EQ(sol.cornerB.size(), b.size());
                for (std::size_t i = 0; i < b.size(); ++i) {
                    const auto& k = sol.cornerB[i];
                    EXPECT_EQ(mesh.solverRecords.records[i].B, b[i]) << i;
                    EXPECT_EQ(b[i], (k[0] + k[1] + k[2] + k[3]) * 0.25) << i;
                }
            }
        }
        EXPECT_EQ(texts[0], texts[1]);
        ASSERT_FALSE(texts[0].empty());
        EXPECT_EQ(texts[0].front(), "Preparing FEM..");
        EXPECT_NE(std::find(texts[0].begin(), texts[0].end(), c.firstSolve), texts[0].end());
        EXPECT_EQ(texts[0].back(), "Matrix calculation took # [Matrix: #]");
    }
}

} // namespace
} // namespace fw
