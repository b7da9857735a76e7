// The units of the core: the permeability of free space as Fluxwise writes it, and the scale between
// script units (metres) and mesh units, with the powers of it that the mesh, the solver and the scripts
// use. Each is written once here, as the literal that the results were always computed with.
#pragma once

namespace fw {

inline constexpr double kMu0 = 1.2566370614e-6;
// Tesla to A/m: 1 / kMu0.
inline constexpr double kTeslaToAm = 795774.7154822217;

// Mesh units per script unit.
inline constexpr double MeshScale = 10000.0;
// MeshScale cubed: script volumes to mesh volumes, and back.
inline constexpr double kMeshVolumePerScript = 1e12;
inline constexpr double kScriptVolumePerMesh = 1e-12;
// An element's volume in script units from the determinant of its edge vectors in mesh units: 1/6 times
// kScriptVolumePerMesh.
inline constexpr double kVolumeFromDeterminant = 1.6666666666666665e-13;

} // namespace fw
