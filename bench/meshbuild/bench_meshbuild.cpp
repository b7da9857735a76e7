// bench_meshbuild: builds a device through a Session (its script: structures, then MeshBuild), writes the
// same structures as a TetGen .poly file, meshes it with `tetgen -pq<R>a<V'>` in the same run (V' the same
// element-volume limit in TetGen's terms: MESH_VOLUME_BOUND / 6) and prints
//   device= elements= vertices= seconds= peak_rss_mb= incomplete_patches= max_radius_edge=
//   min_dihedral_deg= tetgen_elements= tetgen_seconds= tetgen_min_dihedral_deg= ratio=
// (ratio = seconds / tetgen_seconds; the TetGen figures are NA without tetgen on the PATH).
//
// usage: bench_meshbuild --device NAME [--ratio R] [--volume V] [--min-dihedral D] [--write PREFIX]
// (--min-dihedral sets MESH_MIN_DIHEDRAL D before the build; low_dihedral_elements= then counts the
// elements left below it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../common/tetgen_peer.h"
#include "devices.h"
#include "mesh/export.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_check.h"
#include "script/runner.h"
#include "session/session.h"

// Measures one device's mesh build and then gives TetGen the same surfaces to mesh as a yardstick.
// The chosen device's script text goes to the session's runner, which fills the session's mesh;
// the figures are measured on that mesh, and the .poly input is written from it. Time and peak
// memory are read as soon as the script ends, so neither the quality checks nor the TetGen run can
// add to them. A script that builds no mesh ends the run with status 1, while a missing or failed
// TetGen only turns its figures into NA.
extern char** environ;

