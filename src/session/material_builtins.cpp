// The built-ins AddMaterial and ResetMaterials.
#include "session/material_builtins.h"

#include "model/material.h"

#include "session/fem_solver.h"
#include "session/session.h"

namespace fw {

namespace {

// Adds materials to the library that MeshSolve reads, and resets that library. AddMaterial pops
// its operands, checks the types of those given and appends the Material only at the end, so a
// failed check leaves the library as it was.
bool AddMaterial(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'AddMaterial' with less than one operand");
    std::optional<ScriptValue> op[8];
    for (auto& o : op) o = c.pop(); // the eighth, if present, is discarded
    struct Check {
        ValueType type;
        const char* message;
    };
    static constexpr Check kChecks[7] = {
        {ValueType::String, "Cannot convert param1 ('Name') in 'AddMaterial' to data type"},
        {ValueType::Float, "Cannot convert param2 ('Mu') in 'AddMaterial' to double type"},
        {ValueType::Vector, "Cannot convert param3 ('J') in 'AddMaterial' to vector type"},
        {ValueType::Vector, "Cannot convert param4 ('M') in 'AddMaterial' to vector type"},
        {ValueType::Vector, "Cannot convert param5 ('RGB') in 'AddMaterial' to vector type"},
        {ValueType::Float, "Cannot convert param6 ('BreakFraction') in 'AddMaterial' to double type "},
        {ValueType::Float, "Cannot convert param7 ('IsObservation') in 'AddMaterial' to double type "},
    };
    // Operands not given are skipped here, and their fields keep the defaults of Material.
    for (int i = 0; i < 7; ++i)
        if (op[i] && op[i]->type != kChecks[i].type) return c.error(kChecks[i].message);

    Material m;
    // Read without a test, since the depth check guarantees the first operand.
    m.name = op[0]->text.substr(0, kMaxMaterialName);
    if (op[1]) m.mu = op[1]->floatValue;
    if (op[2]) m.j = op[2]->vec;
    // M is scaled by kTeslaToAm before it is stored, while Mu and J are stored as given.
    if (op[3]) m.m = op[3]->vec * kTeslaToAm;
    Vec3 rgb = op[4] ? op[4]->vec : Vec3();
    // A zero RGB counts as no colour, the same as a missing one.
    if (Length(rgb) > 0)
        m.colour = std::array<float, 4>{static_cast<float>(rgb.x), static_cast<float>(rgb.y),
                                        static_cast<float>(rgb.z), 1.0f};
    if (op[5]) m.breakFraction = op[5]->floatValue;
    // Any nonzero number sets the flag, 0.5 as well as 1.
    if (op[6]) m.isObservation = op[6]->floatValue != 0.0;
    c.session().solver->materials.materials.push_back(std::move(m));
    return true;
}

bool ResetMaterials(BuiltinCall& c) {
    c.session().solver->materials.reset();
    return true;
}

const BuiltinEntry kEntries[] = {
    {"AddMaterial", AddMaterial},
    {"ResetMaterials", ResetMaterials},
};

} // namespace

std::span<const BuiltinEntry> MaterialBuiltins() {
    return kEntries;
}

} // namespace fw
