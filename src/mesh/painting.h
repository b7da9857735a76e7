// Painting: every element gets its region (a material index) by a flood from the air box's corner that
// switches material where it crosses a structure surface, and then a fresh solver record.
#pragma once

#include <functional>

#include "mesh/mesh.h"

namespace fw {

// Called for every element, in element-list order, once its region is final: drops the element's old
// solver record and makes a new one naming the material at index region (an index past the end of the
// library selects the last material).
using SolverRecordMaker = std::function<void(Mesh& mesh, ElementId e, int region)>;

// Paints the mesh: with resetRegions every region is first set to -1 (unpainted); the element at the air
// box's (+x, +y, +z) corner is flooded with region 0, and sweeps of the element list flood on from every
// painted element until none is unpainted. Crossing a face whose marker names a PatchMaterialPair switches
// to the pair's other material. Then makeRecord runs for every element (when given).
void PaintRegions(Mesh& mesh, bool resetRegions, const SolverRecordMaker& makeRecord);

} // namespace fw
