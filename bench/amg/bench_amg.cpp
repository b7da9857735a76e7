// bench_amg: the incomplete-Cholesky and the algebraic-multigrid preconditioned CG side by side on the
// same mesh, through MeshSolve, with the same tolerance.
//
//   bench_amg --volume V [--volume V ...] [--device cube-magnet|cube-magnet-mu10] [--threads N]
//             [--anisotropic K] [--power P] [--only ic|amg]
//
// For every volume bound V (script units^3) the device (a 0.1 cube magnet, 1 T along z, in the air box
// of half-side 0.5; cube-magnet-mu10 gives it mu 10, which the magnetic scalar potential solves) is meshed
// once by its script (MESH_VOLUME_BOUND V, MESH_ANISOTROPIC_CONSTANT K, MESH_ANISOTROPIC_POWER P, by
// default 0.01 and 2). Each preconditioner then solves it in a child process of its own, so that each
// reports its own peak memory: the growth of the resident set's peak over the resident set at the start
// of its MeshSolve. One line per preconditioner:
//
//   precond= unknowns= elements= iterations= setup_s= solve_s= total_s= peak_mb= worst_error=
//
// (iterations of the three components of A, or of the potential; setup_s: the preconditioner; total_s:
// the whole MeshSolve; worst_error: the largest relative error of B against the closed form at the
// reference points, cube magnet only), then the largest difference between the two solutions' element B
// relative to the largest element B (solutions agree to the solver tolerance).
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/script_text.h"
#include "fem/field_references.h"
#include "fem/solve_driver.h"
#include "fem/worker_pool.h"
#include "linalg/amg.h"
#include "mesh/solver_records.h"
#include "script/interpreter.h"
#include "session/session.h"

namespace {

using namespace fw;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_amg: %s\n", what.c_str());
    std::exit(2);
}

struct QuietHost : Host {
    std::vector<std::string> lines;
    Answer message(std::string_view text, std::string_view caption, Icon, Buttons b) override {
        std::fprintf(stderr, "[%.*s] %.*s\n", int(caption.size()), caption.data(), int(text.size()),
                     text.data());
        return b == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void outputLine(Session&, std::string_view line) override { lines.emplace_back(line); }
    void clearOutput(Session&) override {}
    void postStatus(int, std::string_view) override {}
    std::uint32_t ticks() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

long StatusKb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
    std::fclose(f);
    return kb;
}

void ResetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

bool Run(Session& s, const std::string& text) {
    ScriptRunner& r = *s.runner;
    r.text = text;
    if (!CompileRunner(r)) return false;
    r.running = true;
    RunProgram(r);
    r.running = false;
    return r.exitCode != 1 || !r.lastRunTerminated;
}

// What a child reports back through shared memory.
struct Report {
    SolveStats stats;
    double peakMb = 0;
    double worst = 0;
    bool ok = false;
};

const Vec3 kPoints[] = {Vec3(0, 0, 0),           Vec3(0.02, 0.02, 0.03), Vec3(0.03, 0, -0.02),
                        Vec3(0, 0, 0.06),        Vec3(0, 0, 0.08),       Vec3(0.06, 0, 0),
                        Vec3(0.065, 0.03, 0.02), Vec3(0.03, 0.03, 0.07)};

// Solves the built mesh with one preconditioner (in the child), writing element B into `b`.
void SolveWith(Session& session, QuietHost& host, const char* name, bool magnetInAir, Report& out,
               double* b) {
    SolveStats stats;
    session.solver->statsSink = &stats;
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    if (!Run(session, std::string("SetGlobal(\"FEM_PRECONDITIONER\", \"") + name + "\"); MeshSolve();"))
        Fail("MeshSolve did not run");
    out.peakMb = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
    out.stats.vertices = stats.vertices;
    out.stats.elements = stats.elements;
    out.stats.iterations = stats.iterations;
    out.stats.potentialIterations = stats.potentialIterations;
    out.stats.preconditionerSeconds = stats.preconditionerSeconds;
    out.stats.solveSeconds = stats.solveSeconds;
    out.stats.totalSeconds = stats.totalSeconds;
    out.stats.preconditionerUsed = stats.preconditionerUsed;
    out.stats.amgLevels = stats.amgLevels;
    out.stats.amgOperatorComplexity = stats.amgOperatorComplexity;
    out.stats.formulation = stats.formulation;
    out.ok = stats.completed;
    const auto& records = session.mesh->solverRecords.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        b[3 * i] = records[i].B.x;
        b[3 * i + 1] = records[i].B.y;
        b[3 * i + 2] = records[i].B.z;
    }
    if (!magnetInAir) return;
    std::string query;
    for (const Vec3& x : kPoints) {
        char line[256];
        std::snprintf(
            line, sizeof line,
            "b = GetField(Vector(%.17g, %.17g, %.17g)); Print(\"\" + b.x + \" \" + b.y + \" \" + b.z);", x.x,
            x.y, x.z);
        query += line;
    }
    host.lines.clear();
    if (!Run(session, query)) Fail("the field query did not run");
    std::size_t k = 0;
    for (const std::string& l : host.lines) {
        Vec3 B;
        if (std::sscanf(l.c_str(), "> (data):%lf %lf %lf", &B.x, &B.y, &B.z) != 3) continue;
        const Vec3 ref = test::CubeMagnetField(0.05, Vec3(0, 0, 1), kPoints[k++]);
        out.worst = std::max(out.worst, Length(B - ref) / Length(ref));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<double> volumes;
    std::string device = "cube-magnet", only;
    double anisotropic = 0.01, power = 2;
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--volume")
            volumes.push_back(std::atof(next().c_str()));
        else if (a == "--device")
            device = next();
        else if (a == "--threads")
            threads = std::atoi(next().c_str());
        else if (a == "--anisotropic")
            anisotropic = std::atof(next().c_str());
        else if (a == "--power")
            power = std::atof(next().c_str());
        else if (a == "--only")
            only = next();
        else
            Fail("unknown option " + a);
    }
    if (volumes.empty()) Fail("--volume V is needed");
    if (device != "cube-magnet" && device != "cube-magnet-mu10")
        Fail("--device cube-magnet or cube-magnet-mu10");
    const bool magnetInAir = device == "cube-magnet";
    std::vector<std::string> names = {"IC", "AMG"};
    if (only == "ic")
        names = {"IC"};
    else if (only == "amg")
        names = {"AMG"};
    else if (!only.empty())
        Fail("--only ic or amg");

