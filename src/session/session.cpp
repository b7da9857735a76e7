// Session creation and destruction, the Stop command, and the built-ins Reset and SetGlobal.
#include "session/session.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "linalg/amg.h"
#include "mesh/predicates.h"
#include "model/units.h"
#include "session/builtin_table.h"

namespace fw {

namespace {
std::atomic<int> gSessionCounter{0};
}

Session::Session(Host& h) : number(++gSessionCounter), host(&h) {
    // The exact arithmetic of the mesher is set up once per process, before the first mesh exists.
    static std::once_flag exactOnce;
    std::call_once(exactOnce, InitExact);
    RegisterSessionBuiltins();
    view = std::make_unique<GlView>();
    view->session = this;
    solver = std::make_unique<FemSolver>();
    solver->session = this;
    mesh = std::make_unique<FemMesh>(Reporter{host, this});
    runner = std::make_unique<ScriptRunner>(this, host, number);
}

Session::~Session() {
    StopScript(*runner);
    runner.reset(); // waits for the worker thread and releases the runner
    view.reset();
    solver.reset();
    mesh.reset();
}

void StopSession(Session& s) {
    StopScript(*s.runner);
    s.mesh->continueFlag = false;
    s.solver->continueFlag = false;
}

namespace {

bool Reset(BuiltinCall& c) {
    double keepView = 0.0;
    if (c.depth() > 0) {
        ScriptValue v = *c.pop();
        if (v.type != ValueType::Float) return c.error("Cannot convert param1 in 'Reset' to double type");
        keepView = v.floatValue;
    }
    Session& s = c.session();
    ResetFemMesh(*s.mesh);
    ScriptRunner& r = c.runner;
    r.session->meshBuilt = r.session->meshStarted = r.session->solved = false;
    ForgetSolution(*s.solver);
    if (keepView != 1.0) {
        ResetView(*s.view);
        r.root().redrawRequested = true; // the frame timer watches the Session's own runner
    }
    return true;
}

// What SetGlobal changes: the Session's mesh options and its view settings.
struct GlobalTargets {
    FemMesh& mesh;
    RenderSettings& view;
};

// Which operand of SetGlobal a setting reads: none (it toggles), the number, the vector, or whichever was
// given (the other is zero).
enum class GlobalKind { Toggle, Float, Vector, FloatOrVector };

struct GlobalSetting {
    const char* key; // matched as the start of the script's key, in table order
    GlobalKind kind;
    // Sets the value; number is the operand for Float settings, vector for Vector settings, both for
    // FloatOrVector (zero where not given).
    void (*set)(GlobalTargets& t, double number, const Vec3& vector);
    const char* obsolete = nullptr; // the error shown before an obsolete key's value is set
};

const GlobalSetting kGlobalSettings[] = {
    {"GRAPHICS_SHOW_MESH", GlobalKind::Toggle,
     [](GlobalTargets& t, double, const Vec3&) { t.view.showMesh = !t.view.showMesh; }},
    {"MESH_VOLUME_BOUND", GlobalKind::Float,
     [](GlobalTargets& t, double s, const Vec3&) {
         t.mesh.volumeBound = std::fabs(s) * kMeshVolumePerScript;
     }},
    {"MESH_ANGLE_RATIO", GlobalKind::Float,
     [](GlobalTargets& t, double s, const Vec3&) {
         t.mesh.angleRatio = std::fabs(s) < 1.0 ? 1.0 : std::fabs(s);
     }},
    {"MESH_ANISOTROPIC_CONSTANT", GlobalKind::Float,
     [](GlobalTargets& t, double s, const Vec3&) { t.mesh.anisotropicConstant = std::fabs(s); }},
    {"MESH_ANISOTROPIC_POWER", GlobalKind::Float,
     [](GlobalTargets& t, double s, const Vec3&) { t.mesh.anisotropicPower = std::fabs(s); }},
    // Stored as given (a number as its first component); MeshBuild refuses values that make no mesh.
    {"MESH_GRADING", GlobalKind::FloatOrVector,
     [](GlobalTargets& t, double s, const Vec3& v) { t.mesh.grading = v == Vec3{} ? Vec3(s, 0.0, 0.0) : v; }},
    {"MESH_MIN_DIHEDRAL", GlobalKind::Float, [](GlobalTargets& t, double s, const Vec3&) { t.mesh.minDihedral = s; }},
    {"CHARGE_PERIODS", GlobalKind::Float,
     [](GlobalTargets& t, double s, const Vec3&) { t.mesh.chargePeriods = TruncateToInt32(s); }},
    {"GRAPHICS_VECTOR_LENGTH", GlobalKind::Float,
     [](GlobalTargets& t, double s, const Vec3&) { t.view.arrowSize = std::fabs(s); }},
    {"GRAPHICS_SLICE_N", GlobalKind::Float,
     [](GlobalTargets& t, double s, const Vec3&) {
         double n = std::fabs(std::trunc(s));
         int k = std::isnan(n) ? 0 : (n > 12.0 ? 12 : static_cast<int>(n));
         t.view.sliceColumns = t.view.sliceRows = 1 << k;
     }},
    {"AIR_BOX_SIZE", GlobalKind::Vector, [](GlobalTargets& t, double, const Vec3& v) { t.mesh.meshSize = v; },
     "AIR_BOX_SIZE is obsolete, MESH_SIZE should be used instead"},
    {"MESH_SIZE", GlobalKind::Vector, [](GlobalTargets& t, double, const Vec3& v) { t.mesh.meshSize = v; }},
    {"CHARGE_PERIODIC", GlobalKind::Vector,
     [](GlobalTargets& t, double, const Vec3& v) { t.mesh.chargePeriodic = v; }},
    {"PERIODIC", GlobalKind::Vector,
     [](GlobalTargets& t, double, const Vec3& v) { t.mesh.chargePeriodic = v; },
     "PERIODIC is obsolete, CHARGE_PERIODIC should be used instead"},
    {"GRAPHICS_SLICE_O", GlobalKind::Vector,
     [](GlobalTargets& t, double, const Vec3& v) { t.view.sliceOrigin = v; }},
    {"GRAPHICS_SLICE_A", GlobalKind::Vector,
     [](GlobalTargets& t, double, const Vec3& v) { t.view.sliceCornerA = v; }},
    {"GRAPHICS_SLICE_B", GlobalKind::Vector,
     [](GlobalTargets& t, double, const Vec3& v) { t.view.sliceCornerB = v; }},
    {"GRAPHICS_CLIP_START", GlobalKind::Vector,
     [](GlobalTargets& t, double, const Vec3& v) {
         t.view.clipX1 = v.x;
         t.view.clipY1 = v.y;
         t.view.clipZ1 = v.z;
     }},
    {"GRAPHICS_CLIP_END", GlobalKind::Vector,
     [](GlobalTargets& t, double, const Vec3& v) {
         t.view.clipX2 = v.x;
         t.view.clipY2 = v.y;
         t.view.clipZ2 = v.z;
     }},
};

bool SetGlobal(BuiltinCall& c) {
    if (c.depth() < 2) return c.error("Trying to call 'SetGlobal' with less than two operands");
    ScriptValue key = *c.pop();
    ScriptValue value = *c.pop();
    if (key.type != ValueType::String)
        return c.error("Cannot convert param1 ('GlobalValue') in 'SetGlobal' to string type");
    // The solver's preconditioner takes a name. No other key begins with this one, so trying it first
    // keeps the order in which the other keys are tried.
    if (key.text.starts_with("FEM_PRECONDITIONER")) {
        if (value.type != ValueType::String) {
            c.error("Cannot convert param2 ('NewValue') in 'SetGlobal' to string type"); // goes on
            return true;
        }
        int setting = 0;
        if (ParsePreconditionerName(value.text, setting))
            c.session().solver->preconditioner = setting;
        else
            c.errorNamed("FEM_PRECONDITIONER takes IC, AMG or AUTO, not", value.text); // goes on
        return true;
    }
    double s = 0.0;
    Vec3 v;
    if (value.type == ValueType::Float) s = value.floatValue;
    else if (value.type == ValueType::Vector) v = value.vec;
    else c.error("Cannot convert param2 ('NewValue') in 'SetGlobal' to double or vector type"); // goes on
    // The element order takes 1 or 2 and nothing else; any other value keeps the order there was.
    if (key.text.starts_with("FEM_ORDER")) {
        if (value.type == ValueType::Float && (s == 1.0 || s == 2.0))
            c.session().mesh->order = static_cast<int>(s);
        else if (value.type == ValueType::Float)
            c.error(Format("FEM_ORDER takes 1 or 2, not %g", s)); // goes on
        else if (value.type == ValueType::Vector)
            c.error("FEM_ORDER takes 1 or 2, not a vector"); // goes on
        return true;
    }

    // The user-interface thread reads the settings while it draws; no box is shown under the lock.
    std::unique_lock viewLock(c.session().view->mutex);
    GlobalTargets targets{*c.session().mesh, c.session().view->settings};
    const std::string& k = key.text;
    for (const GlobalSetting& g : kGlobalSettings) {
        if (k.compare(0, std::strlen(g.key), g.key) != 0) continue;
        if (g.obsolete) {
            viewLock.unlock();
            c.error(g.obsolete); // the value is set all the same
        }
        const bool number = g.kind == GlobalKind::Float || g.kind == GlobalKind::FloatOrVector;
        const bool vector = g.kind == GlobalKind::Vector || g.kind == GlobalKind::FloatOrVector;
        g.set(targets, number ? s : 0.0, vector ? v : Vec3{});
        return true;
    }
    viewLock.unlock();
    c.errorNamed("Cannot find global param", k); // the script goes on
    return true;
}

const BuiltinEntry kEntries[] = {
    {"Reset", Reset},
    {"SetGlobal", SetGlobal},
};

} // namespace

std::span<const BuiltinEntry> SessionBuiltins() { return kEntries; }

} // namespace fw
