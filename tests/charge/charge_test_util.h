// Helpers shared by the charge-sheet tests: a reporter that records lines, random
// points, distances to a sheet's side lines, and a direct quadrature of the field.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "charge/charge_sheet.h"
#include "host/recording_host.h"

namespace fw::testutil {

// A Reporter whose lines land in a RecordingHost (the Session is only an address).
struct RecordingReporter {
    RecordingHost host;
    alignas(16) unsigned char sessionStandIn[16] = {};
    Reporter reporter() { return Reporter{&host, reinterpret_cast<Session*>(sessionStandIn)}; }
    std::vector<std::string> lines() const { return host.lines(); }
};

inline double LineDistance(const Vec3& P, const Vec3& A, const Vec3& B) {
    return Length(Cross(P - A, B - A)) / Length(B - A);
}

inline double SideLineDistance(const ChargeSheet& s, const Vec3& P) {
    return std::min({LineDistance(P, s.a, s.b), LineDistance(P, s.b, s.apex), LineDistance(P, s.apex, s.a)});
}

inline double RelativeError(const Vec3& got, const Vec3& want) {
    return Length(got - want) / Length(want);
}

// Field of the sheet by Gauss-Legendre quadrature over the triangle (a Duffy map of
// the unit square), in long double; for points well away from the sheet.
inline Vec3 QuadratureSheetField(const ChargeSheet& s, const Vec3& P, int n = 48) {
    std::vector<long double> x(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n));
    const long double pi = 3.14159265358979323846264338327950288L;
    for (int i = 0; i < n; ++i) {
        long double z = std::cos(pi * (i + 0.75L) / (n + 0.5L)), dp = 1;
        for (int it = 0; it < 100; ++it) {
            long double p1 = 1, p2 = 0;
            for (int j = 0; j < n; ++j) {
                const long double p3 = p2;
                p2 = p1;
                p1 = ((2 * j + 1) * z * p2 - j * p3) / (j + 1);
            }
            dp = n * (z * p1 - p2) / (z * z - 1);
            const long double z1 = z;
            z = z1 - p1 / dp;
            if (std::fabs(z - z1) < 1e-19L) break;
        }
        x[static_cast<std::size_t>(i)] = (1 - z) / 2;
        w[static_cast<std::size_t>(i)] = 1 / ((1 - z * z) * dp * dp);
    }
    const Vec3 e1 = s.b - s.a, e2 = s.apex - s.a;
    const long double twiceArea = Length(Cross(e1, e2));
    long double B[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const long double u1 = x[static_cast<std::size_t>(i)],
                              u2 = x[static_cast<std::size_t>(j)] * (1 - u1);
            const long double d[3] = {P.x - (s.a.x + u1 * e1.x + u2 * e2.x),
                                      P.y - (s.a.y + u1 * e1.y + u2 * e2.y),
                                      P.z - (s.a.z + u1 * e1.z + u2 * e2.z)};
            const long double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const long double weight = w[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(j)] *
                                       (1 - u1) * twiceArea / (r * r * r);
            for (int c = 0; c < 3; ++c) B[c] += weight * d[c];
        }
    }
    const long double k = s.sigma / (4 * pi);
    return {static_cast<double>(k * B[0]), static_cast<double>(k * B[1]), static_cast<double>(k * B[2])};
}

} // namespace fw::testutil
