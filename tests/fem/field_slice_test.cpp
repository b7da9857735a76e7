// The slice samplings: grid positions, the field slice (finite-element and charge-sheet parts, progress
// texts, Break) and the gradient slice against central differences of the analytic cuboid field.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "support/cuboid_field.h"
#include "charge/charge_polygons.h"
#include "charge/charge_test_util.h"
#include "fem/field_queries.h"
#include "fem/field_test_mesh.h"

namespace fw {
namespace {

using testutil::FieldMesh;
using testutil::RecordingReporter;

// The box centred at the origin is 10 x 8 x 12 mm when these lengths are read in metres. Its half
// extents differ on each axis and kM has three non-zero components, so a mix-up of axes changes
// the field. AddCube and CubeMagnitude both use these constants, which keeps the charge sheets and
// the closed form describing the same cuboid.
const Vec3 kHalf{0.005, 0.004, 0.006};
const Vec3 kM{0.2, -0.1, 1.2};

void AddCube(FemMesh& mesh) {
    AppendChargeHexahedron(mesh.chargeSheets, kM, BoxCorners({}, kHalf), 1);
}

// The part check is a non-fatal expectation: a status posted to a part other than 2 fails the
// calling test, yet its text is still returned, so later comparisons run too.
std::vector<std::string> Texts(const RecordingReporter& rec) {
    std::vector<std::string> out;
    for (const auto& [part, text] : rec.host.statuses()) {
        EXPECT_EQ(part, 2);
        out.push_back(text);
    }
    return out;
}

// The status texts with their times ("%.2fs") replaced by "#.##s": the tests check the texts and the
// times' format, not how long a loaded machine took.
std::vector<std::string> TextsWithoutTimes(const RecordingReporter& rec) {
    // The trailing s in the pattern keeps percentages intact: "100.00% Time: 0.03s" becomes
    // "100.00% Time: #.##s".
    static const std::regex time(R"([0-9]+\.[0-9]{2}s)");
    std::vector<std::string> out;
    for (const std::string& t : Texts(rec)) out.push_back(std::regex_replace(t, time, "#.##s"));
    return out;
}

TEST(SlicePositions, RowByRowAlongOBWithColumnsAlongOA) {
    // With one row and one column the single position is the origin, whatever the two corners are.
    const std::vector<Vec3> one = SlicePositions({{0.1, 0.2, 0.3}, {1, 0, 0}, {0, 1, 0}, 1, 1});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], Vec3(0.1, 0.2, 0.3));

    // Each side is divided by its number of samples, not by that number minus one: 2 / 4 = 0.5 per
    // column and 2 / 2 = 1 per row. The last column therefore lies at x = 0.5, and corner A at x =
    // 1 is not itself a sample. Columns run fastest, so row i, column j is at index i * 4 + j.
    const SliceGrid grid{{-1, -1, 0.5}, {1, -1, 0.5}, {-1, 1, 0.5}, 4, 2};
    const std::vector<Vec3> p = SlicePositions(grid);
    ASSERT_EQ(p.size(), 8u);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(p[static_cast<std::size_t>(i * 4 + j)], Vec3(-1 + 0.5 * j, -1 + i, 0.5));
}

TEST(SliceField, OneSampleAtTheOriginForAOneByOneSlice) {
    RecordingReporter rec;
    FieldMesh m(0, rec.reporter());
    AddCube(m.mesh);
    std::atomic<bool> go{true};
    SliceSamples out;
    const Vec3 O{0.001, 0.002, 0.009};
    // The false argument leaves out the finite-element part, so the sample must equal the sheet
    // sum alone.
    SampleSliceField(m.mesh, false, go, {O, {0.05, 0, 0}, {0, 0.05, 0}, 1, 1}, out);
    ASSERT_EQ(out.vectors.size(), 1u);
    EXPECT_EQ(out.vectors[0], PeriodicSheetsField(m.mesh.chargeSheets, O, 0, {}, {}));
    EXPECT_EQ(out.values[0], Length(out.vectors[0]));
    EXPECT_EQ(TextsWithoutTimes(rec),
              std::vector<std::string>{"Charge Sheets: 100.00% Time: #.##s (Est time: #.##s)"});
}

