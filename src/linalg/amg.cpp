// Smoothed-aggregation algebraic multigrid and the conjugate-gradient solve it preconditions.
//
// Set-up, level by level until at most coarseRows remain:
// - strong connections: |a_ij| >= theta sqrt(a_ii a_jj), theta halved at every level;
// - aggregation in three greedy passes over the rows in index order: a row whose strong neighbours are all
//   free starts an aggregate with them; a row left over joins the aggregate of its strongest neighbour from
//   the first pass; what is still left starts aggregates with its free strong neighbours. Rows without any
//   off-diagonal entry (the identity rows of fixed values) join no aggregate: the smoother solves them
//   exactly;
// - the prolongation smooths the piecewise-constant one: P = (I - 4/(3 lambda) D^-1 A) P0, lambda an upper
//   estimate of the spectral radius of D^-1 A;
// - the next operator is P^T A P.
// The cycle smooths with damped Jacobi (the same sweeps before and after the coarse correction, so the
// preconditioner stays symmetric) and solves the last level by a dense Cholesky factor.
#include "linalg/amg.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <utility>

#include "fem/worker_pool.h"
#include "host/host.h"

namespace fw {

int ChoosePreconditioner(int setting, std::uint32_t rows) {
    if (setting != kAutoPreconditioner) return setting;
    return rows >= kAmgAutoRows ? kAmgPreconditioner : kCholeskyPreconditioner;
}

bool ParsePreconditionerName(std::string_view name, int& setting) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "IC")
        setting = kCholeskyPreconditioner;
    else if (upper == "AMG")
        setting = kAmgPreconditioner;
    else if (upper == "AUTO")
        setting = kAutoPreconditioner;
    else
        return false;
    return true;
}

double AmgHierarchy::operatorComplexity() const {
    if (levels.empty() || levels.front().a.nonzeros() == 0) return 0;
    double sum = 0;
    for (const AmgLevel& l : levels) sum += static_cast<double>(l.a.nonzeros());
    return sum / static_cast<double>(levels.front().a.nonzeros());
}

namespace {

constexpr std::size_t kBlock = 4096;
constexpr std::uint32_t kNoAggregate = 0xffffffffu;

std::size_t MatrixBytes(const CompressedMatrix& m) {
    return m.start.size() * sizeof(std::size_t) + m.index.size() * sizeof(std::uint32_t) +
           m.value.size() * sizeof(double);
}

} // namespace

std::size_t AmgHierarchy::bytes() const {
    std::size_t b = coarseFactor.size() * sizeof(double);
    for (const AmgLevel& l : levels)
        b += MatrixBytes(l.a) + MatrixBytes(l.p) + MatrixBytes(l.r) + l.weight.size() * sizeof(double);
    return b;
}

namespace {

// Partial sums of the blocks, added in block order, so that a dot product is the same on any number
// of threads.
template <class F> double BlockSum(WorkerPool* pool, std::size_t n, std::vector<double>& partial, F&& f) {
    partial.assign((n + kBlock - 1) / kBlock, 0.0);
    ForEachBlock(pool, n, kBlock, [&](std::size_t b, std::size_t e, std::size_t k) { partial[k] = f(b, e); });
    double s = 0;
    for (double p : partial) s += p;
    return s;
}

template <class F> void EachBlock(WorkerPool* pool, std::size_t n, F&& f) {
    ForEachBlock(pool, n, kBlock, [&](std::size_t b, std::size_t e, std::size_t) { f(b, e); });
}

inline double RowTimes(const CompressedMatrix& a, std::size_t i, const double* x) {
    double s = 0;
    for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t) s += a.value[t] * x[a.index[t]];
    return s;
}

// y = A x.
void Multiply(const CompressedMatrix& a, const double* x, double* y, WorkerPool* pool) {
    EachBlock(pool, a.rows, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) y[i] = RowTimes(a, i, x);
    });
}

