// bench_solvers: times our PCG, CG and direct factorisation against Eigen's on one SPD system, read
// from a Matrix Market file or built as the linear-tetrahedra stiffness matrix of a cube, and measures
// the memory bandwidth of our matrix-vector product next to a plain array copy.
//
//   bench_solvers (--matrix FILE.mtx [--rhs FILE.mtx] | --grid N) [--tol T] [--methods pcg,cg,direct]
//                 [--jitter J] [--repeat R] [--write-solution PREFIX]
//
// One line per method: method= unknowns= nonzeros= setup_s= solve_s= iterations= residual= peer=
// peer_setup_s= peer_solve_s= ratio= (then peer_iterations= peer_residual=), the residual being
// |b - Ax| / |b| and the ratio our setup plus solve time over the peer's.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linalg/compressed.h"
#include "linalg/solvers.h"
#include "linalg/sparse.h"

#ifdef FLUXWISE_BENCH_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#endif

namespace {

using fw::SparseMatrix;
using fw::SparseVector;

// Seconds on a monotonic clock with an arbitrary origin, so a difference of two calls is
// meaningful but a single value is not.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Ends the process with status 2. The message goes to stderr, which keeps stdout for the result
// lines.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_solvers: %s\n", what.c_str());
    std::exit(2);
}

// --- Input ----------------------------------------------------------------------------------------

// Rows from (row, column, value) triples: duplicates summed, exact zeros left out (as FromDense does).
SparseMatrix FromTriples(std::uint32_t n, std::vector<std::array<double, 3>>& t) {
    // Sorting by row and then column puts duplicates next to each other and makes the column
    // indices of each row ascend. It reorders the caller's vector in place.
    std::sort(t.begin(), t.end(),
              [](const auto& a, const auto& b) { return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1]; });
    SparseMatrix m;
    m.rows = m.columns = n;
    m.row.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) m.row[i].length = n;
    for (std::size_t k = 0; k < t.size();) {
        // Indices travel as doubles, which hold any 32-bit integer exactly, so the casts and the
        // equality tests below lose nothing.
        auto i = static_cast<std::uint32_t>(t[k][0]), j = static_cast<std::uint32_t>(t[k][1]);
        fw::Extended sum = 0;
        for (; k < t.size() && t[k][0] == i && t[k][1] == j; ++k) sum += t[k][2];
        // The test is on the sum after rounding to double, so contributions that cancel leave no
        // stored entry. A row may end up empty but still exists, with its length set.
        if (static_cast<double>(sum) != 0.0) {
            m.row[i].indices.push_back(j);
            m.row[i].values.push_back(static_cast<double>(sum));
        }
    }
    return m;
}

// Skips blank lines and % comments. At the end of the input it returns an empty string, from which
// the callers' size fields parse as nothing and keep their zeros.
std::string NextDataLine(std::istream& in) {
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '%') return line;
    return {};
}

SparseMatrix ReadMatrix(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail("cannot open " + path);
    std::string header;
    std::getline(in, header);
    // The banner is matched in lower case because Matrix Market keywords are case-insensitive.
    std::transform(header.begin(), header.end(), header.begin(), ::tolower);
    if (header.find("matrixmarket") == std::string::npos || header.find("coordinate") == std::string::npos)
        Fail(path + ": not a Matrix Market coordinate matrix");
    const bool pattern = header.find("pattern") != std::string::npos;
    const bool symmetric = header.find("symmetric") != std::string::npos;
    std::istringstream size(NextDataLine(in));
    long rows = 0, cols = 0, entries = 0;
    size >> rows >> cols >> entries;
    // This also catches a missing or unreadable size line, since rows then stays 0.
    if (rows <= 0 || rows != cols) Fail(path + ": the matrix must be square");
    std::vector<std::array<double, 3>> t;
    // A symmetric file can yield two triples per entry; diagonal entries yield one, so this is an
    // upper bound.
    t.reserve(static_cast<std::size_t>(symmetric ? 2 * entries : entries));
    for (long k = 0; k < entries; ++k) {
        long i = 0, j = 0;
        double v = 1.0;
        in >> i >> j;
        if (!pattern) in >> v;
        // The stream is tested after the reads, so a file that ends early fails here as well.
        // Indices in the file count from 1 and are shifted to 0 below.
        if (!in || i < 1 || j < 1 || i > rows || j > cols) Fail(path + ": bad entry");
        t.push_back({double(i - 1), double(j - 1), v});
        // A symmetric file lists one triangle, so each off-diagonal entry is mirrored: "3 1 -2"
        // becomes (2, 0, -2) and (0, 2, -2). The diagonal must not be mirrored, or FromTriples
        // would add it twice.
        if (symmetric && i != j) t.push_back({double(j - 1), double(i - 1), v});
    }
    return FromTriples(static_cast<std::uint32_t>(rows), t);
}

