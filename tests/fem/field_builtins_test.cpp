// The field built-ins through the call frame, with charge sheets and solutions set up by hand: values
// against closed forms, the no-field warning, the operand checks, and the volumes.
#include "session/field_builtins.h"

#include <gtest/gtest.h>

#include "support/cuboid_field.h"
#include "charge/charge_polygons.h"
#include "charge/charge_test_util.h"
#include "fem/field_test_mesh.h"
#include "script/builtin_frame.h"
#include "script/script_fixture.h"

namespace fw {
namespace {

using fw::testing::Error;
using fw::testing::ScriptFixture;
using fw::testing::Warning;
using testutil::FieldMesh;

ScriptValue V(const Vec3& v) {
    return ScriptValue::MakeVector("v", v);
}
ScriptValue F(double d) {
    return ScriptValue::MakeFloat("f", d);
}
ScriptValue A(std::vector<double> d) {
    return ScriptValue::MakeArray("a", std::move(d));
}

struct Called {
    bool ok = false;
    std::optional<ScriptValue> result;
    int depth = 0; // values left on the stack
};

// Calls a built-in with the arguments given first argument first (the first ends on top), inside a
// run as the interpreter would (the long queries stop when the run is stopped).
Called Call(ScriptFixture& f, std::string_view name, std::vector<ScriptValue> args) {
    OperandStack stack;
    for (auto it = args.rbegin(); it != args.rend(); ++it) stack.push(*it);
    Called c;
    f.runner.running = true;
    c.ok = CallBuiltin(f.runner, name, stack);
    f.runner.running = false;
    c.depth = stack.depth();
    if (c.ok) c.result = stack.pop();
    return c;
}

const Vec3 kHalf{0.005, 0.005, 0.005};
const Vec3 kM{0, 0, 1.2};

struct FieldBuiltins : ::testing::Test {
    ScriptFixture f;
    FemMesh& mesh = *f.session.mesh;
    void addCube(int shape = 1, const Vec3& centre = {}, const Vec3& M = kM) {
        AppendChargeHexahedron(mesh.chargeSheets, M, BoxCorners(centre, kHalf), shape);
    }
};

TEST_F(FieldBuiltins, GetFieldOfChargeSheetsAloneIsTheCuboidFieldWithoutAWarning) {
    addCube();
    for (const Vec3& P :
         {Vec3{0, 0, 0.01}, Vec3{0.002, -0.003, 0.0061}, Vec3{0.001, 0.002, 0.003}, Vec3{-0.02, 0.01, 0.0}}) {
        const Called c = Call(f, "GetField", {V(P)});
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.result->type, ValueType::Vector);
        EXPECT_EQ(c.result->name, "STACKV");
        const Vec3 want = bench::CuboidChargeField(kHalf, kM, P);
        EXPECT_LT(Length(c.result->vec - want), 1e-9 * Length(want)) << P.x << " " << P.y << " " << P.z;
    }
    EXPECT_TRUE(f.texts().empty());
}

TEST_F(FieldBuiltins, GetFieldAddsTheSolutionInsideTheAirBoxOnlyAndWarnsWithNeither) {
    FieldMesh::Fill(mesh, 40);
    for (MeshVertex& v : mesh.vertices) v.nodalValue = {0.1, 0.2, 0.3};
    // Neither sheets nor a solution: the warning; Yes gives zeros, No stops.
    Called c = Call(f, "GetField", {V({0, 0, 0})});
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.result->vec, Vec3{});
    f.host.queueAnswers({Answer::No});
    EXPECT_FALSE(Call(f, "GetField", {V({0, 0, 0})}).ok);
    EXPECT_EQ(f.texts(), std::vector<std::string>(2, Warning("GetField has found no fields to return")));

    // Solved, without sheets: the vertex values inside, zero outside the air box, no warning.
    f.host.reset();
    f.session.solved = true;
    f.session.solver->solutionFinished = true; // as a MeshSolve that ran to its end leaves it
    c = Call(f, "GetField", {V({0.01, 0.01, 0.01})});
    EXPECT_LT(Length(c.result->vec - Vec3{0.1, 0.2, 0.3}), 1e-12);
    c = Call(f, "GetField", {V({0.2, 0, 0})});
    EXPECT_EQ(c.result->vec, Vec3{});
    // With sheets: the sheet field alone outside, the sum inside.
    addCube();
    c = Call(f, "GetField", {V({0.2, 0, 0})});
    EXPECT_EQ(c.result->vec, PeriodicSheetsField(mesh.chargeSheets, {0.2, 0, 0}, 0, {}, {}));
    c = Call(f, "GetField", {V({0.01, 0.01, 0.01})});
    const Vec3 want = bench::CuboidChargeField(kHalf, kM, {0.01, 0.01, 0.01}) + Vec3{0.1, 0.2, 0.3};
    EXPECT_LT(Length(c.result->vec - want), 1e-9 * Length(want));
    EXPECT_TRUE(f.texts().empty());
}

