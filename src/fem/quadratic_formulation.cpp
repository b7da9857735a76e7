// The two formulations of quadratic (10-node) tetrahedra: the three components of the vector potential
// and the (reduced) magnetic scalar potential, with the unknowns of quadratic_numbering.h and the element
// terms of quadratic_element.h. B is linear in each element: the units keep it at the corners (in the
// QuadraticSolution), give each record the mean of its corners and each vertex the mean over the elements
// holding it of their B at that vertex.
#include <array>
#include <vector>

#include "fem/fem_mesh.h"
#include "fem/formulation.h"
#include "fem/quadratic_solve.h"
#include "fem/row_assembly.h"
#include "fem/scalar_potential.h"
#include "fem/solve_common.h"
#include "linalg/worker_pool.h"
#include "mesh/mesh.h"

namespace fw {

namespace {

using solve::kElementBlock;

double DetOf(const FemMesh& mesh, const ElementFem& r) {
    return mesh.elements[r.element].determinant;
}

// What both quadratic units share: the numbering, the solution they fill (the caller's or their own),
// the element and vertex B from the corner values.
class QuadraticUnit {
  protected:
    explicit QuadraticUnit(QuadraticSolution* keep) : sol_(keep ? keep : &own_) {}

    std::uint32_t numberUnknowns(FormulationRun& run) {
        *sol_ = QuadraticSolution{};
        NumberVertices(run.mesh);
        sol_->numbering = NumberQuadratic(run.mesh, run.vertices);
        return sol_->numbering.unknowns;
    }
    const QuadraticNumbering& q() const { return sol_->numbering; }

    // One coefficient per solver record (0 for records of no live element).
    template <class F>
    std::vector<double> perLiveRecord(const std::vector<FemMaterial>& materials, F&& coefficient) const {
        std::vector<double> out(materials.size(), 0.0);
        for (std::size_t i = 0; i < materials.size() && i < q().live.size(); ++i)
            if (q().live[i]) out[i] = coefficient(materials[i]);
        return out;
    }

    // The vector potential's system for the given materials: stiffness (1/mu) with the air box's unit
    // rows, the three right-hand sides, and the curl of the solution at every live record's corners.
    bool vectorStiffness(FormulationRun& run, const std::vector<FemMaterial>& materials,
                         SparseMatrix& a) const {
        const std::vector<double> inverseMu =
            perLiveRecord(materials, [](const FemMaterial& m) { return 1.0 / m.mu; });
        return AssembleQuadraticStiffness(run.mesh, q(), inverseMu, q().outer, run.flag, a, &run.pool);
    }
    std::vector<SparseVector> vectorForcing(FormulationRun& run,
                                            const std::vector<FemMaterial>& materials) const {
        std::array<SparseVector, 3> f = AssembleQuadraticForcing(run.mesh, q(), materials, &run.pool);
        return {std::move(f[0]), std::move(f[1]), std::move(f[2])};
    }
    // corners[i][m] := corner(i, b, det, m) for every live record i and corner m, on the pool's threads
    // (zero for the other records).
    template <class Corner>
    void fillCorners(FormulationRun& run, std::vector<std::array<Vec3, 4>>& corners, Corner&& corner) const {
        const auto& records = run.mesh.solverRecords.records;
        corners.assign(records.size(), {});
        ForEachBlock(&run.pool, records.size(), kElementBlock,
                     [&](std::size_t begin, std::size_t end, std::size_t) {
                         for (std::size_t i = begin; i < end; ++i) {
                             if (!q().live[i]) continue;
                             const Gradients b = GradientsOf(records[i]);
                             const double det = DetOf(run.mesh, records[i]);
                             for (int m = 0; m < 4; ++m) corners[i][m] = corner(i, b, det, m);
                         }
                     });
    }
    void cornerCurls(FormulationRun& run, const std::array<std::vector<double>, 3>& A,
                     std::vector<std::array<Vec3, 4>>& cornerB) const {
        fillCorners(run, cornerB, [&](std::size_t i, const Gradients& b, double det, int m) {
            std::array<Vec3, kQuadraticNodes> local;
            for (int k = 0; k < kQuadraticNodes; ++k) {
                const std::uint32_t u = q().unknown[i][k];
                local[k] = {A[0][u], A[1][u], A[2][u]};
            }
            return QuadraticCurlAtCorner(b, det, local, m);
        });
    }
    std::array<std::vector<double>, 3> dense(const std::vector<SparseVector>& x) const {
        return {ToDense(x[0], q().unknowns), ToDense(x[1], q().unknowns), ToDense(x[2], q().unknowns)};
    }

