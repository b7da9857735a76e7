// Charge sheets: construction, the packed list, the field sums (one point or many,
// on several threads) and the force and torque on a shape.
#include "charge/charge_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <utility>

#include "linalg/worker_pool.h"
#include "model/units.h"

namespace fw {

// Turns triangles of surface charge into field values, and those into force and torque.
// ConstructChargeSheet derives a triangle's geometry once; ChargeSheetList::append stores that
// record and packs the charged sheets into blocks, which the list sums read instead of the
// records. One-point and many-point sums share SumAt, so they agree, and the many-point ones
// spread their points over threads through ForEachPoint. Non-finite components travel back as
// indices into the warning lines below, so worker threads do not touch the Reporter.
// ShapeForceTorque samples the other shapes' field on a shape's own sheets and weights it by their
// charge.
const char* const kDroppedFieldLines[3] = {
    "Charge --> Warning: Dropping field (x) point due to infinite value",
    "Charge --> Warning: Dropping field (y) point due to infinite value",
    "Charge --> Warning: Dropping field (z) point due to infinite value",
};

// Worked example: M = (0,0,1) with corners (0,0,0), (4,0,0), (1,2,0) gives normal (0,0,1) and
// sigma 1. The squared sides are 16, 13 and 5, so p1p2 becomes ab; then L = 4, footA = 1, footB =
// 3, height = 2 and area = 4.
ChargeSheet ConstructChargeSheet(const Vec3& M, const Vec3& p1, const Vec3& p2, const Vec3& p3, int shapeID) {
    ChargeSheet s;
    s.p1 = p1;
    s.p2 = p2;
    s.p3 = p3;
    s.shapeID = shapeID;
    const Vec3 cross = Cross(p2 - p1, p3 - p1);
    if (cross == Vec3{}) {
        // Zero area: no normal, no charge (its field would be 0/0 everywhere).
        s.normal = Vec3{};
        s.sigma = 0.0;
    } else {
        s.normal = Normalised(cross);
        s.sigma = Dot(s.normal, M);
        // A face parallel to M leaves a rounding remainder here. Snapping it to an exact 0 lets
        // append, SheetField and ShapeForceTorque skip the sheet with a plain comparison.
        if (std::fabs(s.sigma) < 1e-8) s.sigma = 0.0;
    }

    // Working order: the longest side becomes ab; ties prefer p1p2, then p3p1.
    const double dA = LengthSquared(p1 - p2), dB = LengthSquared(p2 - p3), dC = LengthSquared(p3 - p1);
    double chosen = 0.0;
    if (dA >= dB && dA >= dC) {
        s.a = p1, s.b = p2, s.apex = p3, s.orientedNormal = s.normal, chosen = dA;
    } else if (dC >= dA && dC >= dB) {
        // Taking p1p3 as ab walks the corners the other way round, so (b - a) x (apex - a) points
        // against the normal; the same holds for p3p2 below. Without the sign change the oriented
        // normal would no longer match u and v.
        s.a = p1, s.b = p3, s.apex = p2, s.orientedNormal = -s.normal, chosen = dC;
    } else if (dB >= dC && dB >= dA) {
        s.a = p3, s.b = p2, s.apex = p1, s.orientedNormal = -s.normal, chosen = dB;
    }
    // (No rule holds when a length is NaN: a, b, apex and orientedNormal stay zero.)

    const double L = std::sqrt(chosen);
    const Vec3 w = s.apex - s.a, e = s.b - s.a;
    // With ab the longest side, the foot of the height falls strictly between a and b for a
    // triangle of nonzero area, so footA and footB are positive and the slopes below have nonzero
    // divisors. A triangle of zero area can give NaN or infinity from here on, but its sigma of 0
    // keeps it out of the packed blocks.
    const double tA = Dot(e, w) / L;
    s.length = L;
    s.footA = tA;
    s.footB = L - tA;
    s.u = e / L;
    const Vec3 heightVector = w - tA * s.u;
    const double h = Length(heightVector);
    s.height = h;
    s.v = heightVector / h;
    s.invSideA = 1.0 / std::sqrt(tA * tA + h * h);
    s.invSideB = 1.0 / std::sqrt(s.footB * s.footB + h * h);
    s.slopeA = std::sqrt(h * h / (tA * tA) + 1.0);
    s.slopeB = std::sqrt(h * h / (s.footB * s.footB) + 1.0);
    s.area = h * L * 0.5;
    return s;
}

namespace {

void PackLane(SheetBlock& k, int lane, const ChargeSheet& s) {
    k.ax[lane] = s.a.x, k.ay[lane] = s.a.y, k.az[lane] = s.a.z;
    k.ux[lane] = s.u.x, k.uy[lane] = s.u.y, k.uz[lane] = s.u.z;
    k.vx[lane] = s.v.x, k.vy[lane] = s.v.y, k.vz[lane] = s.v.z;
    k.nx[lane] = s.orientedNormal.x, k.ny[lane] = s.orientedNormal.y, k.nz[lane] = s.orientedNormal.z;
    k.sigma[lane] = s.sigma;
    k.length[lane] = s.length;
    k.footA[lane] = s.footA;
    k.footB[lane] = s.footB;
    k.height[lane] = s.height;
    // hgA and tgA are the sine and cosine of the corner angle at a, hgB and tgB those at b. With
    // height 2 and footA 1, invSideA is 1/sqrt(5), so hgA is about 0.894 and tgA about 0.447.
    k.hgA[lane] = s.height * s.invSideA;
    k.hgB[lane] = s.height * s.invSideB;
    k.tgA[lane] = s.footA * s.invSideA;
    k.tgB[lane] = s.footB * s.invSideB;
    k.invSideA[lane] = s.invSideA;
    k.invSideB[lane] = s.invSideB;
    k.twiceArea[lane] = s.length * s.height;
    k.shapeID[lane] = s.shapeID;
}

// A block holding one sheet in every lane (lane 0 counts).
SheetBlock SingleSheetBlock(const ChargeSheet& s) {
    SheetBlock k{};
    for (int lane = 0; lane < kSheetLanes; ++lane) PackLane(k, lane, s);
    k.count = 1;
    return k;
}

} // namespace

void ChargeSheetList::append(const ChargeSheet& sheet) {
    sheets_.push_back(sheet);
    if (sheet.sigma == 0.0) return; // adds an exact zero to every sum
    // charged_ counts packed sheets, not all records, so it names the next free lane: with four
    // lanes the sixth charged sheet finds 5 and goes to lane 1 of the second block.
    const int lane = static_cast<int>(charged_ % kSheetLanes);
    if (lane == 0) {
        // Padding lanes repeat the sheet so that they compute harmless numbers.
        blocks_.push_back(SingleSheetBlock(sheet));
        blocks_.back().count = 0;
    }
    PackLane(blocks_.back(), lane, sheet);
    blocks_.back().count = lane + 1;
    ++charged_;
}

void ChargeSheetList::clear() {
    sheets_.clear();
    blocks_.clear();
    charged_ = 0;
}

Vec3 SheetField(const ChargeSheet& sheet, const Vec3& P) {
    if (sheet.sigma == 0.0) return {};
    const SheetBlock block = SingleSheetBlock(sheet);
    double out[3][kSheetLanes];
    // The kernel fills all lanes at once, indexed by component and then lane. The lanes hold the
    // same sheet, so lane 0 is the answer and summing them would count the sheet several times.
    charge_detail::ActiveBlockField()(block, P, out);
    return {out[0][0], out[1][0], out[2][0]};
}

namespace {

using Drops = std::vector<std::uint8_t>;

Vec3 SumAt(charge_detail::SumSheetsFn sum, const ChargeSheetList& sheets, const Vec3& P, int skipShape,
           Drops* drops) {
    return sum(sheets.blocks().data(), sheets.blocks().size(), skipShape, P, drops);
}

// PeriodicSheetsField's sum with the kernel given; drops in the order of the images.
Vec3 PeriodicAt(charge_detail::SumSheetsFn sum, const ChargeSheetList& sheets, const Vec3& P, int periods,
                const Vec3& periodic, Drops* drops) {
    Vec3 B = SumAt(sum, sheets, P, 0, drops);
    if (periods != 0) {
        // Shifting the point by iT equals shifting the sheets by -iT, so the packed blocks serve
        // all images unchanged. Three periods give five sums: P, P + T, P + 2T, P - T, P - 2T. The
        // order is part of the result, because floating-point addition depends on it.
        const Vec3 T = periodic * 2.0;
        for (int i = 1; i < periods; ++i) B += SumAt(sum, sheets, P + T * static_cast<double>(i), 0, drops);
        for (int i = 1; i < periods; ++i) B += SumAt(sum, sheets, P - T * static_cast<double>(i), 0, drops);
    }
    return B;
}

void ReportDrops(const Drops& drops, const Reporter& reporter) {
    for (std::uint8_t c : drops) reporter.line(kDroppedFieldLines[c]);
}

// Runs pointFn(i, drops) for every point, on contiguous chunks of points, one chunk
// per worker; then reports the drops in point order.
template <class PointFn>
void ForEachPoint(std::size_t n, int workers, bool report, const Reporter& reporter, PointFn pointFn) {
    struct Dropped {
        std::size_t point;
        std::uint8_t component;
    };
    // One list per worker, so no lock is needed. Chunks ascend with the worker number, so reading
    // the lists in turn gives point order.
    std::vector<std::vector<Dropped>> dropped(static_cast<std::size_t>(workers));
    auto runChunk = [&](int w) {
        // Each chunk starts where the previous one ends, so no point is missed or done twice: 10
        // points on 3 workers split into 0-2, 3-5 and 6-9.
        const std::size_t begin = n * static_cast<std::size_t>(w) / static_cast<std::size_t>(workers);
        const std::size_t end = n * static_cast<std::size_t>(w + 1) / static_cast<std::size_t>(workers);
        Drops scratch;
        for (std::size_t i = begin; i < end; ++i) {
            pointFn(i, report ? &scratch : nullptr);
            if (!scratch.empty()) {
                for (std::uint8_t c : scratch) dropped[static_cast<std::size_t>(w)].push_back({i, c});
                scratch.clear();
            }
        }
    };
    if (workers == 1) {
        runChunk(0);
    } else {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<std::size_t>(workers - 1));
        // The calling thread takes chunk 0 itself. The threads hold references to this function's
        // locals, so they must be joined before the lists are read or the function returns.
        for (int w = 1; w < workers; ++w) pool.emplace_back(runChunk, w);
        runChunk(0);
        for (std::thread& t : pool) t.join();
    }
    if (!report) return;
    for (const auto& list : dropped)
        for (const Dropped& d : list) reporter.line(kDroppedFieldLines[d.component]);
}

} // namespace

