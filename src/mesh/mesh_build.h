// The mesh build pipeline behind MeshBuild: boundary recovery, refinement with its three passes,
// painting, the integrity check and the timing line; and the integrity check behind MeshCheck.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "mesh/mesh.h"
#include "model/material.h"

namespace fw {

// The lowest MESH_ANGLE_RATIO a build accepts: the refinement ends above it with some margin.
inline constexpr double kLowestAngleRatio = 1.2;

// The first option that keeps the mesh from being built, as the text of its error; empty when the air-box
// size, the angle ratio and the volume bound are all set to values that can make a mesh.
std::string_view MeshOptionsError(const Mesh& mesh);

// What the build is told by, and tells, the one who runs it.
struct MeshBuildControl {
    // False once the build's caller is stopped: the refinement passes end (the script's Stop).
    std::function<bool()> running;
    // Each stage's text ("Mesh Patching...", "Mesh Building...", "Mesh Anisotropic Refinement (Pass 0)...").
    std::function<void(const std::string&)> stage;
    // The painting step: the elements' regions (all found anew when resetRegions is set) and the solver's
    // record of each element.
    std::function<void(bool resetRegions)> paint;
    // The material of a painted element as its solver record names it; null for an element made since
    // the last painting.
    std::function<const Material*(ElementId)> elementMaterial;
};

// The build after its checks, on mesh with the materials of library: "Mesh Patching" (recovery), "Mesh
// Building" (refinement), the incomplete-Patch walk, the anisotropic, material and sliver stages,
// painting and the integrity check. A cleared continueFlag skips what is left of refinement and
// painting, but the integrity check still follows.
void BuildMesh(Mesh& mesh, const MaterialLibrary& library, const MeshBuildControl& control);

// Recomputes the Patches' complete flags and returns how many are incomplete.
int CountIncompletePatches(Mesh& mesh);

} // namespace fw
