// bench_charge: the charge-sheet field's evaluation rate, and the field of a charge
// quad (a cuboid magnet) against the analytic cuboid formula.
//   bench_charge --rate [--isa base|avx2]
//   bench_charge --cube A,B,C --magnetisation MX,MY,MZ [--points FILE --out FILE] [--isa base|avx2]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "charge/charge_kernel.h"
#include "charge/charge_polygons.h"
#include "charge/charge_sheet.h"
#include "support/cuboid_field.h"

using namespace fw;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Succeeds once three comma-separated numbers have been read; text after the third is ignored. On
// failure the leading components may already be overwritten: "1,2" sets x and y and returns false.
bool ParseTriple(const char* text, Vec3& out) {
    return std::sscanf(text, "%lf,%lf,%lf", &out.x, &out.y, &out.z) == 3;
}

// A few thousand sheets: 250 small cubes and 10 cylinders of 24 segments, scattered
// through a 2 x 2 x 2 box with random magnetisations.
ChargeSheetList RateSheets() {
    ChargeSheetList sheets;
    // The fixed seed gives the same scene on every run, so rates can be compared between builds.
    // The order of the draws is part of that scene.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    int shape = 1;
    for (int i = 0; i < 250; ++i) {
        const Vec3 c{U(rng), U(rng), U(rng)};
        // Half-sides in x and y lie between 0.02 and 0.04, so no box degenerates to a flat one.
        const Vec3 h{0.02 + 0.02 * std::abs(U(rng)), 0.02 + 0.02 * std::abs(U(rng)), 0.03};
        // The shape number runs on through both loops, giving the boxes 1 to 250 and the cylinders
        // 251 to 260.
        AppendChargeHexahedron(sheets, {U(rng), U(rng), U(rng)}, BoxCorners(c, h), shape++);
    }
    for (int i = 0; i < 10; ++i) {
        CylinderPolygons cyl = MakeCylinderPolygons(0.05, 0.1, 24, 1.0);
        const Vec3 c{U(rng), U(rng), U(rng)};
        // The polygons hold their own copies of the corner points, so top, bottom and sides all
        // need the same shift or the body would come apart.
        for (Vec3& p : cyl.top) p += c;
        for (Vec3& p : cyl.bottom) p += c;
        for (Quad& q : cyl.sides)
            for (Vec3& p : q) p += c;
        AppendChargeCylinder(sheets, {0.0, 0.0, 1.2}, cyl, shape++);
    }
    return sheets;
}

// The points fill a box reaching 1.5 from the origin while the bodies' centres stay within 1, so
// they fall both among the bodies and around them.
std::vector<Vec3> RandomPoints(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> U(-1.5, 1.5);
    std::vector<Vec3> points(n);
    for (Vec3& p : points) p = {U(rng), U(rng), U(rng)};
    return points;
}