// The rows of a new matrix, computed block by block on the pool's threads; rowFn(i, scratch, index,
// value) appends row i's entries. Each thread owns one Scratch (made by makeScratch); every row depends
// on its own inputs only, so the result does not depend on which thread made it.
template <class Scratch, class Make, class RowFn>
CompressedMatrix BuildRows(WorkerPool* pool, std::uint32_t rows, std::uint32_t columns, std::size_t block,
                           Make&& makeScratch, RowFn&& rowFn) {
    const std::size_t blocks = (rows + block - 1) / block;
    std::vector<std::vector<std::uint32_t>> bIndex(blocks);
    std::vector<std::vector<double>> bValue(blocks);
    std::vector<std::vector<std::size_t>> bLength(blocks);
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t) {
        Scratch scratch = makeScratch();
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= blocks) break;
            const std::size_t begin = k * block, end = std::min<std::size_t>(begin + block, rows);
            auto& idx = bIndex[k];
            auto& val = bValue[k];
            auto& len = bLength[k];
            len.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                const std::size_t before = idx.size();
                rowFn(static_cast<std::uint32_t>(i), scratch, idx, val);
                len.push_back(idx.size() - before);
            }
        }
    };
    if (pool)
        pool->runEach(work);
    else
        work(0);
    CompressedMatrix m;
    m.rows = rows;
    m.columns = columns;
    m.start.assign(static_cast<std::size_t>(rows) + 1, 0);
    std::vector<std::size_t> offset(blocks + 1, 0);
    std::size_t row = 0;
    for (std::size_t k = 0; k < blocks; ++k) {
        for (std::size_t l : bLength[k]) {
            m.start[row + 1] = m.start[row] + l;
            ++row;
        }
        offset[k + 1] = offset[k] + bIndex[k].size();
    }
    m.index.resize(offset[blocks]);
    m.value.resize(offset[blocks]);
    auto copy = [&](std::size_t k) {
        std::copy(bIndex[k].begin(), bIndex[k].end(),
                  m.index.begin() + static_cast<std::ptrdiff_t>(offset[k]));
        std::copy(bValue[k].begin(), bValue[k].end(),
                  m.value.begin() + static_cast<std::ptrdiff_t>(offset[k]));
        std::vector<std::uint32_t>().swap(bIndex[k]);
        std::vector<double>().swap(bValue[k]);
    };
    if (pool)
        pool->run(blocks, copy);
    else
        for (std::size_t k = 0; k < blocks; ++k) copy(k);
    return m;
}

// Sorts the entries appended since `from` by column (rows here are short).
void SortTail(std::vector<std::uint32_t>& idx, std::vector<double>& val, std::size_t from) {
    for (std::size_t t = from + 1; t < idx.size(); ++t) {
        const std::uint32_t c = idx[t];
        const double v = val[t];
        std::size_t s = t;
        for (; s > from && idx[s - 1] > c; --s) {
            idx[s] = idx[s - 1];
            val[s] = val[s - 1];
        }
        idx[s] = c;
        val[s] = v;
    }
}

std::vector<double> Diagonal(const CompressedMatrix& a) {
    std::vector<double> d(a.rows, 0.0);
    for (std::uint32_t i = 0; i < a.rows; ++i)
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t)
            if (a.index[t] == i) d[i] += a.value[t];
    return d;
}

// Rows with no off-diagonal entry other than zero.
std::vector<char> Decoupled(const CompressedMatrix& a) {
    std::vector<char> out(a.rows, 1);
    for (std::uint32_t i = 0; i < a.rows; ++i)
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t)
            if (a.index[t] != i && a.value[t] != 0.0) {
                out[i] = 0;
                break;
            }
    return out;
}

// An upper estimate of the spectral radius of D^-1 A: a few power steps, raised by a tenth, and never
// above the Gershgorin bound.
double SpectralRadius(const CompressedMatrix& a, const std::vector<double>& d, WorkerPool* pool) {
    const std::uint32_t n = a.rows;
    double gershgorin = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        double s = 0;
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t) s += std::fabs(a.value[t]);
        gershgorin = std::max(gershgorin, s / d[i]);
    }
    std::vector<double> x(n), y(n), partial;
    for (std::uint32_t i = 0; i < n; ++i)
        x[i] = 1.0 + static_cast<double>((i * 2654435761u) % 1000u) / 1000.0;
    double lambda = 0;
    for (int step = 0; step < 12; ++step) {
        const double xx = BlockSum(pool, n, partial, [&](std::size_t b, std::size_t e) {
            double s = 0;
            for (std::size_t i = b; i < e; ++i) s += x[i] * x[i];
            return s;
        });
        EachBlock(pool, n, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) y[i] = RowTimes(a, i, x.data()) / d[i];
        });
        const double yy = BlockSum(pool, n, partial, [&](std::size_t b, std::size_t e) {
            double s = 0;
            for (std::size_t i = b; i < e; ++i) s += y[i] * y[i];
            return s;
        });
        if (!(xx > 0) || !std::isfinite(yy)) break;
        lambda = std::sqrt(yy / xx);
        const double scale = 1.0 / std::sqrt(yy > 0 ? yy : 1.0);
        for (std::uint32_t i = 0; i < n; ++i) x[i] = y[i] * scale;
    }
    return std::min(1.1 * lambda, gershgorin);
}

