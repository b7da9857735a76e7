// MeshBuild on devices built through a Session's script: the finished mesh against the one checker,
// the stages and their order, the timing line, Break and Stop from another thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <regex>

#include "support/meshbuild_devices.h"
#include "../script/script_fixture.h"
#include "fem/solver_records.h"
#include "mesh/mesh_build.h"
#include "mesh_check.h"

namespace fw {
namespace {

using testing::ScriptFixture;

std::vector<std::string> StageTexts(const RecordingHost& host) {
    std::vector<std::string> out;
    for (const auto& [part, text] : host.statuses())
        if (part == 0) out.push_back(text);
    return out;
}

// Every device builds with no incomplete Patch, and its mesh passes the checker: a consistent mesh
// filling the air box, each Patch covered exactly by its faces, each material's volume painted, every
// element within the radius-edge bound but those whose circumcentre lies outside the box, and every
// element's solver record naming the material of its region.
TEST(MeshBuild, DevicesBuildCompleteAndPassTheChecker) {
    for (const auto& device : buildDevices::All()) {
        SCOPED_TRACE(device.name);
        ScriptFixture f;
        ASSERT_TRUE(f.run(buildDevices::Script(device, 2.0, 0.001) + "Print(MeshCheck());\n"));
        EXPECT_TRUE(f.texts().empty()) << f.texts().front();
        EXPECT_EQ(f.lines(), std::vector<std::string>{"> (float):0.0000"});
        FemMesh& mesh = *f.session.mesh;
        EXPECT_TRUE(f.session.meshBuilt);
        EXPECT_EQ(f.session.meshStartTick, 0u);
        EXPECT_EQ(CountIncompletePatches(mesh), 0);
        EXPECT_EQ(test::CheckMesh(mesh), "");
        EXPECT_EQ(test::CheckStructureFaces(mesh), "");
        auto painted = test::PaintedVolumes(mesh);
        double structures = 0.0;
        for (const auto& [material, volume] : device.volumes) {
            EXPECT_NEAR(painted[material], volume, 1e-9) << "material " << material;
            structures += volume;
        }
        EXPECT_NEAR(painted[0], 1.0 - structures, 1e-9);
        const test::QualityFigures q = test::MeasureQuality(mesh);
        EXPECT_EQ(q.overBound, q.exempt) << "max ratio " << q.maxRadiusEdge;
        std::printf(
            "[ device %s: %d elements, %lld above the radius-edge bound, all with circumcentres outside "
            "the air box ]\n",
            device.name.c_str(), mesh.elements.size(), static_cast<long long>(q.exempt));
        const MaterialLibrary& library = f.session.solver->materials;
        mesh.elements.forEach([&](ElementId e) {
            const Material* m = RecordMaterial(mesh, library, e);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m, library.at(mesh.elements[e].region));
        });
    }
}

TEST(MeshBuild, StagesInOrderAndTheTimingLine) {
    ScriptFixture f;
    const auto device = buildDevices::All()[0];
    ASSERT_TRUE(f.run("SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", 0.5);\n"
                      "SetGlobal(\"MESH_ANISOTROPIC_POWER\", 1);\n" +
                      buildDevices::Script(device, 2.0, 0.001)));
    const int n = f.session.number;
    auto s = [&](const char* text) { return Format(text, n); };
    std::vector<std::string> expected = {s("Session %d; Script: Mesh Build Started..."),
                                         s("Session %d; Script: Mesh Patching..."),
                                         s("Session %d; Script: Mesh Building...")};
    const auto stages = StageTexts(f.host);
    std::size_t k = 3;
    for (; k < stages.size() && stages[k].find("Anisotropic") != std::string::npos; ++k)
        expected.push_back(Format("Session %d; Script: Mesh Anisotropic Refinement (Pass %d)...", n,
                                  static_cast<int>(k - 3)));
    EXPECT_GT(k, 3u); // the anisotropic stage ran
    expected.push_back(s("Session %d; Script: Mesh Checking Integrity..."));
    EXPECT_EQ(stages, expected);
    // The last status goes to part 2: seconds with two decimals and the finished mesh's counts (the air
    // box's corners included).
    const auto statuses = f.host.statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().first, 2);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(statuses.back().second, m,
                                 std::regex(R"(Time: \d+\.\d\ds; Vertices: (\d+); Elements: (\d+))")))
        << statuses.back().second;
    EXPECT_EQ(std::stoul(m[1]), f.session.mesh->vertices.size());
    EXPECT_EQ(std::stoi(m[2]), f.session.mesh->elements.size());
}

TEST(MeshBuild, SecondBuildAnsweredYesLeavesTheMeshUnchanged) {
    ScriptFixture f;
    ASSERT_TRUE(f.run(buildDevices::Script(buildDevices::All()[0], 2.0, 0.001)));
    const int elements = f.session.mesh->elements.size();
    const std::size_t vertices = f.session.mesh->vertices.size();
    f.host.reset();
    ASSERT_TRUE(f.run("MeshBuild(); Print(1);"));
    EXPECT_EQ(f.texts(),
              std::vector<std::string>{testing::Warning("Cannot call MeshBuild; mesh already constructed")});
    EXPECT_EQ(f.lines(), std::vector<std::string>{"> (float):1.0000"});
    EXPECT_EQ(f.session.mesh->elements.size(), elements);
    EXPECT_EQ(f.session.mesh->vertices.size(), vertices);
    EXPECT_TRUE(f.host.statuses().empty());
}

