// Independent references for the solver's physics checks.
//
// Uniformly magnetised cuboid: B = mu0 H of its surface charges (the closed-form charge-sheet field)
// plus mu0 M inside.
//
// Current bar in a grounded box: the Dirichlet problem -lap A_z = mu0 J chi(bar) in the box
// [-L, L]^3 with A_z = 0 on its sides has the series solution
//   A_z = sum over odd l, m, n of c_lmn cos(l k x) cos(m k y) cos(n k z),   k = pi / (2 L),
//   c_lmn = mu0 J s_l(bx) s_m(by) s_n(bz) / (k^2 (l^2 + m^2 + n^2)),
//   s_l(b) = 4 sin(l k b) / (l pi)   (the cosine coefficient of the indicator of [-b, b]),
// and B = (dA_z/dy, -dA_z/dx, 0). Lengths in metres, J in A/m^2, B in tesla.
#pragma once

#include <cmath>
#include <vector>

#include "charge/charge_polygons.h"
#include "charge/charge_sheet.h"
#include "common/vec3.h"

namespace fw::test {

inline Vec3 CubeMagnetField(double a, const Vec3& Mt, const Vec3& X) {
    ChargeSheetList sheets;
    AppendChargeHexahedron(sheets, Mt, BoxCorners(Vec3(), Vec3(a, a, a)), 1);
    Vec3 B = SheetsField(sheets, X, 0, false, Reporter{});
    if (std::fabs(X.x) < a && std::fabs(X.y) < a && std::fabs(X.z) < a) B += Mt;
    return B;
}

// modes: the number of odd modes per axis.
inline Vec3 BoxBarCurrentField(double L, const Vec3& bar, double J, const Vec3& X, int modes = 400) {
    const long double pi = 3.14159265358979323846264338327950288L;
    const long double k = pi / (2 * L);
    const long double mu0 = 1.2566370614e-6L;
    std::vector<long double> cx(modes), sx(modes), cy(modes), sy(modes), cz(modes), q(modes);
    for (int i = 0; i < modes; ++i) {
        const long double l = 2 * i + 1;
        const long double s1 = 4 * std::sin(l * k * bar.x) / (l * pi), s2 = 4 * std::sin(l * k * bar.y) / (l * pi);
        const long double s3 = 4 * std::sin(l * k * bar.z) / (l * pi);
        cx[i] = s1 * std::cos(l * k * X.x);
        sx[i] = -s1 * l * k * std::sin(l * k * X.x); // d/dx
        cy[i] = s2 * std::cos(l * k * X.y);
        sy[i] = -s2 * l * k * std::sin(l * k * X.y);
        cz[i] = s3 * std::cos(l * k * X.z);
        q[i] = l * l;
    }
    long double dy = 0, dx = 0;
    for (int i = 0; i < modes; ++i)
        for (int j = 0; j < modes; ++j) {
            long double inner = 0;
            for (int m = 0; m < modes; ++m) inner += cz[m] / (q[i] + q[j] + q[m]);
            dy += cx[i] * sy[j] * inner;
            dx += sx[i] * cy[j] * inner;
        }
    const long double c = mu0 * J / (k * k);
    return {static_cast<double>(c * dy), static_cast<double>(-c * dx), 0.0};
}

} // namespace fw::test