// Aggregate of every row (kNoAggregate for decoupled rows); returns the number of aggregates.
std::uint32_t Aggregate(const CompressedMatrix& a, const std::vector<double>& d,
                        const std::vector<char>& decoupled, double theta, std::vector<std::uint32_t>& agg) {
    const std::uint32_t n = a.rows;
    agg.assign(n, kNoAggregate);
    auto strong = [&](std::uint32_t i, std::size_t t) {
        const std::uint32_t j = a.index[t];
        return j != i && a.value[t] != 0.0 && std::fabs(a.value[t]) >= theta * std::sqrt(d[i] * d[j]);
    };
    std::uint32_t count = 0;
    // 1. Rows whose strong neighbours are all free start an aggregate with them.
    for (std::uint32_t i = 0; i < n; ++i) {
        if (decoupled[i] || agg[i] != kNoAggregate) continue;
        bool free = true, any = false;
        for (std::size_t t = a.start[i]; t < a.start[i + 1] && free; ++t)
            if (strong(i, t)) {
                any = true;
                free = agg[a.index[t]] == kNoAggregate;
            }
        if (!free || !any) continue;
        agg[i] = count;
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t)
            if (strong(i, t)) agg[a.index[t]] = count;
        ++count;
    }
    // 2. A row left over joins the first-pass aggregate of its strongest neighbour.
    std::vector<std::uint32_t> first = agg;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (decoupled[i] || agg[i] != kNoAggregate) continue;
        double best = 0;
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t)
            if (strong(i, t) && first[a.index[t]] != kNoAggregate && std::fabs(a.value[t]) > best) {
                best = std::fabs(a.value[t]);
                agg[i] = first[a.index[t]];
            }
    }
    // 3. What is still left starts aggregates with its free strong neighbours (or alone).
    for (std::uint32_t i = 0; i < n; ++i) {
        if (decoupled[i] || agg[i] != kNoAggregate) continue;
        agg[i] = count;
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t)
            if (strong(i, t) && !decoupled[a.index[t]] && agg[a.index[t]] == kNoAggregate)
                agg[a.index[t]] = count;
        ++count;
    }
    return count;
}

// P = (I - omega D^-1 A) P0 with P0 the aggregates' indicator columns.
CompressedMatrix SmoothedProlongation(const CompressedMatrix& a, const std::vector<double>& d,
                                      const std::vector<std::uint32_t>& agg, std::uint32_t aggregates,
                                      double omega, WorkerPool* pool) {
    struct None {};
    return BuildRows<None>(
        pool, a.rows, aggregates, kBlock, [] { return None{}; },
        [&](std::uint32_t i, None&, std::vector<std::uint32_t>& idx, std::vector<double>& val) {
            if (agg[i] == kNoAggregate) return;
            const std::size_t from = idx.size();
            auto add = [&](std::uint32_t c, double v) {
                for (std::size_t s = from; s < idx.size(); ++s)
                    if (idx[s] == c) {
                        val[s] += v;
                        return;
                    }
                idx.push_back(c);
                val.push_back(v);
            };
            add(agg[i], 1.0);
            const double f = omega / d[i];
            for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t)
                if (agg[a.index[t]] != kNoAggregate && a.value[t] != 0.0)
                    add(agg[a.index[t]], -f * a.value[t]);
            SortTail(idx, val, from);
        });
}