// Accepts both Matrix Market layouts: an array file lists all n values in order, while a
// coordinate file lists chosen rows. The length must match the matrix, because the result is used
// next to it without further checks.
std::vector<double> ReadVector(const std::string& path, std::uint32_t n) {
    std::ifstream in(path);
    if (!in) Fail("cannot open " + path);
    std::string header;
    std::getline(in, header);
    std::transform(header.begin(), header.end(), header.begin(), ::tolower);
    std::istringstream size(NextDataLine(in));
    std::vector<double> b(n, 0.0);
    if (header.find("array") != std::string::npos) {
        long rows = 0, cols = 0;
        size >> rows >> cols;
        if (rows != long(n) || cols != 1)
            Fail(path + ": the right-hand side must be " + std::to_string(n) + " x 1");
        for (double& v : b)
            if (!(in >> v)) Fail(path + ": too few values");
    } else {
        long rows = 0, cols = 0, entries = 0;
        size >> rows >> cols >> entries;
        if (rows != long(n)) Fail(path + ": the right-hand side must have " + std::to_string(n) + " rows");
        for (long k = 0; k < entries; ++k) {
            long i = 0, j = 0;
            double v = 0;
            in >> i >> j >> v;
            if (!in || i < 1 || i > rows) Fail(path + ": bad entry");
            // Rows that are not listed keep their initial zero, and repeated rows add up, as
            // duplicates do in the matrix.
            b[static_cast<std::size_t>(i - 1)] += v;
        }
    }
    return b;
}

// Writes the solution as a dense n x 1 array, a layout that ReadVector accepts. Seventeen
// significant digits let each double be read back exactly.
void WriteVector(const std::string& path, const SparseVector& x, std::uint32_t n) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) Fail("cannot write " + path);
    std::fprintf(f, "%%%%MatrixMarket matrix array real general\n%u 1\n", n);
    for (double v : fw::ToDense(x, n)) std::fprintf(f, "%.17g\n", v);
    std::fclose(f);
}

