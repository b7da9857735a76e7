// Writing the mesh for other programs: TetGen's node/ele/face files and a VTK XML unstructured grid.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mesh/mesh.h"

namespace fw {

// Writes PREFIX.node (every vertex, script units, 17 significant digits), PREFIX.ele (every element with
// its region as its one attribute) and PREFIX.face (every face with a non-zero marker, with the marker),
// numbered from 1 in list order. False when a file cannot be written.
bool WriteTetGen(const Mesh& mesh, const std::string& prefix);

// A named array of a VTK file: components values per cell (element-list order) or per point (vertex-list
// order).
struct VtuArray {
    std::string name;
    int components = 1;
    bool integer = false; // written as Int32 instead of Float64
    std::vector<double> values;
};

// Writes a VTK XML unstructured grid (.vtu, ASCII) of the elements, points in script units, with the given
// cell and point arrays. False when the file cannot be written.
bool WriteVtu(const Mesh& mesh, const std::string& file, const std::vector<VtuArray>& cellData,
              const std::vector<VtuArray>& pointData);

// The cell array "region": every element's region, in element-list order.
VtuArray RegionArray(const Mesh& mesh);
// The point array "B": every vertex's nodal value (the mean B of the elements holding it), vertex-list
// order. Meaningful once a solve has written B.
VtuArray VertexFluxDensityArray(const Mesh& mesh);

} // namespace fw
