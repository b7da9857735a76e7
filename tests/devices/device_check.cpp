// device_check: measures a built mesh (TetGen PREFIX.node/.ele/.face as `fluxwise run --mesh-out`
// writes it) against the device description that device_gen wrote beside the script.
//
//   device_check [--tol T] [--merge-depth D] DEVICE.dev PREFIX
//   device_check --describe DEVICE.dev      how the solids relate (nested, crossing pairs) and the
//                                           exact volume each one paints
//
// --tol is the distance (relative to the largest air-box half-extent, default 1e-11) within which a
// point counts as lying on a surface. --merge-depth D counts straddles shallower than D script units
// as `merged` instead of faults, for a mesher that merges features closer than it can resolve
// (default 0: every straddle is a fault).
//
// Prints one line: PASS or FAIL, the device name, key=value counts and the first few reasons.
// Exit status 0 on PASS, 1 on FAIL, 2 when a file cannot be read.
//
// Structural checks: every vertex inside the air box; every element of positive volume, one
// orientation for all; the volumes sum to the air box; every triangle shared by at most two
// elements, by exactly two unless it lies on an air-box side (and then by one); every triangle of
// PREFIX.face is a face of an element. Geometric checks: no element straddles a material boundary
// or an open patch (15 interior sample points per element classified against every structure:
// those off every solid's surface must give one material, none may lie on both sides of a
// patch's polygon), every element's
// region equals the material the geometry gives its centroid, and the painted volume of each
// material equals its exact volume.
//
// The material at a point: air (0) outside every solid; inside solids, the innermost one (a solid
// wholly inside another is nested, whatever the order of creation), and where two solids cross the
// one created later. Open patches bound no volume.
#include "device_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace devices;

