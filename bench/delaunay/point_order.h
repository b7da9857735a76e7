// Insertion orders for point sets: a biased randomised insertion order (BRIO) whose rounds are each
// sorted along a Hilbert curve, as TetGen orders its input points.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "common/vec3.h"

namespace fw::bench {

// Reorders points in place: shuffled, then split into rounds (the first eighth recursively, the rest a
// round of its own, down to rounds of fewer than threshold points), each round sorted by Hilbert index.
void BrioOrder(std::vector<Vec3>& points, std::mt19937_64& rng, std::size_t threshold = 64,
               double ratio = 0.125);

// Sorts points along a 3-D Hilbert curve through the bounding box of all of them.
void HilbertSort(Vec3* points, std::size_t n, const Vec3& lo, const Vec3& hi);

} // namespace fw::bench