// A host that lets the test act on the run from its own thread at a chosen status text, while the worker
// waits in postStatus until the test is done.
struct SteppingHost : RecordingHost {
    std::function<bool(int, const std::string&)> when;
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, done = false;
    void postStatus(int part, std::string_view text) override {
        RecordingHost::postStatus(part, text);
        if (!when || !when(part, std::string(text))) return;
        std::unique_lock lock(m);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
        when = nullptr;
    }
    // Waits for the status text, runs act, and lets the worker go on.
    template <class Act> void at(Act&& act) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return reached; });
        act();
        done = true;
        cv.notify_all();
    }
};

TEST(MeshBuild, BreakDuringRefinementStillChecksTimesAndMarksTheMeshBuilt) {
    SteppingHost host;
    int queueTexts = 0;
    host.when = [&](int part, const std::string& text) {
        return part == 1 && text.rfind("Queue:", 0) == 0 && ++queueTexts == 3;
    };
    Session session(host);
    session.runner->text = buildDevices::Script(buildDevices::All()[0], 2.0, 0.0001);
    ASSERT_TRUE(StartScript(*session.runner));
    host.at([&] { session.mesh->continueFlag = false; }); // the Break Mesh Generation command
    WaitForScript(*session.runner);
    const auto stages = StageTexts(host);
    ASSERT_FALSE(stages.empty());
    const std::string n = std::to_string(session.number);
    EXPECT_EQ(stages[stages.size() - 2], "Session " + n + "; Script: Mesh Checking Integrity...");
    for (const auto& s : stages) EXPECT_EQ(s.find("Refinement"), std::string::npos) << s;
    const auto statuses = host.statuses();
    EXPECT_EQ(statuses[statuses.size() - 2].first, 2);
    EXPECT_EQ(statuses[statuses.size() - 2].second.rfind("Time: ", 0), 0u);
    EXPECT_TRUE(session.meshBuilt);
    EXPECT_FALSE(session.runner->lastRunTerminated);
    EXPECT_EQ(test::CheckMesh(*session.mesh), "");
}

TEST(MeshBuild, StopEndsThePassLoopsAfterTheCurrentPass) {
    SteppingHost host;
    host.when = [](int part, const std::string& text) {
        return part == 0 && text.find("Anisotropic Refinement (Pass 1)") != std::string::npos;
    };
    Session session(host);
    session.runner->text = "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", 0.1);\n"
                           "SetGlobal(\"MESH_ANISOTROPIC_POWER\", 1);\n" +
                           buildDevices::Script(buildDevices::All()[0], 2.0, 0.001) + "Print(\"after\");\n";
    ASSERT_TRUE(StartScript(*session.runner));
    host.at([&] { StopScript(*session.runner); });
    WaitForScript(*session.runner);
    const auto stages = StageTexts(host);
    const std::string n = std::to_string(session.number);
    std::vector<std::string> tail(stages.end() - 3, stages.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"Session " + n + "; Script: Mesh Anisotropic Refinement (Pass 1)...",
                                        "Session " + n + "; Script: Mesh Checking Integrity...",
                                        "Session " + n + "; Script: Finished"}));
    EXPECT_TRUE(session.meshBuilt);
    EXPECT_TRUE(host.lines().empty()); // the script ended after MeshBuild
    // The regions were painted after the last anisotropic pass (the sliver stage did not run).
    session.mesh->elements.forEach([&](ElementId e) { EXPECT_NE(session.mesh->elements[e].region, -1); });
}

} // namespace
} // namespace fw

