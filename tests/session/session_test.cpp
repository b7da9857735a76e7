// Sessions: defaults, separation, Reset, the material library and SetGlobal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/script_fixture.h"

namespace fw {
namespace {

using testing::Error;
using testing::kTerminated;
using testing::Warning;


// No script is run before the checks, so the values are those a session holds as soon as its
// fixture is built.
TEST(Session, ANewSessionHasItsDefaults) {
    testing::ScriptFixture f;
    Session& s = f.session;
    EXPECT_TRUE(s.solver->materials.empty());
    EXPECT_EQ(s.solver->method, 1);
    EXPECT_EQ(s.solver->preconditioner, 1);
    // The comparison is exact, so the default has to be the same double as this literal; a nearby
    // value fails.
    EXPECT_EQ(s.solver->convergence, 0.000001);
    EXPECT_TRUE(s.solver->continueFlag);
    EXPECT_TRUE(s.mesh->continueFlag);
    EXPECT_FALSE(s.meshStarted || s.meshBuilt || s.solved);
    EXPECT_EQ(s.view->settings.sliceColumns, 64);
    EXPECT_EQ(s.view->settings.arrowSize, 0.0025);
}

// Both fixtures stay alive while their scripts take turns, so state shared between sessions would
// show up as a wrong count, mesh size or file text.
TEST(Session, TwoSessionsKeepEverythingApart) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "fluxwise_two_sessions";
    std::filesystem::create_directories(dir);
    std::string a = (dir / "a.txt").string(), b = (dir / "b.txt").string();
    testing::ScriptFixture one, two;
    // The declaration builds one before two, and the later session must get the higher number.
    EXPECT_GT(two.session.number, one.session.number);
    // The file is left open when this run ends. FileWrite names no file, so it depends on what the
    // session has open at that moment.
    ASSERT_TRUE(one.run("AddMaterial(\"Air\"); SetGlobal(\"MESH_SIZE\", [1,2,3]); FileOpen(\"" + a +
                        "\", \"w\"); FileWrite(\"one\");"));
    // The first session's file is still open here. If both shared one open file, the text "two"
    // would end up beside "one", or a.txt would be cut short.
    ASSERT_TRUE(two.run("AddMaterial(\"Iron\", 1000); AddMaterial(\"Magnet\"); SetGlobal(\"MESH_SIZE\", [4,5,6]);"
                        " FileOpen(\"" + b + "\", \"w\"); FileWrite(\"two\");"));
    // Variables belong to a run of one runner.
    ASSERT_TRUE(one.run("x = 1; 13~x;"));
    // Only the other runner assigned x, and this run must still succeed and leave its output on
    // its own host.
    ASSERT_TRUE(two.run("13~x;"));
    EXPECT_EQ(one.session.solver->materials.count(), 1);
    EXPECT_EQ(two.session.solver->materials.count(), 2);
    EXPECT_EQ(one.session.mesh->meshSize, Vec3(1, 2, 3));
    EXPECT_EQ(two.session.mesh->meshSize, Vec3(4, 5, 6));
    EXPECT_EQ(two.host.lines().back(), "Debug --> StackDepth:0; Com#:0;");
    // Each file was opened in an earlier run and is closed in this one, so an open file outlasts a
    // run. Closing comes before the reads below so that buffered text has reached the disk.
    ASSERT_TRUE(one.run("FileClose();"));
    ASSERT_TRUE(two.run("FileClose();"));
    std::stringstream sa, sb;
    // The unnamed ifstream lives until the end of the statement, which is long enough for its
    // buffer to be copied.
    sa << std::ifstream(a).rdbuf();
    sb << std::ifstream(b).rdbuf();
    EXPECT_EQ(sa.str(), "one");
    EXPECT_EQ(sb.str(), "two");
    // The number is kept to test reuse: three takes last + 1 and is destroyed at the end of its
    // block, then four must get last + 2. Handing a freed number out again would give last + 1.
    // The exact steps also need no other session to be created in between.
    int last = two.session.number;
    {
        testing::ScriptFixture three;
        EXPECT_EQ(three.session.number, last + 1);
    }
    testing::ScriptFixture four;
    EXPECT_EQ(four.session.number, last + 2); // numbers are never reused
    std::filesystem::remove_all(dir);
}

// Three calls are tried on one fixture: Reset(1) keeps the view, Reset() resets it as well, and
// Reset("x") is refused. The state is primed again before each, because the previous call may have
// cleared it.
TEST(Session, ResetEmptiesTheMeshStateAndOptionallyTheView) {
    testing::ScriptFixture f;
    ScriptRunner& r = f.runner;
    // The flags are set by hand, so no mesh has to be built or solved. The position differs from
    // the (0, 0, -30) that a view reset restores, which makes keeping and resetting
    // distinguishable.
    auto prime = [&] {
        r.session->meshStarted = r.session->meshBuilt = r.session->solved = true;
        f.session.view->settings.showMesh = true;
        f.session.view->settings.useField = false;
        f.session.view->settings.position = Vec3(1, 2, 3);
    };
    prime();
    // The sheet goes straight into the mesh, which shows that Reset empties the list itself and
    // does not just clear the flags.
    f.session.mesh->chargeSheets.append(ConstructChargeSheet({0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1));
    // Reset is the last statement, so it meets a material, a mesh size and a periodicity that were
    // set in the same run.
    ASSERT_TRUE(f.run("AddMaterial(\"Air\"); SetGlobal(\"MESH_SIZE\", [1,1,1]); SetGlobal(\"CHARGE_PERIODIC\", [1,0,0]);"
                      " Reset(1);"));
    EXPECT_FALSE(r.session->meshStarted || r.session->meshBuilt || r.session->solved);
    EXPECT_EQ(f.session.mesh->meshSize, Vec3());
    EXPECT_TRUE(f.session.mesh->chargeSheets.empty());
    // The charge periodicity survives although the mesh size beside it goes back to zero. The
    // material library survives too; ResetMaterials is the call that empties it.
    EXPECT_EQ(f.session.mesh->chargePeriodic, Vec3(1, 0, 0));
    EXPECT_EQ(f.session.solver->materials.count(), 1);
    EXPECT_TRUE(f.session.view->settings.showMesh); // the view was kept

    prime();
    ASSERT_TRUE(f.run("Reset();"));
    EXPECT_FALSE(f.session.view->settings.showMesh);
    EXPECT_EQ(f.session.view->settings.position, Vec3(0, 0, -30));
    EXPECT_FALSE(f.session.view->settings.useField); // slice-calculation options stay
    EXPECT_TRUE(r.redrawRequested);

    prime();
    // run returns true even though the script is terminated, so a script error has to be looked
    // for in the texts.
    ASSERT_TRUE(f.run("Reset(\"x\");"));
    EXPECT_EQ(f.texts().back(), kTerminated);
    // Texts pile up over the runs of a fixture. The error comes just before the closing
    // termination text, hence the second entry from the end.
    EXPECT_EQ(f.texts()[f.texts().size() - 2], Error("Cannot convert param1 in 'Reset' to double type"));
    EXPECT_TRUE(r.session->meshBuilt); // nothing was reset
}

// The arguments are name, mu, J, M, RGB, break fraction and observation flag, and those after the
// name may be left out.
TEST(Materials, AddMaterialConvertsAndDefaults) {
    testing::ScriptFixture f;
    std::string longName(250, 'n');
    // Materials a, b and c differ in their last argument, 0.5, -1 and 0, to probe how a number
    // becomes a flag. The 250-character name is longer than the library keeps.
    ASSERT_TRUE(f.run("AddMaterial(\"Air\"); AddMaterial(\"Magnet\", 1.05, [0,0,0], [0,0,1.2], [1,0,0], 0.5, 1);"
                      " AddMaterial(\"a\", 1, [0,0,0], [0,0,0], [0,0,0], 1, 0.5);"
                      " AddMaterial(\"b\", 1, [0,0,0], [0,0,0], [0,0,0.001], 1, 0 - 1);"
                      " AddMaterial(\"c\", 1, [0,0,0], [0,0,0], [0,0,0], 1, 0);"
                      " AddMaterial(\"" + longName + "\");"));
    EXPECT_TRUE(f.texts().empty());
    const auto& lib = f.session.solver->materials;
    // The count must be asserted first: at() answers an index past the end with the last entry, so
    // a missing material would otherwise be checked against the wrong one without notice.
    ASSERT_EQ(lib.count(), 6);
    const Material& air = *lib.at(0);
    EXPECT_EQ(air.mu, 1.0);
    EXPECT_EQ(air.breakFraction, 1.0);
    EXPECT_FALSE(air.isObservation);
    EXPECT_FALSE(air.colour);
    EXPECT_FALSE(air.isNonAir());
    const Material& magnet = *lib.at(1);
    EXPECT_EQ(magnet.mu, 1.05);
    // M is given in tesla and stored in A/m, so 1.2 becomes about 954930.
    EXPECT_EQ(magnet.m, Vec3(0, 0, 1.2 * 795774.7154822217));
    ASSERT_TRUE(magnet.colour);
    // The script gives three components and the stored colour has four, the last being 1.
    EXPECT_EQ(*magnet.colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(magnet.breakFraction, 0.5);
    EXPECT_TRUE(magnet.isObservation);
    EXPECT_TRUE(magnet.isHard() && magnet.isSoft());
    // Any non-zero number sets the flag. 0.5 would be lost if it were first cut to an integer, and
    // -1 would fail a test for positive values; only 0 leaves it off.
    EXPECT_TRUE(lib.at(2)->isObservation);
    EXPECT_TRUE(lib.at(3)->isObservation);
    EXPECT_TRUE(lib.at(3)->colour);
    EXPECT_FALSE(lib.at(4)->isObservation);
    EXPECT_EQ(lib.at(5)->name, std::string(199, 'n'));
    EXPECT_EQ(lib.at(99), lib.at(5)); // an index past the end selects the last

    // lib is a reference to the session's library, so it shows the new contents. After the reset,
    // numbering starts again at index 0.
    ASSERT_TRUE(f.run("ResetMaterials(); AddMaterial(\"First\");"));
    EXPECT_EQ(lib.count(), 1);
    EXPECT_EQ(lib.at(0)->name, "First");
    // Seven additions and one reset leave the generation at 1, so it does not count additions.
    EXPECT_EQ(lib.generation, 1u);
}

TEST(Materials, AddMaterialMessages) {
    // Each row breaks one argument and keeps those before it valid, so the message must name
    // exactly that parameter. The trailing space in the last two messages belongs to the text, as
    // the comparison is exact.
    struct Row {
        const char* script;
        const char* message;
    } rows[] = {
        {"AddMaterial();", "Trying to call 'AddMaterial' with less than one operand"},
        {"AddMaterial(1);", "Cannot convert param1 ('Name') in 'AddMaterial' to data type"},
        {"AddMaterial(\"a\", [1,1,1]);", "Cannot convert param2 ('Mu') in 'AddMaterial' to double type"},
        {"AddMaterial(\"a\", 1, 1);", "Cannot convert param3 ('J') in 'AddMaterial' to vector type"},
        {"AddMaterial(\"a\", 1, [0,0,0], 1);", "Cannot convert param4 ('M') in 'AddMaterial' to vector type"},
        {"AddMaterial(\"a\", 1, [0,0,0], [0,0,0], 1);", "Cannot convert param5 ('RGB') in 'AddMaterial' to vector type"},
        {"AddMaterial(\"a\", 1, [0,0,0], [0,0,0], [0,0,0], [0,0,0]);",
         "Cannot convert param6 ('BreakFraction') in 'AddMaterial' to double type "},
        {"AddMaterial(\"a\", 1, [0,0,0], [0,0,0], [0,0,0], 1, \"x\");",
         "Cannot convert param7 ('IsObservation') in 'AddMaterial' to double type "},
    };
    for (const auto& row : rows) {
        // A new fixture for each row keeps earlier texts and materials out of the comparison.
        testing::ScriptFixture f;
        ASSERT_TRUE(f.run(row.script));
        EXPECT_EQ(f.texts(), (std::vector<std::string>{Error(row.message), kTerminated})) << row.script;
        // Nothing may be added even when only the last argument is bad, so all arguments must be
        // converted before the library changes.
        EXPECT_TRUE(f.session.solver->materials.empty());
    }
}

TEST(GlobalOptions, SetGlobalKeysAndConversions) {
    testing::ScriptFixture f;
    FemMesh& m = *f.session.mesh;
    RenderSettings& v = f.session.view->settings;
    // The lambdas hold references to the one fixture's mesh and view, so they read the values left
    // by the call just run.
    struct Row {
        const char* call;
        std::function<bool()> holds;
    } rows[] = {
        {"SetGlobal(\"MESH_ANGLE_RATIO\", 0.5);", [&] { return m.angleRatio == 1.0; }},
        {"SetGlobal(\"MESH_ANGLE_RATIO\", 0 - 2);", [&] { return m.angleRatio == 2.0; }},
        {"SetGlobal(\"MESH_ANGLE_RATIO\", 0);", [&] { return m.angleRatio == 1.0; }},
        {"SetGlobal(\"MESH_VOLUME_BOUND\", 0.000000001);", [&] { return std::abs(m.volumeBound - 1000) < 1e-9; }},
        {"SetGlobal(\"MESH_VOLUME_BOUND\", 0 - 0.000000001);", [&] { return std::abs(m.volumeBound - 1000) < 1e-9; }},
        {"SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", 0 - 3);", [&] { return m.anisotropicConstant == 3; }},
        {"SetGlobal(\"MESH_ANISOTROPIC_POWER\", 2);", [&] { return m.anisotropicPower == 2; }},
        {"SetGlobal(\"GRAPHICS_SLICE_N\", 7.9);", [&] { return v.sliceColumns == 128 && v.sliceRows == 128; }},
        {"SetGlobal(\"GRAPHICS_SLICE_N\", 0 - 3);", [&] { return v.sliceColumns == 8; }},
        {"SetGlobal(\"GRAPHICS_SLICE_N\", 20);", [&] { return v.sliceColumns == 4096 && v.sliceRows == 4096; }},
        {"SetGlobal(\"GRAPHICS_SLICE_N\", 0);", [&] { return v.sliceColumns == 1; }},
        {"SetGlobal(\"GRAPHICS_SLICE_N\", 0 - 3000000000);", [&] { return v.sliceColumns == 4096; }},
        {"SetGlobal(\"CHARGE_PERIODS\", 3.7);", [&] { return m.chargePeriods == 3; }},
        {"SetGlobal(\"CHARGE_PERIODS\", 0 - 2.5);", [&] { return m.chargePeriods == -2; }},
        {"SetGlobal(\"GRAPHICS_VECTOR_LENGTH\", 0 - 0.5);", [&] { return v.arrowSize == 0.5; }},
        {"SetGlobal(\"MESH_SIZE\", [0.1,0.2,0.3]);", [&] { return m.meshSize == Vec3(0.1, 0.2, 0.3); }},
        {"SetGlobal(\"MESH_SIZE\", 5);", [&] { return m.meshSize == Vec3(); }},
        {"SetGlobal(\"MESH_SIZE2\", [1,1,1]);", [&] { return m.meshSize == Vec3(1, 1, 1); }},
        {"SetGlobal(\"CHARGE_PERIODIC\", [1,0,0]);", [&] { return m.chargePeriodic == Vec3(1, 0, 0); }},
        {"SetGlobal(\"GRAPHICS_SLICE_O\", [1,2,3]);", [&] { return v.sliceOrigin == Vec3(1, 2, 3); }},
        {"SetGlobal(\"GRAPHICS_SLICE_A\", [4,5,6]);", [&] { return v.sliceCornerA == Vec3(4, 5, 6); }},
        {"SetGlobal(\"GRAPHICS_SLICE_B\", [7,8,9]);", [&] { return v.sliceCornerB == Vec3(7, 8, 9); }},
        {"SetGlobal(\"GRAPHICS_CLIP_START\", [1,2,3]);", [&] { return v.clipX1 == 1 && v.clipY1 == 2 && v.clipZ1 == 3; }},
        {"SetGlobal(\"GRAPHICS_CLIP_END\", [4,5,6]);", [&] { return v.clipX2 == 4 && v.clipY2 == 5 && v.clipZ2 == 6; }},
        {"SetGlobal(\"GRAPHICS_SHOW_MESH\", 0);", [&] { return v.showMesh; }},
        {"SetGlobal(\"GRAPHICS_SHOW_MESH\", 0);", [&] { return !v.showMesh; }},
    };
    // The order of the rows matters. GRAPHICS_SHOW_MESH toggles and ignores its value, so the same
    // call turns the mesh on and then off, and the MESH_SIZE row with 5 has a vector to clear to
    // zero.
    for (const auto& row : rows) {
        ASSERT_TRUE(f.run(row.call));
        EXPECT_TRUE(row.holds()) << row.call;
    }
    EXPECT_TRUE(f.texts().empty());
}

// Too few operands or a key that is no string end the script. A bad value or an unknown key only
// shows a message, which the Print(1) after it proves by still producing its line.
TEST(GlobalOptions, SetGlobalMessages) {
    struct Row {
        const char* script;
        std::vector<std::string> messages;
        std::vector<std::string> lines;
    } rows[] = {
        {"SetGlobal(\"MESH_SIZE\");", {Error("Trying to call 'SetGlobal' with less than two operands"), kTerminated}, {}},
        {"SetGlobal(1, 2);", {Error("Cannot convert param1 ('GlobalValue') in 'SetGlobal' to string type"), kTerminated}, {}},
        {"SetGlobal(\"MESH_SIZE\", \"x\"); Print(1);",
         {Error("Cannot convert param2 ('NewValue') in 'SetGlobal' to double or vector type")},
         {"> (float):1.0000"}},
        {"SetGlobal(\"SLICE\", 1); Print(1);", {"COM: Error\nCannot find global param 'SLICE'"}, {"> (float):1.0000"}},
        {"SetGlobal(\"AIR_BOX_SIZE\", [1,1,1]);", {Error("AIR_BOX_SIZE is obsolete, MESH_SIZE should be used instead")}, {}},
        {"SetGlobal(\"PERIODIC\", [1,1,1]);", {Error("PERIODIC is obsolete, CHARGE_PERIODIC should be used instead")}, {}},
    };
    for (const auto& row : rows) {
        testing::ScriptFixture f;
        ASSERT_TRUE(f.run(row.script));
        EXPECT_EQ(f.texts(), row.messages) << row.script;
        EXPECT_EQ(f.lines(), row.lines) << row.script;
    }
    // An obsolete key shows its message and still sets the value of its replacement.
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("SetGlobal(\"AIR_BOX_SIZE\", [1,2,3]); SetGlobal(\"PERIODIC\", [0,1,0]);"));
    EXPECT_EQ(f.session.mesh->meshSize, Vec3(1, 2, 3));
    EXPECT_EQ(f.session.mesh->chargePeriodic, Vec3(0, 1, 0));
}

} // namespace
} // namespace fw
