// getdp_peer_compare: the reference side of the Fluxwise / GetDP comparison (run.sh).
//
//   getdp_peer_compare --device cylinder|bar --points        the reference points, "x y z" a line
//   getdp_peer_compare --device cylinder|bar FILE            FILE: "x y z bx by bz" a line, the points in
//                                                            the order --points gives them
//
// Devices:
//   cylinder  a cylinder magnet of radius R = 0.05 and length L = 0.1 along z, centred at the origin,
//             remanence Br = 1 T along z (mu_r 1), in the cubic air box of half-side 1. Reference: the
//             closed form on the axis (the field of the two pole discs of charge density Br / mu0),
//               Bz(z) = (Br/2) [ (z + L/2) / sqrt(R^2 + (z + L/2)^2) - (z - L/2) / sqrt(R^2 + (z - L/2)^2) ],
//             Bx = By = 0, at 25 axis points at least 1 mm from the end face, 11 inside and 14 outside.
//             The box (A = 0 on its faces) shifts these by less than about 0.1 %.
//   bar       bench_fem's bar-current device: the block |x|, |y| < 0.05, |z| < 0.3 carrying J = 1e6 A/m^2
//             along z in the box of half-side 0.5 with A = 0 on its faces; reference: the box series of
//             that boundary-value problem (BoxBarCurrentField, 200 modes an axis, as bench_fem) at
//             bench_fem's five points.
//
// The error at a point is |B - B_ref| / |B_ref|. With FILE it prints one line per point (at= B=
// reference= error=) and then worst_error=; the exit status is 2 when FILE does not hold the points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/field_references.h"

namespace {

using fw::Vec3;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "getdp_peer_compare: %s\n", what.c_str());
    std::exit(2);
}

std::vector<Vec3> CylinderPoints() {
    std::vector<Vec3> p;
    for (double z :
         {0.0,   0.005, 0.01, 0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.045, 0.049, // inside
          0.051, 0.055, 0.06, 0.065, 0.07, 0.08,  0.09, 0.1,   0.11, 0.125, 0.14,  0.16, 0.18, 0.2})
        p.push_back({0, 0, z});
    return p;
}

std::vector<Vec3> BarPoints() {
    return {Vec3(0.02, 0.03, 0), Vec3(0.06, 0, 0), Vec3(0.1, 0.05, 0.1), Vec3(0, 0.15, -0.2),
            Vec3(0.08, 0.08, 0.25)};
}

// The cylinder's axial field (tesla) at height z on its axis.
Vec3 CylinderAxisField(double z) {
    const double R = 0.05, h = 0.05, Br = 1.0;
    const double a = z + h, b = z - h;
    return {0, 0, Br / 2 * (a / std::sqrt(R * R + a * a) - b / std::sqrt(R * R + b * b))};
}

Vec3 Reference(bool cylinder, const Vec3& x) {
    if (cylinder) return CylinderAxisField(x.z);
    return fw::test::BoxBarCurrentField(0.5, Vec3(0.05, 0.05, 0.3), 1e6, x, 200);
}

} // namespace

int main(int argc, char** argv) {
    std::string device, file;
    bool listPoints = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--device" && i + 1 < argc)
            device = argv[++i];
        else if (a == "--points")
            listPoints = true;
        else if (!a.empty() && a[0] != '-')
            file = a;
        else
            Fail("unknown option " + a);
    }
    if (device != "cylinder" && device != "bar") Fail("--device cylinder or bar");
    const bool cylinder = device == "cylinder";
    const std::vector<Vec3> points = cylinder ? CylinderPoints() : BarPoints();
    if (listPoints) {
        for (const Vec3& p : points) std::printf("%.17g %.17g %.17g\n", p.x, p.y, p.z);
        return 0;
    }
    if (file.empty()) Fail("--points or a FILE of x y z bx by bz lines");
    std::ifstream in(file);
    if (!in) Fail("cannot read " + file);
    std::vector<std::pair<Vec3, Vec3>> rows; // point, field
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Vec3 x, B;
        if (s >> x.x >> x.y >> x.z >> B.x >> B.y >> B.z) rows.push_back({x, B});
    }
    if (rows.size() != points.size())
        Fail(file + " holds " + std::to_string(rows.size()) + " points, not " +
             std::to_string(points.size()));
    double worst = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [x, B] = rows[i];
        if (fw::Length(x - points[i]) > 1e-9)
            Fail(file + ": point " + std::to_string(i + 1) + " is not the device's reference point");
        if (!std::isfinite(B.x) || !std::isfinite(B.y) || !std::isfinite(B.z))
            Fail(file + ": a field not finite");
        const Vec3 ref = Reference(cylinder, points[i]);
        const double e = fw::Length(B - ref) / fw::Length(ref);
        worst = std::max(worst, e);
        std::printf("at=(%g,%g,%g) B=(%.5f,%.5f,%.5f) reference=(%.5f,%.5f,%.5f) error=%.2f%%\n", x.x, x.y,
                    x.z, B.x, B.y, B.z, ref.x, ref.y, ref.z, 100 * e);
    }
    std::printf("worst_error=%.3f%%\n", 100 * worst);
    return 0;
}
