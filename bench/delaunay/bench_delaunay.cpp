// bench_delaunay: inserts N uniformly random points into the air box (half-extent 1) with BuildCavity and
// InsertPoint, and times TetGen (tetgen -QNEF) on the same points in the same run.
//
//   bench_delaunay --points N --seed S [--order brio|drawn] [--write PREFIX]
//
// Prints one line: points= vertices= elements= seconds= peak_rss_mb= exact_orient= exact_insphere=
// tetgen_seconds= ratio= (tetgen_seconds and ratio are NA when no tetgen is on the PATH).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../common/tetgen_peer.h"
#include "mesh/insertion.h"
#include "mesh/mesh.h"
#include "mesh/predicates.h"
#include "point_order.h"

extern char** environ;

namespace {

using fw::Vec3;

struct Options {
    long long points = -1;
    unsigned long long seed = 1;
    bool brio = true;
    std::string writePrefix;
};

int Usage() {
    std::fprintf(stderr, "usage: bench_delaunay --points N --seed S [--order brio|drawn] [--write PREFIX]\n");
    return 2;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--points")
            o.points = std::atoll(v.c_str());
        else if (a == "--seed")
            o.seed = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--order" && (v == "brio" || v == "drawn"))
            o.brio = v == "brio";
        else if (a == "--write")
            o.writePrefix = v;
        else
            return false;
    }
    return o.points >= 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident set size of this process in MB (VmHWM).
double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

// Uniform points strictly inside (-1, 1)^3 script units, in mesh units.
std::vector<Vec3> DrawPoints(long long n, unsigned long long seed) {
    std::mt19937_64 rng(seed);
    auto coordinate = [&] {
        for (;;) {
            const double u = static_cast<double>(rng() >> 11) * 0x1p-53; // [0, 1)
            const double x = 2.0 * u - 1.0;
            if (x > -1.0) return x * fw::MeshScale;
        }
    };
    std::vector<Vec3> points(static_cast<std::size_t>(n));
    for (Vec3& p : points) {
        p.x = coordinate();
        p.y = coordinate();
        p.z = coordinate();
    }
    return points;
}

bool WriteNode(const std::string& path, const std::vector<Vec3>& points) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%zu 3 0 0\n", points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        std::fprintf(f, "%zu %.17g %.17g %.17g\n", i + 1, points[i].x, points[i].y, points[i].z);
    return std::fclose(f) == 0;
}

// The mesh in TetGen's .node/.ele format: vertices in vertex-list order, elements in element-list order,
// 1-based. Our V0..V3 have Orient3d(V0, V1, V2, V3) <= 0, which is TetGen's orientation as well.
bool WriteMesh(const fw::Mesh& mesh, const std::string& prefix) {
    std::vector<Vec3> positions;
    positions.reserve(mesh.vertices.size());
    for (const fw::MeshVertex& v : mesh.vertices) positions.push_back(v.position);
    if (!WriteNode(prefix + ".node", positions)) return false;
    std::FILE* f = std::fopen((prefix + ".ele").c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%d 4 0\n", mesh.elements.size());
    long long k = 0;
    mesh.elements.forEach([&](fw::ElementId e) {
        const fw::Tetrahedron& t = mesh.elements[e];
        std::fprintf(f, "%lld %d %d %d %d\n", ++k, t.v[0] + 1, t.v[1] + 1, t.v[2] + 1, t.v[3] + 1);
    });
    return std::fclose(f) == 0;
}

// Wall-clock seconds of `tetgen -QNEF file`, or a negative value when it could not run.
double TimeTetGen(const std::string& tetgen, const std::string& nodeFile) {
    std::string flags = "-QNEF";
    std::vector<char*> argv = {const_cast<char*>(tetgen.c_str()), flags.data(),
                               const_cast<char*>(nodeFile.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, tetgen.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1.0;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) return Usage();
    fw::InitExact();
    const std::vector<Vec3> drawn = DrawPoints(o.points, o.seed);

    fw::Mesh mesh;
    mesh.meshSize = {1, 1, 1};
    // Bounds so large that the quality test queues nothing for size or shape (only elements flatter than
    // 0.1 mesh units, which refinement would split, can still be queued).
    mesh.volumeBound = 1e300;
    mesh.angleRatio = 1e300;
    fw::ResetExactCounts();

    const auto start = std::chrono::steady_clock::now();
    std::vector<Vec3> points = drawn;
    if (o.brio) {
        std::mt19937_64 rng(o.seed ^ 0x9E3779B97F4A7C15ull);
        fw::bench::BrioOrder(points, rng);
    }
    fw::BuildAirBox(mesh);
    for (const Vec3& p : points) {
        if (!fw::BuildCavity(mesh, p) || fw::InsertPoint(mesh, p, {}, false) == fw::kNull) {
            std::fprintf(stderr, "bench_delaunay: insertion failed at (%.17g, %.17g, %.17g)\n", p.x, p.y,
                         p.z);
            return 1;
        }
    }
    const double seconds = Seconds(start);
    const double peakMb = PeakRssMb();
    const std::uint64_t exactOrient = fw::ExactOrientCount(), exactInSphere = fw::ExactInSphereCount();

    if (!o.writePrefix.empty() && !WriteMesh(mesh, o.writePrefix)) {
        std::fprintf(stderr, "bench_delaunay: cannot write %s.node/.ele\n", o.writePrefix.c_str());
        return 1;
    }

    // TetGen on the same points: the air-box corners and the drawn points, in drawn order.
    double tetgenSeconds = -1.0;
    const std::string tetgen = fw::bench::FindOnPath("tetgen");
    if (!tetgen.empty()) {
        char dir[] = "/tmp/bench_delaunay_XXXXXX";
        if (mkdtemp(dir)) {
            const std::string node = std::string(dir) + "/points.node";
            std::vector<Vec3> all;
            for (fw::VertexId v = 0; v < 8; ++v)
                all.push_back(mesh.vertices[static_cast<std::size_t>(v)].position);
            all.insert(all.end(), drawn.begin(), drawn.end());
            if (WriteNode(node, all)) tetgenSeconds = TimeTetGen(tetgen, node);
            std::remove(node.c_str());
            rmdir(dir);
        }
    }

    std::printf("points=%lld vertices=%zu elements=%d seconds=%.3f peak_rss_mb=%.1f exact_orient=%llu "
                "exact_insphere=%llu ",
                o.points, mesh.vertices.size(), mesh.elements.size(), seconds, peakMb,
                static_cast<unsigned long long>(exactOrient), static_cast<unsigned long long>(exactInSphere));
    if (tetgenSeconds >= 0.0)
        std::printf("tetgen_seconds=%.3f ratio=%.3f\n", tetgenSeconds, seconds / tetgenSeconds);
    else
        std::printf("tetgen_seconds=NA ratio=NA\n");
    return 0;
}