// The stiffness matrix of the linear-tetrahedra Laplacian on an N x N x N cube of unit cells, each
// split into six tetrahedra around its main diagonal, interior vertices moved by up to `jitter` cells
// per coordinate (seeded), as the finite-element assembly builds it: the rows and columns of the
// outer vertices zeroed and their rows replaced by identity rows.
SparseMatrix GridMatrix(int cells, double jitter) {
    // N cells per side have N + 1 vertices. For N = 2 that gives 27 vertices, of which only number
    // (1 * 3 + 1) * 3 + 1 = 13 is interior.
    const int m = cells + 1;
    const std::uint32_t n = static_cast<std::uint32_t>(m) * m * m;
    auto id = [m](int i, int j, int k) { return static_cast<std::uint32_t>((k * m + j) * m + i); };
    auto outer = [m](int i, int j, int k) {
        return i == 0 || j == 0 || k == 0 || i == m - 1 || j == m - 1 || k == m - 1;
    };
    std::vector<std::array<double, 3>> pos(n);
    std::vector<char> boundary(n, 0);
    // The fixed start value makes the jitter repeatable: the same N and jitter give the same
    // matrix on each run, so timings can be compared.
    std::uint64_t state = 12345;
    auto uniform = [&state] { // in [-1, 1)
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 random bits, which a double holds exactly. Dividing by 2^52 gives
        // [0, 2), and subtracting 1 centres the range on zero.
        return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    };
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                std::uint32_t v = id(i, j, k);
                boundary[v] = outer(i, j, k);
                double d[3] = {0, 0, 0};
                // Outer vertices draw no random numbers and stay on the cube's surface, so its
                // shape does not depend on the jitter.
                if (!boundary[v])
                    for (double& c : d) c = jitter * uniform();
                pos[v] = {i + d[0], j + d[1], k + d[2]};
            }
    // Each permutation is an order in which to step along the three axes from a cell's lowest
    // corner to the opposite one. {0,1,2} visits (0,0,0), (1,0,0), (1,1,0), (1,1,1). The six paths
    // fill the cell without overlap, and neighbouring cells split their common face along the same
    // diagonal, so the mesh is conforming.
    static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::vector<std::array<double, 3>> t;
    // Six tetrahedra per cell with 4 x 4 couplings each, plus at most one identity entry per
    // vertex.
    t.reserve(static_cast<std::size_t>(cells) * cells * cells * 6 * 16 + n);
    for (int k = 0; k < cells; ++k)
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i)
                for (const auto& p : perms) {
                    int c[3] = {i, j, k};
                    std::uint32_t v[4];
                    v[0] = id(c[0], c[1], c[2]);
                    for (int s = 0; s < 3; ++s) {
                        ++c[p[s]];
                        v[s + 1] = id(c[0], c[1], c[2]);
                    }
                    // Gradients of the barycentric functions: columns of the inverse edge matrix.
                    double e[3][3];
                    for (int r = 0; r < 3; ++r)
                        for (int q = 0; q < 3; ++q) e[r][q] = pos[v[r + 1]][q] - pos[v[0]][q];
                    // The sign follows the permutation: without jitter it is +1 for {0,1,2} and -1
                    // for {0,2,1}. The gradients need the signed value, while the volume takes its
                    // magnitude. A flat tetrahedron would divide by zero, so the jitter has to
                    // stay small.
                    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                                       e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                                       e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
                    double g[4][3];
                    for (int q = 0; q < 3; ++q) {
                        const int a = (q + 1) % 3, b = (q + 2) % 3;
                        // Row q of the cofactor matrix / det = column q of inverse(e) transposed.
                        g[1][q] = (e[1][a] * e[2][b] - e[1][b] * e[2][a]) / det;
                        g[2][q] = (e[2][a] * e[0][b] - e[2][b] * e[0][a]) / det;
                        g[3][q] = (e[0][a] * e[1][b] - e[0][b] * e[1][a]) / det;
                        // The four barycentric functions sum to 1, so their gradients sum to zero.
                        g[0][q] = -(g[1][q] + g[2][q] + g[3][q]);
                    }
                    const double volume = std::abs(det) / 6;
                    for (int r = 0; r < 4; ++r)
                        for (int q = 0; q < 4; ++q) {
                            // Dropping the column together with the row keeps the matrix
                            // symmetric, which the conjugate gradient and Cholesky solvers rely
                            // on. No right-hand side correction goes with it, so the interior
                            // equations see outer values of zero.
                            if (boundary[v[r]] || boundary[v[q]]) continue;
                            double s = g[r][0] * g[q][0] + g[r][1] * g[q][1] + g[r][2] * g[q][2];
                            t.push_back({double(v[r]), double(v[q]), volume * s});
                        }
                }
    // Added once per vertex here, not per tetrahedron, since FromTriples would sum repeats to more
    // than 1.
    for (std::uint32_t v = 0; v < n; ++v)
        if (boundary[v]) t.push_back({double(v), double(v), 1.0});
    return FromTriples(n, t);
}

// --- Measures ---------------------------------------------------------------------------------------

double Residual(const fw::CompressedMatrix& a, const std::vector<double>& x, const std::vector<double>& b) {
    double rr = 0, bb = 0;
    for (std::uint32_t i = 0; i < a.rows; ++i) {
        double s = 0;
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t) s += a.value[t] * x[a.index[t]];
        rr += (b[i] - s) * (b[i] - s);
        bb += b[i] * b[i];
    }
    return std::sqrt(rr / bb);
}

// Result of one of our methods, times in seconds. The direct method leaves iterations at 0.
struct Run {
    double setup = 0, solve = 0, residual = 0;
    long iterations = 0;
    SparseVector x;
};

