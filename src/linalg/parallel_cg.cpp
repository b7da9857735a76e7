// The conjugate-gradient methods on several threads: every vector operation runs over a fixed partition
// of the rows into blocks, and every dot product is the sum of the blocks' Extended partial sums in block
// order. The results therefore do not depend on the number of threads; they differ from the one-thread
// kernels of conjugate_gradient.cpp only in how the dot products' sums are grouped. As there, a value that
// is not finite hands the system over to the record-form reference, which solves it from the start.
#include <cmath>
#include <vector>

#include "linalg/solvers.h"
#include "linalg/worker_pool.h"

namespace fw {

namespace {

constexpr std::size_t kBlock = 4096; // rows per block of every kernel

bool Continue(const CgSystem& s) {
    return !s.continueFlag || s.continueFlag->load(std::memory_order_relaxed);
}

double StepFactor(double num, double den) {
    return num == 0 && den == 0 ? 0.0 : num / den;
}

bool IndicesBelow(const SparseVector& v, std::uint32_t n) {
    return v.indices.empty() || v.indices.back() < n;
}

// Runs f(begin, end) -> Extended over the blocks and adds the partial sums in block order.
class Blocks {
  public:
    Blocks(WorkerPool* pool, std::size_t n) : pool_(pool), n_(n), partial_((n + kBlock - 1) / kBlock) {}

    template <class F> double sum(F&& f) {
        ForEachBlock(pool_, n_, kBlock,
                     [&](std::size_t b, std::size_t e, std::size_t k) { partial_[k] = f(b, e); });
        Extended s = 0;
        for (Extended p : partial_) s += p;
        return static_cast<double>(s);
    }
    template <class F> void each(F&& f) {
        ForEachBlock(pool_, n_, kBlock, [&](std::size_t b, std::size_t e, std::size_t) { f(b, e); });
    }

  private:
    WorkerPool* pool_;
    std::size_t n_;
    std::vector<Extended> partial_;
};

// y = A x over rows [begin, end), returning the partial sum of p_i y_i (p may be null).
Extended MultiplyRows(const CompressedMatrix& a, const double* x, double* y, const double* p,
                      std::size_t begin, std::size_t end) {
    const std::size_t* start = a.start.data();
    const std::uint32_t* idx = a.index.data();
    const double* val = a.value.data();
    Extended dot = 0;
    std::size_t i = begin;
    // Two rows at a time: independent sums hide the latency of the x87 adds; each row's own sum still
    // runs over its entries in ascending order.
    for (; i + 1 < end; i += 2) {
        const std::size_t s0 = start[i], s1 = start[i + 1], e1 = start[i + 2];
        const std::size_t common = std::min(s1 - s0, e1 - s1);
        Extended sum0 = 0, sum1 = 0;
        for (std::size_t t = 0; t < common; ++t) {
            sum0 += static_cast<Extended>(val[s0 + t]) * x[idx[s0 + t]];
            sum1 += static_cast<Extended>(val[s1 + t]) * x[idx[s1 + t]];
        }
        for (std::size_t t = s0 + common; t < s1; ++t) sum0 += static_cast<Extended>(val[t]) * x[idx[t]];
        for (std::size_t t = s1 + common; t < e1; ++t) sum1 += static_cast<Extended>(val[t]) * x[idx[t]];
        const double y0 = static_cast<double>(sum0), y1 = static_cast<double>(sum1);
        y[i] = y0;
        y[i + 1] = y1;
        if (p) {
            dot += static_cast<Extended>(p[i]) * y0;
            dot += static_cast<Extended>(p[i + 1]) * y1;
        }
    }
    for (; i < end; ++i) {
        Extended sum = 0;
        for (std::size_t t = start[i]; t < start[i + 1]; ++t)
            sum += static_cast<Extended>(val[t]) * x[idx[t]];
        const double yi = static_cast<double>(sum);
        y[i] = yi;
        if (p) dot += static_cast<Extended>(p[i]) * yi;
    }
    return dot;
}

Extended DotRows(const double* a, const double* b, std::size_t begin, std::size_t end) {
    Extended s = 0;
    for (std::size_t i = begin; i < end; ++i) s += static_cast<Extended>(a[i]) * b[i];
    return s;
}

void Precondition(const CompiledSystem& c, Blocks& blocks, WorkerPool* pool, const std::vector<double>& r,
                  std::vector<double>& z) {
    if (c.kind == kDiagonalPreconditioner) {
        blocks.each([&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) z[i] = c.diagonal[i] * r[i];
        });
    } else if (c.kind == kCholeskyPreconditioner) {
        ApplySweeps(c.sweeps, r.data(), z.data(), pool);
    } else {
        blocks.each([&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) z[i] = r[i];
        });
    }
}