namespace {

struct Mesh {
    std::vector<P3> nodes;
    std::vector<std::array<int, 4>> tets;
    std::vector<int> region;
    std::vector<std::array<int, 3>> faces;
};

// Reads the next line that is not blank or a comment into a string stream.
bool NextLine(std::istream& in, std::istringstream& line) {
    std::string s;
    while (std::getline(in, s)) {
        const auto hash = s.find('#');
        if (hash != std::string::npos) s.resize(hash);
        if (s.find_first_not_of(" \t\r") == std::string::npos) continue;
        line.clear();
        line.str(s);
        return true;
    }
    return false;
}

bool ReadMesh(const std::string& prefix, Mesh& m, std::string* error) {
    std::ifstream node(prefix + ".node"), ele(prefix + ".ele"), face(prefix + ".face");
    if (!node || !ele || !face) {
        *error = "cannot read " + prefix + ".node/.ele/.face";
        return false;
    }
    std::istringstream line;
    long n = 0, dim = 0, attrs = 0, markers = 0;
    if (!NextLine(node, line) || !(line >> n >> dim >> attrs >> markers) || dim != 3 || n < 0) {
        *error = prefix + ".node: bad header";
        return false;
    }
    // Indices may start at 0 or 1 (TetGen's choice): the first record decides.
    long base = -1;
    m.nodes.resize(n);
    for (long i = 0; i < n; ++i) {
        long id = 0;
        std::string x, y, z;
        if (!NextLine(node, line) || !(line >> id >> x >> y >> z)) {
            *error = prefix + ".node: truncated";
            return false;
        }
        if (base < 0) base = id;
        if (id - base != i) {
            *error = prefix + ".node: vertices out of order";
            return false;
        }
        m.nodes[i] = {std::strtold(x.c_str(), nullptr), std::strtold(y.c_str(), nullptr),
                      std::strtold(z.c_str(), nullptr)};
    }
    if (base < 0) base = 1;
    long ne = 0, per = 0, eattrs = 0;
    if (!NextLine(ele, line) || !(line >> ne >> per >> eattrs) || per != 4 || eattrs < 1 || ne < 0) {
        *error = prefix + ".ele: bad header (need 4 corners and a region attribute)";
        return false;
    }
    m.tets.resize(ne);
    m.region.resize(ne);
    for (long i = 0; i < ne; ++i) {
        long id = 0;
        std::array<long, 4> v{};
        std::string reg;
        if (!NextLine(ele, line) || !(line >> id >> v[0] >> v[1] >> v[2] >> v[3] >> reg)) {
            *error = prefix + ".ele: truncated";
            return false;
        }
        for (int k = 0; k < 4; ++k) {
            if (v[k] - base < 0 || v[k] - base >= n) {
                *error = prefix + ".ele: element " + std::to_string(id) + " names a missing vertex";
                return false;
            }
            m.tets[i][k] = static_cast<int>(v[k] - base);
        }
        m.region[i] = static_cast<int>(std::lround(std::strtod(reg.c_str(), nullptr)));
    }
    long nf = 0;
    if (!NextLine(face, line) || !(line >> nf) || nf < 0) {
        *error = prefix + ".face: bad header";
        return false;
    }
    m.faces.resize(nf);
    for (long i = 0; i < nf; ++i) {
        long id = 0;
        std::array<long, 3> v{};
        if (!NextLine(face, line) || !(line >> id >> v[0] >> v[1] >> v[2])) {
            *error = prefix + ".face: truncated";
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            if (v[k] - base < 0 || v[k] - base >= n) {
                *error = prefix + ".face: face " + std::to_string(id) + " names a missing vertex";
                return false;
            }
            m.faces[i][k] = static_cast<int>(v[k] - base);
        }
    }
    return true;
}

struct Report {
    std::map<std::string, long> counts;
    std::vector<std::string> reasons;
    void Fault(const std::string& key, const std::string& why) {
        // At most two examples of each fault, six in all.
        if (counts[key]++ < 2 && reasons.size() < 6) reasons.push_back(why);
    }
};

std::string Who(const Device& d, int k) {
    const Structure& s = d.structures[k];
    return "structure " + std::to_string(k + 1) + " (" + s.call + ", line " + std::to_string(s.line) + ")";
}

// Which solid paints a point: beats[s][t] says s wins over t where both contain the point.
struct PaintRule {
    std::vector<std::vector<bool>> beats;
    std::vector<std::vector<bool>> overlaps;
    std::vector<std::vector<bool>> nested; // [i][j]: solid i lies wholly inside solid j
};

PaintRule MakeRule(const Device& d, Real tol) {
    const int n = static_cast<int>(d.structures.size());
    PaintRule r;
    auto& nested = r.nested;
    nested.assign(n, std::vector<bool>(n, false));
    r.beats.assign(n, std::vector<bool>(n, false));
    r.overlaps.assign(n, std::vector<bool>(n, false));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const Structure &a = d.structures[i], &b = d.structures[j];
            if (i == j || a.kind != Kind::Solid || b.kind != Kind::Solid) continue;
            bool inside = true;
            for (const P3& v : a.vertices) inside = inside && SolidExcess(b, v) <= tol;
            nested[i][j] = inside;
            const Real common = Volume(Intersect(a.polytope, b.planes));
            r.overlaps[i][j] = common > 1e-12L * std::min(a.volume, b.volume);
        }
    for (int s = 0; s < n; ++s)
        for (int t = 0; t < n; ++t) {
            if (s == t) continue;
            if (nested[s][t] && !nested[t][s])
                r.beats[s][t] = true;
            else if (nested[t][s] && !nested[s][t])
                r.beats[s][t] = false;
            else
                r.beats[s][t] = s > t;
        }
    return r;
}

// The solid that paints a point inside all of `containing`, or -1 for air; *ambiguous when the
// rule names no single winner (then the latest solid is taken).
int Winner(const PaintRule& r, const std::vector<int>& containing, bool* ambiguous) {
    *ambiguous = false;
    if (containing.empty()) return -1;
    for (int s : containing) {
        bool all = true;
        for (int t : containing) all = all && (s == t || r.beats[s][t]);
        if (all) return s;
    }
    *ambiguous = true;
    return containing.back();
}