CompressedMatrix TransposeOf(const CompressedMatrix& p) {
    CompressedMatrix r;
    r.rows = p.columns;
    r.columns = p.rows;
    r.start.assign(static_cast<std::size_t>(r.rows) + 1, 0);
    for (std::uint32_t c : p.index) ++r.start[static_cast<std::size_t>(c) + 1];
    for (std::uint32_t i = 0; i < r.rows; ++i) r.start[i + 1] += r.start[i];
    r.index.resize(p.index.size());
    r.value.resize(p.value.size());
    std::vector<std::size_t> fill(r.start.begin(), r.start.end() - 1);
    for (std::uint32_t i = 0; i < p.rows; ++i)
        for (std::size_t t = p.start[i]; t < p.start[i + 1]; ++t) {
            const std::size_t s = fill[p.index[t]]++;
            r.index[s] = i;
            r.value[s] = p.value[t];
        }
    return r;
}

// A dense accumulator over `size` columns that remembers which it touched.
struct Accumulator {
    std::vector<double> value;
    std::vector<std::uint32_t> mark; // position in `used` + 1, 0 when untouched
    std::vector<std::uint32_t> used;
    explicit Accumulator(std::size_t size) : value(size, 0.0), mark(size, 0) {}
    void add(std::uint32_t c, double v) {
        if (!mark[c]) {
            used.push_back(c);
            mark[c] = static_cast<std::uint32_t>(used.size());
        }
        value[c] += v;
    }
    void clear() {
        for (std::uint32_t c : used) {
            value[c] = 0.0;
            mark[c] = 0;
        }
        used.clear();
    }
};

// Row I of R A P, as (R_I A) P: the fine row first, then its product with P.
CompressedMatrix Galerkin(const CompressedMatrix& a, const CompressedMatrix& p, const CompressedMatrix& r,
                          WorkerPool* pool) {
    struct Scratch {
        Accumulator fine, coarse;
    };
    // Blocks large enough that each thread's accumulators serve many rows.
    const std::size_t block = std::max<std::size_t>(256, r.rows / 64 + 1);
    return BuildRows<Scratch>(
        pool, r.rows, p.columns, block,
        [&] {
            return Scratch{Accumulator(a.columns), Accumulator(p.columns)};
        },
        [&](std::uint32_t row, Scratch& s, std::vector<std::uint32_t>& idx, std::vector<double>& val) {
            for (std::size_t t = r.start[row]; t < r.start[row + 1]; ++t) {
                const std::uint32_t i = r.index[t];
                const double w = r.value[t];
                for (std::size_t u = a.start[i]; u < a.start[i + 1]; ++u)
                    s.fine.add(a.index[u], w * a.value[u]);
            }
            for (std::uint32_t j : s.fine.used) {
                const double w = s.fine.value[j];
                for (std::size_t u = p.start[j]; u < p.start[j + 1]; ++u)
                    s.coarse.add(p.index[u], w * p.value[u]);
            }
            s.fine.clear();
            std::sort(s.coarse.used.begin(), s.coarse.used.end());
            for (std::uint32_t c : s.coarse.used) {
                idx.push_back(c);
                val.push_back(s.coarse.value[c]);
            }
            s.coarse.clear();
        });
}

// Dense Cholesky factor (lower, row-major) of a; false when a pivot is not positive.
bool DenseCholesky(const CompressedMatrix& a, std::vector<double>& l) {
    const std::size_t n = a.rows;
    l.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t t = a.start[i]; t < a.start[i + 1]; ++t)
            if (a.index[t] <= i) l[i * n + a.index[t]] += a.value[t];
    for (std::size_t j = 0; j < n; ++j) {
        double* lj = &l[j * n];
        double s = lj[j];
        for (std::size_t k = 0; k < j; ++k) s -= lj[k] * lj[k];
        if (!(s > 0) || !std::isfinite(s)) return false;
        const double pivot = std::sqrt(s);
        lj[j] = pivot;
        for (std::size_t i = j + 1; i < n; ++i) {
            double* li = &l[i * n];
            double v = li[j];
            for (std::size_t k = 0; k < j; ++k) v -= li[k] * lj[k];
            li[j] = v / pivot;
        }
    }
    return true;
}

void DenseSolve(const std::vector<double>& l, std::size_t n, const double* b, double* x) {
    for (std::size_t i = 0; i < n; ++i) {
        double s = b[i];
        for (std::size_t k = 0; k < i; ++k) s -= l[i * n + k] * x[k];
        x[i] = s / l[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        double s = x[i];
        for (std::size_t k = i + 1; k < n; ++k) s -= l[k * n + i] * x[k];
        x[i] = s / l[i * n + i];
    }
}

} // namespace

