// FieldAtPoint and the point walk, the total field, volumes, observation statistics and the slice samplings.
#include "fem/field_queries.h"

#include <algorithm>
#include <thread>

#include "charge/charge_sheet.h"
#include "fem/element_fem.h"
#include "fem/quadratic_solve.h"
#include "fem/solver_records.h"
#include "linalg/worker_pool.h"
#include "mesh/insertion.h"
#include "model/material.h"

namespace fw {

// ---- Point location and the finite-element field ----

ElementId WalkToPoint(const Mesh& mesh, const Vec3& point, ElementId start) {
    return LocatePointFrom(mesh, point, start);
}

Vec3 InterpolateNodalValues(const Mesh& mesh, ElementId e, const Vec3& X) {
    const Tetrahedron& t = mesh.elements[e];
    const MeshVertex* v[4];
    for (int k = 0; k < 4; ++k) v[k] = &mesh.vertices[static_cast<std::size_t>(t.v[k])];
    // Barycentric coordinates from the vertex positions taken relative to V0, which keeps the cofactors
    // small (mesh coordinates are large): lambda_k for k = 1..3 is the volume of the element with V_k
    // moved to X over the element's volume, and lambda_0 makes the sum one.
    const Vec3 e1 = v[1]->position - v[0]->position;
    const Vec3 e2 = v[2]->position - v[0]->position;
    const Vec3 e3 = v[3]->position - v[0]->position;
    const Vec3 d = X - v[0]->position;
    const double det = Dot(e1, Cross(e2, e3));
    if (det == 0.0) {
        // A flat element has no interpolant; its vertices' mean is the continuous choice.
        return (v[0]->nodalValue + v[1]->nodalValue + v[2]->nodalValue + v[3]->nodalValue) * 0.25;
    }
    const double l1 = Dot(d, Cross(e2, e3)) / det;
    const double l2 = Dot(e1, Cross(d, e3)) / det;
    const double l3 = Dot(e1, Cross(e2, d)) / det;
    const double l0 = 1.0 - l1 - l2 - l3;
    return v[0]->nodalValue * l0 + v[1]->nodalValue * l1 + v[2]->nodalValue * l2 + v[3]->nodalValue * l3;
}

Vec3 FieldAtPoint(const Mesh& mesh, const Vec3& P) {
    const Vec3 X = P * MeshScale;
    const ElementId e = WalkToPoint(mesh, X, kNull);
    return e == kNull ? Vec3{} : InterpolateNodalValues(mesh, e, X);
}

Vec3 SolvedFieldIn(const FemMesh& mesh, ElementId e, const Vec3& X) {
    return mesh.quadratic ? QuadraticFieldIn(mesh, *mesh.quadratic, e, X) : InterpolateNodalValues(mesh, e, X);
}

Vec3 SolvedFieldAtPoint(const FemMesh& mesh, const Vec3& P) {
    const Vec3 X = P * MeshScale;
    const ElementId e = WalkToPoint(mesh, X, kNull);
    return e == kNull ? Vec3{} : SolvedFieldIn(mesh, e, X);
}

namespace {

// AddFieldAtPoints with the walk starting at `last`, which is left where the last walk ended.
void AddFieldAtPointsFrom(const FemMesh& mesh, std::span<const Vec3> points, std::span<Vec3> out,
                          ElementId& last) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 X = points[i] * MeshScale;
        last = WalkToPoint(mesh, X, last);
        if (last != kNull) out[i] += SolvedFieldIn(mesh, last, X);
    }
}

// Walks per block of a watched finite-element sweep: each takes a microsecond or so.
constexpr std::size_t kWalksPerBlock = 16384;

// The finite-element part of a sweep, added to out, in watched blocks; the points done.
std::size_t WatchedFieldAtPoints(const FemMesh& mesh, std::span<const Vec3> points, std::span<Vec3> out,
                                 const SweepWatch& watch) {
    ElementId last = kNull; // kNull: start from the last element of the element list
    return WatchedSweep(points.size(), kWalksPerBlock, watch, [&](std::size_t begin, std::size_t count) {
        AddFieldAtPointsFrom(mesh, points.subspan(begin, count), out.subspan(begin, count), last);
    });
}

} // namespace

void AddFieldAtPoints(const FemMesh& mesh, std::span<const Vec3> points, std::span<Vec3> out) {
    ElementId last = kNull; // kNull: start from the last element of the element list
    AddFieldAtPointsFrom(mesh, points, out, last);
}

// ---- The total field ----

Vec3 TotalField(const FemMesh& mesh, bool solved, const Vec3& P) {
    Vec3 B;
    if (!mesh.chargeSheets.empty())
        B +=
            PeriodicSheetsField(mesh.chargeSheets, P, mesh.chargePeriods, mesh.chargePeriodic, mesh.reporter);
    if (solved && !mesh.elements.empty()) B += SolvedFieldAtPoint(mesh, P);
    return B;
}

