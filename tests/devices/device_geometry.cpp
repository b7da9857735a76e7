/*
 * Measures and clips convex shapes in long double, and moves a device description between memory
 * and a text file. ReadDevice parses the stored corners and faces and hands them to Prepare, which
 * derives the planes, bounds, polytopes and volumes. Intersect and SolidExcess can then work from
 * those planes and faces, so Prepare has to run again after a change to vertices or faces.
 * Newell's area vector underlies both the normals and the volumes, and WriteDevice emits its
 * tokens in the order in which ReadDevice takes them.
 */
#include "device_geometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace devices {

Real Norm(P3 a) {
    return std::sqrt(Dot(a, a));
}

// Each angle turns clockwise when seen from the positive end of its axis: with a.x = pi/2 the
// point (0, 1, 0) goes to (0, 0, -1). The steps can't be reordered, since each uses the
// coordinates left by the one before.
P3 RotateByAngles(P3 p, P3 a) {
    const Real cx = std::cos(a.x), sx = std::sin(a.x);
    const Real cy = std::cos(a.y), sy = std::sin(a.y);
    const Real cz = std::cos(a.z), sz = std::sin(a.z);
    const Real y1 = p.y * cx + p.z * sx, z1 = p.z * cx - p.y * sx;
    const Real x2 = p.x * cz + y1 * sz, y2 = y1 * cz - p.x * sz;
    return {x2 * cy - z1 * sy, y2, x2 * sy + z1 * cy};
}

static bool IsZero(P3 a) {
    return a.x == 0 && a.y == 0 && a.z == 0;
}

P3 StructureTransform(P3 p, P3 translation, P3 globalRotation, P3 localRotation) {
    if (!IsZero(localRotation)) p = RotateByAngles(p, localRotation);
    p = p + translation;
    if (!IsZero(globalRotation)) p = RotateByAngles(p, globalRotation);
    return p;
}