int SheetWorkerCount(std::size_t points, std::size_t evaluationsPerPoint, int threads) {
    if (points < 2 || threads == 1) return 1;
    std::size_t n = static_cast<std::size_t>(StageThreads(threads));
    if (threads <= 0) {
        // Below some 100,000 sheet evaluations per thread, starting it costs more than it saves.
        const std::size_t work = points * std::max<std::size_t>(evaluationsPerPoint, 1);
        // 1,000 points of 500 sheets are 500,000 evaluations, hence at most 5 workers. A positive
        // threads value skips this reduction.
        n = std::min(n, std::max<std::size_t>(work / 100000, 1));
    }
    return static_cast<int>(std::min(n, points));
}

Vec3 SheetsField(const ChargeSheetList& sheets, const Vec3& P, int skipShape, bool report,
                 const Reporter& reporter) {
    Drops drops;
    const Vec3 B = SumAt(charge_detail::ActiveSumSheets(), sheets, P, skipShape, report ? &drops : nullptr);
    ReportDrops(drops, reporter);
    return B;
}

Vec3 PeriodicSheetsField(const ChargeSheetList& sheets, const Vec3& P, int chargePeriods,
                         const Vec3& chargePeriodic, const Reporter& reporter) {
    Drops drops;
    const Vec3 B =
        PeriodicAt(charge_detail::ActiveSumSheets(), sheets, P, chargePeriods, chargePeriodic, &drops);
    ReportDrops(drops, reporter);
    return B;
}