// After a MeshSolve that did not finish, the queries leave the mesh's B out (the sheets still count) and
// say so once between them; a finished solve hides nothing, and No at the notice stops the script.
TEST_F(FieldBuiltins, AnUnfinishedSolveIsLeftOutOfTheQueriesWhichSaySoOnce) {
    FieldMesh::Fill(mesh, 40);
    for (MeshVertex& v : mesh.vertices) v.nodalValue = {0.1, 0.2, 0.3};
    addCube();
    f.session.solved = true; // set by MeshSolve also when it was broken off
    const Vec3 inside{0.01, 0.01, 0.01};
    const Vec3 sheets = bench::CuboidChargeField(kHalf, kM, inside);
    const std::string notice = Warning("GetField sees no finite-element field: the last MeshSolve did not "
                                       "finish (only charge sheets count)");
    for (int i = 0; i < 3; ++i) {
        const Called c = Call(f, "GetField", {V(inside)});
        ASSERT_TRUE(c.ok);
        EXPECT_LT(Length(c.result->vec - sheets), 1e-9 * Length(sheets));
    }
    const Called a = Call(f, "GetFieldArray", {F(2), A({inside.x}), A({inside.y}), A({inside.z})});
    ASSERT_TRUE(a.ok);
    EXPECT_NEAR(a.result->data[0], sheets.z, 1e-9 * Length(sheets));
    EXPECT_EQ(f.texts(), std::vector<std::string>{notice});

    // The next unfinished solve says so again; No stops there.
    ForgetSolution(*f.session.solver);
    f.host.reset();
    f.host.queueAnswers({Answer::No});
    EXPECT_FALSE(Call(f, "GetFieldArray", {F(2), A({0}), A({0}), A({0.01})}).ok);
    EXPECT_EQ(f.texts(),
              std::vector<std::string>{Warning("GetFieldArray sees no finite-element field: the last "
                                               "MeshSolve did not finish (only charge sheets count)")});

    // Finished: the sum, silently.
    f.host.reset();
    f.session.solver->solutionFinished = true;
    const Called c = Call(f, "GetField", {V(inside)});
    EXPECT_LT(Length(c.result->vec - (sheets + Vec3{0.1, 0.2, 0.3})), 1e-9 * Length(sheets));
    EXPECT_TRUE(f.texts().empty());
}

TEST_F(FieldBuiltins, GetFieldArrayGivesOneValuePerPointByType) {
    addCube();
    mesh.chargePeriods = 2;
    mesh.chargePeriodic = {0.02, 0, 0};
    const std::vector<double> x{0, 0.002, -0.004, 0.03}, y{0, 0.001, 0.003, -0.01},
        z{0.01, 0.0065, -0.008, 0.002};
    std::vector<Vec3> want;
    for (std::size_t i = 0; i < x.size(); ++i)
        want.push_back(PeriodicSheetsField(mesh.chargeSheets, {x[i], y[i], z[i]}, 2, {0.02, 0, 0}, {}));
    std::vector<std::vector<double>> byType;
    for (double type : {0.0, 1.0, 2.0, 3.0, 4.0, 2.5, 7.0, -1.0}) {
        const Called c = Call(f, "GetFieldArray", {F(type), A(x), A(y), A(z)});
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.result->type, ValueType::Array);
        EXPECT_EQ(c.result->name, "STACKA");
        ASSERT_EQ(c.result->data.size(), x.size());
        byType.push_back(c.result->data);
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(byType[0][i], want[i].x);
        EXPECT_EQ(byType[1][i], want[i].y);
        EXPECT_EQ(byType[2][i], want[i].z);
        EXPECT_EQ(byType[3][i], Length(want[i]));
        EXPECT_EQ(byType[4][i], byType[3][i] * byType[3][i]);
        for (std::size_t other = 5; other < 8; ++other) EXPECT_EQ(byType[other][i], 0.0);
    }
    // Empty arrays: an empty result.
    const Called empty = Call(f, "GetFieldArray", {F(3), A({}), A({}), A({})});
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(empty.result->data.empty());
    EXPECT_TRUE(f.texts().empty());
}

