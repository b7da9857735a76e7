// The solver records of the elements: painting gives every element an ElementFem that names the
// material of its region; the mesh build, the export and the queries read the material back from it.
#include "fem/solver_records.h"

#include "fem/element_fem.h"
#include "mesh/painting.h"

namespace fw {

void CreateSolverRecord(FemMesh& mesh, const MaterialLibrary&, ElementId e, int region) {
    CreateElementFem(mesh, e);
    AssignElementMaterial(mesh, e, region < 0 ? 0 : region);
}

const Material* RecordMaterial(const FemMesh& mesh, const MaterialLibrary& library, ElementId e) {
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

void PaintMesh(FemMesh& mesh, const MaterialLibrary& library, bool resetRegions) {
    // Every painting makes the records anew, so the store holds exactly one record per live element.
    mesh.solverRecords.clear();
    mesh.quadratic.reset(); // it is indexed by the records
    mesh.elements.forEach([&](ElementId e) { mesh.elements[e].solverRecord = kNull; });
    PaintRegions(mesh, resetRegions,
                 [&](Mesh&, ElementId e, int region) { CreateSolverRecord(mesh, library, e, region); });
    RecordsMade(mesh, library);
    mesh.paintingStale = false;
}

std::optional<VtuArray> MaterialArray(const FemMesh& mesh, const MaterialLibrary& library) {
    if (mesh.recordGeneration == 0 || RecordMaterialsReset(mesh, library)) return std::nullopt;
    VtuArray a{"material", 1, true, {}};
    a.values.reserve(static_cast<std::size_t>(mesh.elements.size()));
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
        const Material* m = RecordMaterial(mesh, library, e);
        a.values.push_back(m ? static_cast<double>(m - library.materials.data()) : -1.0);
    }
    return a;
}

VtuArray ElementFluxDensityArray(const FemMesh& mesh) {
    VtuArray a{"B", 3, false, {}};
    a.values.reserve(3 * static_cast<std::size_t>(mesh.elements.size()));
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
        const ElementFem* record = SolverRecordOf(mesh, e);
        const Vec3 B = record ? record->B : Vec3();
        a.values.insert(a.values.end(), {B.x, B.y, B.z});
    }
    return a;
}

} // namespace fw
