// The elements' solver records as painting makes them and the mesh build reads them: the one place
// where the mesher meets the solver's per-element data; and the cell arrays of the VTK file that come
// from them.
#pragma once

#include <optional>
#include <string_view>

#include "fem/fem_mesh.h"
#include "mesh/export.h"
#include "model/material.h"

namespace fw {

// Drops element e's solver record and makes a new one that names the material at index region of the
// library (an index past the end selects the last material, a negative one the first).
void CreateSolverRecord(FemMesh& mesh, const MaterialLibrary& library, ElementId e, int region);

// The material that e's solver record names; null when e has no record, when the library is empty or
// when the materials were reset after the records were made.
const Material* RecordMaterial(const FemMesh& mesh, const MaterialLibrary& library, ElementId e);

// Called once a painting has made every record: notes which generation of the library they name.
void RecordsMade(Mesh& mesh, const MaterialLibrary& library);

// True when the mesh has solver records and ResetMaterials has removed the materials they name since.
bool RecordMaterialsReset(const Mesh& mesh, const MaterialLibrary& library);

// What a built-in that needs the records' materials says when RecordMaterialsReset holds.
inline constexpr std::string_view kMaterialsResetText =
    "Materials were reset after MeshBuild painted the mesh; the elements' materials are gone (call Reset and "
    "build the mesh again)";

// Paints the mesh and makes every element's solver record from the materials (the painting step of the
// mesh build).
void PaintMesh(FemMesh& mesh, const MaterialLibrary& library, bool resetRegions);

// The cell array "material": the library index of the material each element's solver record names (-1
// for none); none while painting has made no records or after the materials were reset.
std::optional<VtuArray> MaterialArray(const FemMesh& mesh, const MaterialLibrary& library);
// The cell array "B": every element's flux density (tesla) as its solver record holds it, zero for an
// element without a record. Meaningful once a solve has written B.
VtuArray ElementFluxDensityArray(const FemMesh& mesh);

} // namespace fw
