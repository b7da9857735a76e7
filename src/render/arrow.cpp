// The scene's arrows.
#include "render/arrow.h"

#include <cmath>

namespace fw {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rotation about y by a, then about x by b (as glRotated about y, then about x, applied to a point).
struct Turn {
    double ca, sa, cb, sb;
    Vec3 apply(const Vec3& p) const {
        const Vec3 q{p.x, cb * p.y - sb * p.z, sb * p.y + cb * p.z}; // about x
        return {ca * q.x + sa * q.z, q.y, -sa * q.x + ca * q.z};     // about y
    }
};

} // namespace

void ArrowBatch::add(const Vec3& F, const Vec3& T, double s, const std::array<double, 4>* colour) {
    if (T == F) return;
    const Vec3 d = T - F;
    const double length = Length(d);
    const double a = std::atan2(d.x, d.z), b = std::asin(-d.y / length);
    const Turn turn{std::cos(a), std::sin(a), std::cos(b), std::sin(b)};
    if (colour) {
        lineColours_.push_back({lines_.size(), *colour});
        coneColours_.push_back({cones_.size(), *colour});
    }
    lines_.push_back(F);
    lines_.push_back(T);
    // gluCylinder(base, 0, height, slices, 1): a quad strip around the z axis, vertex i of the base at
    // (r sin t, r cos t, 0), the tip at (0, 0, height), normals (h sin t, h cos t, r) / |(h, r)|.
    const double base = 0.025 * s, height = 0.1 * s;
    const int slices = static_cast<int>(3 * s);
    if (slices < 1) return;
    const double norm = std::sqrt(base * base + height * height);
    const double ratio = height / norm, nz = base / norm;
    auto corner = [&](int i, bool tip) {
        const double t = 2 * kPi * (i == slices ? 0 : i) / slices;
        const double r = tip ? 0.0 : base;
        return Vertex{T + turn.apply({r * std::sin(t), r * std::cos(t), tip ? height : 0.0}),
                      turn.apply({ratio * std::sin(t), ratio * std::cos(t), nz})};
    };
    for (int i = 0; i < slices; ++i) {
        // The strip's quad (low i, high i, high i+1, low i+1) as two triangles of its orientation.
        const Vertex l0 = corner(i, false), h0 = corner(i, true), l1 = corner(i + 1, false),
                     h1 = corner(i + 1, true);
        cones_.insert(cones_.end(), {l0, h0, h1, l0, h1, l1});
    }
}

void ArrowBatch::flush(DrawList& l) {
    auto emit = [&](auto& items, auto& colours, Primitive p, auto vertex) {
        if (items.empty()) return;
        DrawBegin(l, p);
        std::size_t next = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (next < colours.size() && colours[next].first == i) {
                const auto& c = colours[next++].colour;
                DrawColour(l, c[0], c[1], c[2], c[3]);
            }
            vertex(items[i]);
        }
        DrawEnd(l);
    };
    emit(lines_, lineColours_, Primitive::Lines, [&](const Vec3& p) { DrawVertex(l, p.x, p.y, p.z); });
    emit(cones_, coneColours_, Primitive::Triangles, [&](const Vertex& v) {
        DrawNormal(l, v.n.x, v.n.y, v.n.z);
        DrawVertex(l, v.p.x, v.p.y, v.p.z);
    });
    *this = ArrowBatch();
}

void DrawArrow(DrawList& l, const Vec3& F, const Vec3& T, double s) {
    ArrowBatch batch;
    batch.add(F, T, s);
    batch.flush(l);
}

} // namespace fw
