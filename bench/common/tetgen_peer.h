// What the benchmarks that compare against TetGen share: finding the program and writing a device's
// structures as a TetGen piecewise linear complex.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "mesh/mesh.h"

namespace fw::bench {

// The first executable called name on the PATH, or "" when there is none.
inline std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string all = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string candidate = all.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// The air box and the Patch polygons as a TetGen .poly file: the box corners (the mesh's first eight
// vertices, A B C D E F G H) and the Patch corners only, each position divided by scale (1 for mesh
// units, MeshScale for script units).
inline bool WritePoly(const Mesh& mesh, const std::string& file, double scale) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    std::vector<int> number(mesh.vertices.size(), 0);
    std::vector<VertexId> used;
    auto use = [&](VertexId v) {
        if (number[static_cast<std::size_t>(v)] == 0) {
            used.push_back(v);
            number[static_cast<std::size_t>(v)] = static_cast<int>(used.size());
        }
    };
    // The sides +z, -z, +y, -y, -x, +x.
    const int sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (int v = 0; v < 8; ++v) use(v);
    for (const Patch& p : mesh.patches)
        for (VertexId v : p.vertices) use(v);
    std::fprintf(f, "%zu 3 0 0\n", used.size());
    for (std::size_t i = 0; i < used.size(); ++i) {
        const Vec3 p = mesh.vertices[static_cast<std::size_t>(used[i])].position / scale;
        std::fprintf(f, "%zu %.17g %.17g %.17g\n", i + 1, p.x, p.y, p.z);
    }
    std::fprintf(f, "%zu 0\n", 6 + mesh.patches.size());
    for (const auto& s : sides) std::fprintf(f, "1\n4 %d %d %d %d\n", s[0] + 1, s[1] + 1, s[2] + 1, s[3] + 1);
    for (const Patch& p : mesh.patches) {
        std::fprintf(f, "1\n%zu", p.vertices.size());
        for (VertexId v : p.vertices) std::fprintf(f, " %d", number[static_cast<std::size_t>(v)]);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "0\n0\n");
    return std::fclose(f) == 0;
}

// Runs tetgen with its flags on a file, its output to /dev/null; the wall time in seconds, or -1 when it
// could not run or failed.
inline double RunTetGen(const std::string& tetgen, const std::string& flags, const std::string& file) {
    std::vector<char*> argv = {const_cast<char*>(tetgen.c_str()), const_cast<char*>(flags.c_str()),
                               const_cast<char*>(file.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, tetgen.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

} // namespace fw::bench
