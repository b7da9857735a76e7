// VertexTree: the octree over the mesh vertices.
#include "mesh/vertex_tree.h"

#include <algorithm>
#include <cmath>

#include "mesh/mesh.h"

namespace fw {

// Sorts mesh vertices into an octree whose nodes carry the lowest and highest vertex index beneath
// them, so that searches can skip nodes by box or by index range. The root box is fixed once, then
// each new position is copied to pos_ and its index sinks to a leaf, which splits when too full.
// The length of pos_ also tells how many vertices are indexed, so it must be emptied together with
// the nodes and the outside list.
void VertexTree::clear() {
    nodes_.clear();
    pos_.clear();
    outside_.clear();
}

bool VertexTree::setRoot(const std::vector<MeshVertex>& vertices) {
    // The root box is the bounding box of the vertices present at the first sync (the air box corners),
    // widened; later vertices outside it are kept aside.
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    bool any = false;
    for (const MeshVertex& v : vertices) {
        const Vec3& p = v.position;
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) continue;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        any = true;
    }
    if (!any) return false;
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, hi[k] - lo[k]);
    // The constant part gives the box some width even for a single point; an extent of 200 gives a
    // margin of 3.
    const double margin = extent * 0.01 + 1.0;
    Node root;
    for (int k = 0; k < 3; ++k) {
        root.lo[k] = lo[k] - margin;
        root.hi[k] = hi[k] + margin;
    }
    nodes_.push_back(std::move(root));
    return true;
}

void VertexTree::sync(const std::vector<MeshVertex>& vertices) {
    if (vertices.size() < pos_.size()) clear(); // the mesh was reset behind the tree's back
    // With no finite vertex yet, pos_ stays empty, so the next call starts again from vertex 0.
    if (nodes_.empty() && !setRoot(vertices)) return;
    while (pos_.size() < vertices.size()) {
        const auto v = static_cast<std::int32_t>(pos_.size());
        pos_.push_back(vertices[pos_.size()].position);
        insert(v);
    }
}

void VertexTree::insert(std::int32_t v) {
    const Vec3& p = pos_[static_cast<std::size_t>(v)];
    const Node& root = nodes_[0];
    bool inside = true;
    for (int k = 0; k < 3; ++k) inside = inside && p[k] >= root.lo[k] && p[k] <= root.hi[k]; // false for NaN
    if (!inside) {
        outside_.push_back(v);
        return;
    }
    std::int32_t n = 0;
    for (;;) {
        Node& node = nodes_[static_cast<std::size_t>(n)];
        // Widened on the whole path down, since visit drops a subtree by its index range.
        node.minIndex = std::min(node.minIndex, v);
        node.maxIndex = std::max(node.maxIndex, v);
        if (node.firstChild < 0) break;
        const Vec3 mid = (node.lo + node.hi) * 0.5;
        const int c = (p.x > mid.x ? 1 : 0) | (p.y > mid.y ? 2 : 0) | (p.z > mid.z ? 4 : 0);
        n = node.firstChild + c;
    }
    Node& leaf = nodes_[static_cast<std::size_t>(n)];
    leaf.items.push_back(v);
    // The 25th vertex splits a leaf; the depth limit stops coincident vertices from splitting for
    // ever and bounds the fixed stack in visit.
    if (static_cast<int>(leaf.items.size()) > kLeafSize && leaf.depth < kMaxDepth) split(n);
}

void VertexTree::split(std::int32_t n) {
    const auto first = static_cast<std::int32_t>(nodes_.size());
    const Node parent = nodes_[static_cast<std::size_t>(n)]; // copied: nodes_ grows below
    const Vec3 mid = (parent.lo + parent.hi) * 0.5;
    for (int c = 0; c < 8; ++c) {
        Node child;
        child.depth = parent.depth + 1;
        child.lo = {(c & 1) ? mid.x : parent.lo.x, (c & 2) ? mid.y : parent.lo.y,
                    (c & 4) ? mid.z : parent.lo.z};
        child.hi = {(c & 1) ? parent.hi.x : mid.x, (c & 2) ? parent.hi.y : mid.y,
                    (c & 4) ? parent.hi.z : mid.z};
        nodes_.push_back(std::move(child));
    }
    // Uses the same strict comparison as insert, so a point on a middle plane goes to the lower
    // child both times. Children are not split here: one that receives all 25 waits for its next
    // vertex.
    for (std::int32_t v : parent.items) {
        const Vec3& p = pos_[static_cast<std::size_t>(v)];
        const int c = (p.x > mid.x ? 1 : 0) | (p.y > mid.y ? 2 : 0) | (p.z > mid.z ? 4 : 0);
        Node& child = nodes_[static_cast<std::size_t>(first + c)];
        child.items.push_back(v);
        child.minIndex = std::min(child.minIndex, v);
        child.maxIndex = std::max(child.maxIndex, v);
    }
    Node& node = nodes_[static_cast<std::size_t>(n)];
    node.firstChild = first;
    std::vector<std::int32_t>().swap(node.items);
}

} // namespace fw