bool BuildAmg(const SparseMatrix& matrix, AmgHierarchy& h, std::string& failure, WorkerPool* pool,
              const AmgOptions& options) {
    h = AmgHierarchy{};
    h.sweeps = std::max(1, options.sweeps);
    if (matrix.rows != matrix.columns) {
        failure = Format("the matrix is %u x %u, not square", matrix.rows, matrix.columns);
        return false;
    }
    h.levels.emplace_back();
    h.levels.back().a = Compress(matrix);
    double theta = options.strength;
    for (;;) {
        AmgLevel& level = h.levels.back();
        const CompressedMatrix& a = level.a;
        const std::vector<double> d = Diagonal(a);
        for (std::uint32_t i = 0; i < a.rows; ++i)
            if (!(d[i] > 0) || !std::isfinite(d[i])) {
                failure = Format("diagonal entry %u is %g on level %zu", i, d[i], h.levels.size() - 1);
                return false;
            }
        const std::vector<char> decoupled = Decoupled(a);
        const double lambda = SpectralRadius(a, d, pool);
        if (!(lambda > 0) || !std::isfinite(lambda)) {
            failure = Format("no spectral estimate on level %zu", h.levels.size() - 1);
            return false;
        }
        const double omega = 4.0 / (3.0 * lambda);
        level.weight.resize(a.rows);
        for (std::uint32_t i = 0; i < a.rows; ++i) level.weight[i] = (decoupled[i] ? 1.0 : omega) / d[i];
        if (a.rows <= options.coarseRows || static_cast<int>(h.levels.size()) >= options.maxLevels) break;

        std::vector<std::uint32_t> agg;
        const std::uint32_t aggregates = Aggregate(a, d, decoupled, theta, agg);
        if (aggregates == 0) break; // nothing but decoupled rows: the smoother alone solves them
        std::uint32_t coupled = 0;
        for (char c : decoupled) coupled += c ? 0u : 1u;
        if (aggregates > coupled * 0.9) {
            if (a.rows <= 2 * options.coarseRows) break; // small enough to be the last level after all
            failure = Format("the coarsening stalls at %u rows (level %zu)", a.rows, h.levels.size() - 1);
            return false;
        }
        level.p = SmoothedProlongation(a, d, agg, aggregates, omega, pool);
        level.r = TransposeOf(level.p);
        CompressedMatrix coarse = Galerkin(a, level.p, level.r, pool);
        h.levels.emplace_back();
        h.levels.back().a = std::move(coarse);
        // Coarse operators that fill in faster than they shrink would cost more than they save (and
        // more memory and set-up time than the incomplete Cholesky factor).
        if (h.operatorComplexity() > options.maxComplexity) {
            failure = Format("the coarse levels grow too dense (operator complexity %.1f at level %zu)",
                             h.operatorComplexity(), h.levels.size() - 1);
            return false;
        }
        theta *= 0.5;
    }
    if (h.levels.back().a.rows > 2 * options.coarseRows) {
        failure = Format("the coarsest level keeps %u rows", h.levels.back().a.rows);
        return false;
    }
    if (!DenseCholesky(h.levels.back().a, h.coarseFactor)) {
        failure = "the coarsest level is not positive definite";
        return false;
    }
    return true;
}

namespace {

// Vectors of every level for one cycle at a time.
struct Workspace {
    std::vector<std::vector<double>> b, x, t;
    explicit Workspace(const AmgHierarchy& h) {
        for (const AmgLevel& l : h.levels) {
            b.emplace_back(l.a.rows);
            x.emplace_back(l.a.rows);
            t.emplace_back(l.a.rows);
        }
    }
};

// x += w (b - A x) over the level's rows.
void Smooth(const AmgLevel& l, const double* b, double* x, double* t, WorkerPool* pool) {
    Multiply(l.a, x, t, pool);
    EachBlock(pool, l.a.rows, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) x[i] += l.weight[i] * (b[i] - t[i]);
    });
}

