// GetField, GetFieldArray, GetTorque, GetHardVolume and GetSoftVolume.
#include "session/field_builtins.h"

#include <vector>

#include "charge/charge_sheet.h"
#include "script/builtin.h"
#include "script/runner.h"
#include "session/session.h"

namespace fw {

namespace {

// The solved flag a field query uses: the runner's flag while the last MeshSolve finished, false after an
// unfinished one (then the query says so once and takes the charge sheets alone). False when the user
// chose to stop at that notice.
bool QuerySolved(BuiltinCall& c, const char* name, bool& solved) {
    FemSolver& solver = *c.session().solver;
    solved = FemFieldReady(solver, c.session().solved);
    if (!FirstToSayUnfinished(solver, c.session().solved, kFieldQuery)) return true;
    return c.warning(Format("%s sees no finite-element field: the last MeshSolve did not finish "
                            "(only charge sheets count)",
                            name));
}

bool GetField(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'GetField' with less than one operand");
    ScriptValue point = *c.pop();
    if (point.type != ValueType::Vector)
        return c.error("Cannot convert param1 ('Point') in 'GetField' to vector type");
    const FemMesh& mesh = *c.session().mesh;
    if (const std::string_view failure = MeshFailure(mesh); !failure.empty()) return c.error(failure);
    bool solved = false;
    if (!QuerySolved(c, "GetField", solved)) return false;
    const Vec3 B = TotalField(mesh, solved, point.vec);
    if (!HasFields(mesh, c.session().solved) && !c.warning("GetField has found no fields to return"))
        return false;
    c.push(ScriptValue::MakeVector("STACKV", B));
    return true;
}

// The value of one point's field that GetFieldArray's Type selects. Types other than 0 to 4 give 0.
double FieldComponent(double type, const Vec3& B) {
    if (type == 0) return B.x;
    if (type == 1) return B.y;
    if (type == 2) return B.z;
    if (type == 3) return Length(B);
    if (type == 4) {
        const double m = Length(B);
        return m * m; // the square of what Type 3 gives
    }
    return 0.0;
}

bool GetFieldArray(BuiltinCall& c) {
    if (c.depth() < 4) return c.error("Trying to call 'GetFieldArray' with less than four operands");
    ScriptValue type = *c.pop(), x = *c.pop(), y = *c.pop(), z = *c.pop();
    if (type.type != ValueType::Float)
        return c.error("Cannot convert param1 ('Type') in 'GetFieldArray' to double type");
    if (x.type != ValueType::Array)
        return c.error("Cannot convert param2 ('xVertexPositions') in 'GetFieldArray' to array type");
    if (y.type != ValueType::Array)
        return c.error("Cannot convert param3 ('yVertexPositions') in 'GetFieldArray' to array type");
    if (z.type != ValueType::Array)
        return c.error("Cannot convert param4 ('zVertexPositions') in 'GetFieldArray' to array type");
    if (y.data.size() != x.data.size() || z.data.size() != x.data.size())
        return c.error("Arrays in 'GetFieldArray' must be the same length");

    const std::size_t n = x.data.size();
    // The points, their fields and the result array.
    if (!MemoryBudgetAllows(n * (2 * sizeof(Vec3) + sizeof(double))))
        return c.error(Format("Cannot create an array of length %zu", n));
    std::vector<Vec3> points(n), fields(n);
    for (std::size_t i = 0; i < n; ++i) points[i] = {x.data[i], y.data[i], z.data[i]};
    const FemMesh& mesh = *c.session().mesh;
    if (const std::string_view failure = MeshFailure(mesh); !failure.empty()) return c.error(failure);
    bool solved = false;
    if (!QuerySolved(c, "GetFieldArray", solved)) return false;
    // Stop (and Ctrl-C) end the sums between blocks; the run then ends after this call.
    const SweepWatch watch{&c.runner.root().running, c.reporter()};
    // A stopped query pushes nothing: the run ends after this call, with its stack as it was.
    if (!TotalFieldMany(mesh, solved, points, fields, 0, &watch)) return true;
    if (!HasFields(mesh, c.session().solved) && !c.warning("GetFieldArray has found no fields to return"))
        return false;

    std::vector<double> result(n);
    for (std::size_t i = 0; i < n; ++i) result[i] = FieldComponent(type.floatValue, fields[i]);
    c.push(ScriptValue::MakeArray("STACKA", std::move(result)));
    return true;
}

bool GetTorque(BuiltinCall& c) {
    if (c.depth() < 2) return c.error("Trying to call 'GetTorque' with less than two operands");
    ScriptValue shape = *c.pop(), point = *c.pop();
    if (shape.type != ValueType::Float)
        return c.error("Cannot convert param1 ('ShapeID') in 'GetTorque' to double type");
    if (point.type != ValueType::Vector)
        return c.error("Cannot convert param2 ('Point') in 'GetTorque' to vector type");
    const SweepWatch watch{&c.runner.root().running, c.reporter(),
                           "Torque: %.2f%% Time: %.2fs (Est time: %.2fs)"};
    const ForceTorque ft = ShapeForceTorque(c.session().mesh->chargeSheets, TruncateToInt32(shape.floatValue),
                                            point.vec, 0, &watch);
    c.push(ScriptValue::MakeVector("STACKV", ft.torque));
    return true;
}

bool GetHardVolume(BuiltinCall& c) {
    const Session& s = c.session();
    c.push(ScriptValue::MakeFloat("STACKD", MaterialVolumes(*s.mesh, s.solver->materials).hard));
    return true;
}

bool GetSoftVolume(BuiltinCall& c) {
    const Session& s = c.session();
    c.push(ScriptValue::MakeFloat("STACKD", MaterialVolumes(*s.mesh, s.solver->materials).soft));
    return true;
}

const BuiltinEntry kEntries[] = {
    {"GetField", GetField},           {"GetTorque", GetTorque},         {"GetFieldArray", GetFieldArray},
    {"GetHardVolume", GetHardVolume}, {"GetSoftVolume", GetSoftVolume},
};

} // namespace

std::span<const BuiltinEntry> FieldBuiltins() {
    return kEntries;
}

} // namespace fw
