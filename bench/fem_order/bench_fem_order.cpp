// bench_fem_order: one device in an air box (--box half-side), meshed through a Session's MeshBuild
// (MESH_VOLUME_BOUND V, MESH_ANISOTROPIC_CONSTANT C with power 2, MESH_ANGLE_RATIO 2, and with --grading
// SIZE,RATE MESH_GRADING [SIZE, RATE, 0]), solved once with linear elements (the solve driver, field read
// as GetField reads it: the vertex-averaged B interpolated) or with quadratic elements (the element's own
// linear B at the point), and compared with an independent reference at points at least 1 mm from the
// device's faces. The devices:
//   cube      (the default) a 10 cm cube magnet, 1 T along z, mu 1; the closed-form field of its
//             surface charges plus mu0 M inside; box half-side 0.5 unless given
//   cylinder  a 64-sided prism of circumradius 0.05 and length 0.1 (CreateCylinder), 1 T along z, mu 1;
//             on its axis only, where the field is that of two uniformly charged regular polygons
//             (their solid angles) plus mu0 M inside; box 1 unless given
//   sphere    a sphere of radius 0.05 magnetised to 1 T along z with recoil permeability 10; the closed
//             form of the round sphere; box 1 unless given. Its surface is 20480 flat triangles (split
//             from an icosahedron five times; --sphere-levels N for N times): with 5120, the pole's
//             points 1 mm inside and out are 8 % and 2 % off, with 20480 below 1 %, on the same grading
//   bar       the current bar (0.1 x 0.1 x 0.6, 1 MA/m^2 along z) in the box of half-side 0.5, whose
//             series solution (A = 0 on the box, summed over z in closed form, 2000 modes along x and
//             y: within 1e-5 at 1 mm from the sides) is exact for the problem solved
// --offset X,Y,Z moves the device and its points (not the bar, whose reference is the centred one).
//
//   bench_fem_order --order 1|2 --volume V [--device cube|cylinder|sphere|bar] [--anisotropic C]
//                   [--grading SIZE,RATE] [--offset X,Y,Z] [--threads N] [--convergence TOL]
//                   [--preconditioner ic|amg|auto] [--box HALF_SIDE] [--sphere-levels N] [--points]
//
// Prints one line: order= volume= anisotropic= elements= vertices= unknowns= worst_error= mesh_s= solve_s=
// iterations= preconditioner= threads= peak_mb= (the process's resident peak) solve_peak_mb= (its growth
// during the solve) magnet_volume= (the painted device's; the cube's is 0.001 when the build is right)
// device= grading= offset= worst_error_10mm= (over the points at least 10 mm from the surface), then the
// solve's stage times; with --points, the field, the distance from the surface and the error at every
// point first. One configuration per process, so that the peaks are its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../common/bench_session.h"
#include "fem/quadratic_solve.h"
#include "fem/solve_driver.h"
#include "fem/sphere_device.h"
#include "host/host.h"
#include "linalg/amg.h"
#include "linalg/worker_pool.h"
#include "script/interpreter.h"
#include "script/runner.h"
#include "session/session.h"
#include "support/fem_meshes.h"
#include "support/field_references.h"

namespace {

using namespace fw;
using bench::Now;
using bench::StatusKb;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_fem_order: %s\n", what.c_str());
    std::exit(2);
}

// "x,y,z" as a point.
Vec3 ParsePoint(const std::string& text) {
    Vec3 p;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &p.x, &p.y, &p.z, &tail) != 3)
        Fail("X,Y,Z expected, not " + text);
    return p;
}

// Points at least 1 mm from the faces of the cube of half-side 0.05: the axis through the pole faces,
// inside and out, the mid-plane, and points off the axes near an edge and a corner. None is further
// than 0.09 from the centre. The air box's images (A = 0 on its sides) still shift the weaker fields
// here by up to about 1 % with the box at 0.5 (about 2 % at 0.15 from the centre); with --box 1 they
// shift them by about 0.1 %.
std::vector<Vec3> CubePoints() {
    std::vector<Vec3> p;
    for (double z : {0.0, 0.025, 0.045, 0.049, 0.051, 0.055, 0.07}) p.push_back({0, 0, z});
    for (double x : {0.03, 0.049, 0.051, 0.07}) p.push_back({x, 0, 0});
    for (Vec3 x : {Vec3(0.02, 0.02, 0.03), Vec3(0.03, 0, -0.02), Vec3(0.065, 0.03, 0.02),
                   Vec3(0.03, 0.03, 0.07), Vec3(0.04, 0.04, 0.04), Vec3(0.06, 0, 0.06)})
        p.push_back(x);
    return p;
}