namespace {

// A host that shows nothing: the benchmark prints its own line.
struct QuietHost : fw::Host {
    // Answers Yes at once, so a script that raises a question goes on without a user. The text
    // goes to stderr, which leaves stdout to the result line, and its length is passed explicitly
    // because a string_view need not end in a zero.
    fw::Answer message(std::string_view text, std::string_view, fw::Icon, fw::Buttons) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        return fw::Answer::Yes;
    }
    void outputLine(fw::Session&, std::string_view line) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    void clearOutput(fw::Session&) override {}
    void postStatus(int, std::string_view) override {}
    std::uint32_t ticks() override {
        using namespace std::chrono;
        // Milliseconds cut to 32 bits, so the count wraps to zero about every 49.7 days.
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// TetGen's output mesh: element count and smallest dihedral angle.
bool ReadTetGenMesh(const std::string& prefix, long& elements, double& minDihedral) {
    std::FILE* n = std::fopen((prefix + ".node").c_str(), "r");
    std::FILE* e = std::fopen((prefix + ".ele").c_str(), "r");
    // Either file may have opened without the other, so the one that did is closed before giving
    // up.
    if (!n || !e) {
        if (n) std::fclose(n);
        if (e) std::fclose(e);
        return false;
    }
    long points = 0;
    int dim = 0, attrs = 0, markers = 0;
    bool ok = std::fscanf(n, "%ld %d %d %d", &points, &dim, &attrs, &markers) == 4;
    // A negative count from the header gives an empty table instead of a huge allocation.
    std::vector<fw::Vec3> p(static_cast<std::size_t>(points > 0 ? points : 0));
    for (long i = 0; ok && i < points; ++i) {
        long index;
        ok = std::fscanf(n, "%ld %lf %lf %lf", &index, &p[i].x, &p[i].y, &p[i].z) == 4;
        double skip;
        // Attributes and boundary markers trail the coordinates and must be consumed to reach the
        // next node: with 0 attributes and 1 marker, one number is skipped.
        for (int k = 0; ok && k < attrs + markers; ++k) ok = std::fscanf(n, "%lf", &skip) == 1;
    }
    int perTet = 0, tetAttrs = 0;
    ok = ok && std::fscanf(e, "%ld %d %d", &elements, &perTet, &tetAttrs) == 3;
    // No dihedral angle exceeds 180 degrees, so the first element replaces this; a mesh of no
    // elements leaves it at 180.
    minDihedral = 180.0;
    for (long i = 0; ok && i < elements; ++i) {
        long index, v[4];
        ok = std::fscanf(e, "%ld %ld %ld %ld %ld", &index, &v[0], &v[1], &v[2], &v[3]) == 5;
        double skip;
        for (int k = 0; ok && k < tetAttrs; ++k) ok = std::fscanf(e, "%lf", &skip) == 1;
        // After a failed read v may hold no values, so it must not be used as indices.
        if (!ok) break;
        // Element corners are numbered from 1 while p starts at 0, so node 1 is p[0]. The index
        // column of the node file is read but not used, which relies on the nodes being listed in
        // order.
        const fw::Vec3 q[4] = {p[v[0] - 1], p[v[1] - 1], p[v[2] - 1], p[v[3] - 1]};
        minDihedral = std::min(minDihedral, fw::test::MinDihedralDeg(q));
    }
    std::fclose(n);
    std::fclose(e);
    return ok;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_meshbuild --device NAME [--ratio R] [--volume V] [--min-dihedral D] [--write PREFIX]\n"
                 " devices:");
    for (const auto& d : fw::buildDevices::All()) std::fprintf(stderr, " %s", d.name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string name, write;
    double ratio = 2.0, volume = 0.0001, minDihedral = 0.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so a last argument standing alone is refused before its name
        // is looked at.
        if (i + 1 >= argc) return Usage();
        if (a == "--device")
            name = argv[++i];
        else if (a == "--ratio")
            ratio = std::atof(argv[++i]);
        else if (a == "--volume")
            volume = std::atof(argv[++i]);
        else if (a == "--min-dihedral")
            minDihedral = std::atof(argv[++i]);
        else if (a == "--write")
            write = argv[++i];
        else
            return Usage();
    }
    // device points into this list, so it has to live until the last use of the name.
    const auto all = fw::buildDevices::All();
    const fw::buildDevices::Device* device = nullptr;
    for (const auto& d : all)
        if (d.name == name) device = &d;
    // atof gives 0 for text that is not a number, so such a ratio or volume is refused here too;
    // for the minimum dihedral, 0 means the setting is left out.
    if (!device || ratio < 1.0 || volume <= 0.0) return Usage();

    QuietHost host;
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    std::string text = fw::buildDevices::Script(*device, ratio, volume);
    // The setting has to take effect before the build, so it goes in just ahead of the call. The
    // script must contain that exact text: without it find gives npos and insert throws.
    if (minDihedral > 0.0)
        text.insert(text.find("MeshBuild();"),
                    "SetGlobal(\"MESH_MIN_DIHEDRAL\", " + fw::buildDevices::Plain(minDihedral) + ");\n");
    runner.text = text;
    const auto start = std::chrono::steady_clock::now();
    if (!fw::StartScript(runner)) return 1;
    fw::WaitForScript(runner);
    const double seconds = Seconds(start);
    // ru_maxrss is a high-water mark for this process alone, in kilobytes on Linux, hence the
    // division by 1024 below. Child processes are not counted.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    fw::Mesh& mesh = *session.mesh;
    if (!runner.meshBuilt) {
        std::fprintf(stderr, "bench_meshbuild: the device's script did not build its mesh\n");
        return 1;
    }
    const int incomplete = fw::CountIncompletePatches(mesh);
    const fw::test::QualityFigures q = fw::test::MeasureQuality(mesh);
    if (!write.empty() && !fw::WriteTetGen(mesh, write))
        std::fprintf(stderr, "bench_meshbuild: cannot write %s\n", write.c_str());
    // The line is left open here; the TetGen branch at the end supplies the newline.
    std::printf("device=%s elements=%d vertices=%zu seconds=%.3f peak_rss_mb=%.1f incomplete_patches=%d "
                "max_radius_edge=%.3f min_dihedral_deg=%.3f",
                device->name.c_str(), mesh.elements.size(), mesh.vertices.size(), seconds,
                usage.ru_maxrss / 1024.0, incomplete, q.maxRadiusEdge, q.minDihedralDeg);
    if (minDihedral > 0.0) {
        long below = 0;
        mesh.elements.forEach([&](fw::ElementId e) {
            const fw::Tetrahedron& t = mesh.elements[e];
            const fw::Vec3 p[4] = {fw::test::P(mesh, t.v[0]), fw::test::P(mesh, t.v[1]), fw::test::P(mesh, t.v[2]),
                                   fw::test::P(mesh, t.v[3])};
            below += fw::test::MinDihedralDeg(p) < minDihedral;
        });
        std::printf(" low_dihedral_elements=%ld", below);
    }

    const std::string tetgen = fw::bench::FindOnPath("tetgen");
    double tetgenSeconds = -1.0, tetgenDihedral = 0.0;
    long tetgenElements = 0;
    if (!tetgen.empty()) {
        // mkdtemp writes the unique name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char dirTemplate[] = "/tmp/bench_meshbuild_XXXXXX";
        if (mkdtemp(dirTemplate)) {
            const std::filesystem::path dir = dirTemplate;
            const std::string poly = (dir / "device.poly").string();
            char flags[128];
            // With the defaults, ratio 2 and volume 0.0001, this gives -pq2a0.0000166667Q.
            std::snprintf(flags, sizeof flags, "-pq%.6ga%.10fQ", ratio, volume / 6.0);
            if (fw::bench::WritePoly(mesh, poly, fw::MeshScale))
                tetgenSeconds = fw::bench::RunTetGen(tetgen, flags, poly);
            // TetGen names its output after the input with an iteration number, so device.poly
            // yields device.1.node and device.1.ele. If they cannot be read the time is set back
            // to -1, and all the TetGen figures print as NA together.
            if (tetgenSeconds >= 0.0 &&
                !ReadTetGenMesh((dir / "device.1").string(), tetgenElements, tetgenDihedral))
                tetgenSeconds = -1.0;
            std::filesystem::remove_all(dir);
        }
    }
    if (tetgenSeconds >= 0.0)
        std::printf(" tetgen_elements=%ld tetgen_seconds=%.3f tetgen_min_dihedral_deg=%.3f ratio=%.2f\n",
                    tetgenElements, tetgenSeconds, tetgenDihedral, seconds / tetgenSeconds);
    else
        std::printf(" tetgen_elements=NA tetgen_seconds=NA tetgen_min_dihedral_deg=NA ratio=NA\n");
    return 0;
}
