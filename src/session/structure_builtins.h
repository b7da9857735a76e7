// The structure built-ins: SetTransform, CreateVertex, CreatePatch, CreateChargePatch, CreateQuad,
// CreateChargeQuad, CreateCylinder, CreateChargeCylinder, IncrementShapeCounter.
#pragma once

#include <span>

#include "script/builtin.h"

namespace fw {

struct Mesh;
struct MaterialLibrary;

std::span<const BuiltinEntry> StructureBuiltins();

// Lets structure creation in the mesh read the library's colours and magnetisations.
void BindStructureMaterials(Mesh& mesh, MaterialLibrary& library);

} // namespace fw
