// Session creation and destruction, the Stop command, and the built-ins Reset and SetGlobal.
#include "session/session.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "linalg/amg.h"
#include "mesh/predicates.h"

namespace fw {

namespace {
std::atomic<int> gSessionCounter{0};
}

Session::Session(Host& h) : number(++gSessionCounter), host(&h) {
    // The exact arithmetic of the mesher is set up once per process, before the first mesh exists.
    static std::once_flag exactOnce;
    std::call_once(exactOnce, InitExact);
    view = std::make_unique<GlView>();
    view->session = this;
    solver = std::make_unique<FemSolver>();
    solver->session = this;
    mesh = std::make_unique<Mesh>(Reporter{host, this});
    runner = std::make_unique<ScriptRunner>(this);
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
    ResetMesh(*s.mesh);
    ScriptRunner& r = c.runner;
    r.meshBuilt = r.meshStarted = r.solved = false;
    ForgetSolution(*s.solver);
    if (keepView != 1.0) {
        ResetView(*s.view);
        r.root().redrawRequested = true; // the frame timer watches the Session's own runner
    }
    return true;
}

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

    Mesh& mesh = *c.session().mesh;
    // The user-interface thread reads the settings while it draws; no box is shown under the lock.
    std::unique_lock viewLock(c.session().view->mutex);
    RenderSettings& view = c.session().view->settings;
    const std::string& k = key.text;
    auto is = [&](const char* name) { return k.compare(0, std::strlen(name), name) == 0; };

    if (is("GRAPHICS_SHOW_MESH")) view.showMesh = !view.showMesh;
    else if (is("MESH_VOLUME_BOUND")) mesh.volumeBound = std::fabs(s) * 1e12;
    else if (is("MESH_ANGLE_RATIO")) mesh.angleRatio = std::fabs(s) < 1.0 ? 1.0 : std::fabs(s);
    else if (is("MESH_ANISOTROPIC_CONSTANT")) mesh.anisotropicConstant = std::fabs(s);
    else if (is("MESH_ANISOTROPIC_POWER")) mesh.anisotropicPower = std::fabs(s);
    // Stored as given (a number as its first component); MeshBuild refuses values that make no mesh.
    else if (is("MESH_GRADING")) mesh.grading = value.type == ValueType::Float ? Vec3(s, 0.0, 0.0) : v;
    else if (is("MESH_MIN_DIHEDRAL")) mesh.minDihedral = s;
    else if (is("CHARGE_PERIODS")) mesh.chargePeriods = TruncateToInt32(s);
    else if (is("GRAPHICS_VECTOR_LENGTH")) view.arrowSize = std::fabs(s);
    else if (is("GRAPHICS_SLICE_N")) {
        double t = std::fabs(std::trunc(s));
        int n = std::isnan(t) ? 0 : (t > 12.0 ? 12 : static_cast<int>(t));
        view.sliceColumns = view.sliceRows = 1 << n;
    } else if (is("AIR_BOX_SIZE")) {
        viewLock.unlock();
        c.error("AIR_BOX_SIZE is obsolete, MESH_SIZE should be used instead");
        mesh.meshSize = v;
    } else if (is("MESH_SIZE")) mesh.meshSize = v;
    else if (is("CHARGE_PERIODIC")) mesh.chargePeriodic = v;
    else if (is("PERIODIC")) {
        viewLock.unlock();
        c.error("PERIODIC is obsolete, CHARGE_PERIODIC should be used instead");
        mesh.chargePeriodic = v;
    } else if (is("GRAPHICS_SLICE_O")) view.sliceOrigin = v;
    else if (is("GRAPHICS_SLICE_A")) view.sliceCornerA = v;
    else if (is("GRAPHICS_SLICE_B")) view.sliceCornerB = v;
    else if (is("GRAPHICS_CLIP_START")) {
        view.clipX1 = v.x;
        view.clipY1 = v.y;
        view.clipZ1 = v.z;
    } else if (is("GRAPHICS_CLIP_END")) {
        view.clipX2 = v.x;
        view.clipY2 = v.y;
        view.clipZ2 = v.z;
    } else {
        viewLock.unlock();
        c.errorNamed("Cannot find global param", k); // the script goes on
    }
    return true;
}

const BuiltinEntry kEntries[] = {
    {"Reset", Reset},
    {"SetGlobal", SetGlobal},
};

} // namespace

std::span<const BuiltinEntry> SessionBuiltins() { return kEntries; }

} // namespace fw
