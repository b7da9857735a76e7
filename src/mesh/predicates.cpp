// Exact stages of Orient3d and InSphere in floating-point expansion arithmetic (Shewchuk, "Adaptive
// Precision Floating-Point Arithmetic and Fast Robust Geometric Predicates"), and the predicate constants.
#include "mesh/predicates.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#if defined(__i386__) && !defined(__SSE2_MATH__) && defined(__linux__)
#include <fpu_control.h>
#endif

namespace fw {

double Epsilon = 0x1p-53;
double Orient3dErrorBoundA = (7.0 + 56.0 * 0x1p-53) * 0x1p-53;
double InSphereErrorBoundA = (16.0 + 224.0 * 0x1p-53) * 0x1p-53;

namespace {
std::atomic<std::uint64_t> exactOrientCount{0};
std::atomic<std::uint64_t> exactInSphereCount{0};
} // namespace

void detail::CountExactOrient() {
    exactOrientCount.fetch_add(1, std::memory_order_relaxed);
}
void detail::CountExactInSphere() {
    exactInSphereCount.fetch_add(1, std::memory_order_relaxed);
}
std::uint64_t ExactOrientCount() {
    return exactOrientCount.load(std::memory_order_relaxed);
}
std::uint64_t ExactInSphereCount() {
    return exactInSphereCount.load(std::memory_order_relaxed);
}
void ResetExactCounts() {
    exactOrientCount.store(0, std::memory_order_relaxed);
    exactInSphereCount.store(0, std::memory_order_relaxed);
}

void SetDoublePrecision() {
#if defined(__i386__) && !defined(__SSE2_MATH__) && defined(__linux__)
    fpu_control_t cw;
    _FPU_GETCW(cw);
    cw = (cw & ~(_FPU_EXTENDED | _FPU_SINGLE | _FPU_RC_ZERO | _FPU_RC_UP | _FPU_RC_DOWN)) | _FPU_DOUBLE |
         _FPU_RC_NEAREST;
    _FPU_SETCW(cw);
#endif
}

void InitExact() {
    SetDoublePrecision();
    volatile double e = 1.0;
    volatile double sum;
    do {
        e = e * 0.5;
        sum = 1.0 + e;
    } while (sum != 1.0);
    Epsilon = e;
    Orient3dErrorBoundA = (7.0 + 56.0 * Epsilon) * Epsilon;
    InSphereErrorBoundA = (16.0 + 224.0 * Epsilon) * Epsilon;
}

namespace {

// ---- Scratch memory for the expansions of one exact evaluation (per thread, reused between calls). ----

class Scratch {
  public:
    struct Mark {
        std::size_t chunk, used;
    };
    double* take(std::size_t n) {
        while (chunk_ < chunks_.size() && used_ + n > sizes_[chunk_]) {
            ++chunk_;
            used_ = 0;
        }
        if (chunk_ == chunks_.size()) {
            std::size_t size = std::max<std::size_t>(n, 1 << 14);
            chunks_.push_back(std::make_unique<double[]>(size));
            sizes_.push_back(size);
            used_ = 0;
        }
        double* p = chunks_[chunk_].get() + used_;
        used_ += n;
        return p;
    }
    Mark mark() const { return {chunk_, used_}; }
    void release(Mark m) {
        chunk_ = m.chunk;
        used_ = m.used;
    }

