// Charge sheets: flat triangles of uniform magnetic surface charge (the polygons of
// "charge" structures), their closed-form field, its sums with periodic images, and
// the force and torque that the sheets of one shape feel from all other sheets.
// Lengths are script units; M, sigma and the fields are in tesla.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "charge/charge_kernel.h"
#include "common/vec3.h"
#include "host/host.h"
#include "linalg/watched_sweep.h"

namespace fw {

// One triangle of surface charge. Never changes after construction.
struct ChargeSheet {
    Vec3 a, b, apex;       // working order: ab the longest side, apex opposite
    Vec3 p1, p2, p3;       // the corners as passed
    Vec3 normal;           // unit((p2 - p1) x (p3 - p1))
    Vec3 orientedNormal;   // the direction of (b - a) x (apex - a): normal or -normal
    Vec3 u;                // unit vector from a towards b
    Vec3 v;                // in the plane, perpendicular to u, towards apex
    double sigma = 0.0;    // normal . M (tesla); exactly 0 below 1e-8
    double length = 0.0;   // L = |b - a|
    double footA = 0.0;    // tA: distance from a to the foot f of the height from apex
    double footB = 0.0;    // L - tA
    double height = 0.0;   // h
    double invSideA = 0.0; // 1 / |apex - a|
    double invSideB = 0.0; // 1 / |apex - b|
    double slopeA = 0.0;   // sqrt(h^2 / tA^2 + 1)
    double slopeB = 0.0;   // sqrt(h^2 / (L - tA)^2 + 1)
    double area = 0.0;     // h L / 2
    int shapeID = 0;
};

// Builds the sheet of corners p1, p2, p3 carrying the charge of magnetisation M (tesla).
// A triangle of zero area carries no charge (sigma 0, normal zero).
ChargeSheet ConstructChargeSheet(const Vec3& M, const Vec3& p1, const Vec3& p2, const Vec3& p3, int shapeID);

// The chargeSheets list: records in creation order, with a packed copy of the charged
// ones that the field sums run over. Appending keeps both; nothing else changes them.
class ChargeSheetList {
  public:
    void append(const ChargeSheet& sheet);
    void clear();

    std::size_t size() const { return sheets_.size(); }
    bool empty() const { return sheets_.empty(); }
    const ChargeSheet& operator[](std::size_t i) const { return sheets_[i]; }
    const ChargeSheet& back() const { return sheets_.back(); }
    std::vector<ChargeSheet>::const_iterator begin() const { return sheets_.begin(); }
    std::vector<ChargeSheet>::const_iterator end() const { return sheets_.end(); }

    // The charged sheets (sigma not 0) in list order, four to a block.
    const std::vector<SheetBlock>& blocks() const { return blocks_; }
    std::size_t chargedCount() const { return charged_; }

  private:
    std::vector<ChargeSheet> sheets_;
    std::vector<SheetBlock> blocks_;
    std::size_t charged_ = 0;
};

// The texts of the warning lines for a dropped x, y or z component.
extern const char* const kDroppedFieldLines[3];

// Field of one sheet at P: (0, 0, 0) when sigma is 0, otherwise exact to rounding;
// infinite or NaN only on the sheet's sides (the field is singular there).
Vec3 SheetField(const ChargeSheet& sheet, const Vec3& P);

// Sum of SheetField over the sheets of the list whose shapeID is not skipShape, in
// list order. A component that is not finite is left out of the sum and, when report
// is set, the line "Charge --> Warning: Dropping field (x) point due to infinite
// value" (or (y), (z)) goes through reporter, once per dropped component.
Vec3 SheetsField(const ChargeSheetList& sheets, const Vec3& P, int skipShape, bool report,
                 const Reporter& reporter);

// SheetsField with skipShape 0 and report set, plus the periodic images: with
// N = chargePeriods and T = 2 chargePeriodic, the sums at P + iT for i = 1 .. N-1,
// then at P - iT for i = 1 .. N-1 (nothing for N below 2).
Vec3 PeriodicSheetsField(const ChargeSheetList& sheets, const Vec3& P, int chargePeriods,
                         const Vec3& chargePeriodic, const Reporter& reporter);

// The same sums at many points: out[i] is exactly what the one-point function gives
// at points[i], and the warning lines come in point order, whatever the number of
// threads. threads 0 uses every core; small jobs run on the calling thread.
void SheetsFieldMany(const ChargeSheetList& sheets, std::span<const Vec3> points, std::span<Vec3> out,
                     int skipShape, bool report, const Reporter& reporter, int threads = 0);
void PeriodicSheetsFieldMany(const ChargeSheetList& sheets, std::span<const Vec3> points, std::span<Vec3> out,
                             int chargePeriods, const Vec3& chargePeriodic, const Reporter& reporter,
                             int threads = 0);
// The number of workers those sums use for `points` points of `evaluationsPerPoint` sheet evaluations
// each: threads itself when positive, else the available cores, fewer for a small job; never more than
// the process's thread limit (SetThreadLimit) or the points.
int SheetWorkerCount(std::size_t points, std::size_t evaluationsPerPoint, int threads);

struct ForceTorque {
    Vec3 force;  // newton
    Vec3 torque; // newton times script unit, about the pivot
};

// Force and torque on the sheets of shape shapeID from the sheets of all other
// shapes (no periodic images, no finite-element field): each charged sheet is cut
// into 100 congruent triangles sampled at their centroids, weighted by
// area / 100 · sigma in A/m. Non-finite samples are dropped silently. With a watch the samples are
// summed in blocks that test its flag and post its progress; a stopped sum leaves the samples not
// reached out.
ForceTorque ShapeForceTorque(const ChargeSheetList& sheets, int shapeID, const Vec3& pivot, int threads = 0,
                             const SweepWatch* watch = nullptr);

// The 100 sample points of ShapeForceTorque on one sheet, in the order they are summed.
std::vector<Vec3> SheetSamplePoints(const ChargeSheet& sheet);

} // namespace fw
