// PaintRegions: the depth-limited flood from the air box's corner and the sweeps that carry it on.
//
// A sweep floods on, in element-list order, from every painted element. Flooding from an element whose
// neighbours are all painted changes nothing, so a sweep only has to visit the painted elements that
// still border an unpainted one, in list order. Those are the elements the flood reached at its depth
// limit (a shallower flood paints every unpainted neighbour before it returns) and, when the regions are
// kept, the painted elements that border new ones. They are kept in a heap by list position; one found
// behind the sweep's position waits for the next sweep. The regions come out as a full sweep of every
// element would leave them, at a cost that grows as n log n.
#include "mesh/painting.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <vector>

#include "mesh/insertion.h"

namespace fw {

namespace {

constexpr int kFloodDepth = 10;

class Painter {
  public:
    explicit Painter(Mesh& mesh) : mesh_(mesh) {
        rank_.assign(static_cast<std::size_t>(mesh.elements.capacity()), -1);
        for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
            rank_[static_cast<std::size_t>(e)] = static_cast<std::int32_t>(order_.size());
            order_.push_back(e);
            if (mesh.elements[e].region == -1) ++unpainted_;
        }
    }

    // Queues the painted elements that border unpainted ones (regions kept from an earlier painting).
    void seedFrontier() {
        for (ElementId e : order_)
            if (region(e) != -1 && bordersUnpainted(e)) current_.push(rankOf(e));
    }

    void flood(ElementId e, int r) {
        depth_ = 0;
        floodFrom(e, r);
    }

    // Sweeps until no element is unpainted (or, in a mesh whose elements are not all face-connected, until
    // a sweep can reach none of the rest).
    void sweep() {
        while (unpainted_ > 0 && !current_.empty()) {
            position_ = -1;
            while (!current_.empty()) {
                const std::int32_t r = current_.top();
                current_.pop();
                if (r <= position_) continue; // queued twice
                position_ = r;
                const ElementId e = order_[static_cast<std::size_t>(r)];
                if (bordersUnpainted(e)) flood(e, region(e));
            }
            for (std::int32_t r : next_) current_.push(r);
            next_.clear();
        }
    }

  private:
    int& region(ElementId e) { return mesh_.elements[e].region; }
    std::int32_t rankOf(ElementId e) const { return rank_[static_cast<std::size_t>(e)]; }

    bool bordersUnpainted(ElementId e) {
        for (int i = 0; i < 4; ++i) {
            const ElementId n = Neighbour(mesh_, e, i);
            if (n != kNull && region(n) == -1) return true;
        }
        return false;
    }

    // The material on the far side of face f when the near side has r.
    int across(FaceId f, int r) const {
        const int marker = mesh_.faces[f].marker;
        if (marker < 7 || static_cast<std::size_t>(marker - 7) >= mesh_.patchMaterials.size()) return r;
        const PatchMaterialPair& pair = mesh_.patchMaterials[static_cast<std::size_t>(marker - 7)];
        const int m = pair.firstMaterial == r ? pair.secondMaterial : pair.firstMaterial;
        // A negative material index selects the first material; painted as such it cannot be mistaken
        // for an unpainted element (which would make the sweeps go on for ever).
        return m < 0 ? 0 : m;
    }

    void floodFrom(ElementId e, int r) {
        if (++depth_ <= kFloodDepth) {
            int& own = region(e);
            if (own == -1) --unpainted_;
            own = r;
            if (depth_ == kFloodDepth) {
                // The neighbours of an element at the depth limit are left for a sweep.
                const std::int32_t rk = rankOf(e);
                if (rk > position_)
                    current_.push(rk);
                else
                    next_.push_back(rk);
            } else {
                for (int i = 0; i < 4; ++i) {
                    const ElementId n = Neighbour(mesh_, e, i);
                    if (n == kNull || region(n) != -1) continue;
                    floodFrom(n, across(mesh_.elements[e].f[i], r));
                }
            }
        }
        --depth_;
    }

    Mesh& mesh_;
    std::vector<std::int32_t> rank_; // list position of every live element
    std::vector<ElementId> order_;   // the elements in list order
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> current_;
    std::vector<std::int32_t> next_;
    std::int32_t position_ = -1; // list position of the element the sweep floods from
    std::int64_t unpainted_ = 0;
    int depth_ = 0;
};

} // namespace

void PaintRegions(Mesh& mesh, bool resetRegions, const SolverRecordMaker& makeRecord) {
    if (mesh.elements.empty()) return;
    if (resetRegions) mesh.elements.forEach([&](ElementId e) { mesh.elements[e].region = -1; });
    Painter painter(mesh);
    if (!resetRegions) painter.seedFrontier();
    ElementId start = LocatePoint(mesh, mesh.meshSize * MeshScale);
    if (start == kNull) start = mesh.elements.head();
    painter.flood(start, 0);
    painter.sweep();
    if (!makeRecord) return;
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e))
        makeRecord(mesh, e, mesh.elements[e].region);
}

} // namespace fw