// Measures one thread, then all cores, then the thread counts between. A rate is charged sheets
// times points over the shortest of three runs. The exit status depends only on the threaded
// results matching, not on speed.
int RunRate() {
    const ChargeSheetList sheets = RateSheets();
    // Sheets without charge are left out of the rate, though they are in the list passed to the
    // kernel.
    const double perPoint = static_cast<double>(sheets.chargedCount());
    std::printf("kernel=%s sheets=%zu charged=%zu\n",
                charge_detail::ActiveKernelIsa() == KernelIsa::Avx2 ? "avx2" : "base", sheets.size(),
                sheets.chargedCount());

    // One core: SheetsField point by point.
    const std::vector<Vec3> few = RandomPoints(3000, 11);
    // The minimum over the repetitions is the run least disturbed by other load. Printing the
    // checksum keeps the field sums in use, so the timed loop cannot be optimised away.
    double best1 = 1e300, check1 = 0.0;
    for (int rep = 0; rep < 3; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        Vec3 acc;
        for (const Vec3& p : few) acc += SheetsField(sheets, p, 0, false, Reporter{});
        best1 = std::min(best1, Seconds(t0));
        check1 = acc.x + acc.y + acc.z;
    }
    const double rate1 = perPoint * static_cast<double>(few.size()) / best1;
    std::printf("threads=1 points=%zu sheet_evals_per_s=%.4g (checksum %.17g)\n", few.size(), rate1, check1);

    // All cores: SheetsFieldMany over many points.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The job grows with the machine, 6000 points per core (48000 on 8 cores), so that each thread
    // keeps a similar share of work.
    const std::vector<Vec3> many = RandomPoints(6000 * cores, 13);
    std::vector<Vec3> out(many.size());
    double bestN = 1e300;
    for (int rep = 0; rep < 3; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        SheetsFieldMany(sheets, many, out, 0, false, Reporter{}, 0);
        bestN = std::min(bestN, Seconds(t0));
    }
    const double rateN = perPoint * static_cast<double>(many.size()) / bestN;
    std::printf("threads=%u points=%zu sheet_evals_per_s=%.4g speedup=%.2f\n", cores, many.size(), rateN,
                rateN / rate1);

    // Scaling over threads on the same job.
    for (unsigned t = 2; t < cores; t *= 2) {
        // Doubling stops below the core count, which was timed above: 8 cores give runs with 2 and
        // 4 threads here.
        double best = 1e300;
        for (int rep = 0; rep < 3; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            SheetsFieldMany(sheets, many, out, 0, false, Reporter{}, static_cast<int>(t));
            best = std::min(best, Seconds(t0));
        }
        const double rate = perPoint * static_cast<double>(many.size()) / best;
        std::printf("threads=%u points=%zu sheet_evals_per_s=%.4g speedup=%.2f\n", t, many.size(), rate,
                    rate / rate1);
    }
    // Fills the results again with the all-cores setting, since the loop above may have left those
    // of a smaller thread count.
    SheetsFieldMany(sheets, many, out, 0, false, Reporter{}, 0);

    // The threaded results are the one-thread results, bit for bit.
    std::size_t mismatches = 0;
    // Checks every 97th point to keep the serial pass short; 48000 points give 495 comparisons.
    // Equality is exact, without a tolerance.
    for (std::size_t i = 0; i < many.size(); i += 97)
        if (!(SheetsField(sheets, many[i], 0, false, Reporter{}) == out[i])) ++mismatches;
    std::printf("thread_mismatches=%zu\n", mismatches);
    return mismatches == 0 ? 0 : 1;
}

// Projects P on the line through A and B and clamps the parameter to the segment. For A = (0,0,0),
// B = (2,0,0), P = (3,1,0), t = 6/4 is cut to 1 and the distance is that to B, sqrt(2). A and B
// must differ, as their squared distance is the divisor.
double SegmentDistance(const Vec3& P, const Vec3& A, const Vec3& B) {
    const Vec3 e = B - A;
    const double t = std::clamp(Dot(P - A, e) / Dot(e, e), 0.0, 1.0);
    return Length(P - (A + e * t));
}

// Relies on the corner order: each bit of the index selects the side along one axis, so corners
// differing in one bit share an edge. Taking only clear bits visits each of the 12 edges once;
// corner 0 pairs with 1, 2 and 4.
double EdgeDistance(const Vec3& P, const std::array<Vec3, 8>& V) {
    double d = 1e300;
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) d = std::min(d, SegmentDistance(P, V[i], V[i | bit]));
    return d;
}

