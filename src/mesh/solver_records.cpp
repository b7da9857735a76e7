// The solver records of the elements. Until the finite-element records exist, an element's record is
// the index of the material it names, kept in the element's solverRecord (kNull: no record).
#include "mesh/solver_records.h"

namespace fw {

void CreateSolverRecord(Mesh& mesh, const MaterialLibrary&, ElementId e, int region) {
    mesh.elements[e].solverRecord = region < 0 ? 0 : region;
}

const Material* RecordMaterial(const Mesh& mesh, const MaterialLibrary& library, ElementId e) {
    const std::int32_t record = mesh.elements[e].solverRecord;
    if (record == kNull || RecordMaterialsReset(mesh, library)) return nullptr;
    return library.at(record);
}

void RecordsMade(Mesh& mesh, const MaterialLibrary& library) {
    mesh.recordGeneration = library.generation + 1;
}

bool RecordMaterialsReset(const Mesh& mesh, const MaterialLibrary& library) {
    return mesh.recordGeneration != 0 && mesh.recordGeneration != library.generation + 1;
}

} // namespace fw