  private:
    std::vector<std::unique_ptr<double[]>> chunks_;
    std::vector<std::size_t> sizes_;
    std::size_t chunk_ = 0, used_ = 0;
};

thread_local Scratch scratch;

struct ScratchScope {
    Scratch::Mark mark = scratch.mark();
    ~ScratchScope() { scratch.release(mark); }
};

// An expansion: components in increasing order of magnitude, nonoverlapping, no zero components;
// its exact value is the sum of the components (zero when it has none).
struct Expansion {
    const double* c = nullptr;
    int n = 0;
};

// ---- Error-free transformations. ----

inline void FastTwoSum(double a, double b, double& x, double& y) { // requires |a| >= |b|
    x = a + b;
    double bvirt = x - a;
    y = b - bvirt;
}

inline void TwoSum(double a, double b, double& x, double& y) {
    x = a + b;
    double bvirt = x - a;
    double avirt = x - bvirt;
    double bround = b - bvirt;
    double around = a - avirt;
    y = around + bround;
}

inline void TwoDiff(double a, double b, double& x, double& y) {
    x = a - b;
    double bvirt = a - x;
    double avirt = x + bvirt;
    double bround = bvirt - b;
    double around = a - avirt;
    y = around + bround;
}

inline void Split(double a, double& hi, double& lo) {
    double c = Splitter * a;
    double abig = c - a;
    hi = c - abig;
    lo = a - hi;
}

inline void TwoProduct(double a, double b, double& x, double& y) {
    x = a * b;
    double ahi, alo, bhi, blo;
    Split(a, ahi, alo);
    Split(b, bhi, blo);
    double err1 = x - (ahi * bhi);
    double err2 = err1 - (alo * bhi);
    double err3 = err2 - (ahi * blo);
    y = (alo * blo) - err3;
}

inline void Square(double a, double& x, double& y) {
    x = a * a;
    double ahi, alo;
    Split(a, ahi, alo);
    double err1 = x - (ahi * ahi);
    double err3 = err1 - ((ahi + ahi) * alo);
    y = (alo * alo) - err3;
}

// A two-component result (x the rounded value, y its round-off) as an expansion, zeros removed.
Expansion Pair(double x, double y) {
    double* h = scratch.take(2);
    int n = 0;
    if (y != 0.0) h[n++] = y;
    if (x != 0.0) h[n++] = x;
    return {h, n};
}

// ---- Expansion operations (zero elimination after each). ----

// Linear-Expansion-Sum: the components of e and f merged by increasing magnitude, then summed with
// Fast-Two-Sum / Two-Sum, keeping every non-zero round-off.
Expansion Sum(Expansion e, Expansion f) {
    if (e.n == 0) return f;
    if (f.n == 0) return e;
    const int m = e.n + f.n;
    double* g = scratch.take(static_cast<std::size_t>(m));
    {
        int i = 0, j = 0, k = 0;
        while (i < e.n && j < f.n) {
            // Take from e when |e_i| < |f_j| (the test of Shewchuk's merge: (f > e) == (f > -e)).
            if ((f.c[j] > e.c[i]) == (f.c[j] > -e.c[i]))
                g[k++] = e.c[i++];
            else
                g[k++] = f.c[j++];
        }
        while (i < e.n) g[k++] = e.c[i++];
        while (j < f.n) g[k++] = f.c[j++];
    }
    double* h = scratch.take(static_cast<std::size_t>(m));
    int hn = 0;
    double Q, q;
    FastTwoSum(g[1], g[0], Q, q);
    for (int i = 2; i < m; ++i) {
        double R, hh, Qnew;
        FastTwoSum(g[i], q, R, hh);
        TwoSum(Q, R, Qnew, q);
        Q = Qnew;
        if (hh != 0.0) h[hn++] = hh;
    }
    if (q != 0.0) h[hn++] = q;
    if (Q != 0.0) h[hn++] = Q;
    return {h, hn};
}

Expansion Negate(Expansion e) {
    double* h = scratch.take(static_cast<std::size_t>(e.n));
    for (int i = 0; i < e.n; ++i) h[i] = -e.c[i];
    return {h, e.n};
}

Expansion Difference(Expansion e, Expansion f) {
    return Sum(e, Negate(f));
}

// Scale-Expansion: e times the double b.
Expansion Scale(Expansion e, double b) {
    if (e.n == 0 || b == 0.0) return {};
    double* h = scratch.take(2 * static_cast<std::size_t>(e.n));
    int hn = 0;
    double Q, hh;
    TwoProduct(e.c[0], b, Q, hh);
    if (hh != 0.0) h[hn++] = hh;
    for (int i = 1; i < e.n; ++i) {
        double p1, p0, sum;
        TwoProduct(e.c[i], b, p1, p0);
        TwoSum(Q, p0, sum, hh);
        if (hh != 0.0) h[hn++] = hh;
        FastTwoSum(p1, sum, Q, hh);
        if (hh != 0.0) h[hn++] = hh;
    }
    if (Q != 0.0) h[hn++] = Q;
    return {h, hn};
}

// Expansion product: the longer factor scaled by each component of the shorter, the partial products summed.
Expansion Product(Expansion e, Expansion f) {
    if (e.n < f.n) std::swap(e, f);
    if (f.n == 0) return {};
    Expansion acc = Scale(e, f.c[0]);
    for (int j = 1; j < f.n; ++j) acc = Sum(acc, Scale(e, f.c[j]));
    return acc;
}

// The value of an expansion, rounded correctly to the nearest double (ties to even). The components are
// added from the largest down until an addition is inexact; the rest can then only decide a tie. Being a
// function of the exact value alone, it gives equal magnitudes for determinants that differ only in sign
// however they were computed.
double Estimate(Expansion e) {
    int n = e.n;
    if (n == 0) return 0.0;
    double hi = e.c[--n], lo = 0.0;
    while (n > 0) {
        const double x = hi, y = e.c[--n];
        hi = x + y;
        const double yr = hi - x;
        lo = y - yr;
        if (lo != 0.0) break;
    }
    // hi + lo is exact; a half-way lo is resolved by the sign of the components below it.
    if (n > 0 && ((lo < 0.0 && e.c[n - 1] < 0.0) || (lo > 0.0 && e.c[n - 1] > 0.0))) {
        const double y = lo * 2.0, x = hi + y, yr = x - hi;
        if (y == yr) hi = x;
    }
    return hi;
}

Expansion Diff(double a, double b) {
    double x, y;
    TwoDiff(a, b, x, y);
    return Pair(x, y);
}

// The exact determinant of the rows a-d, b-d, c-d, expanded along the first column:
// adx (bdy cdz - bdz cdy) - ady (bdx cdz - bdz cdx) + adz (bdx cdy - bdy cdx).
Expansion Orient3dExpansion(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    Expansion adx = Diff(a.x, d.x), ady = Diff(a.y, d.y), adz = Diff(a.z, d.z);
    Expansion bdx = Diff(b.x, d.x), bdy = Diff(b.y, d.y), bdz = Diff(b.z, d.z);
    Expansion cdx = Diff(c.x, d.x), cdy = Diff(c.y, d.y), cdz = Diff(c.z, d.z);
    Expansion myz = Difference(Product(bdy, cdz), Product(bdz, cdy));
    Expansion mxz = Difference(Product(bdx, cdz), Product(bdz, cdx));
    Expansion mxy = Difference(Product(bdx, cdy), Product(bdy, cdx));
    return Sum(Difference(Product(myz, adx), Product(mxz, ady)), Product(mxy, adz));
}

// |p - e|^2 exactly: each coordinate difference hi + lo squared as hi^2 + 2 hi lo + lo^2.
Expansion LiftExpansion(const Vec3& p, const Vec3& e) {
    Expansion total;
    for (int k = 0; k < 3; ++k) {
        double hi, lo;
        TwoDiff(p[k], e[k], hi, lo);
        double x, y;
        Square(hi, x, y);
        Expansion s = Pair(x, y);
        if (lo != 0.0) {
            TwoProduct(hi, lo, x, y);
            s = Sum(s, Pair(2.0 * x, 2.0 * y));
            Square(lo, x, y);
            s = Sum(s, Pair(x, y));
        }
        total = Sum(total, s);
    }
    return total;
}

} // namespace

double Orient3dExact(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    SetDoublePrecision();
    ScratchScope scope;
    return Estimate(Orient3dExpansion(a, b, c, d));
}

double InSphereExact(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& e) {
    SetDoublePrecision();
    ScratchScope scope;
    Expansion la = LiftExpansion(a, e), lb = LiftExpansion(b, e);
    Expansion lc = LiftExpansion(c, e), ld = LiftExpansion(d, e);
    Expansion obcd = Orient3dExpansion(b, c, d, e), oacd = Orient3dExpansion(a, c, d, e);
    Expansion oabd = Orient3dExpansion(a, b, d, e), oabc = Orient3dExpansion(a, b, c, e);
    Expansion t = Difference(Product(lb, oacd), Product(lc, oabd));
    t = Sum(t, Product(ld, oabc));
    t = Difference(t, Product(la, obcd));
    return Estimate(t);
}

} // namespace fw
