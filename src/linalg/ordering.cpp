// Nested dissection by breadth-first level structures (George and Liu), for the direct factorisation.
#include "linalg/ordering.h"

#include <algorithm>

namespace fw {

namespace {

// Computes an elimination order by repeatedly cutting the matrix's graph into pieces.
// NestedDissectionOrder builds symmetric neighbour lists, and Dissector works through a stack of
// vertex sets, each owning a contiguous run of order positions. A set is broken into its connected
// parts, placed in breadth-first order when it is small or has no suitable cut, or divided by a
// narrow level into two sides and a separator placed after both. Labels, levels and the search
// queue are shared between the sets, so each split relabels and clears its vertices before
// searching.
struct Graph {
    std::vector<std::size_t> start;
    std::vector<std::uint32_t> adj;

    std::size_t degree(std::uint32_t v) const { return start[v + 1] - start[v]; }
};

Graph SymmetricGraph(const CompressedMatrix& a) {
    const std::uint32_t n = a.rows;
    std::vector<std::size_t> count(static_cast<std::size_t>(n) + 1, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t)
            if (a.index[t] < n && a.index[t] != i) {
                // Each off-diagonal entry counts for both ends, so a matrix storing one triangle
                // still gives a symmetric graph.
                ++count[i];
                ++count[a.index[t]];
            }
    Graph g;
    g.start.assign(static_cast<std::size_t>(n) + 1, 0);
    for (std::uint32_t i = 0; i < n; ++i) g.start[i + 1] = g.start[i] + count[i];
    std::vector<std::uint32_t> raw(g.start[n]);
    // A separate write position per vertex, because g.start must stay intact to delimit the slices
    // of raw later.
    std::vector<std::size_t> fill(g.start.begin(), g.start.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t) {
            std::uint32_t j = a.index[t];
            if (j < n && j != i) {
                raw[fill[i]++] = j;
                raw[fill[j]++] = i;
            }
        }
    // Both triangles usually store each pair: keep every neighbour once.
    std::vector<std::size_t> start(static_cast<std::size_t>(n) + 1, 0);
    // Half is enough when both triangles are stored; with only one the list may grow beyond this.
    g.adj.reserve(raw.size() / 2 + n);
    for (std::uint32_t i = 0; i < n; ++i) {
        auto b = raw.begin() + static_cast<std::ptrdiff_t>(g.start[i]);
        auto e = raw.begin() + static_cast<std::ptrdiff_t>(g.start[i + 1]);
        std::sort(b, e);
        // unique removes only adjacent repeats, hence the sort. Entries (0,1) and (1,0) together
        // put 1 twice in vertex 0's slice, and one stays.
        e = std::unique(b, e);
        start[i] = g.adj.size();
        g.adj.insert(g.adj.end(), b, e);
    }
    start[n] = g.adj.size();
    g.start = std::move(start);
    return g;
}

// Connected sets of up to this many vertices are not cut further.
constexpr std::size_t kLeafSize = 64;

// A vertex set waiting to be ordered. It must not be empty, since split starts its search from the
// first vertex.
struct Task {
    std::vector<std::uint32_t> vertices;
    std::size_t lo; // the task's vertices take order positions lo .. lo + size - 1
};

// Keeps references to the graph and the order, which must outlive it; order must already have one
// entry per vertex. Label 0 marks no task, as numbering starts at 1.
class Dissector {
  public:
    Dissector(const Graph& g, std::vector<std::uint32_t>& order)
        : g_(g), order_(order), label_(g.start.size() - 1, 0), level_(g.start.size() - 1, -1) {}

    void run(std::vector<std::uint32_t> all) {
        std::vector<Task> stack;
        stack.push_back({std::move(all), 0});
        while (!stack.empty()) {
            // Moved out before the pop because split pushes new tasks onto the same stack. The
            // order of processing does not affect the result, as each task carries its own
            // positions.
            Task t = std::move(stack.back());
            stack.pop_back();
            split(t, stack);
        }
    }

  private:
    const Graph& g_;
    std::vector<std::uint32_t>& order_;
    std::vector<std::uint32_t> label_; // the task a vertex belongs to now
    std::vector<int> level_;           // breadth-first level within the current task, -1 unreached
    std::uint32_t nextLabel_ = 1;
    std::vector<std::uint32_t> queue_;
    std::vector<std::size_t> levelStart_; // queue_ positions where each level begins, plus the end

    // Breadth-first search from root over the vertices labelled `label`, which must have level -1.
    // Leaves queue_ in visiting order and levelStart_ with the level boundaries.
    void search(std::uint32_t root, std::uint32_t label) {
        queue_.clear();
        levelStart_.clear();
        queue_.push_back(root);
        level_[root] = 0;
        levelStart_.push_back(0);
        for (std::size_t h = 0; h < queue_.size(); ++h) {
            std::uint32_t v = queue_[h];
            // The size of levelStart_ is the next level not yet opened, so the first vertex of
            // that level records its start. A root with two neighbours and nothing beyond gives 0,
            // 1, 3.
            if (level_[v] == static_cast<int>(levelStart_.size())) levelStart_.push_back(h);
            for (std::size_t t = g_.start[v]; t < g_.start[v + 1]; ++t) {
                std::uint32_t u = g_.adj[t];
                // The label keeps the search inside the task, and the level keeps a vertex from
                // being queued twice.
                if (label_[u] == label && level_[u] < 0) {
                    level_[u] = level_[v] + 1;
                    queue_.push_back(u);
                }
            }
        }
        levelStart_.push_back(queue_.size());
    }