bool PcgKernel(CgSystem& s, const CompiledSystem& c, WorkerPool* pool) {
    s.stalled = false;
    const std::uint32_t n = s.A.rows;
    const CompressedMatrix& a = c.a;
    const std::vector<double> b = ToDense(s.b, n);
    std::vector<double> x = ToDense(s.x, n), r(n), z(n), p(n), q(n);
    const double tol2 = s.tolerance * s.tolerance;
    Blocks blocks(pool, n);

    // r = b - A x; z = M^-1 r; rho = r.z; stop = rho tol^2; p = z.
    blocks.each([&](std::size_t i0, std::size_t i1) {
        MultiplyRows(a, x.data(), q.data(), nullptr, i0, i1);
        for (std::size_t i = i0; i < i1; ++i) r[i] = b[i] - q[i];
    });
    Precondition(c, blocks, pool, r, z);
    double rho =
        blocks.sum([&](std::size_t i0, std::size_t i1) { return DotRows(r.data(), z.data(), i0, i1); });
    if (!std::isfinite(rho)) return false;
    const double stop = rho * tol2;
    p = z;
    int k = 0;
    do {
        // q = A p; alpha = rho / (p.q); x = x + alpha p.
        const double pq = blocks.sum([&](std::size_t i0, std::size_t i1) {
            return MultiplyRows(a, p.data(), q.data(), p.data(), i0, i1);
        });
        const double alpha = StepFactor(rho, pq);
        if (!std::isfinite(pq) || !std::isfinite(alpha)) return false;
        if (k % 50 == 0) {
            // Fresh residual r = b - A x (z serves as the scratch for A x).
            blocks.each([&](std::size_t i0, std::size_t i1) {
                for (std::size_t i = i0; i < i1; ++i) x[i] = x[i] + alpha * p[i];
            });
            blocks.each([&](std::size_t i0, std::size_t i1) {
                MultiplyRows(a, x.data(), z.data(), nullptr, i0, i1);
                for (std::size_t i = i0; i < i1; ++i) r[i] = b[i] - z[i];
            });
        } else {
            // r = r - alpha q.
            blocks.each([&](std::size_t i0, std::size_t i1) {
                for (std::size_t i = i0; i < i1; ++i) {
                    x[i] = x[i] + alpha * p[i];
                    r[i] = r[i] - alpha * q[i];
                }
            });
        }
        // z = M^-1 r; rho = r.z; p = z + (rho / rhoOld) p.
        Precondition(c, blocks, pool, r, z);
        const double rhoOld = rho;
        rho = blocks.sum([&](std::size_t i0, std::size_t i1) { return DotRows(r.data(), z.data(), i0, i1); });
        const double beta = StepFactor(rho, rhoOld);
        if (!std::isfinite(rho) || !std::isfinite(beta)) return false;
        blocks.each([&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) p[i] = z[i] + beta * p[i];
        });
        ++k;
    } while (Continue(s) && rho > stop && !AtIterationBound(s, k));
    s.x = FromDense(n, x);
    s.iterations = k;
    return true;
}

bool CgKernel(CgSystem& s, const CompiledSystem& c, WorkerPool* pool) {
    s.stalled = false;
    const std::uint32_t n = s.A.rows;
    const CompressedMatrix& a = c.a;
    const std::vector<double> b = ToDense(s.b, n);
    std::vector<double> x = ToDense(s.x, n), r(n), p(n), q(n);
    const double tol2 = s.tolerance * s.tolerance;
    Blocks blocks(pool, n);

    // r = b - A x; p = r; d = r.r; e = d.
    blocks.each([&](std::size_t i0, std::size_t i1) {
        MultiplyRows(a, x.data(), q.data(), nullptr, i0, i1);
        for (std::size_t i = i0; i < i1; ++i) r[i] = b[i] - q[i];
    });
    p = r;
    const double d =
        blocks.sum([&](std::size_t i0, std::size_t i1) { return DotRows(r.data(), r.data(), i0, i1); });
    if (!std::isfinite(d)) return false;
    double e = d;
    int k = 0;
    for (;;) {
        // q = A p; g = p.q; x = x + (e/g) p; r = r - (e/g) q; o = r.r; p = r + (o/e) p.
        const double g = blocks.sum([&](std::size_t i0, std::size_t i1) {
            return MultiplyRows(a, p.data(), q.data(), p.data(), i0, i1);
        });
        const double step = StepFactor(e, g);
        if (!std::isfinite(g) || !std::isfinite(step)) return false;
        const double o = blocks.sum([&](std::size_t i0, std::size_t i1) {
            Extended rr = 0;
            for (std::size_t i = i0; i < i1; ++i) {
                x[i] = x[i] + step * p[i];
                const double ri = r[i] - step * q[i];
                r[i] = ri;
                rr += static_cast<Extended>(ri) * ri;
            }
            return rr;
        });
        const double beta = StepFactor(o, e);
        if (!std::isfinite(o) || !std::isfinite(beta)) return false;
        blocks.each([&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) p[i] = r[i] + beta * p[i];
        });
        ++k;
        if (!Continue(s)) break;
        e = o;
        if (!(e > d * tol2)) break;
        if (AtIterationBound(s, k)) break;
    }
    s.x = FromDense(n, x);
    s.iterations = k;
    return true;
}

bool VectorsFit(const CgSystem& s, const CompiledSystem& c) {
    return c.usable && c.a.rows == s.A.rows && IndicesBelow(s.b, c.a.rows) && IndicesBelow(s.x, c.a.rows);
}

} // namespace

void SolvePcgBlocked(CgSystem& s, const CompiledSystem& c, WorkerPool* pool) {
    if (VectorsFit(s, c) && PcgKernel(s, c, pool)) return;
    SolvePcgReference(s);
}

void SolveCgBlocked(CgSystem& s, const CompiledSystem& c, WorkerPool* pool) {
    if (VectorsFit(s, c) && CgKernel(s, c, pool)) return;
    SolveCgReference(s);
}

} // namespace fw
