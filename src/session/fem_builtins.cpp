// MeshSolve: runs the solve driver on the Session's FemSolver and Mesh, with linear tetrahedra or, under
// FEM_ORDER 2, with quadratic ones.
#include "session/fem_builtins.h"

#include <memory>
#include <vector>

#include "common/memory_limit.h"
#include "fem/quadratic_solve.h"
#include "fem/solve_driver.h"
#include "script/runner.h"
#include "session/mesh_generation.h"
#include "session/session.h"

namespace fw {
namespace {

bool MeshSolve(BuiltinCall& c) {
    ScriptRunner& r = c.runner;
    Session& s = c.session();
    if (!r.session->meshStarted) StartMeshGeneration(r);
    if (!r.session->meshBuilt) {
        ForgetSolution(*s.solver); // a refused solve leaves no solution to read either
        return c.warning("Cannot call MeshSolve; mesh not constructed");
    }
    const std::string_view failure = MeshFailure(*s.mesh);
    if (!failure.empty()) {
        ForgetSolution(*s.solver);
        return c.error(failure);
    }
    if (s.mesh->paintingStale) {
        ForgetSolution(*s.solver);
        return c.error(kMeshUnpaintedText);
    }

    const std::uint32_t start = s.host->ticks();
    r.statusText = Format("Session %d; Script: FEM Solving", s.number);
    c.status(0, r.statusText);

    FemSolver& solver = *s.solver;
    ForgetSolution(solver); // nothing reads the last solution's B while this one is computed
    s.mesh->quadratic.reset(); // the point queries go back to the vertex values unless this solve is quadratic
    std::vector<FemMaterial> library;
    library.reserve(solver.materials.materials.size());
    for (const Material& m : solver.materials.materials) library.push_back({m.mu, m.j, m.m});
    SolveSettings settings;
    settings.method = solver.method;
    settings.preconditioner = solver.preconditioner;
    settings.convergence = solver.convergence;
    settings.threads = solver.threads;
    settings.vectorPotentialOnly = solver.vectorPotentialOnly;
    settings.order = s.mesh->order;
    if (settings.order == 2) {
        // A quadratic system takes several times the memory of the mesh it is built on. One that cannot fit
        // is refused here, with what to change, instead of being killed by the system half way.
        const double needed = QuadraticSolveBytes(s.mesh->elements.size(), settings.method);
        const double limit = static_cast<double>(ProcessMemoryLimit());
        const double inUse = static_cast<double>(ProcessMemoryInUse());
        if (limit > 0 && inUse + needed > 0.8 * limit) {
            return c.error(Format("FEM: the quadratic (FEM_ORDER 2) solve of %zu elements would need about %.1f GB "
                                  "on top of the %.1f GB in use, more than the %.1f GB this process may use; use "
                                  "FEM_ORDER 1 or a larger MESH_VOLUME_BOUND",
                                  static_cast<std::size_t>(s.mesh->elements.size()), needed * 1e-9, inUse * 1e-9,
                                  limit * 1e-9));
        }
    }
    auto quadratic = settings.order == 2 ? std::make_shared<QuadraticSolution>() : nullptr;
    const bool finished = SolveDriver(*s.mesh, library, settings, solver.continueFlag, c.reporter(),
                                      solver.statsSink, quadratic.get());
    if (finished && quadratic) {
        KeepForQueries(*quadratic); // now rather than with the next solve
        s.mesh->quadratic = std::move(quadratic);
    }
    // A mesh without elements has no finite-element field to leave half done.
    solver.solutionFinished = finished || s.mesh->elements.empty();

    r.session->solved = true; // also after an aborted solve; the field readers also ask solutionFinished
    const std::uint32_t elapsed = s.host->ticks() - start;
    c.output(Format("Script --> Mesh Solving Ended (%ds)", static_cast<int>(elapsed / 1000)));
    return true;
}

const BuiltinEntry kEntries[] = {
    {"MeshSolve", MeshSolve},
};

} // namespace

std::span<const BuiltinEntry> FemBuiltins() {
    return kEntries;
}

} // namespace fw
