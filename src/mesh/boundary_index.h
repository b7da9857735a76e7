// BoundaryVertexIndex: a hash grid over the vertices that carry BoundaryIDs, so that FindBoundaryVertex
// looks at a few cells instead of the whole vertex list. It only narrows the search; the answer is still
// the first matching vertex in vertex-list order (the lowest vertex index).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/vec3.h"

namespace fw {

class BoundaryVertexIndex {
  public:
    // Cell edge in mesh units. The tolerance of every caller (0.0001) is far below it.
    static constexpr double kCell = 1.0;

    // Adds vertex v at position p; a vertex already added is ignored.
    void insert(std::int32_t v, const Vec3& p);
    void clear();

    // Calls f(v) for every indexed vertex that may lie within tol of p (a superset of them).
    template <class F> void candidates(const Vec3& p, double tol, F&& f) const;

  private:
    struct CellKey {
        std::int64_t x, y, z;
        bool operator==(const CellKey&) const = default;
    };
    struct CellHash {
        std::size_t operator()(const CellKey& k) const {
            std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    // Cell coordinate of one coordinate; false when it is not finite or too large for the grid.
    static bool cellOf(double x, std::int64_t& out);

    std::unordered_map<CellKey, std::int32_t, CellHash> heads_; // first vertex of each cell's chain
    std::vector<std::int32_t> next_;                            // next vertex in the same cell, by vertex
    std::vector<std::uint8_t> member_;                          // 1 when the vertex is indexed
    std::vector<std::int32_t> all_;                             // every indexed vertex
    std::vector<std::int32_t> outside_;                         // vertices the grid cannot hold
};

template <class F> void BoundaryVertexIndex::candidates(const Vec3& p, double tol, F&& f) const {
    std::int64_t lo[3], hi[3];
    bool gridded = true;
    for (int k = 0; k < 3 && gridded; ++k) {
        // Widen the range a little so that rounding of p +- tol never drops a cell.
        const double margin = tol * (1.0 + 1e-9) + std::fabs(p[k]) * 1e-15;
        gridded = cellOf(p[k] - margin, lo[k]) && cellOf(p[k] + margin, hi[k]) && hi[k] - lo[k] < 4;
    }
    if (!gridded) {
        for (std::int32_t v : all_) f(v);
        return;
    }
    for (std::int32_t v : outside_) f(v);
    for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
        for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
            for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
                auto it = heads_.find({x, y, z});
                if (it == heads_.end()) continue;
                for (std::int32_t v = it->second; v >= 0; v = next_[static_cast<std::size_t>(v)]) f(v);
            }
}

} // namespace fw
