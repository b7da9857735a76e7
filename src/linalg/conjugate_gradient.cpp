// The conjugate-gradient methods: preconditioned (SolvePcg) and plain (SolveCg), each as a compressed
// in-place kernel and as the record-form reference it hands over to when a value is not finite.
//
// Why the hand-over keeps the results exact: the record form distinguishes an unstored entry from a
// stored zero, the dense kernels do not. The two differ only where a product meets a value that is not
// finite (0 * inf, 0 * NaN, a non-finite step factor times an unstored entry); with finite values every
// operation (Add, Scale, Dot, Multiply, MatrixTimesVector) gives bit for bit the same numbers, summed in
// the same order. The kernel checks every scalar it forms: a finite p.q proves p and q finite, a finite
// r.z proves r and z finite, and the step factors are checked themselves. At the first value that is
// not finite the kernel gives up and the reference solves the system from the start.
//
// A step factor 0/0 (p or r exactly zero, as for a right-hand side that is zero everywhere) is taken
// as 0: it then changes nothing, also where the zero vector stores zeros, instead of writing NaN there.
#include <cmath>
#include <vector>

#include "linalg/solvers.h"

namespace fw {

namespace {

bool Continue(const CgSystem& s) {
    return !s.continueFlag || s.continueFlag->load(std::memory_order_relaxed);
}

bool Finite(double v) {
    return std::isfinite(v);
}

double StepFactor(double num, double den) {
    return num == 0 && den == 0 ? 0.0 : num / den;
}

bool IndicesBelow(const SparseVector& v, std::uint32_t n) {
    return v.indices.empty() || v.indices.back() < n;
}

// The kernels need a square matrix, and vectors and a preconditioner that fit it.
bool FitsKernels(const CgSystem& s, bool withPreconditioner) {
    const std::uint32_t n = s.A.rows;
    if (s.A.columns != n) return false;
    for (const SparseVector& r : s.A.row)
        if (!IndicesBelow(r, n)) return false;
    if (!withPreconditioner) return true;
    if (s.kind == kDiagonalPreconditioner) return IndicesBelow(s.invDiag, n);
    if (s.kind == kCholeskyPreconditioner) return s.factor.rows == n && IndicesBelow(s.invDiag, n);
    return true;
}

bool VectorsFit(const CgSystem& s, const CompiledSystem& c) {
    return c.usable && c.a.rows == s.A.rows && IndicesBelow(s.b, c.a.rows) && IndicesBelow(s.x, c.a.rows);
}

// z = M^-1 r on dense arrays, as ApplyPreconditioner does it on records.
void Precondition(const CompiledSystem& c, const std::vector<double>& r, std::vector<double>& z) {
    const std::size_t n = r.size();
    if (c.kind == kDiagonalPreconditioner) {
        for (std::size_t i = 0; i < n; ++i) z[i] = c.diagonal[i] * r[i];
    } else if (c.kind == kCholeskyPreconditioner) {
        ApplySweeps(c.sweeps, r.data(), z.data());
    } else {
        z = r;
    }
}

// False (and the system untouched) when a value that is not finite turns up.
bool PcgKernel(CgSystem& s, const CompiledSystem& c) {
    s.stalled = false;
    const std::uint32_t n = s.A.rows;
    const CompressedMatrix& a = c.a;
    const std::vector<double> b = ToDense(s.b, n);
    std::vector<double> x = ToDense(s.x, n), r(n), z(n), p(n), q(n);
    const double tol2 = s.tolerance * s.tolerance;

    // r = b - A x; z = M^-1 r; rho = r.z; stop = rho tol^2; p = z.
    MultiplyDense(a, x.data(), q.data());
    for (std::uint32_t i = 0; i < n; ++i) r[i] = b[i] - q[i];
    Precondition(c, r, z);
    double rho = DenseDot(r.data(), z.data(), n);
    if (!Finite(rho)) return false;
    const double stop = rho * tol2;
    p = z;
    int k = 0;
    do {
        // q = A p; alpha = rho / (p.q); x = x + alpha p.
        const double pq = MultiplyDenseDot(a, p.data(), q.data(), p.data());
        const double alpha = StepFactor(rho, pq);
        if (!Finite(pq) || !Finite(alpha)) return false;
        if (k % 50 == 0) {
            // Fresh residual r = b - A x (z serves as the scratch for A x).
            for (std::uint32_t i = 0; i < n; ++i) x[i] = x[i] + alpha * p[i];
            MultiplyDense(a, x.data(), z.data());
            for (std::uint32_t i = 0; i < n; ++i) r[i] = b[i] - z[i];
        } else {
            // r = r - alpha q.
            for (std::uint32_t i = 0; i < n; ++i) {
                x[i] = x[i] + alpha * p[i];
                r[i] = r[i] - alpha * q[i];
            }
        }
        // z = M^-1 r; rho = r.z; p = z + (rho / rhoOld) p.
        Precondition(c, r, z);
        const double rhoOld = rho;
        rho = DenseDot(r.data(), z.data(), n);
        const double beta = StepFactor(rho, rhoOld);
        if (!Finite(rho) || !Finite(beta)) return false;
        for (std::uint32_t i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
        ++k;
    } while (Continue(s) && rho > stop && !AtIterationBound(s, k));
    s.x = FromDense(n, x);
    s.iterations = k;
    return true;
}

bool CgKernel(CgSystem& s, const CompiledSystem& c) {
    s.stalled = false;
    const std::uint32_t n = s.A.rows;
    const CompressedMatrix& a = c.a;
    const std::vector<double> b = ToDense(s.b, n);
    std::vector<double> x = ToDense(s.x, n), r(n), p(n), q(n);
    const double tol2 = s.tolerance * s.tolerance;

    // r = b - A x; p = r; d = r.r; e = d.
    MultiplyDense(a, x.data(), q.data());
    for (std::uint32_t i = 0; i < n; ++i) r[i] = b[i] - q[i];
    p = r;
    const double d = DenseDot(r.data(), r.data(), n);
    if (!Finite(d)) return false;
    double e = d;
    int k = 0;
    for (;;) {
        // q = A p; g = p.q; x = x + (e/g) p; r = r - (e/g) q; o = r.r; p = r + (o/e) p.
        const double g = MultiplyDenseDot(a, p.data(), q.data(), p.data());
        const double step = StepFactor(e, g);
        if (!Finite(g) || !Finite(step)) return false;
        Extended rr = 0; // o = r.r, summed as the new r is made
        for (std::uint32_t i = 0; i < n; ++i) {
            x[i] = x[i] + step * p[i];
            const double ri = r[i] - step * q[i];
            r[i] = ri;
            rr += static_cast<Extended>(ri) * ri;
        }
        const double o = static_cast<double>(rr);
        const double beta = StepFactor(o, e);
        if (!Finite(o) || !Finite(beta)) return false;
        for (std::uint32_t i = 0; i < n; ++i) p[i] = r[i] + beta * p[i];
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

} // namespace

void SolvePcgReference(CgSystem& s) {
    s.stalled = false;
    const double tol2 = s.tolerance * s.tolerance;
    SparseVector r = Subtract(s.b, MatrixTimesVector(s.A, s.x));
    SparseVector z = ApplyPreconditioner(s, r);
    double rho = Dot(r, z);
    const double stop = rho * tol2;
    SparseVector p = z;
    int k = 0;
    for (;;) {
        SparseVector q = MatrixTimesVector(s.A, p);
        const double alpha = StepFactor(rho, Dot(p, q));
        s.x = Add(s.x, Scale(alpha, p));
        if (k % 50 == 0)
            r = Subtract(s.b, MatrixTimesVector(s.A, s.x));
        else
            r = Subtract(r, Scale(alpha, q));
        z = ApplyPreconditioner(s, r);
        const double rhoOld = rho;
        rho = Dot(r, z);
        p = Add(z, Scale(StepFactor(rho, rhoOld), p));
        ++k;
        // Ends on convergence, on the continue flag, and (unlike a bare "rho <= stop") on a NaN rho,
        // which could never converge.
        if (!Continue(s) || !(rho > stop) || AtIterationBound(s, k)) break;
    }
    s.iterations = k;
}

void SolveCgReference(CgSystem& s) {
    s.stalled = false;
    const double tol2 = s.tolerance * s.tolerance;
    SparseVector r = Subtract(s.b, MatrixTimesVector(s.A, s.x));
    SparseVector p = r;
    const double d = Dot(r, r);
    double e = d;
    int k = 0;
    for (;;) {
        SparseVector q = MatrixTimesVector(s.A, p);
        const double g = Dot(p, q);
        s.x = Add(s.x, Scale(StepFactor(e, g), p));
        r = Subtract(r, Scale(StepFactor(e, g), q));
        const double o = Dot(r, r);
        p = Add(r, Scale(StepFactor(o, e), p));
        ++k;
        if (!Continue(s)) break;
        e = o;
        if (!(e > d * tol2)) break; // also ends on a NaN e
        if (AtIterationBound(s, k)) break;
    }
    s.iterations = k;
}

CompiledSystem CompileSystem(const CgSystem& s, bool withPreconditioner, bool wholeLevels) {
    CompiledSystem c;
    if (!FitsKernels(s, withPreconditioner)) return c;
    c.usable = true;
    c.kind = withPreconditioner ? s.kind : -1;
    c.a = Compress(s.A);
    if (!withPreconditioner) return c;
    if (s.kind == kDiagonalPreconditioner)
        c.diagonal = ToDense(s.invDiag, s.A.rows);
    else if (s.kind == kCholeskyPreconditioner)
        c.sweeps = SplitFactor(s.factor, s.invDiag, wholeLevels);
    return c;
}

void SolvePcg(CgSystem& s, const CompiledSystem& c) {
    if (VectorsFit(s, c) && PcgKernel(s, c)) return;
    SolvePcgReference(s);
}

void SolveCg(CgSystem& s, const CompiledSystem& c) {
    if (VectorsFit(s, c) && CgKernel(s, c)) return;
    SolveCgReference(s);
}

void SolvePcg(CgSystem& s) {
    SolvePcg(s, CompileSystem(s));
}

void SolveCg(CgSystem& s) {
    SolveCg(s, CompileSystem(s, false));
}

} // namespace fw