bool TotalFieldMany(const FemMesh& mesh, bool solved, std::span<const Vec3> points, std::span<Vec3> out,
                    int threads, const SweepWatch* watch) {
    std::fill(out.begin(), out.end(), Vec3{});
    const SweepWatch unwatched;
    const SweepWatch& w = watch ? *watch : unwatched;
    if (!mesh.chargeSheets.empty()) {
        const std::size_t images =
            mesh.chargePeriods >= 2 ? 2 * static_cast<std::size_t>(mesh.chargePeriods) - 1 : 1;
        const std::size_t block =
            watch ? WatchedBlock(images * mesh.chargeSheets.chargedCount(), StageThreads(threads))
                  : points.size();
        SweepWatch charge = w;
        charge.format = "Charge Sheets: %.2f%% Time: %.2fs (Est time: %.2fs)";
        const std::size_t done =
            WatchedSweep(points.size(), block, charge, [&](std::size_t begin, std::size_t count) {
                PeriodicSheetsFieldMany(mesh.chargeSheets, points.subspan(begin, count),
                                        out.subspan(begin, count), mesh.chargePeriods, mesh.chargePeriodic,
                                        mesh.reporter, threads);
            });
        if (done < points.size()) return false;
    }
    if (solved && !mesh.elements.empty()) return WatchedFieldAtPoints(mesh, points, out, w) == points.size();
    return true;
}

// ---- Element materials, volumes and observation statistics ----

ElementSolution ElementSolutionOf(const FemMesh& mesh, const MaterialLibrary& materials,
                                  const Tetrahedron& t) {
    // Painting gives every element a solver record naming its material; the record's B is zero until
    // a solve writes it. Records whose materials were reset name none.
    const auto& records = mesh.solverRecords.records;
    if (t.solverRecord == kNull || static_cast<std::size_t>(t.solverRecord) >= records.size()) return {};
    const ElementFem* r = &records[static_cast<std::size_t>(t.solverRecord)];
    if (r->material < 0 || RecordMaterialsReset(mesh, materials)) return {};
    return {materials.at(r->material), r->B};
}

MeshVolumeSums MaterialVolumes(const FemMesh& mesh, const MaterialLibrary& materials) {
    std::vector<VolumeMaterial> kinds;
    kinds.reserve(materials.materials.size());
    for (const Material& m : materials.materials) kinds.push_back({m.mu, m.m, m.j, m.isObservation});
    return MeshVolumes(mesh, [&](const Tetrahedron& t) -> const VolumeMaterial* {
        const Material* m = ElementSolutionOf(mesh, materials, t).material;
        if (!m) return nullptr;
        return &kinds[static_cast<std::size_t>(m - materials.materials.data())];
    });
}

ObservationStats ObservationStatistics(const FemMesh& mesh, const MaterialLibrary& materials) {
    return ObservationStatisticsOf(mesh, [&](const Tetrahedron& t, Vec3& B) {
        const ElementSolution r = ElementSolutionOf(mesh, materials, t);
        if (!r.material || !r.material->isObservation) return false;
        B = r.B;
        return true;
    });
}

// ---- Slice samplings ----

std::vector<Vec3> SlicePositions(const SliceGrid& grid) {
    const int nu = std::max(grid.columns, 0), nv = std::max(grid.rows, 0);
    std::vector<Vec3> positions;
    positions.reserve(static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv));
    const Vec3 stepA = (grid.cornerA - grid.origin) / static_cast<double>(nu);
    const Vec3 stepB = (grid.cornerB - grid.origin) / static_cast<double>(nv);
    Vec3 rowStart = grid.origin;
    for (int i = 0; i < nv; ++i) {
        Vec3 X = rowStart;
        for (int j = 0; j < nu; ++j) {
            positions.push_back(X);
            X += stepA;
        }
        rowStart += stepB;
    }
    return positions;
}

namespace {

// Sheet evaluations per worker and block of a sweep: large enough that starting the workers costs
// little, small enough that Break and the progress texts come a few times a second.
constexpr std::size_t kEvaluationsPerWorker = 400000;

// The progress texts of a charge-sheet sweep over n samples, posted to status part 2 in sample order.
class SweepProgress {
  public:
    SweepProgress(const Mesh& mesh, std::size_t n) : mesh_(mesh), n_(n), start_(Ticks()) {}

    // One more sample done: the percentage grows by 100/n; every 10th sample posts a text.
    void sampleDone() {
        percent_ += 100.0 / static_cast<double>(n_);
        if (++done_ % 10 == 0) post("Charge Sheets: %.2f%% Time: %.2f (Est time: %.2f)");
    }
    void finish() { post("Charge Sheets: %.2f%% Time: %.2fs (Est time: %.2fs)"); }

  private:
    std::uint32_t Ticks() const { return mesh_.reporter.host ? mesh_.reporter.host->ticks() : 0; }
    void post(const char* format) {
        const double elapsed = static_cast<double>(Ticks() - start_) * 0.001;
        // Before the first sample there is nothing to extrapolate from.
        const double estimate =
            done_ == 0 ? 0.0 : elapsed * static_cast<double>(n_) / static_cast<double>(done_);
        mesh_.reporter.status(2, Format(format, percent_, elapsed, estimate));
    }

