// bench_soft_spike: three finite-element formulations of magnetostatics with permanent magnets and soft
// (mu_r != 1) material, on one gmsh tetrahedral mesh, solved with our own PCG / incomplete Cholesky:
//
//   nodal   the three independent scalar problems -div((1/mu_r) grad A_i) = (curl (mu0 M / mu_r))_i
//           with A = 0 on the box, linear tetrahedra (the formulation the solve driver has today);
//   phi     the total magnetic scalar potential, H = -grad phi, B = mu0 (mu_r H + M), linear tetrahedra;
//   phi-dirichlet  the same with phi = 0 on the box (for comparison of the box condition);
//   edge    lowest-order Nedelec (Whitney) edge elements for A, curl((1/mu_r) curl A) = curl(mu0 M/mu_r),
//           tangential A = 0 on the box, with a tree gauge or as a consistent singular system.
//
//   bench_soft_spike --mesh FILE.msh --formulation nodal|phi|phi-dirichlet|edge|edge-tree --mu MU_R [--tol T]
//              [--device sphere|cube] [--probes FILE]
//
// Physical volume 1 is the magnet (mu0 M = 1 T along z, recoil permeability MU_R), 2 is air. Lengths in
// metres, B in tesla. For the sphere the closed form is printed next to every value (see SphereField).
// Output: one "run" line (sizes, times, iterations), then one "probe" line per point with the element
// value and the vertex-mean interpolation (what the field queries read) of B.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "linalg/compressed.h"
#include "linalg/solvers.h"
#include "linalg/sparse.h"

namespace {

constexpr double kMu0 = 1.2566370614e-6;
constexpr double kSphereRadius = 0.05;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "soft_spike: %s\n", what.c_str());
    std::exit(2);
}

// --- Small vector algebra ----------------------------------------------------------------------------

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(double s, V3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(V3 a) {
    return std::sqrt(Dot(a, a));
}

// --- Mesh ---------------------------------------------------------------------------------------------

struct Mesh {
    std::vector<V3> node;
    std::vector<std::array<int, 4>> tet;
    std::vector<int> region;             // physical volume of each tetrahedron
    std::vector<std::array<V3, 4>> grad; // gradients of the barycentric functions
    std::vector<double> volume;
    std::vector<char> boundaryNode; // on a face that belongs to one tetrahedron only (the box)
    std::vector<std::array<int, 3>> boundaryFace;
};

// gmsh's msh 2.2 ASCII format: $Nodes (id x y z) and $Elements (id type ntags tags... nodes...).
Mesh ReadMsh2(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail("cannot open " + path);
    Mesh m;
    std::unordered_map<long, int> index;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "$Nodes") {
            long n;
            in >> n;
            m.node.resize(n);
            for (long i = 0; i < n; ++i) {
                long id;
                in >> id >> m.node[i].x >> m.node[i].y >> m.node[i].z;
                index[id] = static_cast<int>(i);
            }
        } else if (line == "$Elements") {
            long n;
            in >> n;
            for (long i = 0; i < n; ++i) {
                long id, type, ntags;
                in >> id >> type >> ntags;
                std::vector<long> tags(ntags);
                for (auto& t : tags) in >> t;
                int count = type == 4 ? 4 : type == 2 ? 3 : type == 1 ? 2 : type == 15 ? 1 : -1;
                if (count < 0) Fail("unsupported element type in " + path);
                std::array<int, 4> v{};
                for (int k = 0; k < count; ++k) {
                    long id2;
                    in >> id2;
                    v[k] = index.at(id2);
                }
                if (type == 4) {
                    m.tet.push_back(v);
                    m.region.push_back(ntags > 0 ? static_cast<int>(tags[0]) : 0);
                }
            }
        }
    }
    if (m.tet.empty()) Fail("no tetrahedra in " + path);
    return m;
}

