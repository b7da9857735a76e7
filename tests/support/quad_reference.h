// A reference for the charge-sheet field: the right-triangle decomposition of a sheet
// (two right triangles a-f-apex and b-f-apex, each integrated in closed form) evaluated
// term by term in 113-bit floating point, so that its cancellations do not matter.
// Test-only; written out step by step, with its own square root, logarithm and
// arc tangent (libquadmath is not linked).
#pragma once

#include <cmath>

#include "common/vec3.h"

namespace fw::testref {

using Q = __float128;

// Constants as sums of two doubles (106 bits, far below the field's rounding).
inline Q Ln2() {
    return Q(0.6931471805599453) + Q(2.3190468138462996e-17);
}
inline Q Pi() {
    return Q(3.141592653589793) + Q(1.2246467991473532e-16);
}

inline Q QAbs(Q x) {
    return x < 0 ? -x : x;
}

inline Q QSqrt(Q x) {
    if (x == 0) return 0;
    if (x < 0 || x != x) return Q(NAN);
    Q y = std::sqrt(static_cast<double>(x));
    for (int i = 0; i < 3; ++i) y = (y + x / y) / 2;
    return y;
}

inline Q QLog(Q x) {
    if (x != x || x < 0) return Q(NAN);
    if (x == 0) return Q(-INFINITY);
    // x = 2^k m with m in [sqrt(1/2), sqrt(2)); log m = 2 atanh((m - 1) / (m + 1)).
    int k = std::ilogb(static_cast<double>(x));
    Q m = x / Q(std::ldexp(1.0, k));
    while (m > Q(1.4142135623730951)) m /= 2, ++k;
    while (m < Q(0.7071067811865476)) m *= 2, --k;
    const Q s = (m - 1) / (m + 1), s2 = s * s;
    Q term = s, sum = 0;
    for (int n = 1; n < 200; n += 2) {
        sum += term / n;
        term *= s2;
        if (QAbs(term) < Q(1e-40)) break;
    }
    return 2 * sum + Q(k) * Ln2();
}

// atan of t in [0, 1]: three angle halvings, then the series.
inline Q QAtanUnit(Q t) {
    for (int i = 0; i < 3; ++i) t = t / (1 + QSqrt(1 + t * t));
    const Q t2 = t * t;
    Q term = t, sum = 0;
    for (int n = 1; n < 200; n += 2) {
        sum += term / n;
        term *= -t2;
        if (QAbs(term) < Q(1e-40)) break;
    }
    return 8 * sum;
}

inline Q QAtan2(Q y, Q x) {
    if (x != x || y != y) return Q(NAN);
    const Q ay = QAbs(y), ax = QAbs(x);
    if (ay == 0 && ax == 0) return 0;
    Q a = ay <= ax ? QAtanUnit(ay / ax) : Pi() / 2 - QAtanUnit(ax / ay);
    if (x < 0) a = Pi() - a;
    return y < 0 ? -a : a;
}

struct QVec {
    Q x, y, z;
};

// Field per unit charge of the right triangle (0,0,0), (a,0,0), (a,0,b) at (x, y, z);
// g = 1/sqrt(a² + b²), d = sqrt(b²/a² + 1).
inline QVec RightTriangleKernel(Q a, Q b, Q g, Q d, Q x, Q y, Q z) {
    const Q c4 = 1 / (4 * Pi()), c2 = 1 / (2 * Pi());
    const Q r = QSqrt(x * x + y * y + z * z);
    const Q m = QSqrt((a - x) * (a - x) + y * y + z * z);
    const Q q = QSqrt((a - x) * (a - x) + y * y + (b - z) * (b - z));
    const Q T = QLog(r - g * (a * x + b * z));
    const Q V = QLog(g * (a * (a - x) + b * (b - z)) + q);
    const Q Lx = QAbs(m - z) > Q(1e-8) ? QLog((q + b - z) / (m - z)) : Q(0);
    const Q Lz = QAbs(m + a - x) > Q(1e-8) ? QLog((r - x) / (m + a - x)) : Q(0);
    QVec K{c4 * (b * g * (T - V) + Lx), 0, c4 * (a * g * (V - T) + Lz)};
    if (QAbs(y) > Q(1e-8)) {
        const Q k = b / a, Qd = 1 / (d * d);
        const Q p0 = -Qd * (x + k * z);
        const Q q0 = QSqrt(Qd * r * r - p0 * p0);
        const Q R0 = -k * q0, S0 = q0 * d, Z2 = z + k * p0;
        const Q t0 = p0 / q0, t1 = (p0 + a) / q0;
        const Q w0 = QSqrt(S0 * S0 - R0 * R0 - Z2 * Z2), G0 = S0 + R0;
        const Q f0 = (Z2 + G0 * (t0 + QSqrt(t0 * t0 + 1))) / w0;
        const Q f1 = (Z2 + G0 * (t1 + QSqrt(t1 * t1 + 1))) / w0;
        const Q th1 = QAtan2(f1 - f0, 1 + f0 * f1);
        const Q al = (r + x + z) / y, be = (m + z + x - a) / y;
        const Q th2 = QAtan2(be - al, 1 + al * be);
        K.y = c2 * (th2 + th1 * y / (w0 * d));
    }
    return K;
}

// Field (tesla) of the triangle a, b, apex (ab its longest side) with charge sigma,
// everything derived afresh in 113 bits.
inline Vec3 ReferenceSheetField(const Vec3& A, const Vec3& B, const Vec3& C, double sigma, const Vec3& P) {
    auto sub = [](const Vec3& p, const Vec3& q) { return QVec{Q(p.x) - q.x, Q(p.y) - q.y, Q(p.z) - q.z}; };
    auto dot = [](const QVec& p, const QVec& q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
    const QVec e = sub(B, A), w = sub(C, A), D = sub(P, A);
    const Q L = QSqrt(dot(e, e));
    const Q tA = dot(e, w) / L;
    const QVec u{e.x / L, e.y / L, e.z / L};
    QVec hv{w.x - tA * u.x, w.y - tA * u.y, w.z - tA * u.z};
    const Q h = QSqrt(dot(hv, hv));
    const QVec v{hv.x / h, hv.y / h, hv.z / h};
    const QVec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const Q tB = L - tA;
    const Q gA = 1 / QSqrt(tA * tA + h * h), gB = 1 / QSqrt(tB * tB + h * h);
    const Q dA = QSqrt(h * h / (tA * tA) + 1), dB = QSqrt(h * h / (tB * tB) + 1);
    const Q s = dot(D, u), t = dot(D, v), z = dot(D, n);
    const QVec R1 = RightTriangleKernel(tA, h, gA, dA, s, z, t);
    const QVec R2 = RightTriangleKernel(tB, h, gB, dB, L - s, -z, t);
    const Q Fx = R1.x - R2.x, Fy = R1.y - R2.y, Fz = R1.z + R2.z;
    const Q sg = sigma;
    return {static_cast<double>(sg * (Fx * u.x + Fy * n.x + Fz * v.x)),
            static_cast<double>(sg * (Fx * u.y + Fy * n.y + Fz * v.y)),
            static_cast<double>(sg * (Fx * u.z + Fy * n.z + Fz * v.z))};
}

} // namespace fw::testref
