// BoundaryVertexIndex: hash grid of the vertices that carry BoundaryIDs.
#include "mesh/boundary_index.h"

#include <cmath>

namespace fw {

// Files each vertex once under its grid cell, each cell being a chain linked through an array
// indexed by vertex number. Positions the grid cannot hold go to a separate list, which gridded
// queries visit as well.
bool BoundaryVertexIndex::cellOf(double x, std::int64_t& out) {
    const double c = std::floor(x / kCell);
    if (!(std::fabs(c) < 1e15)) return false; // also rejects NaN and infinities
    out = static_cast<std::int64_t>(c);
    return true;
}

void BoundaryVertexIndex::insert(std::int32_t v, const Vec3& p) {
    const auto idx = static_cast<std::size_t>(v);
    if (member_.size() <= idx) {
        member_.resize(idx + 1, 0);
        next_.resize(idx + 1, -1);
    }
    if (member_[idx]) return;
    member_[idx] = 1;
    all_.push_back(v);
    CellKey key{};
    if (!cellOf(p.x, key.x) || !cellOf(p.y, key.y) || !cellOf(p.z, key.z)) {
        outside_.push_back(v);
        return;
    }
    auto [it, added] = heads_.try_emplace(key, v);
    // A newcomer becomes the head: 3 then 7 in one cell gives head 7, next_[7] = 3 and next_[3] =
    // -1, the end.
    if (!added) {
        next_[idx] = it->second;
        it->second = v;
    }
}

void BoundaryVertexIndex::clear() {
    heads_.clear();
    next_.clear();
    member_.clear();
    all_.clear();
    outside_.clear();
}

} // namespace fw