    // Each record's B := the mean of its corners.
    void recordB(FormulationRun& run) const {
        auto& records = run.mesh.solverRecords.records;
        const auto& cornerB = sol_->cornerB;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (q().live[i])
                records[i].B = (cornerB[i][0] + cornerB[i][1] + cornerB[i][2] + cornerB[i][3]) * 0.25;
    }
    // Each vertex's nodal value := the mean over the elements holding it of their B at that vertex.
    void vertexNodalB(FormulationRun& run) const {
        const auto& records = run.mesh.solverRecords.records;
        const auto& cornerB = sol_->cornerB;
        const IncidenceLists& incidence = run.incidence;
        const std::size_t n = q().vertices;
        for (MeshVertex& vertex : run.mesh.vertices) {
            const int i = vertex.solverIndex;
            Vec3 sum;
            std::size_t count = 0;
            if (i >= 0 && static_cast<std::size_t>(i) < n) {
                const auto u = static_cast<std::size_t>(i);
                for (std::size_t t = incidence.start[u]; t < incidence.start[u + 1]; ++t) {
                    const auto rec = static_cast<std::size_t>(incidence.record[t]);
                    const int k = PositionOf(records[rec], u);
                    if (k == 4) continue;
                    sum += cornerB[rec][k];
                    ++count;
                }
            }
            vertex.nodalValue = count ? sum / static_cast<double>(count) : Vec3();
        }
    }

    QuadraticSolution own_;
    QuadraticSolution* sol_;
};

class QuadraticVectorPotential final : public Formulation, QuadraticUnit {
  public:
    explicit QuadraticVectorPotential(QuadraticSolution* keep) : QuadraticUnit(keep) {}
    int kind() const override { return 0; }
    std::uint32_t number(FormulationRun& run) override { return numberUnknowns(run); }
    SystemInfo system(FormulationRun& run, int) override {
        return VectorPotentialSystem(run.st, "Calculating B");
    }
    bool stiffness(FormulationRun& run, int, SparseMatrix& a) override {
        return vectorStiffness(run, run.materials, a);
    }
    std::vector<SparseVector> rightHandSides(FormulationRun& run, int) override {
        return vectorForcing(run, run.materials);
    }
    void solved(FormulationRun& run, int, std::vector<SparseVector>& x) override {
        sol_->potential = dense(x);
        cornerCurls(run, sol_->potential, sol_->cornerB);
        recordB(run);
    }
    void vertexB(FormulationRun& run) override { vertexNodalB(run); }
};

class QuadraticScalarPotential final : public ScalarPotentialFormulation, QuadraticUnit {
  public:
    QuadraticScalarPotential(bool reduced, QuadraticSolution* keep)
        : ScalarPotentialFormulation(reduced), QuadraticUnit(keep) {}
    std::uint32_t number(FormulationRun& run) override { return numberUnknowns(run); }
    std::string startLine(const FormulationRun& run) const override {
        return softMaterialsLine(run, q().unknowns);
    }
    bool stiffness(FormulationRun& run, int s, SparseMatrix& a) override {
        if (source(s)) {
            free_ = FreeSpaceMaterials(run.materials);
            return vectorStiffness(run, free_, a);
        }
        pinned_ = PinnedIndex(run.mesh, q().vertices);
        std::vector<std::uint8_t> fixed(q().unknowns, 0);
        fixed[pinned_] = 1;
        const std::vector<double> mu =
            perLiveRecord(run.materials, [](const FemMaterial& m) { return m.mu; });
        return AssembleQuadraticStiffness(run.mesh, q(), mu, fixed, run.flag, a, &run.pool);
    }
    std::vector<SparseVector> rightHandSides(FormulationRun& run, int s) override {
        if (source(s)) return vectorForcing(run, free_);
        std::vector<SparseVector> rhs;
        rhs.push_back(
            AssembleQuadraticScalarForcing(run.mesh, q(), run.materials, sourceH_, pinned_, &run.pool));
        return rhs;
    }
    void solved(FormulationRun& run, int s, std::vector<SparseVector>& x) override {
        if (source(s)) { // Hs = curl(A) / mu0 at the corners
            cornerCurls(run, dense(x), sourceH_);
            for (auto& corners : sourceH_)
                for (Vec3& h : corners) h = h / kMu0;
            return;
        }
        sol_->potential[0] = ToDense(x[0], q().unknowns);
        const std::vector<double>& phi = sol_->potential[0];
        fillCorners(run, sol_->cornerB, [&](std::size_t i, const Gradients& b, double det, int m) {
            std::array<double, kQuadraticNodes> local;
            for (int k = 0; k < kQuadraticNodes; ++k) local[k] = phi[q().unknown[i][k]];
            const FemMaterial& mat = run.materials[i];
            // B = mu0 (M + mu (Hs - grad phi))
            Vec3 h = QuadraticGradientAtCorner(b, det, local, m) * -1.0;
            if (reduced_) h += sourceH_[i][m];
            return (mat.m + h * mat.mu) * kMu0;
        });
        recordB(run);
    }
    void vertexB(FormulationRun& run) override { vertexNodalB(run); }

  private:
    std::vector<FemMaterial> free_;            // the source field's materials
    std::vector<std::array<Vec3, 4>> sourceH_; // per solver record, at the corners, A/m
    std::uint32_t pinned_ = 0;
};

} // namespace

std::unique_ptr<Formulation> MakeQuadraticVectorPotential(QuadraticSolution* keep) {
    return std::make_unique<QuadraticVectorPotential>(keep);
}

std::unique_ptr<Formulation> MakeQuadraticScalarPotential(bool reduced, QuadraticSolution* keep) {
    return std::make_unique<QuadraticScalarPotential>(reduced, keep);
}

} // namespace fw
