// Boundary recovery on real devices, each checked by the recovery invariants; the completeness count, the
// polygon projection, candidates and the break-off.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../bench/recovery/devices.h"
#include "../script/script_fixture.h"
#include "mesh/insertion.h"
#include "mesh/recovery.h"
#include "recovery_check.h"
#include "recovery_reference.h"

namespace fw {
namespace {

using testing::ScriptFixture;

class RecoveredDevice : public ::testing::TestWithParam<std::string> {};

TEST_P(RecoveredDevice, MeetsEveryInvariant) {
    for (const devices::Device& d : devices::All()) {
        if (d.name != GetParam()) continue;
        ScriptFixture f;
        ASSERT_TRUE(f.run(d.script));
        ASSERT_TRUE(f.texts().empty()) << f.texts()[0];
        Mesh& mesh = *f.session.mesh;
        ASSERT_FALSE(mesh.patches.empty());
        RecoverBoundary(mesh);
        EXPECT_TRUE(mesh.continueFlag.load());
        EXPECT_EQ(test::CheckRecovery(mesh), "");
        EXPECT_TRUE(f.lines().empty()) << f.lines()[0];
        return;
    }
    FAIL() << "no device " << GetParam();
}

TEST_P(RecoveredDevice, MatchesThePlainScans) {
    for (const devices::Device& d : devices::All()) {
        if (d.name != GetParam()) continue;
        ScriptFixture fast, plain;
        ASSERT_TRUE(fast.run(d.script));
        ASSERT_TRUE(plain.run(d.script));
        Mesh& a = *fast.session.mesh;
        Mesh& b = *plain.session.mesh;
        RecoverBoundary(a);
        test::reference::RecoverBoundary(b);
        ASSERT_EQ(a.vertices.size(), b.vertices.size());
        for (std::size_t v = 0; v < a.vertices.size(); ++v) {
            ASSERT_EQ(a.vertices[v].position, b.vertices[v].position) << "vertex " << v;
            ASSERT_EQ(a.vertices[v].boundaryIDs, b.vertices[v].boundaryIDs) << "vertex " << v;
        }
        ASSERT_EQ(a.elements.size(), b.elements.size());
        ASSERT_EQ(a.faces.size(), b.faces.size());
        for (std::size_t k = 0; k < a.patches.size(); ++k) EXPECT_EQ(a.patches[k].complete, b.patches[k].complete);
        EXPECT_EQ(fast.lines(), plain.lines());
        return;
    }
    FAIL() << "no device " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Devices, RecoveredDevice,
                         ::testing::Values("cube", "two_cubes", "nested_cubes", "cylinder12", "turned_cube",
                                           "thin_plate", "cylinder64"));

} // namespace
} // namespace fw
