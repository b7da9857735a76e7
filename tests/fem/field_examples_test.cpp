// The bundled examples that use only charge structures, run in-process: their result files against the
// closed-form field of a uniformly magnetised cuboid. They need the structure built-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "../../bench/charge/cuboid_field.h"
#include "script/builtin.h"
#include "script/script_fixture.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(__FILE__).parent_path() / ".." / ".." / "examples";

// Runs an example with a fresh temporary folder as the working folder; returns that folder.
fs::path RunExample(testing::ScriptFixture& f, const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("fluxwise_example_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    EXPECT_TRUE(ReadScriptFile(f.runner, (kExamples / name).string()));
    EXPECT_TRUE(f.run(*f.runner.text));
    fs::current_path(old);
    return dir;
}

TEST(Examples, CubeMagnetCsvWritesTheAxialFieldOfTheCube) {
    if (!FindBuiltin("CreateChargeQuad")) GTEST_SKIP() << "needs the structure built-ins";
    testing::ScriptFixture f;
    const fs::path dir = RunExample(f, "cube_magnet_csv.txt");
    EXPECT_TRUE(f.texts().empty()); // no box: no warning, no error
    std::ifstream csv(dir / "cube_magnet_axis.csv");
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "z (mm),Bz (T),|B| (T)");
    int rows = 0;
    while (std::getline(csv, line)) {
        double zmm, bz, b;
        char c1, c2;
        std::istringstream in(line);
        ASSERT_TRUE(in >> zmm >> c1 >> bz >> c2 >> b) << line;
        const Vec3 ref = bench::CuboidChargeField({0.005, 0.005, 0.005}, {0, 0, 1.2}, {0, 0, zmm / 1000});
        // Eight decimals are written.
        EXPECT_NEAR(zmm, 6 + rows, 1e-8);
        EXPECT_NEAR(bz, ref.z, 6e-9) << line;
        EXPECT_NEAR(b, Length(ref), 6e-9) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 25);
    fs::remove_all(dir);
}

} // namespace
} // namespace fw
