// The unknowns of the quadratic elements: the vertices keep their solver indices 0 .. n-1, the edge
// midpoints follow, numbered n, n+1, ... in the order the elements first reach them (element-list order,
// then the edges (0,1) (0,2) (0,3) (1,2) (1,3) (2,3) of the sorted positions). The mesh stays linear: an
// edge midpoint is only an unknown, never a MeshVertex.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fem/fem_mesh.h"
#include "fem/quadratic_element.h"

namespace fw {

struct Mesh;

struct QuadraticNumbering {
    std::uint32_t vertices = 0; // n: unknowns below it are vertices, by solver index
    std::uint32_t unknowns = 0; // n plus the number of edges
    // Per solver record: whether it belongs to a live element, and its ten unknowns by local node (the
    // four vertices by sorted position, then the six edges); zeros for a record that is not live.
    std::vector<std::uint8_t> live;
    std::vector<std::array<std::uint32_t, kQuadraticNodes>> unknown;
    // Per unknown: on the air box's surface (a vertex on a box side, or an edge whose two ends lie on
    // the same box side).
    std::vector<std::uint8_t> outer;
    // Per unknown, the (record, local node) pairs that hold it, in element-list order:
    // entry[start[i] .. start[i+1]), each entry record * 10 + local node.
    std::vector<std::size_t> start;
    std::vector<std::uint32_t> entry;
};

// Numbers the edges of the live elements from their vertices' solver indices (sorted as
// ComputeElementMatrix sorts them, so that local nodes 0-3 are the records' sorted positions); n must be
// the number of solver indices.
QuadraticNumbering NumberQuadratic(const FemMesh& mesh, std::uint32_t n);

} // namespace fw