int RunCube(const Vec3& half, const Vec3& M, const char* pointsFile, const char* outFile) {
    ChargeSheetList sheets;
    const std::array<Vec3, 8> V = BoxCorners({}, half);
    AppendChargeHexahedron(sheets, M, V, 1);

    if (pointsFile) {
        FILE* in = std::fopen(pointsFile, "r");
        if (!in) {
            std::fprintf(stderr, "bench_charge: cannot read %s\n", pointsFile);
            return 2;
        }
        FILE* out = outFile ? std::fopen(outFile, "w") : stdout;
        if (!out) {
            std::fprintf(stderr, "bench_charge: cannot write %s\n", outFile);
            std::fclose(in);
            return 2;
        }
        Vec3 p;
        // Reading ends at the first entry that is not three numbers, as at the end of the file.
        // Seventeen digits let the doubles be read back exactly.
        while (std::fscanf(in, "%lf %lf %lf", &p.x, &p.y, &p.z) == 3) {
            const Vec3 B = SheetsField(sheets, p, 0, false, Reporter{});
            std::fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g\n", p.x, p.y, p.z, B.x, B.y, B.z);
        }
        std::fclose(in);
        // The summary below still prints to stdout, so only a file opened here is closed.
        if (out != stdout) std::fclose(out);
    }

    // 10,000 random points, half inside, half outside (within three half-sides).
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    double maxRel = 0.0, maxInside = 0.0, maxOutside = 0.0;
    int compared = 0;
    for (int i = 0; i < 10000; ++i) {
        const bool inside = i % 2 == 0;
        Vec3 P;
        do {
            // Outside points are drawn from a box three times as large and redrawn while they fall
            // within the cuboid; inside points are accepted at the first draw.
            const double f = inside ? 1.0 : 3.0;
            P = {f * half.x * U(rng), f * half.y * U(rng), f * half.z * U(rng)};
        } while (!inside && std::abs(P.x) < half.x && std::abs(P.y) < half.y && std::abs(P.z) < half.z);
        // The field of a charged face grows without bound towards its edges, where a relative
        // error says little. The margin is an absolute length, and skipped points are not counted
        // as compared.
        if (EdgeDistance(P, V) <= 1e-6) continue;
        const Vec3 B = SheetsField(sheets, P, 0, false, Reporter{});
        const Vec3 ref = bench::CuboidChargeField(half, M, P);
        const double rel = Length(B - ref) / Length(ref);
        maxRel = std::max(maxRel, rel);
        (inside ? maxInside : maxOutside) = std::max(inside ? maxInside : maxOutside, rel);
        ++compared;
    }
    std::printf("points_compared=%d max_rel_error=%.3g (inside %.3g, outside %.3g)\n", compared, maxRel,
                maxInside, maxOutside);
    return maxRel <= 1e-9 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_charge --rate [--isa base|avx2]\n"
                 "       bench_charge --cube A,B,C --magnetisation MX,MY,MZ [--points FILE --out FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool rate = false, cube = false;
    Vec3 half, M;
    const char* pointsFile = nullptr;
    const char* outFile = nullptr;
    bool haveM = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--rate") {
            rate = true;
        } else if (a == "--cube" && more && ParseTriple(argv[i + 1], half)) {
            cube = true, ++i;
        } else if (a == "--magnetisation" && more && ParseTriple(argv[i + 1], M)) {
            haveM = true, ++i;
        } else if (a == "--points" && more) {
            pointsFile = argv[++i];
        } else if (a == "--out" && more) {
            outFile = argv[++i];
        } else if (a == "--isa" && more) {
            // The kernel is chosen while the options are read, before either run starts. An
            // unknown name selects the base kernel first and is then rejected by the second test.
            const std::string isa = argv[++i];
            if (!charge_detail::SelectKernelIsa(isa == "avx2" ? KernelIsa::Avx2 : KernelIsa::Base) ||
                (isa != "avx2" && isa != "base")) {
                std::fprintf(stderr, "bench_charge: kernel %s not available\n", isa.c_str());
                return 2;
            }
        } else {
            return Usage();
        }
    }
    // Equal flags mean that both modes or neither were given; exactly one is required, and the
    // cube also needs its magnetisation.
    if (rate == cube || (cube && !haveM)) return Usage();
    return rate ? RunRate() : RunCube(half, M, pointsFile, outFile);
}
