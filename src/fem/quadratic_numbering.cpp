// Edge numbering, the air-box flags and the unknown-to-element incidence of the quadratic elements.
#include "model/units.h"
#include "fem/fem_mesh.h"
#include "fem/quadratic_numbering.h"

#include <unordered_map>

#include "fem/element_fem.h"
#include "mesh/mesh.h"

namespace fw {

namespace {

// Bits 1..6: the air-box sides the vertex lies on.
std::uint8_t BoxSides(const MeshVertex& v) {
    // A mask is kept instead of a yes/no flag because the edge test needs to know which sides two
    // vertices share. Side 3 sets the value 8; IDs outside 1..6 are ignored.
    std::uint8_t sides = 0;
    for (int id : v.boundaryIDs)
        if (id >= 1 && id <= 6) sides = static_cast<std::uint8_t>(sides | (1u << id));
    return sides;
}

} // namespace

// Walks the element list twice: first to number the edges and mark the live records, then to fill
// the incidence, whose array sizes depend on the final count.
QuadraticNumbering NumberQuadratic(const FemMesh& mesh, std::uint32_t n) {
    QuadraticNumbering q;
    q.vertices = n;
    const auto& records = mesh.solverRecords.records;
    q.live.assign(records.size(), 0);
    q.unknown.assign(records.size(), {});
    std::vector<std::uint8_t> sides(n, 0); // by solver index
    for (const MeshVertex& v : mesh.vertices)
        if (v.solverIndex >= 0 && static_cast<std::uint32_t>(v.solverIndex) < n)
            sides[static_cast<std::size_t>(v.solverIndex)] = BoxSides(v);
    std::vector<std::uint8_t> edgeOuter;
    std::unordered_map<std::uint64_t, std::uint32_t> edges;
    // Only a size hint to limit rehashing: 1000 elements reserve room for 1416 edges, and a larger
    // number still works.
    edges.reserve(mesh.elements.size() * 7 / 5 + 16);
    std::uint32_t next = n;
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
        const std::int32_t ri = mesh.elements[e].solverRecord;
        // Elements without a valid record, or whose record names another element, are passed over.
        // They add no edges, and their records stay at zero.
        if (ri < 0 || static_cast<std::size_t>(ri) >= records.size()) continue;
        const auto rec = static_cast<std::size_t>(ri);
        if (records[rec].element != e) continue;
        q.live[rec] = 1;
        std::array<std::int32_t, 4> nodes;
        std::array<std::uint8_t, 4> slots;
        SortNodes(mesh, e, nodes, slots); // the sorted positions of the element's record
        auto& u = q.unknown[rec];
        // The nodes are in ascending order of solver index, so two elements that share an edge
        // form the same (lo, hi) key and get the same midpoint unknown.
        for (int k = 0; k < 4; ++k) u[k] = static_cast<std::uint32_t>(nodes[k]);
        for (int k = 0; k < 6; ++k) {
            const std::uint32_t lo = u[kEdgeEnds[k][0]], hi = u[kEdgeEnds[k][1]]; // sorted: lo < hi
            const std::uint64_t key = (static_cast<std::uint64_t>(lo) << 32) | hi;
            // The number next is stored only if the key is new; a known edge returns the number it
            // already has.
            auto [it, fresh] = edges.try_emplace(key, next);
            if (fresh) {
                ++next;
                // Grows by one entry whenever next does, so edgeOuter[k] belongs to unknown n + k.
                // Ends on sides 1 and 2 only give 2 & 4 = 0: that edge joins two sides through the
                // inside of the box and stays free.
                edgeOuter.push_back((sides[lo] & sides[hi]) != 0 ? 1 : 0);
            }
            u[4 + k] = it->second;
        }
    }
    q.unknowns = next;
    q.outer.assign(next, 0);
    for (std::uint32_t i = 0; i < n; ++i) q.outer[i] = sides[i] != 0 ? 1 : 0;
    for (std::size_t k = 0; k < edgeOuter.size(); ++k) q.outer[n + k] = edgeOuter[k];

    // Incidence: count, then fill in element-list order.
    q.start.assign(static_cast<std::size_t>(next) + 1, 0);
    // Counts go one place up so that the running sum below turns them into start offsets: counts 2
    // and 3 become 0, 2, 5.
    for (std::size_t rec = 0; rec < records.size(); ++rec)
        if (q.live[rec])
            for (std::uint32_t u : q.unknown[rec]) ++q.start[static_cast<std::size_t>(u) + 1];
    for (std::size_t i = 0; i < next; ++i) q.start[i + 1] += q.start[i];
    q.entry.resize(q.start.back());
    // A separate write position per unknown, because start itself must keep the offsets.
    std::vector<std::size_t> fill(q.start.begin(), q.start.end() - 1);
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
        const std::int32_t ri = mesh.elements[e].solverRecord;
        if (ri < 0 || static_cast<std::size_t>(ri) >= records.size() || !q.live[static_cast<std::size_t>(ri)])
            continue;
        const auto rec = static_cast<std::size_t>(ri);
        // Record 12 with local node 7 is stored as 127; the assembly recovers both with / and % by
        // the node count.
        for (int a = 0; a < kQuadraticNodes; ++a)
            q.entry[fill[q.unknown[rec][a]]++] = static_cast<std::uint32_t>(rec * kQuadraticNodes + a);
    }
    return q;
}

} // namespace fw