    std::printf("device=%s threads=%d kAmgAutoRows=%u\n", device.c_str(), ResolveThreadCount(threads),
                kAmgAutoRows);
    for (double volume : volumes) {
        QuietHost host;
        Session session(host);
        session.solver->threads = threads;
        const double L = 0.5;
        std::string script =
            std::string("AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);") + "AddMaterial(\"Magnet\", " +
            (magnetInAir ? "1" : "10") + ", [0,0,0], [0,0,1], [1,0,0]);" + "SetGlobal(\"MESH_SIZE\", " +
            bench::Vec(L, L, L) + ");" + "SetGlobal(\"MESH_VOLUME_BOUND\", " + bench::Num(volume) + ");" +
            "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", " + bench::Num(anisotropic) + ");" +
            "SetGlobal(\"MESH_ANISOTROPIC_POWER\", " + bench::Num(power) + ");" +
            "SetGlobal(\"MESH_ANGLE_RATIO\", 2);" + bench::Box(1, 0, 0, 0, 0.05, 0.05, 0.05) + "MeshBuild();";
        if (!Run(session, script)) Fail("the device script did not run");
        const std::size_t records = session.mesh->solverRecords.records.size();
        // One report and one B array per preconditioner, shared with the children.
        const std::size_t bytes = names.size() * (sizeof(Report) + 3 * records * sizeof(double));
        void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) Fail("mmap");
        auto* reports = static_cast<Report*>(shared);
        auto* bs = reinterpret_cast<double*>(reports + names.size());
        for (std::size_t m = 0; m < names.size(); ++m) {
            new (&reports[m]) Report{};
            std::fflush(stdout);
            const pid_t child = fork();
            if (child < 0) Fail("fork");
            if (child == 0) {
                SolveWith(session, host, names[m].c_str(), magnetInAir, reports[m], bs + m * 3 * records);
                std::fflush(stdout);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                Fail("the " + names[m] + " solve did not finish");
            const Report& r = reports[m];
            const SolveStats& s = r.stats;
            char its[64];
            if (s.formulation == 0)
                std::snprintf(its, sizeof its, "%d,%d,%d", s.iterations[0], s.iterations[1], s.iterations[2]);
            else
                std::snprintf(its, sizeof its, "%d", s.potentialIterations);
            std::printf(
                "precond=%-3s unknowns=%u elements=%u iterations=%s setup_s=%.2f solve_s=%.2f total_s=%.2f "
                "peak_mb=%.0f",
                names[m].c_str(), s.vertices, s.elements, its, s.preconditionerSeconds, s.solveSeconds,
                s.totalSeconds, r.peakMb);
            if (magnetInAir) std::printf(" worst_error=%.2f%%", 100 * r.worst);
            if (s.preconditionerUsed == kAmgPreconditioner)
                std::printf(" levels=%d complexity=%.2f", s.amgLevels, s.amgOperatorComplexity);
            std::printf("%s\n", r.ok ? "" : " (not completed)");
        }
        if (names.size() == 2) {
            double diff = 0, largest = 0;
            for (std::size_t i = 0; i < 3 * records; ++i) {
                diff = std::max(diff, std::fabs(bs[i] - bs[3 * records + i]));
                largest = std::max(largest, std::fabs(bs[i]));
            }
            std::printf("element_B_difference=%.2e (of the largest element B)\n",
                        largest > 0 ? diff / largest : 0.0);
        }
        std::fflush(stdout);
        munmap(shared, bytes);
    }
    return 0;
}
