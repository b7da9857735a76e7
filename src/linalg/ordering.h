// A fill-reducing order for the direct Cholesky factorisation: nested dissection by level structures.
#pragma once

#include <cstdint>
#include <vector>

#include "linalg/compressed.h"

namespace fw {

// The order of the rows of a square matrix (its pattern taken as symmetric: i and j are neighbours
// when either stores the other): order[k] is the original index placed at position k.
// Each connected part is split by one level of a breadth-first level structure rooted at a
// pseudo-peripheral vertex (the smallest level near the middle); the two halves are ordered first,
// recursively, and the separating level last. Small parts keep their breadth-first order.
std::vector<std::uint32_t> NestedDissectionOrder(const CompressedMatrix& a);

} // namespace fw