namespace fw {
namespace {

// The option values that cannot make a mesh are refused with the option's name, after the zero checks
// of the same options; values near the limits that can make a mesh pass.
TEST(MeshBuild, OptionValuesThatCannotMakeAMeshAreRefusedByName) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double box = 8e12 * 0.05 * 0.05 * 0.05; // the air box (0.05 half-extents) in stored units
    struct Row {
        Vec3 size;
        double volumeBound, angleRatio;
        const char* error; // empty: accepted
    };
    const Row rows[] = {
        {{0.05, 0.05, 0.05}, 1e5, 2, ""},
        {{0.05, 0.05, 0.05}, 0.999 * box, 1.2, ""},
        {{0.05, 0.05, 0.05}, 1e5, 1e30, ""},
        {{0, 0, 0}, 1e5, 2, "Mesh generation: Air box size is set to zero"},
        {{0.05, 0.05, 0.05}, 1e5, 0, "Mesh generation: Mesh angle ratio is set to zero"},
        {{0.05, 0.05, 0.05}, 0, 2, "Mesh generation: Mesh minimum element size is set to zero"},
        {{0.05, 0, 0.05}, 1e5, 2, "Mesh generation: MESH_SIZE needs three positive half-extents"},
        {{0.05, -0.05, 0.05}, 1e5, 2, "Mesh generation: MESH_SIZE needs three positive half-extents"},
        {{0.05, nan, 0.05}, 1e5, 2, "Mesh generation: MESH_SIZE needs three positive half-extents"},
        {{0.05, 0.05, 0.05}, -1e5, 2, "Mesh generation: MESH_VOLUME_BOUND must be a positive number"},
        {{0.05, 0.05, 0.05}, nan, 2, "Mesh generation: MESH_VOLUME_BOUND must be a positive number"},
        {{0.05, 0.05, 0.05},
         1.001 * box,
         2,
         "Mesh generation: MESH_VOLUME_BOUND is not smaller than the air box (MESH_SIZE)"},
        {{0.05, 0.05, 0.05},
         1e12,
         2,
         "Mesh generation: MESH_VOLUME_BOUND is not smaller than the air box (MESH_SIZE)"},
        {{0.05, 0.05, 0.05},
         1e5,
         1.1,
         "Mesh generation: MESH_ANGLE_RATIO below 1.2 is not reached by the refinement"},
        {{0.05, 0.05, 0.05},
         1e5,
         1,
         "Mesh generation: MESH_ANGLE_RATIO below 1.2 is not reached by the refinement"},
        {{0.05, 0.05, 0.05},
         1e5,
         nan,
         "Mesh generation: MESH_ANGLE_RATIO below 1.2 is not reached by the refinement"},
    };
    for (const Row& row : rows) {
        Mesh mesh;
        mesh.meshSize = row.size;
        mesh.volumeBound = row.volumeBound;
        mesh.angleRatio = row.angleRatio;
        EXPECT_EQ(MeshOptionsError(mesh), row.error) << row.size.x << "," << row.size.y << "," << row.size.z
                                                     << " " << row.volumeBound << " " << row.angleRatio;
    }
}

// A fatal mesher error (a script vertex outside the air box: its walk finds no element) ends the build
// with an error; the mesh it leaves is marked failed and the solve and the field queries refuse it.
TEST(MeshBuild, AFatalMesherErrorLeavesAMeshThatIsRefused) {
    ScriptFixture f;
    const std::string device = buildDevices::Script(buildDevices::All()[0], 2.0, 0.001);
    const std::size_t build = device.find("MeshBuild();");
    ASSERT_NE(build, std::string::npos);
    ASSERT_TRUE(
        f.run(device.substr(0, build) + "CreateVertex([0.7,0,0]);\nMeshBuild();\nPrint(\"after\");\n"));
    EXPECT_TRUE(f.session.mesh->failed);
    EXPECT_TRUE(f.runner.lastRunTerminated);
    EXPECT_TRUE(f.lines().empty()); // the script ended at MeshBuild
    const std::vector<std::string> texts = f.texts();
    const std::string refused = "COM: Error\n" + std::string(kMeshFailedText);
    EXPECT_EQ(texts, (std::vector<std::string>{"Mesh Creation Error: HitTest Failed!",
                                               "Mesh Creation Error: Empty Cavity (Inserting Script Vertex)!",
                                               refused, "COM: \nExecution terminated"}));
    for (const char* call :
         {"MeshSolve();", "GetField([0.2,0,0]);", "a = Array(1);\nGetFieldArray(0, a, a, a);"}) {
        SCOPED_TRACE(call);
        const std::size_t before = f.texts().size();
        ASSERT_TRUE(f.run(std::string(call) + "\nPrint(\"after\");\n"));
        EXPECT_TRUE(f.lines().empty());
        ASSERT_EQ(f.texts().size(), before + 2);
        EXPECT_EQ(f.texts()[before], refused);
    }
    // Reset gives a fresh mesh (continueFlag set again, as a new run sets it).
    f.session.mesh->continueFlag = true;
    ASSERT_TRUE(f.run("Reset(1);\n" + device));
    EXPECT_FALSE(f.session.mesh->failed);
    EXPECT_FALSE(f.session.mesh->paintingStale);
}

// Break Mesh Generation before painting leaves a built but unpainted mesh, which is not solved.
TEST(MeshBuild, AnUnpaintedMeshIsNotSolved) {
    ScriptFixture f;
    const std::string device = buildDevices::Script(buildDevices::All()[0], 2.0, 0.001);
    f.session.mesh->continueFlag = false; // as the Break command leaves it, before the build
    ASSERT_TRUE(f.run(device));
    EXPECT_TRUE(f.session.meshBuilt);
    EXPECT_TRUE(f.session.mesh->paintingStale);
    EXPECT_FALSE(f.session.mesh->failed);
    ASSERT_TRUE(f.run("MeshSolve();\nPrint(\"after\");\n"));
    EXPECT_TRUE(f.lines().empty());
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"COM: Error\n" + std::string(kMeshUnpaintedText),
                                                   "COM: \nExecution terminated"}));
}

} // namespace
} // namespace fw
