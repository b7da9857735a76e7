// The formulations behind the solve driver. A formulation says what the unknowns are and how its
// systems are built and read back; the driver (solve_driver.h) runs its stages, posts their texts,
// chooses the preconditioner, solves and watches the Break flag, without knowing which one runs.
//
// Four units, each chosen by MakeFormulation from the materials and the settings:
//   linear vector potential     three components of A per vertex, while every mu is 1 (assembly.h)
//   linear scalar potential     the (reduced) magnetic scalar potential where some mu is not
//                               (scalar_potential.h); with currents, the free-space field of the
//                               currents from a vector-potential system first
//   quadratic vector potential  the same with 10-node elements (quadratic_solve.h)
//   quadratic scalar potential
//
// The driver's calls, in order:
//   number         the unknowns (the vertices' solver indices first); the size of every system
//   (the driver checks the materials and computes the linear element records and incidence lists)
//   startLine      an output line before the first system, or none
//   for each system s in 0 .. systems() - 1:
//     system(s)    the names its stages post and where its iteration counts go
//     stiffness    the matrix with its boundary rows (the driver checks its connections)
//     rightHandSides   one per component
//     solved       the solutions: the stage after the solve (a source field, or B per element)
//   vertexB        the nodal values, once B is computed and the flag is still set
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fem/assembly.h"
#include "fem/element_fem.h"
#include "fem/solve_driver.h"
#include "host/host.h"
#include "linalg/sparse.h"

namespace fw {

class WorkerPool;
struct FemMesh;
struct QuadraticSolution;

// What the driver hands every step of a formulation.
struct FormulationRun {
    FemMesh& mesh;
    const SolveSettings& settings;
    std::atomic<bool>& flag;
    const Reporter& report;
    SolveStats& st;
    WorkerPool& pool;
    std::uint32_t vertices = 0;         // the vertices' solver indices are 0 .. vertices - 1
    IncidenceLists incidence;           // by vertex solver index (the linear element records)
    std::vector<FemMaterial> materials; // per solver record
};

// One linear system of a formulation, as its stages are posted: "Building Stiffness Matrix%s..",
// "Building Forcing Vectors%s..", "Solving %s (Direct)" with `whole`, "Solving %s ..." with one
// component name per right-hand side, then "%s.." and "%s.. Done" with `after`.
struct SystemInfo {
    const char* suffix = "";
    const char* whole = "A";
    std::vector<const char*> components;
    const char* after = "Calculating B";
    int* iterations = nullptr; // one count per component
};

// The three components of A, as the vector-potential systems post them.
SystemInfo VectorPotentialSystem(SolveStats& st, const char* after);
// The scalar potential (" (Phi)", "Phi").
SystemInfo ScalarPotentialSystem(SolveStats& st, const char* after);

class Formulation {
  public:
    virtual ~Formulation() = default;
    // SolveStats::formulation: 0 vector potential, 1 magnetic scalar potential, 2 reduced.
    virtual int kind() const = 0;
    // Numbers the unknowns; returns how many there are (the size of every system).
    virtual std::uint32_t number(FormulationRun& run) = 0;
    // An output line before the first system; empty for none.
    virtual std::string startLine(const FormulationRun&) const { return {}; }
    // A status text posted once B is computed, before the timing; empty for none.
    virtual std::string doneStatus() const { return {}; }
    virtual int systems() const { return 1; }
    virtual SystemInfo system(FormulationRun& run, int s) = 0;
    // System s's matrix with its boundary rows; false (the flag is clear) when broken off.
    virtual bool stiffness(FormulationRun& run, int s, SparseMatrix& a) = 0;
    virtual std::vector<SparseVector> rightHandSides(FormulationRun& run, int s) = 0;
    // What system s's solutions give: for the last system, B of every element.
    virtual void solved(FormulationRun& run, int s, std::vector<SparseVector>& x) = 0;
    // The nodal value of every vertex from the elements' B.
    virtual void vertexB(FormulationRun& run) = 0;
};

// The formulation the materials (one per solver record) and settings call for: the vector potential
// while every live element's mu is 1 or settings.vectorPotentialOnly is set, the scalar potential
// (reduced when some element carries a current) otherwise; quadratic elements when settings.order is
// 2. A quadratic unit leaves its corner values and potentials in *quadratic when that is given.
std::unique_ptr<Formulation> MakeFormulation(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                                             const SolveSettings& settings,
                                             QuadraticSolution* quadratic = nullptr);

// The units themselves (MakeFormulation chooses among them).
std::unique_ptr<Formulation> MakeLinearVectorPotential();
std::unique_ptr<Formulation> MakeLinearScalarPotential(bool reduced);
std::unique_ptr<Formulation> MakeQuadraticVectorPotential(QuadraticSolution* keep);
std::unique_ptr<Formulation> MakeQuadraticScalarPotential(bool reduced, QuadraticSolution* keep);

// What the scalar potentials of both orders share: the magnetic one has one system, the reduced one
// first the free-space vector potential of the currents (its "Calculating Source Field" stage gives Hs),
// then the potential; the line before the systems and the status after B.
class ScalarPotentialFormulation : public Formulation {
  public:
    explicit ScalarPotentialFormulation(bool reduced) : reduced_(reduced) {}
    int kind() const override { return reduced_ ? 2 : 1; }
    std::string doneStatus() const override;
    int systems() const override { return reduced_ ? 2 : 1; }
    SystemInfo system(FormulationRun& run, int s) override;

  protected:
    // "FEM --> Soft materials: ..." with the materials' range of mu and the size of the systems.
    std::string softMaterialsLine(const FormulationRun& run, std::uint32_t unknowns) const;
    // System s is the source field's.
    bool source(int s) const { return reduced_ && s == 0; }
    bool reduced_;
};

// The materials of the free-space solve of the currents: mu 1, the same J, no M.
std::vector<FemMaterial> FreeSpaceMaterials(const std::vector<FemMaterial>& materials);

} // namespace fw