// Result of the matching Eigen solver. The defaults stand when the Eigen part is not built in; ok
// then stays false and Print writes nan for the peer's times and the ratio.
struct Peer {
    std::string name = "none";
    double setup = 0, solve = 0, residual = 0;
    long iterations = 0;
    bool ok = false;
};

void Print(const char* method, const SparseMatrix& a, const Run& ours, const Peer& peer) {
    std::printf(
        "method=%s unknowns=%u nonzeros=%zu setup_s=%.4f solve_s=%.4f iterations=%ld residual=%.3e peer=%s",
        method, a.rows, a.nonzeros(), ours.setup, ours.solve, ours.iterations, ours.residual,
        peer.name.c_str());
    // The ratio compares setup plus solve on both sides, so a costly preconditioner that saves
    // iterations is weighed fairly; below 1 means ours was faster.
    if (peer.ok)
        std::printf(
            " peer_setup_s=%.4f peer_solve_s=%.4f ratio=%.3f peer_iterations=%ld peer_residual=%.3e\n",
            peer.setup, peer.solve, (ours.setup + ours.solve) / (peer.setup + peer.solve), peer.iterations,
            peer.residual);
    else
        std::printf(" peer_setup_s=nan peer_solve_s=nan ratio=nan\n");
    // Flushed per method, so finished results are already out if a later method ends the program.
    std::fflush(stdout);
}

#ifdef FLUXWISE_BENCH_EIGEN
using EigenMatrix = Eigen::SparseMatrix<double>;

// Copies our rows into Eigen's compressed storage, whose indices are int by default; dimensions
// and entry count must fit that type. The conversion happens outside the timed sections.
EigenMatrix ToEigen(const SparseMatrix& a) {
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(a.nonzeros());
    for (std::uint32_t i = 0; i < a.rows; ++i)
        for (std::size_t k = 0; k < a.row[i].indices.size(); ++k)
            t.emplace_back(static_cast<int>(i), static_cast<int>(a.row[i].indices[k]), a.row[i].values[k]);
    EigenMatrix m(a.rows, a.columns);
    m.setFromTriplets(t.begin(), t.end());
    m.makeCompressed();
    return m;
}

// One template serves iterative and direct solvers: the requires tests compile the tolerance and
// iteration calls only for solver types that have them. The residual is computed on our matrix c,
// so both sides use the same arithmetic.
template <typename Solver>
Peer RunEigen(const char* name, Solver& solver, const EigenMatrix& a, const std::vector<double>& b,
              const fw::CompressedMatrix& c, double tol, bool iterative) {
    Peer p;
    p.name = name;
    Eigen::Map<const Eigen::VectorXd> rhs(b.data(), static_cast<Eigen::Index>(b.size()));
    if constexpr (requires { solver.setTolerance(tol); }) solver.setTolerance(tol);
    double t0 = Now();
    // For the iterative solvers this prepares the preconditioner, for the direct one it orders and
    // factorises; either way it is the counterpart of our setup time.
    solver.compute(a);
    double t1 = Now();
    // The explicit vector type matters: solve returns a lazy expression, and with auto the work
    // would fall outside the timed interval.
    Eigen::VectorXd x = solver.solve(rhs);
    double t2 = Now();
    p.setup = t1 - t0;
    p.solve = t2 - t1;
    // Read after the solve, so it covers a failed factorisation as well as an iteration that did
    // not converge.
    p.ok = solver.info() == Eigen::Success;
    if constexpr (requires { solver.iterations(); }) p.iterations = iterative ? long(solver.iterations()) : 0;
    std::vector<double> xv(x.data(), x.data() + x.size());
    p.residual = Residual(c, xv, b);
    if (!p.ok) std::fprintf(stderr, "bench_solvers: %s did not succeed\n", name);
    return p;
}
#endif

