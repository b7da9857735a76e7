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

#include "devices.h"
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

std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string all = path;
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string candidate = all.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// The air box and the Patch polygons as a TetGen piecewise linear complex (vertices in mesh units, the
// structure vertices only: the corners of the box and of the Patches).
bool WritePoly(const fw::Mesh& mesh, const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    std::vector<int> number(mesh.vertices.size(), 0);
    std::vector<fw::VertexId> used;
    auto use = [&](fw::VertexId v) {
        if (number[static_cast<std::size_t>(v)] == 0) {
            used.push_back(v);
            number[static_cast<std::size_t>(v)] = static_cast<int>(used.size());
        }
        return number[static_cast<std::size_t>(v)];
    };
    // Box corners are the first eight vertices: A B C D E F G H.
    const int sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (int v = 0; v < 8; ++v) use(v);
    for (const fw::Patch& p : mesh.patches)
        for (fw::VertexId v : p.vertices) use(v);
    std::fprintf(f, "%zu 3 0 0\n", used.size());
    for (std::size_t i = 0; i < used.size(); ++i) {
        const fw::Vec3& p = mesh.vertices[static_cast<std::size_t>(used[i])].position;
        std::fprintf(f, "%zu %.17g %.17g %.17g\n", i + 1, p.x, p.y, p.z);
    }
    std::fprintf(f, "%zu 0\n", 6 + mesh.patches.size());
    for (const auto& s : sides) std::fprintf(f, "1\n4 %d %d %d %d\n", s[0] + 1, s[1] + 1, s[2] + 1, s[3] + 1);
    for (const fw::Patch& p : mesh.patches) {
        std::fprintf(f, "1\n%zu", p.vertices.size());
        for (fw::VertexId v : p.vertices) std::fprintf(f, " %d", number[static_cast<std::size_t>(v)]);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "0\n0\n");
    return std::fclose(f) == 0;
}

double TimeTetGen(const std::string& tetgen, const std::string& polyFile) {
    std::string flags = "-pQ";
    std::vector<char*> argv = {const_cast<char*>(tetgen.c_str()), flags.data(),
                               const_cast<char*>(polyFile.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, tetgen.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1.0;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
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
    fw::Mesh& mesh = *session.mesh;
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
    const std::string tetgen = FindOnPath("tetgen");
    if (!tetgen.empty()) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("fluxwise_recovery_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string poly = (dir / "device.poly").string();
        if (WritePoly(mesh, poly)) tetgenSeconds = TimeTetGen(tetgen, poly);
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