constexpr double kCylinderRadius = 0.05, kCylinderHalfLength = 0.05;
constexpr int kCylinderSides = 64;

// About 25 points of the prism's axis, inside and out, at least 1 mm from the pole faces.
std::vector<Vec3> CylinderPoints() {
    std::vector<Vec3> p;
    for (double z : {0.0,   0.01, 0.02, 0.03, 0.04, 0.045, 0.047, 0.049,  0.051,  0.053, 0.055, 0.06,
                     0.065, 0.07, 0.08, 0.09, 0.1,  -0.02, -0.04, -0.049, -0.051, -0.06, -0.08})
        p.push_back({0, 0, z});
    return p;
}

constexpr double kSphereRadius = 0.05, kSphereMu = 10;

// Inside at radii up to 0.049 and outside from 0.051 to 0.09, along the axis, the equator and a diagonal.
std::vector<Vec3> SpherePoints() {
    std::vector<Vec3> p = {Vec3(0, 0, 0), Vec3(0, 0, 0.03), Vec3(0.03, 0, 0), Vec3(0.015, -0.02, 0.015)};
    for (double r : {0.045, 0.049, 0.051, 0.055, 0.07, 0.09})
        for (const Vec3& u : {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, -1, 0), Normalised(Vec3(1, 1, 1)),
                              Normalised(Vec3(-1, 0, -1))})
            p.push_back(u * r);
    return p;
}

const Vec3 kBarHalf(0.05, 0.05, 0.3);
constexpr double kBarJ = 1e6, kBarBox = 0.5;

// Off the bar's axis (where B vanishes), 1 mm from its sides and ends and further out.
std::vector<Vec3> BarPoints() {
    return {Vec3(0.02, 0.03, 0),      Vec3(0.06, 0, 0),        Vec3(0.1, 0.05, 0.1),
            Vec3(0, 0.15, -0.2),      Vec3(0.08, 0.08, 0.25),  Vec3(0.049, 0.02, 0),
            Vec3(0.051, 0.02, 0),     Vec3(0.02, 0.049, 0.15), Vec3(0.02, 0.051, -0.15),
            Vec3(0.051, 0.051, 0.05), Vec3(0.03, 0.03, 0.299), Vec3(0.03, 0.03, 0.301),
            Vec3(0.049, 0.049, -0.2), Vec3(0.04, -0.03, 0.32)};
}

struct Device {
    std::string structures;                          // script text, in the device's own frame
    std::vector<Vec3> points;                        // in the device's own frame
    std::function<Vec3(const Vec3&)> reference;      // B (tesla) at a point of the device's own frame
    std::function<double(const Vec3&)> faceDistance; // from the device's surface, own frame
    double defaultBox = 1;
};

std::string QuadCall(const Vec3& h) {
    const Vec3 lo = -h, hi = h;
    return Format("CreateQuad(1, [%g,%g,%g], [%g,%g,%g], [%g,%g,%g], [%g,%g,%g], [%g,%g,%g], [%g,%g,%g],"
                  " [%g,%g,%g], [%g,%g,%g], 1);",
                  lo.x, lo.y, lo.z, hi.x, lo.y, lo.z, lo.x, hi.y, lo.z, hi.x, hi.y, lo.z, lo.x, lo.y, hi.z,
                  hi.x, lo.y, hi.z, lo.x, hi.y, hi.z, hi.x, hi.y, hi.z);
}

// The distance of x from the surface of the box of half-sides h centred on the origin.
double BoxSurfaceDistance(const Vec3& h, const Vec3& x) {
    const Vec3 d(std::fabs(x.x) - h.x, std::fabs(x.y) - h.y, std::fabs(x.z) - h.z);
    const double inside = std::max({d.x, d.y, d.z});
    if (inside <= 0) return -inside;
    return Length(Vec3(std::max(d.x, 0.0), std::max(d.y, 0.0), std::max(d.z, 0.0)));
}