// Effective bandwidth of MultiplyDense (matrix, row starts, x and y once each) and of a plain copy
// of as many bytes.
void MeasureBandwidth(const fw::CompressedMatrix& c, int repeat) {
    const std::uint32_t n = c.rows;
    std::vector<double> x(n, 1.0), y(n, 0.0);
    // Each stored entry counts 12 bytes (value 8, column index 4), each row start 8, and each row
    // 16 for one x and one y value. One row with one entry gives 12 + 16 + 16 = 44 bytes.
    const double bytes = 12.0 * double(c.nonzeros()) + 8.0 * (n + 1) + 16.0 * n;
    // An untimed first product brings the arrays into memory and cache. The copy below gets the
    // same warm-up.
    fw::MultiplyDense(c, x.data(), y.data());
    double best = 1e30;
    for (int r = 0; r < repeat; ++r) {
        double t0 = Now();
        fw::MultiplyDense(c, x.data(), y.data());
        // The fastest repetition is kept, as the one least disturbed by other activity on the
        // machine.
        best = std::min(best, Now() - t0);
    }
    const std::size_t words = static_cast<std::size_t>(bytes / 16); // copied: read and written once
    std::vector<double> src(words, 1.0), dst(words, 0.0);
    std::memcpy(dst.data(), src.data(), words * sizeof(double));
    double bestCopy = 1e30;
    for (int r = 0; r < repeat; ++r) {
        // Changing the source on each pass keeps the copies from being identical, so they cannot
        // be merged into one.
        src[r % words] = r;
        double t0 = Now();
        std::memcpy(dst.data(), src.data(), words * sizeof(double));
        bestCopy = std::min(bestCopy, Now() - t0);
    }
    std::printf("kernel=matvec unknowns=%u nonzeros=%zu bytes=%.0f matvec_s=%.6f matvec_gbs=%.2f copy_s=%.6f "
                "copy_gbs=%.2f fraction=%.2f\n",
                n, c.nonzeros(), bytes, best, bytes / best * 1e-9, bestCopy, 16.0 * words / bestCopy * 1e-9,
                (bytes / best) / (16.0 * words / bestCopy));
    std::fflush(stdout);
    // Reading both results gives the timed work a visible use, so it cannot be optimised away. The
    // copied values are 1 or a repetition number, hence not negative.
    if (dst[words / 2] < 0 || y[n / 2] == 12345.678) std::puts("");
}

} // namespace

// Reads the options, builds or loads one system, measures the bandwidth, then runs the chosen
// methods in the fixed order pcg, cg, direct. Each works on the same matrix and right-hand side,
// is timed for setup and solve separately, checked by Residual and set beside its Eigen
// counterpart. Copies of the matrix are made before the clock starts.
int main(int argc, char** argv) {
    std::string matrixPath, rhsPath, prefix, methods = "pcg,cg,direct";
    int grid = 0, repeat = 20;
    double tol = 0.000001, jitter = 0.1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--matrix")
            matrixPath = value();
        else if (arg == "--rhs")
            rhsPath = value();
        else if (arg == "--grid")
            grid = std::atoi(value().c_str());
        else if (arg == "--tol")
            tol = std::atof(value().c_str());
        else if (arg == "--jitter")
            jitter = std::atof(value().c_str());
        else if (arg == "--methods")
            methods = value();
        else if (arg == "--repeat")
            repeat = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--write-solution")
            prefix = value();
        else
            Fail("unknown option " + arg);
    }
    // Both sides are equal when neither source is given or when both are, so exactly one passes.
    if (matrixPath.empty() == (grid <= 0)) Fail("give either --matrix FILE.mtx or --grid N");

    double t0 = Now();
    SparseMatrix a = grid > 0 ? GridMatrix(grid, jitter) : ReadMatrix(matrixPath);
    const std::uint32_t n = a.rows;
    // Without a file the right-hand side is all ones. On a grid the identity rows then give 1 at
    // the outer vertices, which does not affect the interior because those columns are zeroed.
    std::vector<double> b = rhsPath.empty() ? std::vector<double>(n, 1.0) : ReadVector(rhsPath, n);
    const SparseVector bs = fw::FromDense(n, b);
    const fw::CompressedMatrix c = fw::Compress(a);
    std::fprintf(stderr, "bench_solvers: %u unknowns, %zu stored entries, built in %.2f s\n", n, a.nonzeros(),
                 Now() - t0);
    MeasureBandwidth(c, repeat);
#ifdef FLUXWISE_BENCH_EIGEN
    const EigenMatrix ea = ToEigen(a);