    const Mesh& mesh_;
    std::size_t n_;
    std::uint32_t start_;
    std::size_t done_ = 0;
    double percent_ = 0.0;
};

// Runs the charge-sheet sums of a sweep: sample s needs the periodic sheet field at the `per` points
// points[s per .. s per + per - 1]; blocks of samples (a multiple of ten) are summed on all workers, and
// after each block combine(s, fields) runs for its samples in order and the progress texts are posted.
// The flag is tested before each block. Returns the number of samples done.
template <class Combine>
std::size_t ChargeSweep(const FemMesh& mesh, std::span<const Vec3> points, std::size_t per,
                        const std::atomic<bool>& flag, int threads, Combine&& combine) {
    const std::size_t n = points.size() / per;
    const std::size_t images =
        mesh.chargePeriods >= 2 ? 2 * static_cast<std::size_t>(mesh.chargePeriods) - 1 : 1;
    const std::size_t perSample = std::max<std::size_t>(per * images * mesh.chargeSheets.chargedCount(), 1);
    std::size_t block = static_cast<std::size_t>(StageThreads(threads)) * kEvaluationsPerWorker / perSample;
    block = std::max<std::size_t>((block + 9) / 10 * 10, 10);

    SweepProgress progress(mesh, n);
    std::vector<Vec3> fields;
    std::size_t done = 0;
    while (done < n && flag) {
        const std::size_t count = std::min(block, n - done);
        fields.assign(count * per, Vec3{});
        PeriodicSheetsFieldMany(mesh.chargeSheets, points.subspan(done * per, count * per), fields,
                                mesh.chargePeriods, mesh.chargePeriodic, mesh.reporter, threads);
        for (std::size_t k = 0; k < count; ++k) {
            combine(done + k, std::span<const Vec3>(fields).subspan(k * per, per));
            progress.sampleDone();
        }
        done += count;
    }
    progress.finish();
    return done;
}

void Magnitudes(SliceSamples& out) {
    out.values.resize(out.vectors.size());
    for (std::size_t i = 0; i < out.vectors.size(); ++i) out.values[i] = Length(out.vectors[i]);
}

} // namespace

void SampleSliceField(const FemMesh& mesh, bool solved, const std::atomic<bool>& continueFlag,
                      const SliceGrid& grid, SliceSamples& out, int threads) {
    const std::vector<Vec3> positions = SlicePositions(grid);
    out.vectors.assign(positions.size(), Vec3{});
    out.values.assign(positions.size(), 0.0);
    // Break ends only the charge-sheet part: every sample keeps at least its finite-element value.
    if (solved && !mesh.elements.empty()) AddFieldAtPoints(mesh, positions, out.vectors);
    if (!mesh.chargeSheets.empty()) {
        ChargeSweep(mesh, positions, 1, continueFlag, threads,
                    [&](std::size_t s, std::span<const Vec3> B) { out.vectors[s] += B[0]; });
    }
    Magnitudes(out);
}

void SampleGradientSlice(const FemMesh& mesh, const SliceGrid& grid, const GradientOptions& options,
                         SliceSamples& out, int threads) {
    const std::vector<Vec3> positions = SlicePositions(grid);
    out.vectors.assign(positions.size(), Vec3{});
    out.values.assign(positions.size(), 0.0);
    if (mesh.chargeSheets.empty()) return;

    // One script unit is metres x 10^exponent / applicationUnits metres.
    const double scale = std::pow(10.0, mesh.exponent) * mesh.metres / mesh.applicationUnits;
    const Vec3 eA = Normalised(grid.cornerA - grid.origin);
    const Vec3 eB = Normalised(grid.cornerB - grid.origin);
    const Vec3 eN = Normalised(Cross(grid.cornerA - grid.origin, grid.cornerB - grid.origin));
    const Vec3 dirs[3] = {eA, eB, eN};
    const double step = options.step;

    // Per sample, in the order the differences take them: X + step e, X - step e for e = eA, eB, eN.
    std::vector<Vec3> points;
    points.reserve(positions.size() * 6);
    for (const Vec3& X : positions) {
        for (const Vec3& e : dirs) {
            points.push_back(X + e * step);
            points.push_back(X - e * step);
        }
    }
    auto f = [&](const Vec3& B) { return options.square ? LengthSquared(B) : Length(B); };
    ChargeSweep(mesh, points, 6, mesh.continueFlag, threads, [&](std::size_t s, std::span<const Vec3> B) {
        Vec3 g;
        for (int k = 0; k < 3; ++k) {
            const double d = (f(B[2 * k]) - f(B[2 * k + 1])) / (2.0 * step * scale);
            g += dirs[k] * d;
        }
        out.vectors[s] = options.negate ? -g : g;
    });
    Magnitudes(out);
}

} // namespace fw
