// The element-quality bound (MESH_MIN_DIHEDRAL): elements whose smallest dihedral angle is below it are
// refined away in a bounded number of passes; what the boundary keeps is counted once in the output.
#pragma once

#include <string_view>

#include "mesh/mesh.h"

namespace fw {

// Why the MESH_MIN_DIHEDRAL value makes no mesh, as the text of its error; empty when it is 0 or sound.
std::string_view DihedralOptionError(const Mesh& mesh);

// The smallest of the element's six dihedral angles, in degrees (0 for an element with a face of no area).
double SmallestDihedralDeg(const Mesh& mesh, const Tetrahedron& t);

// The state of the pass loop: how many passes have run and how many elements the last ones found.
struct DihedralPasses {
    int passes = 0;
    int best = -1;         // the fewest elements below the bound found by a pass so far (-1: none ran)
    int stalled = 0;       // passes since that number last fell
    int startElements = 0; // the mesh's elements when the first pass ran
};

// Passes at most, and passes without fewer elements below the bound, before the loop gives up.
inline constexpr int kDihedralPasses = 32;
inline constexpr int kDihedralStall = 6;
// The passes stop once they have grown the mesh this many times over: bounds that refinement cannot
// reach (above about 18 degrees) would otherwise multiply the elements and end no better.
inline constexpr double kDihedralGrowth = 2.0;

// Queues every element whose smallest dihedral angle is below minDihedral. False, and nothing queued,
// when the bound is 0, when nothing is below it, or when the passes reached their bound, stopped
// making progress or grew the mesh kDihedralGrowth times over.
bool DihedralPass(Mesh& mesh, DihedralPasses& state);

// The elements left below the bound, and the one output line that counts them when there are any:
// "Mesh --> Warning: N elements keep a dihedral angle below D degrees (MESH_MIN_DIHEDRAL)".
int ReportLowDihedrals(Mesh& mesh);

} // namespace fw
