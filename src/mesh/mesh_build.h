// The mesh build pipeline behind MeshBuild: boundary recovery, refinement with its three passes,
// painting, the integrity check and the timing line; and the integrity check behind MeshCheck.
#pragma once

#include <string_view>

#include "mesh/mesh.h"
#include "model/material.h"

namespace fw {

struct ScriptRunner;

// The lowest MESH_ANGLE_RATIO a build accepts: the refinement ends above it with some margin.
inline constexpr double kLowestAngleRatio = 1.2;

// The first option that keeps the mesh from being built, as the text of its error; empty when the air-box
// size, the angle ratio and the volume bound are all set to values that can make a mesh.
std::string_view MeshOptionsError(const Mesh& mesh);

// The build after its checks, on the runner's Session: "Mesh Patching" (recovery), "Mesh Building"
// (refinement), the incomplete-Patch walk, the anisotropic, material and sliver stages, painting, the
// integrity check and the timing line; then the mesh counts as built. A cleared continueFlag skips what
// is left of refinement and painting, but the integrity check, the timing line and the built state
// still follow.
void BuildMesh(ScriptRunner& runner);

// Paints the Session's mesh and makes every element's solver record from the Session's materials.
void PaintMesh(Mesh& mesh, const MaterialLibrary& library, bool resetRegions);

// Recomputes the Patches' complete flags and returns how many are incomplete.
int CountIncompletePatches(Mesh& mesh);

} // namespace fw