// The sum's length is twice the polygon's area and its direction follows the winding. The unit
// square (0,0), (1,0), (1,1), (0,1) in the xy plane gives (0, 0, 2). An empty loop gives zero.
static P3 Newell(const std::vector<P3>& loop) {
    P3 n;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const P3 a = loop[i], b = loop[(i + 1) % loop.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

P3 PolygonNormal(const std::vector<P3>& loop) {
    const P3 n = Newell(loop);
    const Real len = Norm(n);
    return len > 0 ? n * (1 / len) : P3{};
}

// The plain average of the points, so a repeated point counts again; it still lies inside their
// convex hull. No points give the origin, without a division by zero.
static P3 Mean(const std::vector<P3>& pts) {
    P3 c;
    for (const P3& p : pts) c = c + p;
    return pts.empty() ? c : c * (Real(1) / pts.size());
}

// The absolute height makes the result independent of how the faces wind. For a unit cube each of
// the six faces has area 1 and height 0.5, and 6 * 0.5 / 3 = 1.
Real Volume(const Polytope& poly) {
    std::vector<P3> all;
    for (const auto& f : poly.faces) all.insert(all.end(), f.begin(), f.end());
    if (all.empty()) return 0;
    const P3 c = Mean(all);
    // Pyramids from an interior point over every face (the polytope is convex).
    Real v = 0;
    for (const auto& f : poly.faces) {
        const P3 nn = Newell(f);
        const Real len = Norm(nn);
        // Avoids the division by len, and also keeps f[0] from being read when a face has no
        // corners.
        if (len == 0) continue;
        const Real area = len / 2;
        const Real height = std::fabs(Dot(nn * (1 / len), f[0] - c));
        v += area * height / 3;
    }
    return v;
}

// Cuts each face along the plane, then closes the hole with one new face built from the points on
// the plane. The normal must have unit length for the axis choice of the cap to hold.
Polytope Clip(const Polytope& poly, const Plane& pl) {
    bool anyOut = false, anyIn = false;
    for (const auto& f : poly.faces)
        for (const P3& p : f) {
            const Real d = Dot(pl.n, p) - pl.d;
            anyOut |= d > 0;
            anyIn |= d < 0;
        }
    if (!anyOut) return poly;
    // No corner strictly inside means that at most a face, edge or corner touches the plane, which
    // holds no volume.
    if (!anyIn) return {};
    Polytope out;
    std::vector<P3> cap;
    for (const auto& f : poly.faces) {
        std::vector<P3> kept;
        const std::size_t n = f.size();
        for (std::size_t i = 0; i < n; ++i) {
            const P3 a = f[i], b = f[(i + 1) % n];
            const Real da = Dot(pl.n, a) - pl.d, db = Dot(pl.n, b) - pl.d;
            if (da <= 0) kept.push_back(a);
            // A corner exactly on the plane belongs to the kept part and to the cap. The strict
            // signs in the crossing test keep it from being added again as an intersection.
            if (da == 0) cap.push_back(a);
            if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
                // With da = -1 and db = 3 the fraction is -1 / -4 = 0.25, a quarter of the way
                // from a to b.
                const P3 q = a + (b - a) * (da / (da - db));
                kept.push_back(q);
                cap.push_back(q);
            }
        }
        // A face that meets the kept side in just a corner or an edge leaves fewer than three
        // points and is dropped.
        if (kept.size() >= 3) out.faces.push_back(kept);
    }
    if (cap.size() >= 3) {
        const P3 c = Mean(cap);
        // The helper axis must not be parallel to the normal. Below 0.6 in x the cross product is
        // longer than 0.8; otherwise y is at most 0.8 and the length at least 0.6.
        P3 u = std::fabs(pl.n.x) < 0.6L ? Cross(pl.n, P3{1, 0, 0}) : Cross(pl.n, P3{0, 1, 0});
        u = u * (1 / Norm(u));
        const P3 v = Cross(pl.n, u);
        // The cap is convex and c lies within it, so ordering by angle around c walks its
        // boundary, counterclockwise about the plane's normal.
        std::sort(cap.begin(), cap.end(), [&](P3 a, P3 b) {
            return std::atan2(Dot(a - c, v), Dot(a - c, u)) < std::atan2(Dot(b - c, v), Dot(b - c, u));
        });
        Real scale = 0;
        for (const P3& p : cap) scale = std::max(scale, Norm(p - c));
        std::vector<P3> loop;
        // Two faces share each cut edge and both add its intersection, so near-equal neighbours
        // are merged. The tolerance scales with the cap's radius, and the loop's end is compared
        // with its start too.
        for (const P3& p : cap)
            if (loop.empty() || Norm(p - loop.back()) > scale * 1e-15L) loop.push_back(p);
        while (loop.size() > 1 && Norm(loop.front() - loop.back()) <= scale * 1e-15L) loop.pop_back();
        if (loop.size() >= 3) out.faces.push_back(loop);
    }
    return out;
}

Polytope Intersect(const Polytope& a, const std::vector<Plane>& planes) {
    Polytope p = a;
    for (const Plane& pl : planes) {
        if (p.faces.empty()) break;
        p = Clip(p, pl);
    }
    return p;
}

// Needs at least one point; Prepare checks the corner count first.
static void Bounds(const std::vector<P3>& pts, P3& lo, P3& hi) {
    lo = hi = pts.front();
    for (const P3& p : pts) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
}

bool Prepare(Device& device, std::string* error) {
    for (std::size_t k = 0; k < device.structures.size(); ++k) {
        Structure& s = device.structures[k];
        const std::string who =
            "structure " + std::to_string(k + 1) + " (line " + std::to_string(s.line) + ")";
        if (s.vertices.size() < 3) {
            *error = who + " has fewer than 3 corners";
            return false;
        }
        Bounds(s.vertices, s.lo, s.hi);
        // Clearing the derived lists lets Prepare run again on the same device without piling up
        // planes.
        s.planes.clear();
        s.edgePlanes.clear();
        s.polytope.faces.clear();
        if (s.kind == Kind::Patch) {
            const P3 n = PolygonNormal(s.vertices);
            if (IsZero(n)) {
                *error = who + " is a degenerate polygon";
                return false;
            }
            const P3 c = Mean(s.vertices);
            s.planes.push_back({n, Dot(n, c)});
            for (std::size_t i = 0; i < s.vertices.size(); ++i) {
                const P3 a = s.vertices[i], b = s.vertices[(i + 1) % s.vertices.size()];
                P3 m = Cross(b - a, n);
                const Real len = Norm(m);
                // A repeated corner makes an edge of no length, which has no direction and bounds
                // nothing.
                if (len == 0) continue;
                m = m * (1 / len);
                // The polygon's mean lies on the inner side, so a normal pointing toward it is
                // turned round.
                if (Dot(m, c - a) > 0) m = m * -1;
                s.edgePlanes.push_back({m, Dot(m, a)});
            }
            continue;
        }
        const P3 body = Mean(s.vertices);
        for (const auto& f : s.faces) {
            std::vector<P3> loop;
            for (int i : f) {
                if (i < 0 || i >= static_cast<int>(s.vertices.size())) {
                    *error = who + " has a face corner out of range";
                    return false;
                }
                loop.push_back(s.vertices[i]);
            }
            P3 n = PolygonNormal(loop);
            if (IsZero(n)) continue; // a face that collapsed to a segment bounds nothing
            const P3 fc = Mean(loop);
            // Faces may wind either way in the input; the direction away from the body's mean
            // decides which side is out. The loop itself keeps its winding.
            if (Dot(n, fc - body) < 0) n = n * -1;
            s.planes.push_back({n, Dot(n, fc)});
            s.polytope.faces.push_back(loop);
        }
        s.volume = Volume(s.polytope);
        // A closed solid needs at least four faces, as a tetrahedron has. The negated comparison
        // also rejects a volume that is NaN.
        if (s.planes.size() < 4 || !(s.volume > 0)) {
            *error = who + " bounds no volume";
            return false;
        }
    }
    return true;
}

// Past an edge or corner this is less than the true distance: for the unit cube from 0 to 1, the
// point (2, 2, 0.5) gives 1, not the square root of 2.
Real SolidExcess(const Structure& s, P3 p) {
    Real e = -1e300L;
    for (const Plane& pl : s.planes) e = std::max(e, Dot(pl.n, p) - pl.d);
    return e;
}

// 21 significant digits bring back a long double with a 64-bit significand unchanged.
static void Put(std::FILE* out, P3 p) {
    std::fprintf(out, "%.21Lg %.21Lg %.21Lg\n", p.x, p.y, p.z);
}

// Strings are read back as whitespace-separated tokens, so name, deviceClass and call must each be
// one non-empty word.
bool WriteDevice(const Device& d, std::FILE* out) {
    std::fprintf(out, "fluxwise-device 1\nname %s\nclass %s\nbox ", d.name.c_str(), d.deviceClass.c_str());
    Put(out, d.box);
    std::fprintf(out, "structures %zu\n", d.structures.size());
    for (const Structure& s : d.structures) {
        std::fprintf(out, "structure %s %d %d %s\nvertices %zu\n", s.kind == Kind::Solid ? "solid" : "patch",
                     s.material, s.line, s.call.c_str(), s.vertices.size());
        for (const P3& p : s.vertices) Put(out, p);
        std::fprintf(out, "faces %zu\n", s.faces.size());
        for (const auto& f : s.faces) {
            std::fprintf(out, "%zu", f.size());
            for (int i : f) std::fprintf(out, " %d", i);
            std::fprintf(out, "\n");
        }
    }
    return std::ferror(out) == 0;
}

static Real ReadReal(std::istream& in) {
    std::string t;
    in >> t;
    return std::strtold(t.c_str(), nullptr);
}

static P3 ReadP3(std::istream& in) {
    P3 p;
    p.x = ReadReal(in);
    p.y = ReadReal(in);
    p.z = ReadReal(in);
    return p;
}

bool ReadDevice(const std::string& path, Device& d, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string word;
    int version = 0;
    std::size_t count = 0;
    in >> word >> version;
    if (word != "fluxwise-device" || version != 1) {
        *error = path + " is not a device description";
        return false;
    }
    in >> word >> d.name >> word >> d.deviceClass >> word;
    d.box = ReadP3(in);
    in >> word >> count;
    d.structures.assign(count, {});
    for (Structure& s : d.structures) {
        std::string kind;
        std::size_t nv = 0, nf = 0;
        in >> word >> kind >> s.material >> s.line >> s.call >> word >> nv;
        if (word != "vertices" || (kind != "solid" && kind != "patch")) {
            *error = path + ": malformed structure record";
            return false;
        }
        s.kind = kind == "solid" ? Kind::Solid : Kind::Patch;
        s.vertices.resize(nv);
        for (P3& p : s.vertices) p = ReadP3(in);
        in >> word >> nf;
        s.faces.resize(nf);
        for (auto& f : s.faces) {
            std::size_t k = 0;
            in >> k;
            f.resize(k);
            for (int& i : f) in >> i;
        }
    }
    // A failed extraction leaves the stream failed, so one check after the loops covers the reads
    // before it. Reaching the end right after the last token is no failure.
    if (!in) {
        *error = path + ": truncated description";
        return false;
    }
    return Prepare(d, error);
}

} // namespace devices
