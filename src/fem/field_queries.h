// The field queries: the finite-element flux density at a point (the vertex values interpolated in the
// element found by the walk), the total field (charge sheets with their periodic images plus the
// finite-element field), the volumes and observation statistics of the painted elements, and the two
// samplings of a slice plane (the field, and the gradient of its magnitude) that the field display draws.
// Points are in script units unless a name says otherwise.
#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "common/vec3.h"
#include "fem/fem_mesh.h"
#include "linalg/watched_sweep.h"
#include "mesh/mesh.h"

namespace fw {

struct Material;
struct MaterialLibrary;

// ---- Point location and the finite-element field ----

// The element containing point (mesh units), found by the walk of LocatePoint started at `start`
// (kNull: the last element of the element list, which is exactly LocatePoint); kNull when the walk
// leaves the mesh.
ElementId WalkToPoint(const Mesh& mesh, const Vec3& point, ElementId start);

// The nodal values of element e's vertices interpolated linearly at X (mesh units).
Vec3 InterpolateNodalValues(const Mesh& mesh, ElementId e, const Vec3& X);

// The finite-element flux density at P: the vertex values interpolated in the element that holds
// P x MeshScale, (0, 0, 0) outside the mesh. The walk starts from the last element of the element list.
Vec3 FieldAtPoint(const Mesh& mesh, const Vec3& P);

// The solved finite-element field at X (mesh units) in element e, which holds X: after a quadratic solve
// (mesh.quadratic set) the element's own linear B, otherwise the vertex values interpolated.
Vec3 SolvedFieldIn(const FemMesh& mesh, ElementId e, const Vec3& X);
// SolvedFieldIn at P (script units) in the element the walk finds from the last element of the list;
// (0, 0, 0) outside the mesh. After a linear solve it is FieldAtPoint.
Vec3 SolvedFieldAtPoint(const FemMesh& mesh, const Vec3& P);

// SolvedFieldAtPoint at every point, added to out[i]. Each walk starts where the one before ended
// (neighbouring points are near each other). After a linear solve the interpolation is continuous, so the
// values are those of FieldAtPoint up to rounding where a point lies on a face shared by two elements;
// after a quadratic one a point on such a face may take either element's field.
void AddFieldAtPoints(const FemMesh& mesh, std::span<const Vec3> points, std::span<Vec3> out);

// ---- The total field ----

// Whether a query has any field to report: charge sheets exist, or a solution was computed.
inline bool HasFields(const FemMesh& mesh, bool solved) {
    return !mesh.chargeSheets.empty() || solved;
}

// The total field at P: PeriodicSheetsField when the mesh holds charge sheets (its warning lines go
// through mesh.reporter), plus SolvedFieldAtPoint when solved is set and the mesh has elements.
Vec3 TotalField(const FemMesh& mesh, bool solved, const Vec3& P);

// TotalField at every point: first the charge-sheet part for all points, spread over `threads` workers
// (0: every core) with results and warning lines identical to the one-point sums in point order, then
// the finite-element part for all points. With a watch, both parts go in blocks that test its flag and
// post its progress; false when the flag stopped them (the points not reached keep what they had).
bool TotalFieldMany(const FemMesh& mesh, bool solved, std::span<const Vec3> points, std::span<Vec3> out,
                    int threads = 0, const SweepWatch* watch = nullptr);

// ---- Element materials, volumes and observation statistics ----

// What the queries read from an element's solver record.
struct ElementSolution {
    const Material* material = nullptr; // null: the element has no record, or its record names none
    Vec3 B;                             // the element's flux density, tesla
};

// The one place where the field queries read an element's solver record.
ElementSolution ElementSolutionOf(const FemMesh& mesh, const MaterialLibrary& materials,
                                  const Tetrahedron& t);

// MeshVolumes with the materials that the elements' solver records name (script units^3).
MeshVolumeSums MaterialVolumes(const FemMesh& mesh, const MaterialLibrary& materials);

struct ObservationStats {
    Vec3 mean;              // mean element B, unweighted by volume
    Vec3 spread;            // per component: the standard deviation about the mean ("RMS")
    double magnitude = 0.0; // |mean|
    int count = 0;          // elements whose material is an observation material
    double volume = 0.0;    // their volume, mesh units^3
};

// Statistics of the element B over the observed elements; all zero when there is none.
// observedB(const Tetrahedron&, Vec3& B) -> bool: true, with the element's B, for an element whose
// material has isObservation set.
template <class ObservedB> ObservationStats ObservationStatisticsOf(const Mesh& mesh, ObservedB&& observedB);
// ObservationStatisticsOf with the materials and B that the elements' solver records hold.
ObservationStats ObservationStatistics(const FemMesh& mesh, const MaterialLibrary& materials);

// ---- Slice samplings ----

// A grid of columns x rows samples on the plane through O, A and B: sample (row i, column j) sits at
// O + j (A - O)/columns + i (B - O)/rows and is stored at index i columns + j.
struct SliceGrid {
    Vec3 origin, cornerA, cornerB;
    int columns = 0, rows = 0;
};
struct SliceSamples {
    std::vector<Vec3> vectors;
    std::vector<double> values; // |vector|
};

// The sample positions in storage order, advanced by adding the steps along each row and from row to row.
std::vector<Vec3> SlicePositions(const SliceGrid& grid);

// The field on the slice: the finite-element field when solved is set and the mesh has elements, plus
// the charge-sheet field while continueFlag stays set (samples not reached keep the finite-element
// value), with the progress texts "Charge Sheets: ..." on status part 2; values are the magnitudes.
void SampleSliceField(const FemMesh& mesh, bool solved, const std::atomic<bool>& continueFlag,
                      const SliceGrid& grid, SliceSamples& out, int threads = 0);

struct GradientOptions {
    double step = 0.0005; // the dB sample size, script units
    bool square = false;  // differentiate |B|^2 instead of |B|
    bool negate = false;
};

// The gradient of the charge-sheet field's magnitude on the slice, by central differences along the
// slice's two directions and its normal, in units per metre (the Mesh's unit scale); sampling stops when
// mesh.continueFlag is cleared. All zero, without progress texts, when there are no charge sheets.
void SampleGradientSlice(const FemMesh& mesh, const SliceGrid& grid, const GradientOptions& options,
                         SliceSamples& out, int threads = 0);

// ---- Inline definitions ----

template <class ObservedB> ObservationStats ObservationStatisticsOf(const Mesh& mesh, ObservedB&& observed) {
    ObservationStats s;
    Vec3 sum;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        Vec3 B;
        if (!observed(t, B)) return;
        ++s.count;
        sum += B;
        s.volume += t.determinant;
    });
    if (s.count == 0) return {};
    s.volume /= 6.0;
    s.mean = sum / static_cast<double>(s.count);
    Vec3 squares;
    mesh.elements.forEach([&](ElementId e) {
        Vec3 B;
        if (!observed(mesh.elements[e], B)) return;
        const Vec3 d = B - s.mean;
        squares += Vec3{d.x * d.x, d.y * d.y, d.z * d.z};
    });
    const double n = static_cast<double>(s.count);
    s.spread = {std::sqrt(squares.x / n), std::sqrt(squares.y / n), std::sqrt(squares.z / n)};
    s.magnitude = Length(s.mean);
    return s;
}

} // namespace fw
