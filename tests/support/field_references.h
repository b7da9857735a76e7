// Independent references for the solver's physics checks.
//
// Uniformly magnetised cuboid: B = mu0 H of its surface charges (the closed-form charge-sheet field)
// plus mu0 M inside.
//
// Uniformly magnetised prism on a regular polygon, on its axis: the charges of its pole faces seen through
// their solid angles (below).
//
// Current bar in a grounded box: the Dirichlet problem -lap A_z = mu0 J chi(bar) in the box
// [-L, L]^3 with A_z = 0 on its sides has the series solution
//   A_z = sum over odd l, m, n of c_lmn cos(l k x) cos(m k y) cos(n k z),   k = pi / (2 L),
//   c_lmn = mu0 J s_l(bx) s_m(by) s_n(bz) / (k^2 (l^2 + m^2 + n^2)),
//   s_l(b) = 4 sin(l k b) / (l pi)   (the cosine coefficient of the indicator of [-b, b]),
// and B = (dA_z/dy, -dA_z/dx, 0). Lengths in metres, J in A/m^2, B in tesla. BoxBarCurrentFieldSummedInZ
// sums the same series over n in closed form, which leaves only the x and y modes truncated.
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

// The solid angle of a regular polygon of n corners on the circle of radius r (z = 0, centred on the
// axis) seen from (0, 0, h), signed with h: n triangles (centre, corner, next corner), each by the
// formula of Van Oosterom and Strackee, tan(omega / 2) = |a . b x c| / (abc + (a.b) c + (a.c) b + (b.c) a).
inline double PolygonSolidAngle(double r, int n, double h) {
    if (h == 0) return 0;
    const double pi = 3.14159265358979323846;
    const Vec3 a(0, 0, -std::fabs(h));
    const Vec3 b = a + Vec3(r, 0, 0);
    const Vec3 c = a + Vec3(r * std::cos(2 * pi / n), r * std::sin(2 * pi / n), 0);
    const double la = Length(a), lb = Length(b), lc = Length(c);
    const double triple = std::fabs(Dot(a, Cross(b, c)));
    const double omega =
        2 * std::atan2(triple, la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la);
    return h > 0 ? n * omega : -n * omega;
}

// Bz on the axis of the uniformly magnetised prism (Br along z): the pole faces carry the charges +-M,
// each giving mu0 H = (Br / 4 pi) x its signed solid angle, and mu0 M is added inside. For a round
// cylinder this is (Br/2)[(z+L/2)/sqrt(R^2+(z+L/2)^2) - (z-L/2)/sqrt(R^2+(z-L/2)^2)].
inline double PrismAxisField(double r, int n, double halfLength, double Br, double z) {
    const double pi = 3.14159265358979323846;
    double b =
        Br / (4 * pi) * (PolygonSolidAngle(r, n, z - halfLength) - PolygonSolidAngle(r, n, z + halfLength));
    if (std::fabs(z) < halfLength) b += Br;
    return b;
}

// The series above with the sum over n done in closed form. For each (l, m), with q = l^2 + m^2,
//   sum_n s_n(bz) cos(n k z) / (q + n^2) = k^2 u(z),   -u'' + kappa^2 u = chi(|z| < bz) on [-L, L],
// u(-L) = u(L) = 0, kappa = k sqrt(q) (the cosine series of u over odd n is the sum term by term), and
//   |z| < bz:  u = (1 - cosh(kappa (L - bz)) cosh(kappa z) / cosh(kappa L)) / kappa^2,
//   |z| > bz:  u = sinh(kappa bz) sinh(kappa (L - |z|)) / (kappa^2 cosh(kappa L)),
// written with decaying exponentials only. So A_z = mu0 J sum_lm s_l s_m cos(l k x) cos(m k y) u_lm(z).
// The x and y sums converge slowly within a few mode wavelengths (4 L / (2 modes)) of the bar's sides.
inline Vec3 BoxBarCurrentFieldSummedInZ(double L, const Vec3& bar, double J, const Vec3& X,
                                        int modes = 2000) {
    const double pi = 3.14159265358979323846;
    const double k = pi / (2 * L);
    const double mu0 = 1.2566370614e-6;
    const double z = std::fabs(X.z), b = bar.z;
    std::vector<double> cx(modes), dx(modes), cy(modes), dy(modes);
    for (int i = 0; i < modes; ++i) {
        const double l = 2 * i + 1;
        const double s1 = 4 * std::sin(l * k * bar.x) / (l * pi), s2 = 4 * std::sin(l * k * bar.y) / (l * pi);
        cx[i] = s1 * std::cos(l * k * X.x);
        dx[i] = -s1 * l * k * std::sin(l * k * X.x);
        cy[i] = s2 * std::cos(l * k * X.y);
        dy[i] = -s2 * l * k * std::sin(l * k * X.y);
    }
    double sy = 0, sx = 0;
    for (int i = 0; i < modes; ++i) {
        double rowY = 0, rowX = 0;
        for (int j = 0; j < modes; ++j) {
            const double l = 2 * i + 1, m = 2 * j + 1;
            const double kappa = k * std::sqrt(l * l + m * m);
            const double wall = (1 + std::exp(-2 * kappa * L));
            double u;
            if (z < b)
                u = (1 - std::exp(kappa * (z - b)) * (1 + std::exp(-2 * kappa * (L - b))) *
                             (1 + std::exp(-2 * kappa * z)) / (2 * wall)) /
                    (kappa * kappa);
            else
                u = std::exp(kappa * (b - z)) * (1 - std::exp(-2 * kappa * b)) *
                    (1 - std::exp(-2 * kappa * (L - z))) / (2 * wall * kappa * kappa);
            rowY += dy[j] * u;
            rowX += cy[j] * u;
        }
        sy += cx[i] * rowY;
        sx += dx[i] * rowX;
    }
    return {mu0 * J * sy, -mu0 * J * sx, 0.0};
}

} // namespace fw::test