void PrepareGeometry(Mesh& m) {
    m.grad.resize(m.tet.size());
    m.volume.resize(m.tet.size());
    for (std::size_t e = 0; e < m.tet.size(); ++e) {
        const auto& t = m.tet[e];
        V3 p0 = m.node[t[0]], d1 = m.node[t[1]] - p0, d2 = m.node[t[2]] - p0, d3 = m.node[t[3]] - p0;
        double det = Dot(d1, Cross(d2, d3));
        if (det < 0) std::swap(m.tet[e][1], m.tet[e][2]), std::swap(d1, d2), det = -det;
        // grad lambda_1..3 are the rows of the inverse of [d1 d2 d3]^T; lambda_0 = 1 - the others.
        V3 g1 = (1 / det) * Cross(d2, d3), g2 = (1 / det) * Cross(d3, d1), g3 = (1 / det) * Cross(d1, d2);
        m.grad[e] = {-1.0 * (g1 + g2 + g3), g1, g2, g3};
        m.volume[e] = det / 6;
    }
    std::unordered_map<std::uint64_t, std::pair<int, std::array<int, 3>>> faces;
    auto key = [](std::array<int, 3> f) {
        std::sort(f.begin(), f.end());
        return (std::uint64_t(f[0]) << 42) | (std::uint64_t(f[1]) << 21) | std::uint64_t(f[2]);
    };
    static const int kFace[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
    for (const auto& t : m.tet)
        for (const auto& f : kFace) {
            std::array<int, 3> v{t[f[0]], t[f[1]], t[f[2]]};
            auto& slot = faces[key(v)];
            slot.first++;
            slot.second = v;
        }
    m.boundaryNode.assign(m.node.size(), 0);
    for (const auto& [k, f] : faces)
        if (f.first == 1) {
            m.boundaryFace.push_back(f.second);
            for (int v : f.second) m.boundaryNode[v] = 1;
        }
}

// --- Materials ----------------------------------------------------------------------------------------

struct Material {
    double mu = 1; // relative (recoil) permeability
    V3 M;          // magnetisation in A/m
};

Material MaterialOf(int region, double muMagnet) {
    if (region == 1) return {muMagnet, {0, 0, 1 / kMu0}}; // mu0 M = 1 T along z
    return {};
}

// --- Sparse assembly and our solver --------------------------------------------------------------------

struct Triplets {
    std::vector<std::pair<std::uint64_t, double>> t;
    void add(std::uint32_t i, std::uint32_t j, double v) { t.push_back({(std::uint64_t(i) << 32) | j, v}); }
    fw::SparseMatrix build(std::uint32_t n) {
        std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        fw::SparseMatrix m;
        m.rows = m.columns = n;
        m.row.resize(n);
        for (auto& r : m.row) r.length = n;
        for (std::size_t k = 0; k < t.size();) {
            std::uint64_t key = t[k].first;
            fw::Extended sum = 0;
            for (; k < t.size() && t[k].first == key; ++k) sum += t[k].second;
            auto& r = m.row[key >> 32];
            r.indices.push_back(static_cast<std::uint32_t>(key & 0xffffffffu));
            r.values.push_back(static_cast<double>(sum));
        }
        std::vector<std::pair<std::uint64_t, double>>().swap(t);
        return m;
    }
};

// Counts the preconditioner's shifted retries from its status texts.
struct CountingHost : fw::Host {
    int retries = 0;
    fw::Answer message(std::string_view, std::string_view, fw::Icon, fw::Buttons) override {
        return fw::Answer::Yes;
    }
    void outputLine(fw::Session&, std::string_view) override {}
    void clearOutput(fw::Session&) override {}
    void postStatus(int, std::string_view text) override {
        if (text.find("(Cholesky ") != std::string_view::npos) ++retries;
    }
    std::uint32_t ticks() override { return 0; }
};

struct SolveStats {
    std::uint32_t unknowns = 0;
    std::size_t nonzeros = 0;
    double assembleSeconds = 0, preconditionSeconds = 0, solveSeconds = 0;
    int iterations = 0; // summed over the right-hand sides
    int kind = 0, retries = 0;
};

// Solves A x = b_r for every right-hand side with one incomplete-Cholesky preconditioner, as the solve
// driver does (BuildPreconditioner, CompileSystem, SolvePcg).
std::vector<std::vector<double>> SolveAll(fw::SparseMatrix a, const std::vector<std::vector<double>>& rhs,
                                          double tol, SolveStats& stats) {
    stats.unknowns = a.rows;
    stats.nonzeros = a.nonzeros();
    CountingHost host;
    fw::Reporter report{&host, nullptr};
    double t0 = Now();
    fw::Preconditioner pre = fw::BuildPreconditioner(a, fw::kCholeskyPreconditioner, report);
    fw::CgSystem system;
    system.A = std::move(a);
    system.kind = pre.kind;
    system.factor = std::move(pre.factor);
    system.invDiag = std::move(pre.invDiag);
    system.tolerance = tol;
    fw::CompiledSystem compiled = fw::CompileSystem(system);
    stats.preconditionSeconds = Now() - t0;
    stats.kind = system.kind;
    stats.retries = host.retries;
    std::vector<std::vector<double>> out;
    double t1 = Now();
    for (const auto& b : rhs) {
        system.b = fw::FromDense(system.A.rows, b);
        system.x = fw::SparseVector{};
        system.iterations = 0;
        fw::SolvePcg(system, compiled);
        stats.iterations += system.iterations;
        out.push_back(fw::ToDense(system.x, system.A.rows));
    }
    stats.solveSeconds = Now() - t1;
    return out;
}

// --- Formulations: each returns B constant per element --------------------------------------------------

// Three scalar problems with one matrix: sum over elements of (1/mu) vol grad_k . grad_l, A = 0 at the box
// (identity rows and columns), forcing vol mu0 (M/mu) x grad_k. B = sum_k grad_k x A_k.
std::vector<V3> SolveNodal(const Mesh& m, double mu, double tol, SolveStats& stats) {
    double t0 = Now();
    auto n = static_cast<std::uint32_t>(m.node.size());
    Triplets k;
    std::vector<std::vector<double>> f(3, std::vector<double>(n, 0.0));
    for (std::size_t e = 0; e < m.tet.size(); ++e) {
        Material mat = MaterialOf(m.region[e], mu);
        const auto& t = m.tet[e];
        for (int a = 0; a < 4; ++a) {
            if (m.boundaryNode[t[a]]) continue;
            for (int b = 0; b < 4; ++b)
                if (!m.boundaryNode[t[b]])
                    k.add(t[a], t[b], m.volume[e] / mat.mu * Dot(m.grad[e][a], m.grad[e][b]));
            V3 s = (m.volume[e] * kMu0 / mat.mu) * Cross(mat.M, m.grad[e][a]);
            f[0][t[a]] += s.x, f[1][t[a]] += s.y, f[2][t[a]] += s.z;
        }
    }
    for (std::uint32_t i = 0; i < n; ++i)
        if (m.boundaryNode[i]) k.add(i, i, 1.0);
    fw::SparseMatrix a = k.build(n);
    stats.assembleSeconds = Now() - t0;
    auto x = SolveAll(std::move(a), f, tol, stats);
    std::vector<V3> b(m.tet.size());
    for (std::size_t e = 0; e < m.tet.size(); ++e)
        for (int q = 0; q < 4; ++q) {
            int p = m.tet[e][q];
            b[e] = b[e] + Cross(m.grad[e][q], V3{x[0][p], x[1][p], x[2][p]});
        }
    return b;
}

// Total scalar potential. With H = -grad phi and B = mu0 (mu_r H + M), div B = 0 in weak form is
//   sum_e vol mu_r grad phi . grad v = sum_e vol M . grad v     for every nodal v,
// whose natural boundary condition is B . n = 0 on the box: the same condition that A = 0 (tangential
// A = 0) imposes on the box. The Neumann problem fixes phi up to a constant, so one box vertex is pinned
// to 0; the right-hand side sums to zero (sum_k grad_k = 0), so the system is consistent.
// With `dirichlet`, phi = 0 on the whole box instead: H x n = 0 there, a different truncation of space.
std::vector<V3> SolvePhi(const Mesh& m, double mu, bool dirichlet, double tol, SolveStats& stats) {
    double t0 = Now();
    auto n = static_cast<std::uint32_t>(m.node.size());
    int first =
        static_cast<int>(std::find(m.boundaryNode.begin(), m.boundaryNode.end(), 1) - m.boundaryNode.begin());
    std::vector<char> pinned(n, 0);
    pinned[first] = 1;
    if (dirichlet) pinned.assign(m.boundaryNode.begin(), m.boundaryNode.end());
    Triplets k;
    std::vector<std::vector<double>> f(1, std::vector<double>(n, 0.0));
    for (std::size_t e = 0; e < m.tet.size(); ++e) {
        Material mat = MaterialOf(m.region[e], mu);
        const auto& t = m.tet[e];
        for (int a = 0; a < 4; ++a) {
            if (pinned[t[a]]) continue;
            for (int b = 0; b < 4; ++b)
                if (!pinned[t[b]]) k.add(t[a], t[b], m.volume[e] * mat.mu * Dot(m.grad[e][a], m.grad[e][b]));
            f[0][t[a]] += m.volume[e] * Dot(mat.M, m.grad[e][a]);
        }
    }
    for (std::uint32_t i = 0; i < n; ++i)
        if (pinned[i]) k.add(i, i, 1.0);
    fw::SparseMatrix a = k.build(n);
    stats.assembleSeconds = Now() - t0;
    auto x = SolveAll(std::move(a), f, tol, stats);
    std::vector<V3> b(m.tet.size());
    for (std::size_t e = 0; e < m.tet.size(); ++e) {
        V3 gradPhi;
        for (int q = 0; q < 4; ++q) gradPhi = gradPhi + x[0][m.tet[e][q]] * m.grad[e][q];
        Material mat = MaterialOf(m.region[e], mu);
        b[e] = kMu0 * ((-mat.mu) * gradPhi + mat.M);
    }
    return b;
}

// Lowest-order edge elements. The edge (i -> j), i < j in global numbering, carries
// w = lambda_i grad lambda_j - lambda_j grad lambda_i with curl w = 2 grad lambda_i x grad lambda_j.
// Weak form: sum_e vol (1/mu) curl A . curl w = sum_e vol (mu0 M / mu) . curl w. Edges on the box are
// fixed to 0 (tangential A = 0, so B . n = 0). With `tree`, the edges of a breadth-first spanning tree
// of the interior vertices, grown from the box, are fixed too (tree gauge; the system is then regular);
// without it the system is singular but consistent (the forcing is orthogonal to every discrete
// gradient) and CG runs on it as it stands.
std::vector<V3> SolveEdge(const Mesh& m, double mu, bool tree, double tol, SolveStats& stats) {
    double t0 = Now();
    static const int kEdge[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    std::unordered_map<std::uint64_t, int> edgeIndex;
    std::vector<std::array<int, 2>> edges;
    std::vector<std::array<int, 6>> tetEdge(m.tet.size());
    auto edgeOf = [&](int a, int b) {
        if (a > b) std::swap(a, b);
        std::uint64_t key = (std::uint64_t(a) << 32) | std::uint32_t(b);
        auto [it, fresh] = edgeIndex.try_emplace(key, static_cast<int>(edges.size()));
        if (fresh) edges.push_back({a, b});
        return it->second;
    };
    edgeIndex.reserve(m.tet.size() * 2);
    for (std::size_t e = 0; e < m.tet.size(); ++e)
        for (int q = 0; q < 6; ++q) tetEdge[e][q] = edgeOf(m.tet[e][kEdge[q][0]], m.tet[e][kEdge[q][1]]);
    std::vector<char> fixed(edges.size(), 0);
    for (const auto& f : m.boundaryFace)
        for (int q = 0; q < 3; ++q) fixed[edgeOf(f[q], f[(q + 1) % 3])] = 1;
    if (tree) {
        std::vector<std::vector<int>> around(m.node.size());
        for (std::size_t g = 0; g < edges.size(); ++g)
            if (!fixed[g]) around[edges[g][0]].push_back(int(g)), around[edges[g][1]].push_back(int(g));
        std::vector<char> reached(m.boundaryNode.begin(), m.boundaryNode.end());
        std::vector<int> queue;
        for (std::size_t v = 0; v < m.node.size(); ++v)
            if (reached[v]) queue.push_back(int(v));
        for (std::size_t head = 0; head < queue.size(); ++head)
            for (int g : around[queue[head]]) {
                int other = edges[g][0] == queue[head] ? edges[g][1] : edges[g][0];
                if (reached[other]) continue;
                reached[other] = 1;
                fixed[g] = 2;
                queue.push_back(other);
            }
    }
    std::vector<int> unknown(edges.size(), -1);
    std::uint32_t n = 0;
    for (std::size_t g = 0; g < edges.size(); ++g)
        if (!fixed[g]) unknown[g] = static_cast<int>(n++);
    Triplets k;
    std::vector<std::vector<double>> f(1, std::vector<double>(n, 0.0));
    std::vector<std::array<V3, 6>> curl(m.tet.size());
    for (std::size_t e = 0; e < m.tet.size(); ++e) {
        Material mat = MaterialOf(m.region[e], mu);
        for (int q = 0; q < 6; ++q) {
            int a = kEdge[q][0], b = kEdge[q][1];
            double sign = m.tet[e][a] < m.tet[e][b] ? 1 : -1;
            curl[e][q] = (2 * sign) * Cross(m.grad[e][a], m.grad[e][b]);
        }
        for (int q = 0; q < 6; ++q) {
            int i = unknown[tetEdge[e][q]];
            if (i < 0) continue;
            for (int r = 0; r < 6; ++r) {
                int j = unknown[tetEdge[e][r]];
                if (j >= 0) k.add(i, j, m.volume[e] / mat.mu * Dot(curl[e][q], curl[e][r]));
            }
            f[0][i] += m.volume[e] * kMu0 / mat.mu * Dot(mat.M, curl[e][q]);
        }
    }
    fw::SparseMatrix a = k.build(n);
    stats.assembleSeconds = Now() - t0;
    auto x = SolveAll(std::move(a), f, tol, stats);
    std::vector<V3> b(m.tet.size());
    for (std::size_t e = 0; e < m.tet.size(); ++e)
        for (int q = 0; q < 6; ++q) {
            int i = unknown[tetEdge[e][q]];
            if (i >= 0) b[e] = b[e] + x[0][i] * curl[e][q];
        }
    return b;
}

// --- Evaluation -------------------------------------------------------------------------------------------

// Vertex values: the plain mean of B over the elements around the vertex.
std::vector<V3> VertexMeans(const Mesh& m, const std::vector<V3>& b) {
    std::vector<V3> sum(m.node.size());
    std::vector<int> count(m.node.size(), 0);
    for (std::size_t e = 0; e < m.tet.size(); ++e)
        for (int v : m.tet[e]) sum[v] = sum[v] + b[e], count[v]++;
    for (std::size_t v = 0; v < sum.size(); ++v)
        if (count[v]) sum[v] = (1.0 / count[v]) * sum[v];
    return sum;
}

// The element value (mean over the elements that hold the point, which matters on a face or vertex) and
// the linear interpolation of the vertex means.
struct Probe {
    V3 element, interpolated;
    bool found = false;
};

Probe ProbeAt(const Mesh& m, const std::vector<V3>& b, const std::vector<V3>& vertex, V3 p) {
    Probe out;
    int holders = 0;
    for (std::size_t e = 0; e < m.tet.size(); ++e) {
        std::array<double, 4> l;
        bool inside = true;
        for (int q = 0; q < 4 && inside; ++q) {
            l[q] = Dot(m.grad[e][q], p - m.node[m.tet[e][(q + 1) % 4]]);
            inside = l[q] > -1e-9;
        }
        if (!inside) continue;
        if (!out.found)
            for (int q = 0; q < 4; ++q) out.interpolated = out.interpolated + l[q] * vertex[m.tet[e][q]];
        out.found = true;
        out.element = out.element + b[e];
        ++holders;
    }
    if (holders) out.element = (1.0 / holders) * out.element;
    return out;
}

// Uniformly magnetised sphere of radius a, remanence mu0 M along z, recoil permeability mu_r, in free
// space. H = -grad phi with phi_in = -H_in z and phi_out = D cos(theta) / r^2. Continuity of phi at r = a
// gives D = -H_in a^3; continuity of B_r, mu0 (mu_r H_in + M) = mu0 H_r(out) = mu0 2 D / a^3 = -2 mu0 H_in,
// gives H_in = -M / (mu_r + 2), so B_in = mu0 (mu_r H_in + M) = 2 mu0 M / (mu_r + 2) (2/3 mu0 M for
// mu_r = 1). Outside, phi_out is a dipole m cos(theta) / (4 pi r^2) with m = 4 pi D = 3 V M / (mu_r + 2),
// V = 4/3 pi a^3, so mu0 m / (4 pi) = mu0 M a^3 / (mu_r + 2).
V3 SphereField(V3 p, double mu) {
    double r = Norm(p);
    if (r <= kSphereRadius) return {0, 0, 2 / (mu + 2)};
    double c = std::pow(kSphereRadius, 3) / (mu + 2) / (r * r * r);
    V3 u = (1 / r) * p;
    return c * ((3 * u.z) * u - V3{0, 0, 1});
}

std::vector<V3> ReadProbes(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail("cannot open " + path);
    std::vector<V3> out;
    V3 p;
    while (in >> p.x >> p.y >> p.z) out.push_back(p);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string meshPath, formulation = "phi", device = "sphere", probePath;
    double mu = 10, tol = 0.000001;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--mesh")
            meshPath = next();
        else if (a == "--formulation")
            formulation = next();
        else if (a == "--mu")
            mu = std::atof(next().c_str());
        else if (a == "--tol")
            tol = std::atof(next().c_str());
        else if (a == "--device")
            device = next();
        else if (a == "--probes")
            probePath = next();
        else
            Fail("unknown option " + a);
    }
    if (meshPath.empty())
        Fail(
            "usage: soft_spike --mesh FILE.msh --formulation nodal|phi|phi-dirichlet|edge|edge-tree --mu MU");
    Mesh m = ReadMsh2(meshPath);
    PrepareGeometry(m);
    SolveStats stats;
    double t0 = Now();
    std::vector<V3> b;
    if (formulation == "nodal")
        b = SolveNodal(m, mu, tol, stats);
    else if (formulation == "phi")
        b = SolvePhi(m, mu, false, tol, stats);
    else if (formulation == "phi-dirichlet")
        b = SolvePhi(m, mu, true, tol, stats);
    else if (formulation == "edge")
        b = SolveEdge(m, mu, false, tol, stats);
    else if (formulation == "edge-tree")
        b = SolveEdge(m, mu, true, tol, stats);
    else
        Fail("unknown formulation " + formulation);
    double total = Now() - t0;
    std::vector<V3> vertex = VertexMeans(m, b);

    // Volume mean of B over the magnet, and the RMS deviation of element Bz from that mean.
    double vol = 0, bz = 0, bz2 = 0;
    for (std::size_t e = 0; e < m.tet.size(); ++e)
        if (m.region[e] == 1)
            vol += m.volume[e], bz += m.volume[e] * b[e].z, bz2 += m.volume[e] * b[e].z * b[e].z;
    double meanBz = bz / vol, rmsBz = std::sqrt(std::max(0.0, bz2 / vol - meanBz * meanBz));

    std::printf("run formulation=%s mu=%g elements=%zu nodes=%zu unknowns=%u nonzeros=%zu assemble_s=%.3f "
                "precondition_s=%.3f solve_s=%.3f total_s=%.3f iterations=%d kind=%s retries=%d "
                "magnet_mean_Bz=%.5f magnet_rms_Bz=%.5f\n",
                formulation.c_str(), mu, m.tet.size(), m.node.size(), stats.unknowns, stats.nonzeros,
                stats.assembleSeconds, stats.preconditionSeconds, stats.solveSeconds, total, stats.iterations,
                stats.kind == fw::kCholeskyPreconditioner ? "IC" : "diagonal", stats.retries, meanBz, rmsBz);

    std::vector<V3> probes;
    if (!probePath.empty())
        probes = ReadProbes(probePath);
    else if (device == "sphere")
        probes = {{0, 0, 0},    {0, 0, 0.03},  {0.03, 0, 0}, {0, 0, 0.075}, {0, 0, 0.1},
                  {0, 0, 0.15}, {0.075, 0, 0}, {0.1, 0, 0},  {0.15, 0, 0},  {0.06, 0.06, 0.06}};
    for (V3 p : probes) {
        Probe q = ProbeAt(m, b, vertex, p);
        std::printf("probe %.4f %.4f %.4f element %.6f %.6f %.6f vertexmean %.6f %.6f %.6f", p.x, p.y, p.z,
                    q.element.x, q.element.y, q.element.z, q.interpolated.x, q.interpolated.y,
                    q.interpolated.z);
        if (device == "sphere") {
            V3 ref = SphereField(p, mu);
            std::printf(" exact %.6f %.6f %.6f err_element %.2f%% err_vertexmean %.2f%%", ref.x, ref.y, ref.z,
                        100 * Norm(q.element - ref) / Norm(ref),
                        100 * Norm(q.interpolated - ref) / Norm(ref));
        }
        std::printf("\n");
    }
    return 0;
}