TEST_F(FieldBuiltins, GetFieldArrayWithoutFieldsWarnsOnceForTheWholeArray) {
    const Called c = Call(f, "GetFieldArray", {F(0), A({1, 2}), A({3, 4}), A({5, 6})});
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.result->data, (std::vector<double>{0, 0}));
    f.host.queueAnswers({Answer::No});
    EXPECT_FALSE(Call(f, "GetFieldArray", {F(0), A({}), A({}), A({})}).ok);
    EXPECT_EQ(f.texts(), std::vector<std::string>(2, Warning("GetFieldArray has found no fields to return")));
}

TEST_F(FieldBuiltins, OperandChecksStopTheScript) {
    struct Row {
        const char* name;
        std::vector<ScriptValue> args;
        std::string message;
    };
    const Row rows[] = {
        {"GetField", {}, "Trying to call 'GetField' with less than one operand"},
        {"GetField", {F(1)}, "Cannot convert param1 ('Point') in 'GetField' to vector type"},
        {"GetFieldArray",
         {F(0), A({1}), A({1})},
         "Trying to call 'GetFieldArray' with less than four operands"},
        {"GetFieldArray",
         {V({}), A({1}), A({1}), A({1})},
         "Cannot convert param1 ('Type') in 'GetFieldArray' to double type"},
        {"GetFieldArray",
         {F(0), F(1), A({1}), A({1})},
         "Cannot convert param2 ('xVertexPositions') in 'GetFieldArray' to array type"},
        {"GetFieldArray",
         {F(0), A({1}), V({}), A({1})},
         "Cannot convert param3 ('yVertexPositions') in 'GetFieldArray' to array type"},
        {"GetFieldArray",
         {F(0), A({1}), A({1}), F(2)},
         "Cannot convert param4 ('zVertexPositions') in 'GetFieldArray' to array type"},
        {"GetFieldArray",
         {F(0), A({1, 2}), A({1}), A({1, 2})},
         "Arrays in 'GetFieldArray' must be the same length"},
        {"GetFieldArray",
         {F(0), A({1, 2}), A({1, 2}), A({1, 2, 3})},
         "Arrays in 'GetFieldArray' must be the same length"},
        {"GetTorque", {F(1)}, "Trying to call 'GetTorque' with less than two operands"},
        {"GetTorque", {V({}), V({})}, "Cannot convert param1 ('ShapeID') in 'GetTorque' to double type"},
        {"GetTorque", {F(1), F(2)}, "Cannot convert param2 ('Point') in 'GetTorque' to vector type"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        f.host.reset();
        const Called c = Call(f, row.name, row.args);
        EXPECT_FALSE(c.ok);
        // A count failure takes nothing; a type failure has taken the operands; nothing is pushed.
        const bool countCheck = row.message.rfind("Trying", 0) == 0;
        EXPECT_EQ(c.depth, countCheck ? static_cast<int>(row.args.size()) : 0);
        EXPECT_EQ(f.texts(), std::vector<std::string>{Error(row.message)});
    }
}

TEST_F(FieldBuiltins, GetTorqueTruncatesTheShapeIDAndGivesZeroForAnUnknownShape) {
    addCube(1, {0, 0, 0}, {0, 0, 1.2});
    addCube(2, {0.02, 0.001, 0}, {0.5, 0, 1.0});
    addCube(3, {-0.015, 0, 0.004}, {0, 1.1, 0});
    const Vec3 pivot{0.02, 0, 0.001};
    const Vec3 shape2 = ShapeForceTorque(mesh.chargeSheets, 2, pivot).torque;
    ASSERT_GT(Length(shape2), 0.0);
    ASSERT_NE(shape2, ShapeForceTorque(mesh.chargeSheets, 3, pivot).torque);
    Called c = Call(f, "GetTorque", {F(2.9), V(pivot)});
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.result->name, "STACKV");
    EXPECT_EQ(c.result->vec, shape2);
    for (double unknown : {7.0, 0.0, -2.0}) {
        c = Call(f, "GetTorque", {F(unknown), V(pivot)});
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.result->vec, Vec3{});
    }
    EXPECT_TRUE(f.texts().empty());
}

