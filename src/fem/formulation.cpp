// The choice of the formulation and what its units share.
#include "fem/formulation.h"

#include "fem/fem_mesh.h"
#include "fem/scalar_potential.h"

namespace fw {

// The result borrows from its arguments: iterations points at the first of the counts in st, one
// for each of Ax, Ay and Az, and after is kept as a pointer, so both must outlive the SystemInfo.
SystemInfo VectorPotentialSystem(SolveStats& st, const char* after) {
    return {"", "A", {"Ax", "Ay", "Az"}, after, st.iterations.data()};
}

// One component means one right-hand side, so iterations points at a single int, kept apart from
// the three counts of the vector potential.
SystemInfo ScalarPotentialSystem(SolveStats& st, const char* after) {
    return {" (Phi)", "Phi", {"Phi"}, after, &st.potentialIterations};
}

namespace {

const char* ScalarPotentialName(bool reduced) {
    return reduced ? "reduced magnetic scalar potential" : "magnetic scalar potential";
}

} // namespace

std::string ScalarPotentialFormulation::doneStatus() const {
    return Format("Soft materials: %s", ScalarPotentialName(reduced_));
}

SystemInfo ScalarPotentialFormulation::system(FormulationRun& run, int s) {
    // With reduced_ set, s = 0 takes this branch and s = 1 the potential below; without it, s = 0
    // is already the potential.
    if (source(s)) return VectorPotentialSystem(run.st, "Calculating Source Field");
    return ScalarPotentialSystem(run.st, "Calculating B");
}

std::string ScalarPotentialFormulation::softMaterialsLine(const FormulationRun& run,
                                                          std::uint32_t unknowns) const {
    double low = 1, high = 1;
    PermeabilityRange(run.mesh, run.materials, low, high);
    return Format("FEM --> Soft materials: %s%s (mu_r %g to %g, N = %u)", ScalarPotentialName(reduced_),
                  reduced_ ? " with the source field of the currents" : "", low, high, unknowns);
}

std::vector<FemMaterial> FreeSpaceMaterials(const std::vector<FemMaterial>& materials) {
    std::vector<FemMaterial> free = materials;
    // The right-hand side is built before the assignment, so m.j is still the old current density
    // when it is read. Entries keep their positions, so solver record indices stay valid for the
    // copy.
    for (FemMaterial& m : free) m = {1.0, m.j, Vec3()};
    return free;
}

std::unique_ptr<Formulation> MakeFormulation(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                                             const SolveSettings& settings, QuadraticSolution* quadratic) {
    const bool quadraticElements = settings.order == 2;
    // The override is tested first, so the materials are not searched when it is set. Any order
    // other than 2 gives linear elements, and quadratic is then ignored.
    if (settings.vectorPotentialOnly || !HasSoftMaterial(mesh, materials))
        return quadraticElements ? MakeQuadraticVectorPotential(quadratic) : MakeLinearVectorPotential();
    // Reached only with a soft material: currents give kind 2 with two systems, no currents kind 1
    // with one.
    const bool reduced = HasCurrent(mesh, materials);
    return quadraticElements ? MakeQuadraticScalarPotential(reduced, quadratic)
                             : MakeLinearScalarPotential(reduced);
}

} // namespace fw