// The exact volume that each solid paints: the solid less every solid that beats it
// (inclusion-exclusion over intersections of convex polytopes).
std::vector<Real> PaintedExactVolumes(const Device& d, const PaintRule& r) {
    const int n = static_cast<int>(d.structures.size());
    std::vector<Real> out(n, 0);
    for (int s = 0; s < n; ++s) {
        const Structure& a = d.structures[s];
        if (a.kind != Kind::Solid) continue;
        std::vector<int> over;
        for (int t = 0; t < n; ++t)
            if (t != s && r.beats[t][s] && r.overlaps[s][t]) over.push_back(t);
        Real v = 0;
        for (unsigned mask = 0; mask < (1u << over.size()); ++mask) {
            std::vector<Plane> planes;
            for (std::size_t k = 0; k < over.size(); ++k)
                if (mask & (1u << k))
                    planes.insert(planes.end(), d.structures[over[k]].planes.begin(),
                                  d.structures[over[k]].planes.end());
            const Real part = Volume(Intersect(a.polytope, planes));
            v += (__builtin_popcount(mask) % 2 ? -part : part);
        }
        out[s] = v;
    }
    return out;
}

std::string Num(Real v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6Lg", v);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    Real tolRel = 1e-11L, mergeDepth = 0;
    int a = 1;
    for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; a += 2) {
        if (a + 1 >= argc) break;
        if (!std::strcmp(argv[a], "--tol"))
            tolRel = std::strtold(argv[a + 1], nullptr);
        else if (!std::strcmp(argv[a], "--merge-depth"))
            mergeDepth = std::strtold(argv[a + 1], nullptr);
        else
            break;
    }
    if (argc - a == 2 && !std::strcmp(argv[a], "--describe")) {
        // The device alone: how its solids relate and the exact volume of each material.
        Device d;
        std::string error;
        if (!ReadDevice(argv[a + 1], d, &error)) {
            std::fprintf(stderr, "device_check: %s\n", error.c_str());
            return 2;
        }
        const Real tol = tolRel * std::max({d.box.x, d.box.y, d.box.z});
        const PaintRule rule = MakeRule(d, tol);
        const int n = static_cast<int>(d.structures.size());
        int crossing = 0, nestedPairs = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                if (rule.nested[i][j] || rule.nested[j][i])
                    nestedPairs++;
                else if (rule.overlaps[i][j])
                    crossing++;
            }
        const std::vector<Real> v = PaintedExactVolumes(d, rule);
        std::printf("%s structures=%d nested_pairs=%d crossing_pairs=%d", d.name.c_str(), n, nestedPairs,
                    crossing);
        for (int s = 0; s < n; ++s) std::printf(" s%d=%s", s + 1, Num(v[s]).c_str());
        std::printf("\n");
        return 0;
    }
    if (argc - a != 2) {
        std::fprintf(stderr, "usage: device_check [--tol REL] [--merge-depth D] DEVICE.dev PREFIX\n"
                             "       device_check --describe DEVICE.dev\n");
        return 2;
    }
    Device d;
    Mesh m;
    std::string error;
    if (!ReadDevice(argv[a], d, &error) || !ReadMesh(argv[a + 1], m, &error)) {
        std::printf("FAIL %s unreadable=1 reasons: %s\n", d.name.empty() ? argv[a] : d.name.c_str(),
                    error.c_str());
        return 2;
    }
    const P3 box = d.box;
    const Real scale = std::max({box.x, box.y, box.z});
    const Real tol = tolRel * scale; // script units: "on a surface" within this distance
    const Real boxVolume = 8 * box.x * box.y * box.z;
    Report rep;
    for (const char* key :
         {"outside", "nonpositive", "volume_sum", "face_over2", "open_face", "box_face_twice", "face_missing",
          "straddle", "merged", "wrong_paint", "ambiguous", "material_volume"})
        rep.counts[key] = 0;

    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const P3 p = m.nodes[i];
        if (std::fabs(p.x) > box.x + tol || std::fabs(p.y) > box.y + tol || std::fabs(p.z) > box.z + tol)
            rep.Fault("outside", "vertex " + std::to_string(i + 1) + " lies outside the air box");
    }

    // Volumes and orientation.
    const std::size_t ne = m.tets.size();
    std::vector<Real> vol(ne);
    long positive = 0, negative = 0;
    for (std::size_t e = 0; e < ne; ++e) {
        const auto& t = m.tets[e];
        const P3 p0 = m.nodes[t[0]];
        vol[e] = Dot(m.nodes[t[1]] - p0, Cross(m.nodes[t[2]] - p0, m.nodes[t[3]] - p0)) / 6;
        (vol[e] > 0 ? positive : negative)++;
    }
    const Real orient = positive >= negative ? 1 : -1;
    Real total = 0;
    for (std::size_t e = 0; e < ne; ++e) {
        const auto& t = m.tets[e];
        Real longest = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) longest = std::max(longest, Norm(m.nodes[t[i]] - m.nodes[t[j]]));
        const Real v = vol[e] * orient;
        if (!(v > 1e-13L * longest * longest * longest))
            rep.Fault("nonpositive", "element " + std::to_string(e + 1) + " has volume " + Num(v));
        total += std::fabs(vol[e]);
    }
    if (ne == 0 || std::fabs(total - boxVolume) > 1e-9L * boxVolume)
        rep.Fault("volume_sum",
                  "element volumes sum to " + Num(total) + ", the air box holds " + Num(boxVolume));

    // Face sharing.
    auto onBoxSide = [&](const std::array<int, 3>& f) {
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = -1; sign <= 1; sign += 2) {
                bool all = true;
                for (int v : f) {
                    const P3 p = m.nodes[v];
                    const Real c = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
                    const Real h = axis == 0 ? box.x : axis == 1 ? box.y : box.z;
                    all = all && std::fabs(c - sign * h) <= tol;
                }
                if (all) return true;
            }
        return false;
    };
    std::vector<std::array<int, 4>> keys; // sorted corners, element
    keys.reserve(4 * ne);
    static const int kFace[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    for (std::size_t e = 0; e < ne; ++e)
        for (const auto& f : kFace) {
            std::array<int, 3> c = {m.tets[e][f[0]], m.tets[e][f[1]], m.tets[e][f[2]]};
            std::sort(c.begin(), c.end());
            keys.push_back({c[0], c[1], c[2], static_cast<int>(e)});
        }
    std::sort(keys.begin(), keys.end());
    auto faceName = [&](const std::array<int, 4>& k) {
        char b[64];
        std::snprintf(b, sizeof b, "(%d,%d,%d)", k[0] + 1, k[1] + 1, k[2] + 1);
        return std::string(b);
    };
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && std::equal(keys[j].begin(), keys[j].begin() + 3, keys[i].begin())) ++j;
        const std::size_t count = j - i;
        const bool onBox = onBoxSide({keys[i][0], keys[i][1], keys[i][2]});
        if (count > 2)
            rep.Fault("face_over2", "triangle " + faceName(keys[i]) + " is shared by " +
                                        std::to_string(count) + " elements");
        else if (count == 1 && !onBox)
            rep.Fault("open_face", "triangle " + faceName(keys[i]) + " of element " +
                                       std::to_string(keys[i][3] + 1) +
                                       " has no neighbour and is not on the air box");
        else if (count == 2 && onBox)
            rep.Fault("box_face_twice",
                      "air-box triangle " + faceName(keys[i]) + " is shared by two elements");
        i = j;
    }
    for (std::size_t i = 0; i < m.faces.size(); ++i) {
        std::array<int, 3> c = m.faces[i];
        std::sort(c.begin(), c.end());
        const std::array<int, 4> probe = {c[0], c[1], c[2], -1};
        const auto it = std::lower_bound(keys.begin(), keys.end(), probe);
        if (it == keys.end() || !std::equal(c.begin(), c.end(), it->begin()))
            rep.Fault("face_missing", "boundary face " + std::to_string(i + 1) + " is no element's face");
    }

    // Conformity and painting.
    const PaintRule rule = MakeRule(d, tol);
    const int ns = static_cast<int>(d.structures.size());
    std::map<int, Real> painted, exact;
    for (std::size_t e = 0; e < ne; ++e) {
        const auto& t = m.tets[e];
        P3 v[4], c{};
        for (int i = 0; i < 4; ++i) {
            v[i] = m.nodes[t[i]];
            c = c + v[i] * 0.25L;
        }
        P3 lo = v[0], hi = v[0];
        for (const P3& p : v) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        // The centroid, points pulled towards each corner, each face's centre and each edge's middle.
        P3 samples[15];
        int k = 0;
        samples[k++] = c;
        for (int i = 0; i < 4; ++i) samples[k++] = c * 0.25L + v[i] * 0.75L;
        for (const auto& f : kFace) samples[k++] = c * 0.2L + (v[f[0]] + v[f[1]] + v[f[2]]) * (0.8L / 3);
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) samples[k++] = c * 0.2L + (v[i] + v[j]) * 0.4L;
        // Per sample: the solids it lies in, and whether it lies on a solid's surface (then it
        // says nothing about the element's material).
        std::vector<int> containing, sampleIn[15];
        bool onSurface[15] = {};
        std::vector<std::array<Real, 15>> excessOf(ns);
        for (int s = 0; s < ns; ++s) {
            const Structure& st = d.structures[s];
            if (hi.x < st.lo.x - tol || lo.x > st.hi.x + tol || hi.y < st.lo.y - tol ||
                lo.y > st.hi.y + tol || hi.z < st.lo.z - tol || lo.z > st.hi.z + tol) {
                excessOf[s].fill(1);
                continue;
            }
            auto& excess = excessOf[s];
            for (int i = 0; i < 15; ++i)
                excess[i] = st.kind == Kind::Solid ? SolidExcess(st, samples[i])
                                                   : Dot(st.planes[0].n, samples[i]) - st.planes[0].d;
            if (st.kind == Kind::Solid) {
                for (int i = 0; i < 15; ++i) {
                    if (excess[i] < -tol)
                        sampleIn[i].push_back(s);
                    else if (excess[i] <= tol)
                        onSurface[i] = true;
                }
                if (SolidExcess(st, c) < 0) containing.push_back(s);
                continue;
            }
            // A patch is crossed where the segment between two samples on either side of its plane
            // passes through the polygon's interior.
            bool straddles = false;
            Real depth = 0;
            for (int i = 0; i < 15 && !straddles; ++i)
                for (int j = 0; j < 15 && !straddles; ++j) {
                    if (!(excess[i] < -tol && excess[j] > tol)) continue;
                    const P3 q =
                        samples[i] + (samples[j] - samples[i]) * (excess[i] / (excess[i] - excess[j]));
                    Real inside = -1e300L;
                    for (const Plane& pl : st.edgePlanes) inside = std::max(inside, Dot(pl.n, q) - pl.d);
                    if (inside < -tol) {
                        straddles = true;
                        depth = std::min(-excess[i], excess[j]);
                    }
                }
            if (straddles) {
                if (depth <= mergeDepth)
                    rep.counts["merged"]++;
                else
                    rep.Fault("straddle", "element " + std::to_string(e + 1) + " straddles " + Who(d, s) +
                                              " (depth " + Num(depth) + ")");
            }
        }
        // A solid's surface matters where the materials on its two sides differ (a face shared by
        // two blocks of one material, or the part of an earlier solid's surface inside a later one
        // that crosses it, is no material boundary): all samples off surfaces must give one material.
        int first = -1, firstMaterial = 0;
        for (int i = 0; i < 15; ++i) {
            if (onSurface[i]) continue;
            bool unused = false;
            const int w = Winner(rule, sampleIn[i], &unused);
            const int mat = w < 0 ? 0 : d.structures[w].material;
            if (first < 0) {
                first = i, firstMaterial = mat;
                continue;
            }
            if (mat == firstMaterial) continue;
            // Name the solid whose surface lies between the two samples.
            int between = -1;
            Real depth = 0;
            for (int s = 0; s < ns && between < 0; ++s) {
                const Real a = excessOf[s][first], b = excessOf[s][i];
                if (d.structures[s].kind == Kind::Solid && ((a < -tol) != (b < -tol)))
                    between = s, depth = std::min(std::fabs(a), std::fabs(b));
            }
            if (depth <= mergeDepth)
                rep.counts["merged"]++;
            else
                rep.Fault("straddle",
                          "element " + std::to_string(e + 1) + " straddles " +
                              (between < 0 ? std::string("a material boundary") : Who(d, between)) +
                              " (materials " + std::to_string(firstMaterial) + " and " + std::to_string(mat) +
                              ", depth " + Num(depth) + ")");
            break;
        }
        bool ambiguous = false;
        const int w = Winner(rule, containing, &ambiguous);
        if (ambiguous) rep.counts["ambiguous"]++;
        const int expected = w < 0 ? 0 : d.structures[w].material;
        if (m.region[e] != expected)
            rep.Fault("wrong_paint", "element " + std::to_string(e + 1) + " is painted " +
                                         std::to_string(m.region[e]) + ", the geometry gives " +
                                         std::to_string(expected) +
                                         (w < 0 ? " (air)" : " from " + Who(d, w)));
        painted[m.region[e]] += std::fabs(vol[e]);
    }
    const std::vector<Real> regionVolume = PaintedExactVolumes(d, rule);
    Real solids = 0;
    for (int s = 0; s < ns; ++s) {
        if (d.structures[s].kind != Kind::Solid) continue;
        exact[d.structures[s].material] += regionVolume[s];
        solids += regionVolume[s];
    }
    exact[0] += boxVolume - solids;
    // Merging faces closer than mergeDepth moves a surface by up to that much: the painted volumes may
    // then differ by up to mergeDepth times the solids' surface.
    Real surface = 0;
    for (const Structure& s : d.structures)
        if (s.kind == Kind::Solid)
            for (const auto& face : s.polytope.faces) {
                P3 n{0, 0, 0};
                for (std::size_t i = 0; i < face.size(); ++i) {
                    const P3& a = face[i];
                    const P3& b = face[(i + 1) % face.size()];
                    n.x += (a.y - b.y) * (a.z + b.z);
                    n.y += (a.z - b.z) * (a.x + b.x);
                    n.z += (a.x - b.x) * (a.y + b.y);
                }
                surface += 0.5L * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            }
    const Real allowance = 1e-9L * boxVolume + mergeDepth * surface;
    std::string volumes;
    for (const auto& [mat, v] : exact) painted[mat] += 0;
    for (const auto& [mat, v] : painted) {
        const Real want = exact.count(mat) ? exact[mat] : 0;
        volumes += " vol" + std::to_string(mat) + "=" + Num(v) + "/" + Num(want);
        if (std::fabs(v - want) > allowance)
            rep.Fault("material_volume", "material " + std::to_string(mat) + " painted volume " + Num(v) +
                                             ", exact " + Num(want));
    }

    static const char* kStructural[] = {"outside",   "nonpositive",    "volume_sum",  "face_over2",
                                        "open_face", "box_face_twice", "face_missing"};
    static const char* kGeometric[] = {"straddle", "wrong_paint", "material_volume"};
    long structural = 0, geometric = 0;
    for (const char* k : kStructural) structural += rep.counts[k];
    for (const char* k : kGeometric) geometric += rep.counts[k];
    const bool pass = structural == 0 && geometric == 0;
    std::printf("%s %s elements=%zu vertices=%zu structural=%ld geometric=%ld", pass ? "PASS" : "FAIL",
                d.name.c_str(), ne, m.nodes.size(), structural, geometric);
    for (const auto& [key, n] : rep.counts) std::printf(" %s=%ld", key.c_str(), n);
    std::printf("%s", volumes.c_str());
    if (!rep.reasons.empty()) {
        std::printf(" reasons:");
        for (std::size_t i = 0; i < rep.reasons.size() && i < 4; ++i)
            std::printf("%s %s", i ? ";" : "", rep.reasons[i].c_str());
    }
    std::printf("\n");
    return pass ? 0 : 1;
}