TEST_F(FieldBuiltins, HardAndSoftVolumesOfThePaintedElements) {
    // Before anything is built, and before painting: 0.
    EXPECT_EQ(Call(f, "GetHardVolume", {}).result->floatValue, 0.0);
    FieldMesh::Fill(mesh, 80);
    EXPECT_EQ(Call(f, "GetSoftVolume", {}).result->floatValue, 0.0);

    auto& lib = f.session.solver->materials.materials;
    lib.resize(3);
    lib[1].m = {0, 0, 955000}; // a magnet
    lib[2].mu = 1000;          // soft iron
    double hard = 0, soft = 0;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        Vec3 c;
        for (VertexId v : t.v) c += mesh.vertices[static_cast<std::size_t>(v)].position;
        const int region = c.z > 0 ? 1 : (c.x > 0 ? 2 : 0);
        FieldMesh::Paint(mesh, e, region);
        const Vec3 a = mesh.vertices[static_cast<std::size_t>(t.v[0])].position;
        const Vec3 b = mesh.vertices[static_cast<std::size_t>(t.v[1])].position - a,
                   d = mesh.vertices[static_cast<std::size_t>(t.v[2])].position - a,
                   g = mesh.vertices[static_cast<std::size_t>(t.v[3])].position - a;
        const double volume = std::fabs(Dot(b, Cross(d, g))) / 6 * 1e-12;
        if (region == 1) hard += volume;
        if (region == 2) soft += volume;
    });
    // Charge structures add nothing.
    addCube();
    const Called h = Call(f, "GetHardVolume", {}), s = Call(f, "GetSoftVolume", {});
    ASSERT_TRUE(h.ok && s.ok);
    EXPECT_EQ(h.result->name, "STACKD");
    EXPECT_EQ(h.result->type, ValueType::Float);
    EXPECT_NEAR(h.result->floatValue, hard, 1e-12 * hard);
    EXPECT_NEAR(s.result->floatValue, soft, 1e-12 * soft);
    EXPECT_GT(hard, 0.0);
    EXPECT_GT(soft, 0.0);
}

// A watched sweep visits the blocks in order, tests the flag before each and stops at once when it is
// cleared; unwatched it runs to its end.
TEST(WatchedSweep, VisitsBlocksInOrderUntilTheFlagIsCleared) {
    struct Row {
        std::size_t n, block, stopAfter; // stopAfter: blocks done before the flag is cleared (0: never)
        std::size_t done;
    };
    const Row rows[] = {{10, 3, 0, 10},  {10, 3, 2, 6}, {10, 3, 4, 10},
                        {10, 20, 0, 10}, {0, 3, 0, 0},  {5, 0, 0, 5}};
    for (const Row& row : rows) {
        std::atomic<bool> going{true};
        const SweepWatch watch{&going, {}};
        std::vector<std::size_t> visited;
        std::size_t blocks = 0;
        const std::size_t done =
            WatchedSweep(row.n, row.block, watch, [&](std::size_t begin, std::size_t count) {
                for (std::size_t i = begin; i < begin + count; ++i) visited.push_back(i);
                if (++blocks == row.stopAfter) going = false;
            });
        EXPECT_EQ(done, row.done) << row.n << " " << row.block << " " << row.stopAfter;
        ASSERT_EQ(visited.size(), row.done);
        for (std::size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(visited[i], i);
    }
}

TEST_F(FieldBuiltins, AStoppedRunEndsTheLongQueriesWithoutAResult) {
    addCube(1);
    addCube(2, {0.02, 0.001, 0});
    mesh.chargePeriods = 3;
    mesh.chargePeriodic = {0.05, 0, 0};
    const std::vector<double> x(50, 0.001), y(50, 0.002), z(50, 0.03);
    // Not running (as after Stop): GetFieldArray takes its operands and pushes nothing, without a box.
    OperandStack stack;
    for (const ScriptValue& v : {A(z), A(y), A(x), F(2)}) stack.push(v);
    f.runner.running = false;
    EXPECT_TRUE(CallBuiltin(f.runner, "GetFieldArray", stack));
    EXPECT_EQ(stack.depth(), 0);
    EXPECT_TRUE(f.texts().empty());

    // The torque: a cleared flag leaves every sample out; a set one gives the unwatched sum exactly.
    const Vec3 pivot{0.02, 0, 0};
    std::atomic<bool> going{false};
    const SweepWatch watch{&going, {}};
    EXPECT_EQ(ShapeForceTorque(mesh.chargeSheets, 2, pivot, 0, &watch).torque, Vec3{});
    going = true;
    EXPECT_EQ(ShapeForceTorque(mesh.chargeSheets, 2, pivot, 0, &watch).torque,
              ShapeForceTorque(mesh.chargeSheets, 2, pivot).torque);
    // The total field in blocks, stopped before the first: false, and nothing summed.
    std::vector<Vec3> points(50, Vec3{0.001, 0.002, 0.03}), out(50, Vec3{1, 1, 1});
    going = false;
    EXPECT_FALSE(TotalFieldMany(mesh, false, points, out, 0, &watch));
    EXPECT_EQ(out, std::vector<Vec3>(50, Vec3{}));
}

} // namespace
} // namespace fw
