// IdCensus: per-BoundaryID sums behind the Patch completeness count, kept up to date as vertices gain
// and lose IDs and as marked faces come and go, so that the count needs no pass over the whole mesh.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace fw {

class IdCensus {
  public:
    // For each ID: the vertex weights (2 for a vertex whose only ID it is, 1 for a vertex with several)
    // minus the number of faces marked with it.
    std::int64_t value(int id) const {
        if (id >= 0 && id < kDense) return static_cast<std::size_t>(id) < dense_.size() ? dense_[id] : 0;
        auto it = sparse_.find(id);
        return it == sparse_.end() ? 0 : it->second;
    }
    void add(int id, std::int64_t delta) {
        if (id >= 0 && id < kDense) {
            if (static_cast<std::size_t>(id) >= dense_.size())
                dense_.resize(static_cast<std::size_t>(id) + 64, 0);
            dense_[static_cast<std::size_t>(id)] += delta;
        } else {
            sparse_[id] += delta;
        }
    }
    void clear() {
        dense_.clear();
        sparse_.clear();
    }

  private:
    static constexpr int kDense = 1 << 20; // IDs a script gives beyond this go to the map
    std::vector<std::int64_t> dense_;
    std::unordered_map<int, std::int64_t> sparse_;
};

} // namespace fw