// The charge-sheet part on all threads is the one-point sum bit for bit; the finite-element part adds
// the interpolated vertex values; a text after every 10th sample and one at the end.
TEST(SliceField, SumsBothPartsAndReportsProgressEveryTenSamples) {
    RecordingReporter rec;
    FieldMesh m(100, rec.reporter());
    m.setNodalValues([](const Vec3& X) { return Vec3{1e-4 * X.x, 0.5, -1e-4 * X.z}; });
    AddCube(m.mesh);
    m.mesh.chargePeriods = 2;
    m.mesh.chargePeriodic = {0.03, 0, 0};
    const SliceGrid grid{{-0.04, -0.04, 0.01}, {0.04, -0.04, 0.01}, {-0.04, 0.04, 0.02}, 16, 8};
    const std::vector<Vec3> positions = SlicePositions(grid);
    std::atomic<bool> go{true};
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // Clearing the recorder for each thread count keeps the text count below per run;
        // otherwise the second pass would see 26 texts.
        rec.host.reset();
        SliceSamples out;
        SampleSliceField(m.mesh, true, go, grid, out, threads);
        ASSERT_EQ(out.vectors.size(), 128u);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Vec3 sheets =
                PeriodicSheetsField(m.mesh.chargeSheets, positions[i], 2, m.mesh.chargePeriodic, {});
            // This is an exact comparison, so the sheet sum has to be completed first and then
            // added to the interpolated value. Adding the sheets one at a time onto that value
            // could round differently.
            EXPECT_EQ(out.vectors[i], FieldAtPoint(m.mesh, positions[i]) + sheets) << i;
            EXPECT_EQ(out.values[i], Length(out.vectors[i]));
        }
        const std::vector<std::string> texts = Texts(rec);
        ASSERT_EQ(texts.size(), 13u); // after samples 10, 20, ..., 120, and the final one
        // The grid has 16 * 8 = 128 samples, so the first text shows 10 / 128 = 7.81 % and the
        // twelfth 120 / 128 = 93.75 %. The compared prefix grows from 28 to 30 characters as the
        // percentage gains digits.
        EXPECT_EQ(texts[0].substr(0, 28), "Charge Sheets: 7.81% Time: 0");
        EXPECT_EQ(texts[11].substr(0, 29), "Charge Sheets: 93.75% Time: 0");
        EXPECT_EQ(texts[12].substr(0, 30), "Charge Sheets: 100.00% Time: 0");
        EXPECT_NE(texts[11].find(" (Est time: "), std::string::npos);
        EXPECT_EQ(texts[11].back(), ')');
        EXPECT_EQ(texts[12].substr(texts[12].size() - 2), "s)");
    }
}

TEST(SliceField, WithoutSolutionOrSheetsTheSamplesAreZeroAndNothingIsPosted) {
    RecordingReporter rec;
    FieldMesh m(20, rec.reporter());
    // The vertex values are non-zero, so the zeros expected below show that the solved flag, not
    // the stored data, decides whether they count.
    m.setNodalValues([](const Vec3&) { return Vec3{1, 2, 3}; });
    std::atomic<bool> go{true};
    const SliceGrid grid{{-0.01, -0.01, 0}, {0.01, -0.01, 0}, {-0.01, 0.01, 0}, 4, 4};
    SliceSamples out;
    SampleSliceField(m.mesh, false, go, grid, out);
    ASSERT_EQ(out.vectors.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(out.vectors[i], Vec3{});
        EXPECT_EQ(out.values[i], 0.0);
    }
    EXPECT_TRUE(rec.host.statuses().empty());
    // Solved without sheets: the vertex values, still without progress texts.
    SampleSliceField(m.mesh, true, go, grid, out);
    // Equal values at all vertices interpolate to that same value anywhere in the mesh; the
    // tolerance covers rounding in the weights.
    EXPECT_LT(Length(out.vectors[5] - Vec3{1, 2, 3}), 1e-12);
    EXPECT_TRUE(rec.host.statuses().empty());
}

TEST(SliceField, BreakLeavesTheFiniteElementValuesAndStillPostsTheFinalText) {
    RecordingReporter rec;
    FieldMesh m(20, rec.reporter());
    m.setNodalValues([](const Vec3&) { return Vec3{0, 0, 2}; });
    AddCube(m.mesh);
    // The flag means "keep going", so false asks for a stop before the first sheet sample is
    // summed.
    std::atomic<bool> stopped{false};
    SliceSamples out;
    SampleSliceField(m.mesh, true, stopped,
                     {{-0.01, -0.01, 0.02}, {0.01, -0.01, 0.02}, {-0.01, 0.01, 0.02}, 8, 8}, out);
    ASSERT_EQ(out.vectors.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_LT(Length(out.vectors[i] - Vec3{0, 0, 2}), 1e-12);
        // The magnitudes must match the vectors after a stop as well, so they cannot depend on the
        // sheet part having finished.
        EXPECT_EQ(out.values[i], Length(out.vectors[i]));
    }
    EXPECT_EQ(TextsWithoutTimes(rec),
              std::vector<std::string>{"Charge Sheets: 0.00% Time: #.##s (Est time: #.##s)"});
}

