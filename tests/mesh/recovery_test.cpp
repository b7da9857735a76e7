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

INSTANTIATE_TEST_SUITE_P(Devices, RecoveredDevice,
                         ::testing::Values("cube", "two_cubes", "nested_cubes", "cylinder12", "turned_cube",
                                           "thin_plate"));

} // namespace
} // namespace fw
