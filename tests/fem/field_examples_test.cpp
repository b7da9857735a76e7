// The bundled examples that use only charge structures, run in-process: their results against the
// closed-form field of a uniformly magnetised cuboid and against the ideal endless Halbach array. They
// need the structure built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "support/cuboid_field.h"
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

// Gauss-Legendre nodes and weights of order n on [0, 1].
void GaussLegendre(int n, std::vector<double>& x, std::vector<double>& w) {
    x.assign(static_cast<std::size_t>(n), 0);
    w.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(M_PI * (i + 0.75) / (n + 0.5)), dp = 1;
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1, p1 = z; // Legendre P_{k-1}, P_k by the three-term recurrence
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double step = p1 / dp;
            z -= step;
            if (std::fabs(step) < 1e-16) break;
        }
        x[static_cast<std::size_t>(i)] = 0.5 * (1 - z);
        w[static_cast<std::size_t>(i)] = 1.0 / ((1 - z * z) * dp * dp);
    }
}

// Panel edges on [a, b], halved again and again towards both ends (levels times), where the field of a
// touching magnet has its logarithmic edge singularities.
std::vector<double> GradedEdges(double a, double b, int levels) {
    std::vector<double> e{a};
    const double half = 0.5 * (b - a);
    for (int k = levels; k >= 1; --k) e.push_back(a + half * std::pow(0.5, k));
    e.push_back(a + half);
    for (int k = 1; k <= levels; ++k) e.push_back(b - half * std::pow(0.5, k));
    e.push_back(b);
    return e;
}

TEST(Examples, HalbachArrayMatchesTheIdealTrackAndAnIndependentTorque) {
    testing::ScriptFixture f;
    const fs::path dir = RunExample(f, "halbach_array.txt");
    fs::remove_all(dir);
    EXPECT_TRUE(f.texts().empty());
    const std::vector<std::string> lines = f.lines();
    ASSERT_EQ(lines.size(), 14u);

    // The ideal endless array: |B| = Br (1 - exp(-k d)) sinc(pi/4) exp(-k h), k = 2 pi / 40 mm, d = h = 10
    // mm.
    const double k = 2 * M_PI / 0.04;
    const double ideal =
        1.2 * (1 - std::exp(-k * 0.01)) * std::sin(M_PI / 4) / (M_PI / 4) * std::exp(-k * 0.01);
    for (int i = 0; i < 9; ++i) {
        int mm = 0;
        double above = 0, below = 0;
        ASSERT_EQ(std::sscanf(lines[static_cast<std::size_t>(2 + i)].c_str(), "> (data):%d %lf %lf", &mm,
                              &above, &below),
                  3)
            << lines[static_cast<std::size_t>(2 + i)];
        EXPECT_EQ(mm, 5 * i - 20);
        EXPECT_NEAR(above, ideal, 0.002 * ideal) << mm; // the higher harmonics ripple by about 0.1 %
        EXPECT_LT(below, 0.02 * ideal) << mm;           // the weak side
    }

    // The torque on magnet 1 (up, x from -20 to -10 mm) about its centre: the force on its two charged
    // faces (top +1.2 T, bottom -1.2 T) in the closed-form field of the other three cuboids, by
    // Gauss-Legendre quadrature on panels graded towards the faces' edges.
    struct Magnet {
        Vec3 centre, M;
    };
    const Vec3 half{0.005, 0.05, 0.005};
    const Magnet others[] = {{{-0.005, 0, -0.005}, {-1.2, 0, 0}},
                             {{0.005, 0, -0.005}, {0, 0, -1.2}},
                             {{0.015, 0, -0.005}, {1.2, 0, 0}}};
    const Vec3 pivot{-0.015, 0, -0.005};
    std::vector<double> gx, gw;
    GaussLegendre(8, gx, gw);
    const std::vector<double> ex = GradedEdges(-0.02, -0.01, 8), ey = GradedEdges(-0.05, 0.05, 8);
    Vec3 torque;
    for (const double z : {0.0, -0.01}) {
        const double sigma = (z == 0.0 ? 1.2 : -1.2) * 795774.7154822217; // A/m
        for (std::size_t i = 0; i + 1 < ex.size(); ++i)
            for (std::size_t j = 0; j + 1 < ey.size(); ++j)
                for (std::size_t a = 0; a < gx.size(); ++a)
                    for (std::size_t b = 0; b < gx.size(); ++b) {
                        const Vec3 P{ex[i] + (ex[i + 1] - ex[i]) * gx[a], ey[j] + (ey[j + 1] - ey[j]) * gx[b],
                                     z};
                        const double weight = (ex[i + 1] - ex[i]) * (ey[j + 1] - ey[j]) * gw[a] * gw[b];
                        Vec3 B;
                        for (const Magnet& m : others)
                            B = B + bench::CuboidChargeField(half, m.M, P - m.centre);
                        torque = torque + Cross(P - pivot, B) * (sigma * weight);
                    }
    }
    ASSERT_LT(std::fabs(torque.x) + std::fabs(torque.z), 1e-9); // by symmetry
    Vec3 t;
    ASSERT_EQ(std::sscanf(lines[13].c_str(),
                          "> (data):Torque on magnet 1 about its centre (N m): %lf, %lf, %lf", &t.x, &t.y,
                          &t.z),
              3)
        << lines[13];
    // GetTorque's 100 samples per charge triangle leave the torque of touching magnets a few per cent low.
    EXPECT_NEAR(t.y, torque.y, 0.04 * std::fabs(torque.y)) << torque.y;
    EXPECT_LT(std::fabs(t.x) + std::fabs(t.z), 0.01 * std::fabs(torque.y));
}

} // namespace
} // namespace fw