// |B| of the analytic cuboid field, and its gradient by central differences of that closed form.
double CubeMagnitude(const Vec3& P) {
    return Length(bench::CuboidChargeField(kHalf, kM, P));
}

// The result adds each directional slope times its direction, so dirs must be the same unit
// vectors the sampler derives from the slice. The step is in slice units and step * scale is that
// distance in metres: 0.0005 * 0.001 = 5e-7 m.
Vec3 ReferenceGradient(const Vec3& X, const Vec3 dirs[3], double step, double scale, bool square) {
    Vec3 g;
    for (int k = 0; k < 3; ++k) {
        double fp = CubeMagnitude(X + dirs[k] * step), fm = CubeMagnitude(X - dirs[k] * step);
        // Squaring comes before the subtraction, giving the slope of |B|^2: magnitudes 3 and 1
        // differ by 9 - 1 = 8, whereas squaring their difference would give 4.
        if (square) fp *= fp, fm *= fm;
        g += dirs[k] * ((fp - fm) / (2 * step * scale));
    }
    return g;
}

TEST(GradientSlice, CentralDifferencesOfTheSheetFieldMagnitudePerMetre) {
    RecordingReporter rec;
    FieldMesh m(10, rec.reporter());
    AddCube(m.mesh);
    // Script units are millimetres: 1000 application units per 1 x 10^0 metres.
    m.mesh.applicationUnits = 1000;
    // This is the reciprocal of applicationUnits, so the two must change together.
    const double scale = 0.001;
    // A tilted slice, so that all three directions matter.
    const SliceGrid grid{{-0.02, -0.02, 0.01}, {0.02, -0.02, 0.014}, {-0.02, 0.02, 0.012}, 8, 4};
    const Vec3 O = grid.origin;
    const Vec3 dirs[3] = {Normalised(grid.cornerA - O), Normalised(grid.cornerB - O),
                          Normalised(Cross(grid.cornerA - O, grid.cornerB - O))};
    const std::vector<Vec3> positions = SlicePositions(grid);
    const double step = 0.0005;
    for (bool square : {false, true}) {
        for (bool negate : {false, true}) {
            // The trace number encodes both options: 2, for example, means squared and not
            // negated.
            SCOPED_TRACE(square * 2 + negate);
            rec.host.reset();
            SliceSamples out;
            SampleGradientSlice(m.mesh, grid, {step, square, negate}, out, 8);
            ASSERT_EQ(out.vectors.size(), 32u);
            for (std::size_t i = 0; i < positions.size(); ++i) {
                Vec3 want = ReferenceGradient(positions[i], dirs, step, scale, square);
                if (negate) want = -want;
                // The tolerance is relative because subtracting two nearly equal magnitudes and
                // dividing by a small distance magnifies rounding, so sheets and closed form
                // cannot agree exactly.
                EXPECT_LT(Length(out.vectors[i] - want), 1e-7 * Length(want)) << i;
                EXPECT_EQ(out.values[i], Length(out.vectors[i]));
            }
            EXPECT_EQ(Texts(rec).size(), 4u); // after samples 10, 20, 30 and the final one
        }
    }
    // The threads change nothing.
    SliceSamples one, all;
    SampleGradientSlice(m.mesh, grid, {step, true, false}, one, 1);
    SampleGradientSlice(m.mesh, grid, {step, true, false}, all, 0);
    // Vectors are compared exactly, so a sample's value must not depend on how the work is
    // divided.
    EXPECT_EQ(one.vectors, all.vectors);
}

TEST(GradientSlice, ZeroWithoutSheetsAndStoppedByBreakMeshGeneration) {
    RecordingReporter rec;
    FieldMesh m(10, rec.reporter());
    const SliceGrid grid{{-0.02, -0.02, 0.01}, {0.02, -0.02, 0.01}, {-0.02, 0.02, 0.01}, 4, 4};
    SliceSamples out;
    SampleGradientSlice(m.mesh, grid, {}, out);
    ASSERT_EQ(out.vectors.size(), 16u);
    for (const Vec3& v : out.vectors) EXPECT_EQ(v, Vec3{});
    EXPECT_TRUE(rec.host.statuses().empty());

    AddCube(m.mesh);
    // The gradient sampler takes no stop flag as an argument; it obeys the mesh's own
    // continueFlag, which is cleared here before the call. The final text is still posted, at 0.00
    // %.
    m.mesh.continueFlag = false;
    SampleGradientSlice(m.mesh, grid, {}, out);
    for (const Vec3& v : out.vectors) EXPECT_EQ(v, Vec3{});
    EXPECT_EQ(TextsWithoutTimes(rec),
              std::vector<std::string>{"Charge Sheets: 0.00% Time: #.##s (Est time: #.##s)"});
}

} // namespace
} // namespace fw