void SheetsFieldMany(const ChargeSheetList& sheets, std::span<const Vec3> points, std::span<Vec3> out,
                     int skipShape, bool report, const Reporter& reporter, int threads) {
    const charge_detail::SumSheetsFn sum = charge_detail::ActiveSumSheets();
    const int workers = SheetWorkerCount(points.size(), sheets.chargedCount(), threads);
    // out needs room for as many entries as points. Workers write different entries, so they need
    // no lock.
    ForEachPoint(points.size(), workers, report, reporter, [&](std::size_t i, Drops* drops) {
        out[i] = SumAt(sum, sheets, points[i], skipShape, drops);
    });
}

void PeriodicSheetsFieldMany(const ChargeSheetList& sheets, std::span<const Vec3> points, std::span<Vec3> out,
                             int chargePeriods, const Vec3& chargePeriodic, const Reporter& reporter,
                             int threads) {
    const charge_detail::SumSheetsFn sum = charge_detail::ActiveSumSheets();
    // Counts the sums PeriodicAt makes per point, so that the worker count reflects the real work:
    // 3 periods make 5, and anything below 2 makes 1.
    const std::size_t images = chargePeriods >= 2 ? 2 * static_cast<std::size_t>(chargePeriods) - 1 : 1;
    const int workers = SheetWorkerCount(points.size(), sheets.chargedCount() * images, threads);
    ForEachPoint(points.size(), workers, true, reporter, [&](std::size_t i, Drops* drops) {
        out[i] = PeriodicAt(sum, sheets, points[i], chargePeriods, chargePeriodic, drops);
    });
}