    void clearLevels(const std::vector<std::uint32_t>& vs) {
        for (std::uint32_t v : vs) level_[v] = -1;
    }

    void place(const std::vector<std::uint32_t>& vs, std::size_t lo) {
        std::copy(vs.begin(), vs.end(), order_.begin() + static_cast<std::ptrdiff_t>(lo));
    }

    void split(Task& t, std::vector<Task>& stack) {
        // With a fresh label, neighbours in other tasks or in placed separators no longer match
        // and are ignored by the searches.
        const std::uint32_t label = nextLabel_++;
        for (std::uint32_t v : t.vertices) label_[v] = label;
        clearLevels(t.vertices);
        const std::size_t size = t.vertices.size();

        // Connected parts become tasks of their own (a small task is placed in search order).
        search(t.vertices[0], label);
        if (queue_.size() < size) {
            std::size_t lo = t.lo;
            std::vector<std::uint32_t> part;
            for (std::uint32_t v : t.vertices) {
                // Levels are not cleared between parts, so a vertex already reached belongs to a
                // part that has been pushed. The first vertex is the exception: its part is still
                // in queue_ from the search above.
                if (level_[v] >= 0 && v != t.vertices[0]) continue;
                if (v != t.vertices[0]) search(v, label);
                part.assign(queue_.begin(), queue_.end());
                // Parts take consecutive positions: sizes 5 and 3 from lo = 10 start at 10 and 15.
                stack.push_back({part, lo});
                lo += part.size();
            }
            return;
        }
        if (size <= kLeafSize) {
            place(queue_, t.lo);
            return;
        }

        // A pseudo-peripheral root: restart from a vertex of least degree in the last level until the
        // number of levels stops growing.
        std::uint32_t root = t.vertices[0];
        for (int round = 0; round < 8; ++round) {
            std::size_t depth = levelStart_.size() - 1;
            std::uint32_t best = queue_[levelStart_[depth - 1]];
            // The degree includes neighbours outside the task; on a tie the earlier vertex in the
            // queue stays.
            for (std::size_t h = levelStart_[depth - 1]; h < queue_.size(); ++h)
                if (g_.degree(queue_[h]) < g_.degree(best)) best = queue_[h];
            if (best == root) break;
            clearLevels(t.vertices);
            search(best, label);
            if (levelStart_.size() - 1 <= depth) {
                // A shallower result is undone by searching again from the old root, since the
                // steps below read queue_ and level_. At equal depth the new search is kept.
                if (levelStart_.size() - 1 < depth) {
                    clearLevels(t.vertices);
                    search(root, label);
                }
                break;
            }
            root = best;
        }

        // The separating level: the smallest one that leaves at least a quarter on each side.
        const std::size_t depth = levelStart_.size() - 1;
        std::size_t sepLevel = 0, sepSize = SIZE_MAX;
        for (std::size_t m = 1; m + 1 < depth; ++m) {
            std::size_t before = levelStart_[m], width = levelStart_[m + 1] - levelStart_[m];
            std::size_t after = size - before - width;
            // Of 100 vertices, a level of 20 with 30 before and 50 after qualifies; with only 20
            // before it would not. Among equal widths the earliest level wins.
            if (4 * before < size || 4 * after < size) continue;
            if (width < sepSize) {
                sepSize = width;
                sepLevel = m;
            }
        }
        // Level 0 is not a candidate, so 0 means that no level qualified, and the set is placed
        // whole whatever its size.
        if (sepLevel == 0) {
            place(queue_, t.lo);
            return;
        }

        // Level members without a neighbour beyond the level join the near side.
        std::vector<std::uint32_t> near(queue_.begin(),
                                        queue_.begin() + static_cast<std::ptrdiff_t>(levelStart_[sepLevel]));
        std::vector<std::uint32_t> far(
            queue_.begin() + static_cast<std::ptrdiff_t>(levelStart_[sepLevel + 1]), queue_.end());
        std::vector<std::uint32_t> separator;
        const int beyond = static_cast<int>(sepLevel) + 1;
        for (std::size_t h = levelStart_[sepLevel]; h < levelStart_[sepLevel + 1]; ++h) {
            std::uint32_t v = queue_[h];
            // Breadth-first neighbours differ by at most one level, so only members touching the
            // next level are needed to keep the sides apart. As the set is connected, at least one
            // does.
            bool touchesFar = false;
            for (std::size_t e = g_.start[v]; e < g_.start[v + 1] && !touchesFar; ++e)
                touchesFar = label_[g_.adj[e]] == label && level_[g_.adj[e]] == beyond;
            (touchesFar ? separator : near).push_back(v);
        }
        // If 5 of those 20 level members join the near side, near takes offsets 0 to 34, far 35 to
        // 84 and the separator 85 to 99.
        place(separator, t.lo + size - separator.size());
        // Read before near is moved into its task, because far's start depends on it.
        std::size_t nearSize = near.size();
        stack.push_back({std::move(far), t.lo + nearSize});
        stack.push_back({std::move(near), t.lo});
    }
};

} // namespace

std::vector<std::uint32_t> NestedDissectionOrder(const CompressedMatrix& a) {
    const std::uint32_t n = a.rows;
    std::vector<std::uint32_t> order(n);
    // An empty matrix has no first vertex to search from, so it must return before the dissection.
    if (n == 0) return order;
    Graph g = SymmetricGraph(a);
    std::vector<std::uint32_t> all(n);
    for (std::uint32_t i = 0; i < n; ++i) all[i] = i;
    Dissector(g, order).run(std::move(all));
    return order;
}

} // namespace fw
