// The solver records of the elements: painting gives every element an ElementFem that names the
// material of its region; the mesh build, the export and the queries read the material back from it.
#include "mesh/solver_records.h"

#include "fem/element_fem.h"

namespace fw {

void CreateSolverRecord(Mesh& mesh, const MaterialLibrary&, ElementId e, int region) {
    CreateElementFem(mesh, e);
    AssignElementMaterial(mesh, e, region < 0 ? 0 : region);
}

const Material* RecordMaterial(const Mesh& mesh, const MaterialLibrary& library, ElementId e) {
    const ElementFem* record = SolverRecordOf(mesh, e);
    if (!record || record->material < 0 || RecordMaterialsReset(mesh, library)) return nullptr;
    return library.at(record->material);
}

void RecordsMade(Mesh& mesh, const MaterialLibrary& library) {
    mesh.recordGeneration = library.generation + 1;
}

bool RecordMaterialsReset(const Mesh& mesh, const MaterialLibrary& library) {
    return mesh.recordGeneration != 0 && mesh.recordGeneration != library.generation + 1;
}

} // namespace fw