std::vector<Vec3> SheetSamplePoints(const ChargeSheet& sheet) {
    const Vec3 e1 = (sheet.b - sheet.a) / 10.0;
    const Vec3 e2 = (sheet.apex - sheet.a) / 10.0;
    // up is the centroid of the small triangle (0, e1, e2), down that of its mirrored neighbour
    // (e1, e2, e1 + e2). The loops below place 55 of the first kind and 45 of the second, which
    // together tile the sheet.
    const Vec3 up = (e1 + e2) / 3.0, down = 2.0 * (e1 + e2) / 3.0;
    std::vector<Vec3> points;
    points.reserve(100);
    for (int i = 0; i <= 9; ++i)
        for (int j = 0; i + j <= 9; ++j) points.push_back(sheet.a + e1 * i + e2 * j + up);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; i + j <= 8; ++j) points.push_back(sheet.a + e1 * i + e2 * j + down);
    return points;
}

ForceTorque ShapeForceTorque(const ChargeSheetList& sheets, int shapeID, const Vec3& pivot, int threads,
                             const SweepWatch* watch) {
    std::vector<const ChargeSheet*> own;
    std::vector<Vec3> samples;
    for (const ChargeSheet& s : sheets) {
        if (s.shapeID != shapeID || s.sigma == 0.0) continue;
        // Points into the list's own storage, so the list must not be appended to or cleared
        // during this call.
        own.push_back(&s);
        const std::vector<Vec3> points = SheetSamplePoints(s);
        samples.insert(samples.end(), points.begin(), points.end());
    }
    std::vector<Vec3> fields(samples.size());
    const std::span<const Vec3> all(samples);
    const std::span<Vec3> sums(fields);
    const int workers = StageThreads(threads);
    const SweepWatch unwatched;
    // Without a watch the samples form one single block; with one they are cut up so that a stop
    // can take effect between blocks.
    WatchedSweep(samples.size(), watch ? WatchedBlock(sheets.chargedCount(), workers) : samples.size(),
                 watch ? *watch : unwatched, [&](std::size_t begin, std::size_t count) {
                     SheetsFieldMany(sheets, all.subspan(begin, count), sums.subspan(begin, count), shapeID,
                                     false, Reporter{}, threads);
                 });

    ForceTorque result;
    // k runs on across the sheets and relies on SheetSamplePoints giving exactly 100 points per
    // sheet, in the order of own.
    std::size_t k = 0;
    for (const ChargeSheet* s : own) {
        Vec3 fs, ts;
        for (int j = 0; j < 100; ++j, ++k) {
            fs += fields[k];
            ts += Cross(samples[k] - pivot, fields[k]);
        }
        // sigma in A/m, one hundredth of the area per sample.
        const double weight = s->area * 0.01 * s->sigma * kTeslaToAm;
        result.force += fs * weight;
        result.torque += ts * weight;
    }
    return result;
}

} // namespace fw