// sphereLevels: the icosahedron's triangles are split in four that many times (5: 20480 triangles).
bool MakeDevice(const std::string& name, int sphereLevels, Device& d) {
    const char* air = "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);";
    if (name == "cube") {
        d.structures = std::string(air) + "AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1], [1,0,0]);" +
                       "CreateQuad(1, [-0.05,-0.05,-0.05], [0.05,-0.05,-0.05], [-0.05,0.05,-0.05],"
                       " [0.05,0.05,-0.05], [-0.05,-0.05,0.05], [0.05,-0.05,0.05], [-0.05,0.05,0.05],"
                       " [0.05,0.05,0.05], 1);";
        d.points = CubePoints();
        d.reference = [](const Vec3& x) { return test::CubeMagnetField(0.05, Vec3(0, 0, 1), x); };
        d.faceDistance = [](const Vec3& x) { return BoxSurfaceDistance(Vec3(0.05, 0.05, 0.05), x); };
        d.defaultBox = 0.5;
    } else if (name == "cylinder") {
        d.structures =
            std::string(air) + "AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1], [1,0,0]);" +
            Format("CreateCylinder(1, %g, %g, %d, 1);", kCylinderRadius, kCylinderHalfLength, kCylinderSides);
        d.points = CylinderPoints();
        d.reference = [](const Vec3& x) {
            return Vec3(0, 0,
                        test::PrismAxisField(kCylinderRadius, kCylinderSides, kCylinderHalfLength, 1, x.z));
        };
        d.faceDistance = [](const Vec3& x) { return std::fabs(std::fabs(x.z) - kCylinderHalfLength); };
    } else if (name == "sphere") {
        d.structures = std::string(air) +
                       Format("AddMaterial(\"Magnet\", %g, [0,0,0], [0,0,1], [1,0,0]);", kSphereMu) +
                       "x = Array(3); y = Array(3); z = Array(3);\n";
        for (const auto& tri : test::SphereTriangles(kSphereRadius, sphereLevels)) {
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 3; ++i)
                    d.structures +=
                        Format("%c[%d] = %.12f; ", "xyz"[c], i, tri[static_cast<std::size_t>(i)][c]);
            d.structures += "CreatePatch(1, x, y, z);\n";
        }
        d.points = SpherePoints();
        d.reference = [](const Vec3& x) { return test::SphereField(kSphereRadius, 1, kSphereMu, x); };
        d.faceDistance = [](const Vec3& x) { return std::fabs(Length(x) - kSphereRadius); };
    } else if (name == "bar") {
        d.structures = std::string(air) + "AddMaterial(\"Bar\", 1, [0,0,1000000], [0,0,0], [1,0,0]);" +
                       QuadCall(kBarHalf);
        d.points = BarPoints();
        d.reference = [](const Vec3& x) {
            return test::BoxBarCurrentFieldSummedInZ(kBarBox, kBarHalf, kBarJ, x);
        };
        d.faceDistance = [](const Vec3& x) { return BoxSurfaceDistance(kBarHalf, x); };
        d.defaultBox = kBarBox;
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int order = 1, threads = 0;
    double volume = 0, anisotropic = 0.01;
    bool printPoints = false;
    double convergence = 0; // 0: the Session's setting
    int preconditioner = kCholeskyPreconditioner;
    double box = 0; // the air box's half-side; 0: the device's default
    std::string deviceName = "cube", grading;
    int sphereLevels = 5;
    Vec3 offset;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--order")
            order = std::atoi(next().c_str());
        else if (a == "--volume")
            volume = std::atof(next().c_str());
        else if (a == "--anisotropic")
            anisotropic = std::atof(next().c_str());
        else if (a == "--threads")
            threads = std::atoi(next().c_str());
        else if (a == "--points")
            printPoints = true;
        else if (a == "--convergence")
            convergence = std::atof(next().c_str());
        else if (a == "--box")
            box = std::atof(next().c_str());
        else if (a == "--device")
            deviceName = next();
        else if (a == "--sphere-levels")
            sphereLevels = std::atoi(next().c_str());
        else if (a == "--grading")
            grading = next();
        else if (a == "--offset")
            offset = ParsePoint(next());
        else if (a == "--preconditioner") {
            if (!ParsePreconditionerName(next(), preconditioner)) Fail("--preconditioner ic, amg or auto");
        } else
            Fail("unknown option " + a);
    }
    if (order != 1 && order != 2) Fail("--order 1 or 2");
    if (!(volume > 0)) Fail("--volume V (script units^3) is needed");
    Device device;
    if (!MakeDevice(deviceName, sphereLevels, device)) Fail("--device cube, cylinder, sphere or bar");
    if (box == 0) box = device.defaultBox;
    if (deviceName == "bar" && (box != kBarBox || LengthSquared(offset) > 0))
        Fail("the bar's reference is that of the centred bar in the box of half-side 0.5");
    double gradingSize = 0, gradingRate = 0;
    if (!grading.empty()) {
        char tail = 0;
        if (std::sscanf(grading.c_str(), "%lf,%lf%c", &gradingSize, &gradingRate, &tail) != 2)
            Fail("--grading SIZE,RATE, not " + grading);
    }

    bench::QuietHost host;
    Session session(host);
    std::string script =
        Format("SetGlobal(\"MESH_SIZE\", [%.6f,%.6f,%.6f]); SetGlobal(\"MESH_VOLUME_BOUND\", %.12f);"
               "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", %.12f); SetGlobal(\"MESH_ANISOTROPIC_POWER\", 2);"
               "SetGlobal(\"MESH_ANGLE_RATIO\", 2);",
               box, box, box, volume, anisotropic);
    if (!grading.empty())
        script += Format("SetGlobal(\"MESH_GRADING\", [%.12g,%.12g,0]);", gradingSize, gradingRate);
    if (LengthSquared(offset) > 0)
        script += Format("SetTransform(Vector(%.17g,%.17g,%.17g), [0,0,0], [0,0,0]);", offset.x, offset.y,
                         offset.z);
    script += device.structures + "MeshBuild();";
    double t = Now();
    if (!bench::RunScript(session, script)) Fail("the device script did not run");
    const double meshSeconds = Now() - t;
    FemMesh& mesh = *session.mesh;
    std::vector<FemMaterial> library;
    for (const Material& m : session.solver->materials.materials) library.push_back({m.mu, m.j, m.m});

    SolveSettings settings;
    settings.threads = threads;
    settings.preconditioner = preconditioner;
    settings.convergence = convergence > 0 ? convergence : session.solver->convergence;
    settings.order = order;
    std::atomic<bool> flag{true};
    SolveStats st;
    QuadraticSolution sol;
    const long rssBefore = StatusKb("VmRSS:");
    bench::ResetPeak();
    t = Now();
    const bool ok = SolveDriver(mesh, library, settings, flag, Reporter{}, &st, &sol);
    const double solveSeconds = Now() - t;
    const long solvePeakKb = StatusKb("VmHWM:") - rssBefore;
    if (!ok) Fail("the solve did not complete");

    // worst: over all the points; worstFar: over those at least 10 mm from the device's surface.
    double worst = 0, worstFar = 0;
    for (const Vec3& local : device.points) {
        const Vec3 x = local + offset;
        const Vec3 B = order == 1 ? test::FieldAt(mesh, x) : QuadraticFieldAtPoint(mesh, sol, x);
        const Vec3 ref = device.reference(local);
        const double e = Length(B - ref) / Length(ref);
        worst = std::max(worst, e);
        const double distance = device.faceDistance(local);
        if (distance > 0.00999) worstFar = std::max(worstFar, e);
        if (printPoints)
            std::printf(
                "at=(%g,%g,%g) distance=%.4f B=(%.5f,%.5f,%.5f) reference=(%.5f,%.5f,%.5f) error=%.2f%%\n",
                x.x, x.y, x.z, distance, B.x, B.y, B.z, ref.x, ref.y, ref.z, 100 * e);
    }
    // The painted device's volume (script units^3; the cube's is 0.001): a check of the mesh build.
    double magnetVolume = 0;
    mesh.elements.forEach([&](ElementId e) {
        if (mesh.elements[e].region == 1) magnetVolume += mesh.elements[e].determinant / 6 * 1e-12;
    });
    const int iterations = std::max({st.iterations[0], st.iterations[1], st.iterations[2]});
    std::printf(
        "order=%d volume=%g anisotropic=%g elements=%zu vertices=%zu unknowns=%u worst_error=%.2f%% "
        "mesh_s=%.2f solve_s=%.2f iterations=%d preconditioner=%d threads=%d peak_mb=%.0f solve_peak_mb=%.0f "
        "magnet_volume=%.6g device=%s grading=%s offset=%g,%g,%g worst_error_10mm=%.2f%%\n",
        order, volume, anisotropic, static_cast<std::size_t>(mesh.elements.size()), mesh.vertices.size(),
        st.vertices, 100 * worst, meshSeconds, solveSeconds, iterations, st.preconditionerUsed,
        ResolveThreadCount(threads), StatusKb("VmHWM:") / 1024.0, solvePeakKb / 1024.0, magnetVolume,
        deviceName.c_str(), grading.empty() ? "off" : grading.c_str(), offset.x, offset.y, offset.z,
        100 * worstFar);
    std::printf("  prepare_s=%.2f assembly_s=%.2f preconditioner_s=%.2f forcing_s=%.2f cg_s=%.2f b_s=%.2f\n",
                st.prepareSeconds, st.assemblySeconds, st.preconditionerSeconds, st.forcingSeconds,
                st.solveSeconds, st.bSeconds);
    return 0;
}
