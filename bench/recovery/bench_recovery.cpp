// Runs a device script (structure creation) and RecoverBoundary, and prints
//   device= structure_vertices= vertices= elements= seconds= incomplete_patches= recovery_seconds=
//   tetgen_seconds= ratio=
// seconds covers structure creation and recovery (recovery_seconds: RecoverBoundary alone); tetgen_seconds is
// `tetgen -pQ` recovering the same surfaces (the air box and every Patch polygon) from a .poly file in the
// same run (NA without tetgen).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../common/tetgen_peer.h"
#include "mesh/contacts.h"
#include "support/recovery_devices.h"
#include "host/recording_host.h"
#include "mesh/recovery.h"
#include "script/interpreter.h"
#include "script/runner.h"
#include "session/session.h"

extern char** environ;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Usage() {
    std::fprintf(stderr, "usage: bench_recovery --device NAME\n devices:");
    for (const auto& d : fw::devices::All()) std::fprintf(stderr, " %s", d.name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--device") != 0) return Usage();
    const fw::devices::Device* device = nullptr;
    const auto all = fw::devices::All();
    for (const auto& d : all)
        if (d.name == argv[2]) device = &d;
    if (!device) return Usage();

    fw::RecordingHost host;
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    runner.text = device->script;
    if (!fw::CompileRunner(runner)) return 1;
    const auto start = std::chrono::steady_clock::now();
    runner.running = true;
    fw::RunProgram(runner);
    runner.running = false;
    fw::FemMesh& mesh = *session.mesh;
    // The structures wait for the mesh build: they are resolved against each other and inserted here.
    fw::FlushStructures(mesh);
    const std::size_t structureVertices = mesh.vertices.size();
    const auto recoveryStart = std::chrono::steady_clock::now();
    fw::RecoverBoundary(mesh);
    const double recoverySeconds = Seconds(recoveryStart);
    const double seconds = Seconds(start);
    fw::UpdatePatchCompleteness(mesh);
    int incomplete = 0;
    for (const fw::Patch& p : mesh.patches) incomplete += p.complete ? 0 : 1;
    for (const auto& m : host.messages())
        std::fprintf(stderr, "[%s] %s\n", m.caption.c_str(), m.text.c_str());

    double tetgenSeconds = -1.0;
    const std::string tetgen = fw::bench::FindOnPath("tetgen");
    if (!tetgen.empty()) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("fluxwise_recovery_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string poly = (dir / "device.poly").string();
        if (fw::bench::WritePoly(mesh, poly, 1.0)) tetgenSeconds = fw::bench::RunTetGen(tetgen, "-pQ", poly);
        std::filesystem::remove_all(dir);
    }
    std::printf(
        "device=%s structure_vertices=%zu vertices=%zu elements=%d seconds=%.3f incomplete_patches=%d "
        "recovery_seconds=%.3f ",
        device->name.c_str(), structureVertices, mesh.vertices.size(), mesh.elements.size(), seconds,
        incomplete, recoverySeconds);
    if (tetgenSeconds >= 0.0)
        std::printf("tetgen_seconds=%.3f ratio=%.2f\n", tetgenSeconds, seconds / tetgenSeconds);
    else
        std::printf("tetgen_seconds=NA ratio=NA\n");
    return 0;
}