void Cycle(const AmgHierarchy& h, std::size_t k, Workspace& ws, WorkerPool* pool) {
    const AmgLevel& l = h.levels[k];
    double* b = ws.b[k].data();
    double* x = ws.x[k].data();
    double* t = ws.t[k].data();
    const std::size_t n = l.a.rows;
    if (k + 1 == h.levels.size()) {
        DenseSolve(h.coarseFactor, n, b, x);
        return;
    }
    // Pre-smoothing from x = 0.
    EachBlock(pool, n, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) x[i] = l.weight[i] * b[i];
    });
    for (int s = 1; s < h.sweeps; ++s) Smooth(l, b, x, t, pool);
    // The coarse correction of the residual.
    Multiply(l.a, x, t, pool);
    EachBlock(pool, n, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) t[i] = b[i] - t[i];
    });
    Multiply(l.r, t, ws.b[k + 1].data(), pool);
    Cycle(h, k + 1, ws, pool);
    const double* xc = ws.x[k + 1].data();
    EachBlock(pool, n, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) x[i] += RowTimes(l.p, i, xc);
    });
    for (int s = 0; s < h.sweeps; ++s) Smooth(l, b, x, t, pool);
}

void Precondition(const AmgHierarchy& h, Workspace& ws, const double* r, double* z, WorkerPool* pool) {
    const std::size_t n = h.rows();
    std::copy(r, r + n, ws.b[0].data());
    Cycle(h, 0, ws, pool);
    std::copy(ws.x[0].begin(), ws.x[0].end(), z);
}

double StepFactor(double num, double den) {
    return num == 0 && den == 0 ? 0.0 : num / den;
}

} // namespace

void ApplyAmg(const AmgHierarchy& h, const double* r, double* z, WorkerPool* pool) {
    if (h.levels.empty()) return;
    Workspace ws(h);
    Precondition(h, ws, r, z, pool);
}

bool SolveAmgPcg(CgSystem& s, const AmgHierarchy& h, WorkerPool* pool, int maxIterations,
                 std::string& failure) {
    const std::uint32_t n = h.rows();
    const CompressedMatrix& a = h.levels.front().a;
    const std::vector<double> b = ToDense(s.b, n);
    std::vector<double> x = ToDense(s.x, n), r(n), z(n), p(n), q(n), partial;
    const double tol2 = s.tolerance * s.tolerance;
    Workspace ws(h);
    auto dot = [&](const std::vector<double>& u, const std::vector<double>& v) {
        return BlockSum(pool, n, partial, [&](std::size_t i0, std::size_t i1) {
            double sum = 0;
            for (std::size_t i = i0; i < i1; ++i) sum += u[i] * v[i];
            return sum;
        });
    };
    auto residual = [&] {
        Multiply(a, x.data(), q.data(), pool);
        EachBlock(pool, n, [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) r[i] = b[i] - q[i];
        });
    };
    auto finish = [&](int k, bool ok) {
        s.x = FromDense(n, x);
        s.iterations = k;
        return ok;
    };
    auto notFinite = [&](int k) {
        failure = Format("a value stopped being finite after %d iterations", k);
        return finish(k, false);
    };

    residual();
    Precondition(h, ws, r.data(), z.data(), pool);
    double rho = dot(r, z);
    if (!std::isfinite(rho)) return notFinite(0);
    const double start = rho, stop = rho * tol2;
    p = z;
    int k = 0;
    do {
        if (k >= maxIterations) {
            failure = Format("no convergence in %d iterations (r.z at %.3g of its start)", k, rho / start);
            return finish(k, false);
        }
        Multiply(a, p.data(), q.data(), pool);
        const double pq = dot(p, q);
        const double alpha = StepFactor(rho, pq);
        if (!std::isfinite(pq) || !std::isfinite(alpha)) return notFinite(k);
        EachBlock(pool, n, [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) {
                x[i] += alpha * p[i];
                r[i] -= alpha * q[i];
            }
        });
        if ((k + 1) % 50 == 0) residual(); // a fresh residual now and then
        Precondition(h, ws, r.data(), z.data(), pool);
        const double rhoOld = rho;
        rho = dot(r, z);
        const double beta = StepFactor(rho, rhoOld);
        if (!std::isfinite(rho) || !std::isfinite(beta)) return notFinite(k + 1);
        EachBlock(pool, n, [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) p[i] = z[i] + beta * p[i];
        });
        ++k;
    } while ((!s.continueFlag || s.continueFlag->load(std::memory_order_relaxed)) && rho > stop);
    return finish(k, true);
}

} // namespace fw
