// The analytic field of a uniformly magnetised cuboid in the surface-charge model
// (Akoun and Yonnet, "3D analytical calculation of the forces exerted between two
// cuboidal magnets", IEEE Trans. Magn. 20 (1984) 1962-1964; written out in many
// texts on permanent magnets, e.g. Furlani, "Permanent Magnet and Electromechanical
// Devices", 2001).
//
// A face is a rectangle x' in [-p, p], y' in [-q, q] of the plane z' = w0 (local axes
// cyclic: normal axis k, then k+1, k+2) carrying the charge sigma = M . n (tesla).
// With U = x_i - x, V = y_j - y, W = w0 - z, R = sqrt(U² + V² + W²), e_i = -1, +1 for
// the lower and upper limits, its field is
//   Bx = sigma/(4π) Σ_ij e_i e_j ln(V + R)
//   By = sigma/(4π) Σ_ij e_i e_j ln(U + R)
//   Bz = -sigma/(4π) Σ_ij e_i e_j atan(U V / (W R)).
// The cuboid's field is the sum over its six faces. This is μ0 H of the charges, so
// inside the magnet it is the formula without the +J term of B. Logarithms of
// V + R with V < 0 are taken as ln((U² + W²) / (R - V)), the same number without the
// cancellation; everything is evaluated in long double.
#pragma once

#include <cmath>

#include "common/vec3.h"

namespace fw::bench {

struct LVec {
    long double c[3] = {0, 0, 0};
};

inline long double StableLogPlus(long double V, long double R, long double perp2) {
    return V >= 0 ? std::log(V + R) : std::log(perp2 / (R - V));
}

// Field (local frame) at local point (x, y, z) of the charged rectangle at height w0.
inline LVec RectangleField(long double p, long double q, long double w0, long double sigma, long double x,
                           long double y, long double z) {
    const long double c4 = 1.0L / (4.0L * 3.14159265358979323846264338327950288L);
    LVec B;
    const long double W = w0 - z;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const long double ei = i ? 1 : -1, ej = j ? 1 : -1;
            const long double U = (i ? p : -p) - x, V = (j ? q : -q) - y;
            const long double R = std::sqrt(U * U + V * V + W * W);
            B.c[0] += ei * ej * StableLogPlus(V, R, U * U + W * W);
            B.c[1] += ei * ej * StableLogPlus(U, R, V * V + W * W);
            B.c[2] -= ei * ej * std::atan(U * V / (W * R));
        }
    }
    for (long double& v : B.c) v *= sigma * c4;
    return B;
}

// μ0 H (tesla) at P of the cuboid with half-sides h centred at the origin, M in tesla.
inline Vec3 CuboidChargeField(const Vec3& h, const Vec3& M, const Vec3& P) {
    const long double half[3] = {h.x, h.y, h.z}, m[3] = {M.x, M.y, M.z}, p[3] = {P.x, P.y, P.z};
    long double B[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            const long double sign = side ? 1 : -1;
            const LVec f =
                RectangleField(half[k1], half[k2], sign * half[k], sign * m[k], p[k1], p[k2], p[k]);
            B[k1] += f.c[0];
            B[k2] += f.c[1];
            B[k] += f.c[2];
        }
    }
    return {static_cast<double>(B[0]), static_cast<double>(B[1]), static_cast<double>(B[2])};
}

} // namespace fw::bench
