// The elements' solver records as painting makes them and the mesh build reads them: the one place
// where the mesher meets the solver's per-element data.
#pragma once

#include <string_view>

#include "mesh/mesh.h"
#include "model/material.h"

namespace fw {

// Drops element e's solver record and makes a new one that names the material at index region of the
// library (an index past the end selects the last material, a negative one the first).
void CreateSolverRecord(Mesh& mesh, const MaterialLibrary& library, ElementId e, int region);

// The material that e's solver record names; null when e has no record, when the library is empty or
// when the materials were reset after the records were made.
const Material* RecordMaterial(const Mesh& mesh, const MaterialLibrary& library, ElementId e);

// Called once a painting has made every record: notes which generation of the library they name.
void RecordsMade(Mesh& mesh, const MaterialLibrary& library);

// True when the mesh has solver records and ResetMaterials has removed the materials they name since.
bool RecordMaterialsReset(const Mesh& mesh, const MaterialLibrary& library);

// What a built-in that needs the records' materials says when RecordMaterialsReset holds.
inline constexpr std::string_view kMaterialsResetText =
    "Materials were reset after MeshBuild painted the mesh; the elements' materials are gone (call Reset and "
    "build the mesh again)";

} // namespace fw
