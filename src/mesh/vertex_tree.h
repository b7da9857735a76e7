// VertexTree: an octree over every mesh vertex, kept up to date as vertices are appended, so that the
// recovery searches (vertices in a ball, in a prism over a polygon, in an index range) look at a few
// leaves instead of the whole vertex list. It only narrows a search: callers test every vertex it hands
// them with their own exact predicate and keep vertex-list order themselves.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/vec3.h"

namespace fw {

struct MeshVertex;

class VertexTree {
  public:
    void clear();
    // Indexes the vertices appended since the last call (the vertex list only grows between resets).
    void sync(const std::vector<MeshVertex>& vertices);
    std::int32_t size() const { return static_cast<std::int32_t>(pos_.size()); }

    // Calls f(v) for every indexed vertex v with from <= v < to that lies in a node whose box passes
    // mayHold(lo, hi). Vertices the tree cannot place (outside the root box, not finite) are always
    // handed over. Order is unspecified.
    template <class MayHold, class F>
    void visit(std::int32_t from, std::int32_t to, MayHold&& mayHold, F&& f) const;

    // Calls f(v) for every indexed vertex in [from, to) that may lie within radius of centre.
    template <class F>
    void ball(const Vec3& centre, double radius, std::int32_t from, std::int32_t to, F&& f) const {
        // Widened a little, so that rounding in the box distance never drops a node.
        const double r = radius * (1.0 + 1e-9) +
                         1e-9 * (1.0 + std::fabs(centre.x) + std::fabs(centre.y) + std::fabs(centre.z));
        const double r2 = r * r;
        visit(
            from, to,
            [&](const Vec3& lo, const Vec3& hi) {
                double d2 = 0.0;
                for (int k = 0; k < 3; ++k) {
                    const double c = centre[k];
                    const double d = c < lo[k] ? lo[k] - c : (c > hi[k] ? c - hi[k] : 0.0);
                    d2 += d * d;
                }
                return !(d2 > r2);
            },
            f);
    }

  private:
    static constexpr int kLeafSize = 24;
    static constexpr int kMaxDepth = 40;
    struct Node {
        Vec3 lo, hi;
        std::int32_t firstChild = -1; // eight consecutive nodes, or -1 for a leaf
        std::int32_t minIndex = 0x7fffffff, maxIndex = -1;
        std::int32_t depth = 0;
        std::vector<std::int32_t> items; // a leaf's vertices, ascending
    };
    void insert(std::int32_t v);
    void split(std::int32_t node);
    bool setRoot(const std::vector<MeshVertex>& vertices);

    std::vector<Node> nodes_;
    std::vector<Vec3> pos_;
    std::vector<std::int32_t> outside_; // vertices outside the root box or not finite
};

template <class MayHold, class F>
void VertexTree::visit(std::int32_t from, std::int32_t to, MayHold&& mayHold, F&& f) const {
    for (std::int32_t v : outside_)
        if (v >= from && v < to) f(v);
    if (nodes_.empty()) return;
    std::int32_t stack[8 * kMaxDepth + 8];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = nodes_[static_cast<std::size_t>(stack[--top])];
        if (n.maxIndex < from || n.minIndex >= to) continue;
        if (!mayHold(n.lo, n.hi)) continue;
        if (n.firstChild < 0) {
            for (std::int32_t v : n.items)
                if (v >= from && v < to) f(v);
            continue;
        }
        for (int c = 7; c >= 0; --c) stack[top++] = n.firstChild + c;
    }
}

} // namespace fw
