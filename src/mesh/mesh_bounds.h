// What the mesh build may cost, and the bounds that keep its loops finite: the element count estimated
// from the options before refinement, the element limit it gives, the warning line a loop leaves when
// it stops at its bound, and the warnings that would otherwise flood the output list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mesh/mesh.h"

namespace fw {

// Bytes one element of a built, painted mesh takes with its faces, vertices and solver record (measured
// on meshes of 0.1 to 1 million elements).
inline constexpr double kBytesPerElement = 720.0;

// The break fraction of a material index (1 when there is none).
using BreakFractionOf = std::function<double(int material)>;

// The element count that refinement will come to: the air box over the allowed element size (the volume
// bound, graded by the anisotropic constant and power out to the air box's largest half-extent), plus the
// closed structures' volumes over their materials' break fractions.
double EstimateElementCount(const Mesh& mesh, const BreakFractionOf& breakFraction);

// "Patch 8 (CreateQuad, device.txt:12)": a Patch by its BoundaryID and the structure call that made it.
std::string PatchDescription(const Mesh& mesh, int boundaryID);

// Whether the build may go on inserting points: continueFlag is set and the mesh has not reached its
// element limit. The first time the limit is reached, one warning line names the Patch last split.
bool MeshMayGrow(Mesh& mesh);

// The line of a loop stopped at its bound: "Mesh --> Warning: WHAT stopped at its bound, at PATCH" (the
// Patch part only for a structure BoundaryID).
void BoundWarning(Mesh& mesh, std::string_view what, int boundaryID);

// A warning line that may come many times: written the first time; later ones are counted, and
// FlushRepeatedWarnings writes "LINE (repeated N more times)" for each line that came again.
void RepeatedWarning(Mesh& mesh, std::string_view line);
void FlushRepeatedWarnings(Mesh& mesh);

} // namespace fw
