// bench_field: the total field at many points (the path of GetFieldArray) with S charge sheets, on one
// thread and on N threads in the same run, with a check that both give the same numbers bit for bit.
//   bench_field --sheets S --points P [--threads N]     (N 0 or absent: every core)
// Prints: sheets= points= seconds= evals_per_s= threads= speedup=
//   seconds and evals_per_s for the N-thread run; speedup = one-thread seconds / N-thread seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "charge/charge_polygons.h"
#include "fem/fem_mesh.h"
#include "fem/field_queries.h"

using namespace fw;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// S sheets: small magnet cubes of 12 sheets each, scattered through a 0.2 x 0.2 x 0.2 box with random
// magnetisations, and single charged triangles for the rest.
void AddSheets(FemMesh& mesh, long sheets) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    int shape = 1;
    auto count = [&] { return static_cast<long>(mesh.chargeSheets.size()); };
    for (; count() + 12 <= sheets; ++shape) {
        const Vec3 c{0.1 * U(rng), 0.1 * U(rng), 0.1 * U(rng)};
        const Vec3 h{0.002 + 0.002 * std::abs(U(rng)), 0.002 + 0.002 * std::abs(U(rng)), 0.003};
        AppendChargeHexahedron(mesh.chargeSheets, {U(rng), U(rng), U(rng)}, BoxCorners(c, h), shape);
    }
    for (; count() < sheets; ++shape) {
        const Vec3 c{0.1 * U(rng), 0.1 * U(rng), 0.1 * U(rng)};
        const Vec3 corners[3] = {c, c + Vec3{0.004, 0.001, 0}, c + Vec3{0.001, 0.003, 0.001}};
        AppendChargePolygon(mesh.chargeSheets, {0, 0, 1}, corners, shape);
    }
}

// Points along a few hundred lines through the box, as scripts sample the field.
std::vector<Vec3> LinePoints(long n) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> U(-0.15, 0.15);
    std::vector<Vec3> points;
    points.reserve(static_cast<std::size_t>(n));
    const long perLine = 500;
    while (static_cast<long>(points.size()) < n) {
        const Vec3 a{U(rng), U(rng), U(rng)}, b{U(rng), U(rng), U(rng)};
        for (long i = 0; i < perLine && static_cast<long>(points.size()) < n; ++i)
            points.push_back(a + (b - a) * (static_cast<double>(i) / perLine));
    }
    return points;
}

double Run(const FemMesh& mesh, const std::vector<Vec3>& points, std::vector<Vec3>& out, int threads) {
    const auto t0 = std::chrono::steady_clock::now();
    TotalFieldMany(mesh, false, points, out, threads);
    return Seconds(t0);
}

int Usage() {
    std::fprintf(stderr, "usage: bench_field --sheets S --points P [--threads N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    long sheets = -1, npoints = -1;
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) return Usage();
        if (!std::strcmp(argv[i], "--sheets"))
            sheets = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--points"))
            npoints = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--threads"))
            threads = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (sheets < 1 || npoints < 1 || threads < 0) return Usage();
    if (threads == 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    FemMesh mesh;
    AddSheets(mesh, sheets);
    const std::vector<Vec3> points = LinePoints(npoints);
    std::vector<Vec3> one(points.size()), many(points.size());

    const double t1 = Run(mesh, points, one, 1);
    const double tN = threads == 1 ? t1 : Run(mesh, points, many, threads);
    if (threads == 1) many = one;
    const double evals =
        static_cast<double>(mesh.chargeSheets.chargedCount()) * static_cast<double>(points.size());
    std::printf("sheets=%zu points=%zu seconds=%.3f evals_per_s=%.4g threads=%d speedup=%.2f\n",
                mesh.chargeSheets.size(), points.size(), tN, evals / tN, threads, t1 / tN);
    const bool identical = std::equal(one.begin(), one.end(), many.begin());
    std::printf("one_thread_seconds=%.3f identical_to_one_thread=%s\n", t1, identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
