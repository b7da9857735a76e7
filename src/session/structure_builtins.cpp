// The structure built-ins: operand checks with their fixed messages, then the structure operations.
#include "session/structure_builtins.h"

#include <array>
#include <cmath>
#include <optional>

#include "charge/charge_polygons.h"
#include "charge/charge_sheet.h"
#include "mesh/structures.h"
#include "model/material.h"
#include "script/runner.h"
#include "session/mesh_generation.h"
#include "session/session.h"

namespace fw {

// Turns script calls into vertices, patches, solids and charge polygons in the Session's mesh. A
// creating built-in pops its operands in parameter order, checks them against fixed messages, and
// then works on the mesh it gets from MeshOf, which also ties the mesh to the solver's materials.
// Plain shapes open a structure record before their geometry is made, while charge shapes open
// none. The plain and charge variants of a shape share one function, steered by a flag, and the
// table at the end makes all of this reachable by name.
void BindStructureMaterials(Mesh& mesh, MaterialLibrary& library) {
    // The callbacks below keep this pointer after the function returns, so the library must stay
    // at its address for as long as the mesh may call them. They read the material list at each
    // call and so see materials added later.
    MaterialLibrary* lib = &library;
    auto materialAt = [lib](int index) -> Material* {
        if (lib->materials.empty()) return nullptr;
        // Out-of-range indices are clamped: with three materials, -2 gives entry 0 and 7 gives
        // entry 2. Null therefore means an empty library, nothing else.
        if (index < 0) index = 0;
        if (index >= lib->count()) index = lib->count() - 1;
        return &lib->materials[static_cast<std::size_t>(index)];
    };
    mesh.structureMaterials.displayColour = [materialAt](int index) -> std::optional<std::array<float, 4>> {
        Material* m = materialAt(index);
        if (!m || !m->colour) return std::nullopt;
        // The alpha goes into the library's own entry, not into a copy, so later readers of this
        // material's colour get 0.75 too.
        if (m->isObservation) (*m->colour)[3] = 0.75f;
        return m->colour;
    };
    mesh.structureMaterials.magnetisation = [materialAt](int index) {
        const Material* m = materialAt(index);
        return m ? m->m : Vec3();
    };
}

namespace {

// Binding again on each access is harmless because it only replaces the callbacks with equivalent
// ones, and it ensures they are in place before a structure operation runs.
Mesh& MeshOf(BuiltinCall& c) {
    Session& s = c.session();
    BindStructureMaterials(*s.mesh, s.solver->materials);
    s.mesh->deferStructures = true;
    return *s.mesh;
}

// The flag sits in the Session, which a nested script shares with its caller, so a nested script
// does not start generation a second time.
void StartIfNeeded(BuiltinCall& c) {
    if (!c.session().meshStarted) StartMeshGeneration(c.runner);
}

// Opens the record of a plain structure: the Patches AddPatch makes from now on belong to it.
void BeginStructure(BuiltinCall& c, Mesh& mesh, const char* kind, int material, bool closed) {
    StructureRecord s;
    s.kind = kind;
    const std::vector<SourcePosition> where = ScriptWhere(c.runner.root());
    if (!where.empty()) {
        const SourcePosition& w = where.front();
        s.where = (w.file.empty() ? std::string("line ") : w.file + ":") + std::to_string(w.line);
    }
    s.material = material;
    s.closed = closed;
    mesh.structures.push_back(std::move(s));
    // An index is kept rather than a pointer because a later push_back may move the records; after
    // the third push it is 2.
    mesh.currentStructure = static_cast<int>(mesh.structures.size()) - 1;
}

// For required operands: a missing one fails just like one of the wrong type.
bool Is(const std::optional<ScriptValue>& v, ValueType t) {
    return v && v->type == t;
}
// An operand that is present must have the type; an absent one passes.
bool Absent(const std::optional<ScriptValue>& v, ValueType t) {
    return !v || v->type == t;
}

bool SetTransform(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'SetTransform' with less than two operands");
    std::optional<ScriptValue> op[3];
    // The first pop yields param1. Operands the script left out come back empty, which the checks
    // and defaults below rely on.
    for (auto& o : op) o = c.pop();
    static const char* const kMessages[3] = {
        "Cannot convert param1 ('Translation') in 'SetTransform' to vector type",
        "Cannot convert param2 ('GlobalRotation') in 'SetTransform' to vector type",
        "Cannot convert param3 ('LocalRotation') in 'SetTransform' to vector type"};
    // All three are checked before the mesh is touched, so a refused call leaves the previous
    // transform whole.
    for (int i = 0; i < 3; ++i)
        if (!Absent(op[i], ValueType::Vector)) return c.error(kMessages[i]);
    Mesh& mesh = MeshOf(c);
    // A missing operand resets its part to zero instead of keeping the old value: a call with only
    // a translation clears both rotations.
    mesh.translation = op[0] ? op[0]->vec : Vec3();
    mesh.globalRotation = op[1] ? op[1]->vec : Vec3();
    mesh.localRotation = op[2] ? op[2]->vec : Vec3();
    return true;
}

bool CreateVertexBuiltin(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'CreateVertex' with less than one operand");
    // The declarators are initialised from left to right, so the position is popped before the id;
    // swapping them would swap the parameters.
    std::optional<ScriptValue> position = c.pop(), id = c.pop();
    if (!Is(position, ValueType::Vector))
        return c.error("Cannot convert param1 ('Position') in 'CreateVertex' to vector type");
    if (!Absent(id, ValueType::Float))
        return c.error("Cannot convert param2 ('BoundaryID') in 'CreateVertex' to double type");
    CreateVertex(MeshOf(c), position->vec, id ? TruncateToInt32(id->floatValue) : 0);
    return true;
}

// CreatePatch and CreateChargePatch: the material and the three coordinate arrays.
bool PatchBuiltin(BuiltinCall& c, bool charge) {
    // Comes before the operand checks, so even a call refused below has started generation. Charge
    // patches start it too, unlike charge quads and charge cylinders.
    StartIfNeeded(c);
    const std::string name = charge ? "CreateChargePatch" : "CreatePatch";
    if (c.depth() < 4) return c.error("Trying to call '" + name + "' with less than three operands");
    std::optional<ScriptValue> op[4];
    for (auto& o : op) o = c.pop();
    if (!Is(op[0], ValueType::Float))
        return c.error("Cannot convert param1 ('MaterialIndex') in '" + name + "' to double type");
    static const char* const kArrays[3] = {"xVertexPositions", "yVertexPositions", "zVertexPositions"};
    for (int i = 1; i < 4; ++i)
        if (!Is(op[i], ValueType::Array))
            return c.error("Cannot convert param" + std::to_string(i + 1) + " ('" + kArrays[i - 1] +
                           "') in '" + name + "' to array type");
    // The x array sets the length. Both others must match it, because the loop below indexes all
    // three with the same i.
    const std::size_t n = op[1]->data.size();
    if (op[2]->data.size() != n) return c.error("Arrays in 'CreatePatch' must be the same length");
    if (op[3]->data.size() != n) return c.error("Arrays in '" + name + "' must be the same length");
    // A charge polygon keeps its corners (given, transformed, shown) and two sheet records per corner
    // (the sheets and their packed copy), each list up to twice its length while it grows.
    const std::size_t bytes = n * (4 * sizeof(Vec3) + sizeof(Triangle) + 2 * sizeof(ChargeSheet));
    // Tested before the corner list is allocated, so a refused polygon costs no memory.
    if (charge && !MemoryBudgetAllows(bytes))
        return c.error(Format("Cannot create a charge patch of %zu vertices", n));
    std::vector<Vec3> points(n);
    for (std::size_t i = 0; i < n; ++i) points[i] = {op[1]->data[i], op[2]->data[i], op[3]->data[i]};
    const int material = TruncateToInt32(op[0]->floatValue);
    Mesh& mesh = MeshOf(c);
    if (charge) {
        // Charge polygons are handed the current shapeCounter, which scripts move on with
        // IncrementShapeCounter, and return before a structure record is opened.
        AddChargePolygon(mesh, points, material, mesh.shapeCounter);
        return true;
    }
    // The record must be open before AddPatch runs, or the Patch would be assigned to the previous
    // structure. A single patch encloses no volume, hence closed is false; quads and cylinders
    // pass true.
    BeginStructure(c, mesh, "CreatePatch", material, false);
    if (!AddPatch(mesh, points, material, true)) return c.error("Mesh build failed in 'CreatePatch'");
    return true;
}

bool CreatePatchBuiltin(BuiltinCall& c) {
    return PatchBuiltin(c, false);
}
bool CreateChargePatchBuiltin(BuiltinCall& c) {
    return PatchBuiltin(c, true);
}

// CreateQuad and CreateChargeQuad: the material, eight corners and the unused Subdivisions.
bool QuadBuiltin(BuiltinCall& c, bool charge) {
    if (!charge) StartIfNeeded(c);
    if (c.depth() < 9) return c.error("Trying to call 'CreateQuad' with less than nine operands");
    std::optional<ScriptValue> op[10];
    for (auto& o : op) o = c.pop();
    if (!Absent(op[0], ValueType::Float))
        return c.error("Cannot convert param1 ('MaterialIndex') in 'CreateQuad' to double type");
    std::array<Vec3, 8> corners;
    // Operand k holds corner k but is parameter k + 1, since the material comes first: op[3] is
    // 'Vertex 3', reported as param4 and stored in corners[2].
    for (int k = 1; k <= 8; ++k) {
        if (!Absent(op[k], ValueType::Vector))
            return c.error("Cannot convert param" + std::to_string(k + 1) + " ('Vertex " + std::to_string(k) +
                           "') in 'CreateQuad' to vector type");
        corners[static_cast<std::size_t>(k - 1)] = op[k] ? op[k]->vec : Vec3();
    }
    if (!Absent(op[9], ValueType::Float))
        return c.error("Cannot convert param10 ('Subdivisions') in 'CreateQuad' to double type");
    const int material = op[0] ? TruncateToInt32(op[0]->floatValue) : 0;
    // Opened only once every operand has passed, so a call refused for a wrong type leaves no
    // empty record behind.
    if (!charge) BeginStructure(c, MeshOf(c), "CreateQuad", material, true);
    if (!CreateHexahedron(MeshOf(c), corners, material, charge))
        return c.error("Mesh build failed in 'Create_Quad'");
    return true;
}

bool CreateQuadBuiltin(BuiltinCall& c) {
    return QuadBuiltin(c, false);
}
bool CreateChargeQuadBuiltin(BuiltinCall& c) {
    return QuadBuiltin(c, true);
}

// CreateCylinder and CreateChargeCylinder: material, radius, length, segments (3) and ellipse (1.0).
bool CylinderBuiltin(BuiltinCall& c, bool charge) {
    if (!charge) StartIfNeeded(c);
    if (c.depth() < 3) return c.error("Trying to call 'CreateCylinder' with less than three operands");
    std::optional<ScriptValue> op[5];
    for (auto& o : op) o = c.pop();
    static const char* const kMessages[5] = {
        "Cannot convert param1 ('MaterialIndex') in 'CreateCylinder' to double type",
        "Cannot convert param2 ('Radius') in 'CreateCylinder' to vector type",
        "Cannot convert param3 ('Length') in 'CreateCylinder' to vector type",
        "Cannot convert param6 ('Segments') in 'CreateCylinder' to double type",
        "Cannot convert param7 ('EllipseParam') in 'CreateCylinder' to double type"};
    for (int i = 0; i < 5; ++i)
        if (!Absent(op[i], ValueType::Float)) return c.error(kMessages[i]);
    const int material = op[0] ? TruncateToInt32(op[0]->floatValue) : 0;
    const double radius = op[1] ? op[1]->floatValue : 0.0;
    const double length = op[2] ? op[2]->floatValue : 0.0;
    // The default of 3 applies only when the operand is absent; an explicit 0 is passed on as 0.
    const int segments = op[3] ? TruncateToInt32(op[3]->floatValue) : 3;
    const double ellipse = op[4] ? op[4]->floatValue : 1.0;
    // A flat or empty cylinder has no volume: its Patches would be lines, which the mesh build tries to
    // recover without end (a zero EllipseParam) or which it leaves as nothing (a zero radius or length).
    // A negative value mirrors the shape and is kept.
    const auto flat = [](double v) { return v == 0.0 || !std::isfinite(v); };
    // The finiteness test is needed for NaN, which compares unequal to zero and would otherwise
    // pass. A radius of -2 passes. Refusing here, ahead of BeginStructure, also keeps the record
    // list unchanged.
    if (flat(radius) || flat(length) || flat(ellipse))
        return c.error("A cylinder with a zero Radius, Length or EllipseParam has no volume");
    if (!charge) BeginStructure(c, MeshOf(c), "CreateCylinder", material, true);
    if (!CreateCylinderShape(MeshOf(c), radius, length, segments, ellipse, material, charge))
        return c.error("Mesh build failed in 'Create_Cylinder'");
    return true;
}

bool CreateCylinderBuiltin(BuiltinCall& c) {
    return CylinderBuiltin(c, false);
}
bool CreateChargeCylinderBuiltin(BuiltinCall& c) {
    return CylinderBuiltin(c, true);
}

bool IncrementShapeCounter(BuiltinCall& c) {
    // Works on the mesh directly instead of through MeshOf, so it neither rebinds the materials
    // nor sets deferStructures.
    ++c.session().mesh->shapeCounter;
    return true;
}

// Plain and charge variants need separate rows and wrappers because a built-in receives only the
// call, so the wrapper has to supply the charge flag.
const BuiltinEntry kEntries[] = {
    {"SetTransform", SetTransform},
    {"CreateVertex", CreateVertexBuiltin},
    {"CreatePatch", CreatePatchBuiltin},
    {"CreateChargePatch", CreateChargePatchBuiltin},
    {"CreateQuad", CreateQuadBuiltin},
    {"CreateChargeQuad", CreateChargeQuadBuiltin},
    {"CreateCylinder", CreateCylinderBuiltin},
    {"CreateChargeCylinder", CreateChargeCylinderBuiltin},
    {"IncrementShapeCounter", IncrementShapeCounter},
};

} // namespace

// The span views an array with static storage, so it stays valid after the return.
std::span<const BuiltinEntry> StructureBuiltins() {
    return kEntries;
}

} // namespace fw