#endif
    auto wants = [&](const char* m) {
        // The added commas make whole names match: ",pcg," does not contain ",cg,". Names that
        // match no method are ignored.
        return ("," + methods + ",").find("," + std::string(m) + ",") != std::string::npos;
    };
    // Called once the solution is in r.x and the clock has stopped, so neither the check nor the
    // file output counts as solver time.
    auto finish = [&](const char* m, Run& r) {
        r.residual = Residual(c, fw::ToDense(r.x, n), b);
        if (!prefix.empty()) WriteVector(prefix + "." + m + ".mtx", r.x, n);
    };

    if (wants("pcg")) {
        Run r;
        fw::CgSystem s;
        s.A = a;
        s.b = bs;
        s.tolerance = tol;
        double s0 = Now();
        fw::Preconditioner p = fw::BuildPreconditioner(a, fw::kCholeskyPreconditioner, fw::Reporter{});
        // The kind is taken from what was built, not from what was requested, so that it agrees
        // with the factor and diagonal moved in beside it. These fields must be filled before
        // CompileSystem reads the system.
        s.kind = p.kind;
        s.factor = std::move(p.factor);
        s.invDiag = std::move(p.invDiag);
        const fw::CompiledSystem compiled = fw::CompileSystem(s);
        double s1 = Now();
        fw::SolvePcg(s, compiled);
        double s2 = Now();
        r.setup = s1 - s0;
        r.solve = s2 - s1;
        r.iterations = s.iterations;
        r.x = std::move(s.x);
        finish("pcg", r);
        Peer peer;
#ifdef FLUXWISE_BENCH_EIGEN
        // Lower | Upper makes Eigen multiply with the full matrix instead of one triangle, which
        // suits the full storage used here.
        Eigen::ConjugateGradient<EigenMatrix, Eigen::Lower | Eigen::Upper, Eigen::IncompleteCholesky<double>>
            cg;
        peer = RunEigen("eigen-cg-incomplete-cholesky", cg, ea, b, c, tol, true);
#endif
        Print("pcg", a, r, peer);
    }
    if (wants("cg")) {
        Run r;
        fw::CgSystem s;
        s.A = a;
        s.b = bs;
        s.tolerance = tol;
        double s0 = Now();
        // No preconditioner is built for plain CG, so its setup time is just the compilation of
        // the system.
        const fw::CompiledSystem compiled = fw::CompileSystem(s, false);
        double s1 = Now();
        fw::SolveCg(s, compiled);
        double s2 = Now();
        r.setup = s1 - s0;
        r.solve = s2 - s1;
        r.iterations = s.iterations;
        r.x = std::move(s.x);
        finish("cg", r);
        Peer peer;
#ifdef FLUXWISE_BENCH_EIGEN
        // The identity preconditioner replaces Eigen's default diagonal one, so that both sides
        // run unpreconditioned.
        Eigen::ConjugateGradient<EigenMatrix, Eigen::Lower | Eigen::Upper, Eigen::IdentityPreconditioner> cg;
        peer = RunEigen("eigen-cg", cg, ea, b, c, tol, true);
#endif
        Print("cg", a, r, peer);
    }
    if (wants("direct")) {
        Run r;
        fw::CholeskyFactor f;
        double s0 = Now();
        // A failed factorisation ends the program, unlike a failed peer, which is reported on
        // stderr and printed as nan.
        if (!fw::FactorCholesky(a, f, fw::Reporter{})) Fail("the direct factorisation failed");
        double s1 = Now();
        r.x = fw::SolveCholesky(f, bs);
        double s2 = Now();
        r.setup = s1 - s0;
        r.solve = s2 - s1;
        // The entry count shows the fill-in, which drives the time and memory of a direct solve;
        // Eigen's count is printed for comparison.
        std::fprintf(stderr, "bench_solvers: factor holds %zu entries\n", f.u.nonzeros());
        finish("direct", r);
        Peer peer;
#ifdef FLUXWISE_BENCH_EIGEN
        Eigen::SimplicialLLT<EigenMatrix> llt;
        peer = RunEigen("eigen-simplicial-llt", llt, ea, b, c, tol, false);
        std::fprintf(stderr, "bench_solvers: Eigen's factor holds %ld entries\n",
                     static_cast<long>(llt.matrixL().nestedExpression().nonZeros()));
#endif
        Print("direct", a, r, peer);
    }
    return 0;
}
