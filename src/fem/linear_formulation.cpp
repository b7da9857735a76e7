// The two formulations of linear tetrahedra: the vector potential (one unknown per vertex and
// component, assembly.h) and the (reduced) magnetic scalar potential (scalar_potential.h). Both number
// the vertices only and take the nodal value of a vertex as the mean B of the elements holding it.
#include <vector>

#include "fem/assembly.h"
#include "fem/fem_mesh.h"
#include "fem/formulation.h"
#include "fem/scalar_potential.h"
#include "fem/solve_driver.h"
#include "linalg/worker_pool.h"
#include "mesh/mesh.h"

namespace fw {

namespace {

// The vector potential's matrix for the given materials, with the unit rows of the air box.
bool VectorStiffness(FormulationRun& run, const std::vector<FemMaterial>& materials, SparseMatrix& a) {
    // A false result is passed on at once, before the air box's rows are set, so the matrix has
    // its boundary rows only when this function returns true.
    if (!AssembleStiffness(run.mesh, materials, run.incidence, run.vertices, run.flag, a, &run.pool))
        return false;
    // This step rewrites rows of the finished matrix and therefore has to follow the assembly. The
    // quadratic elements differ here: they hand the fixed flags to the assembly itself.
    ApplyOuterBoundary(run.mesh, a);
    return true;
}

// Must get the same materials as the VectorStiffness call of the same system, because the
// magnetization load depends on them as well as the matrix does.
std::vector<SparseVector> VectorForcing(FormulationRun& run, const std::vector<FemMaterial>& materials) {
    // The components move into a vector because the number of right-hand sides differs between
    // systems: three here, one for the scalar potential. Their order is kept, and Dense3 relies on
    // it when it reads x[0], x[1] and x[2].
    std::array<SparseVector, 3> f =
        AssembleForcing(run.mesh, materials, run.incidence, run.vertices, &run.pool);
    std::vector<SparseVector> rhs;
    for (SparseVector& c : f) rhs.push_back(std::move(c));
    return rhs;
}

// The dense potentials of the three components.
std::array<std::vector<double>, 3> Dense3(const std::vector<SparseVector>& x, std::uint32_t n) {
    // Needs at least three solutions in x, and n has to be the number of unknowns the system was
    // numbered with.
    return {ToDense(x[0], n), ToDense(x[1], n), ToDense(x[2], n)};
}

// The vertices are the unknowns.
std::uint32_t NumberLinear(FormulationRun& run) {
    // NumberVertices is handed only the mesh. The count returned below is the one already stored
    // in run.vertices, which must therefore be set before this call.
    NumberVertices(run.mesh);
    return run.vertices;
}

// Solves one matrix for three right-hand sides, so the step index is ignored throughout. The
// potentials are needed only inside solved, which turns them into the element B; vertexB averages
// that B and so has to come after it.
class LinearVectorPotential final : public Formulation {
  public:
    // The quadratic vector potential returns 0 too: the value tells the formulation, not the order
    // of the elements.
    int kind() const override { return 0; }
    std::uint32_t number(FormulationRun& run) override { return NumberLinear(run); }
    SystemInfo system(FormulationRun& run, int) override {
        return VectorPotentialSystem(run.st, "Calculating B");
    }
    bool stiffness(FormulationRun& run, int, SparseMatrix& a) override {
        return VectorStiffness(run, run.materials, a);
    }
    std::vector<SparseVector> rightHandSides(FormulationRun& run, int) override {
        return VectorForcing(run, run.materials);
    }
    void solved(FormulationRun& run, int, std::vector<SparseVector>& x) override {
        const auto a = Dense3(x, run.vertices);
        ComputeElementB(run.mesh, a[0].data(), a[1].data(), a[2].data(), &run.pool);
    }
    void vertexB(FormulationRun& run) override { ComputeVertexB(run.mesh, run.incidence, &run.pool); }
};

// Runs up to two kinds of system. Where source(s) holds, a free-space vector potential is solved
// and its field kept as H; the other system solves for the scalar potential and yields B. The
// private members carry results between the calls, so for each s the order is stiffness,
// rightHandSides, solved, with the source system first.
class LinearScalarPotential final : public ScalarPotentialFormulation {
  public:
    using ScalarPotentialFormulation::ScalarPotentialFormulation;
    std::uint32_t number(FormulationRun& run) override { return NumberLinear(run); }
    std::string startLine(const FormulationRun& run) const override {
        return softMaterialsLine(run, run.vertices);
    }
    bool stiffness(FormulationRun& run, int s, SparseMatrix& a) override {
        if (source(s)) {
            // Kept in a member because rightHandSides needs the same free-space materials for this
            // system after the matrix is built.
            free_ = FreeSpaceMaterials(run.materials);
            return VectorStiffness(run, free_, a);
        }
        // Only the gradient of the potential enters B, so the potential is determined up to a
        // constant. Fixing one vertex removes that freedom, without which the matrix would be
        // singular. The forcing must use the same index.
        pinned_ = PinnedIndex(run.mesh, run.vertices);
        return AssembleScalarStiffness(run.mesh, run.materials, run.incidence, run.vertices, pinned_,
                                       run.flag, a, &run.pool);
    }
    std::vector<SparseVector> rightHandSides(FormulationRun& run, int s) override {
        // Reads free_ as the stiffness call for this s left it.
        if (source(s)) return VectorForcing(run, free_);
        std::vector<SparseVector> rhs;
        rhs.push_back(AssembleScalarForcing(run.mesh, run.materials, run.incidence, run.vertices, pinned_,
                                            sourceH(), &run.pool));
        return rhs;
    }
    void solved(FormulationRun& run, int s, std::vector<SparseVector>& x) override {
        // The source system's result is an intermediate field: it is stored for the scalar
        // system's forcing and B, and the function returns before the element B is computed.
        if (source(s)) {
            const auto a = Dense3(x, run.vertices);
            sourceH_ = SourceFieldH(run.mesh, a[0].data(), a[1].data(), a[2].data(), &run.pool);
            return;
        }
        const std::vector<double> phi = ToDense(x[0], run.vertices);
        ComputeElementBFromPotential(run.mesh, run.materials, phi.data(), sourceH(), &run.pool);
    }
    void vertexB(FormulationRun& run) override { ComputeVertexB(run.mesh, run.incidence, &run.pool); }

  private:
    // Null stands for the formulation without a source field. In the reduced one the pointer
    // refers to the member's storage, so it must be fetched again after sourceH_ is reassigned.
    const Vec3* sourceH() const { return reduced_ ? sourceH_.data() : nullptr; }
    std::vector<FemMaterial> free_; // the source field's materials
    std::vector<Vec3> sourceH_;     // per solver record, A/m
    std::uint32_t pinned_ = 0;
};

} // namespace

std::unique_ptr<Formulation> MakeLinearVectorPotential() {
    return std::make_unique<LinearVectorPotential>();
}

// The flag reaches the base class through the inherited constructors and decides there whether
// sourceH() yields a field.
std::unique_ptr<Formulation> MakeLinearScalarPotential(bool reduced) {
    return std::make_unique<LinearScalarPotential>(reduced);
}

} // namespace fw
