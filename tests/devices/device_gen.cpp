// device_gen: writes plausible devices as Fluxwise scripts, each with a description file that
// device_check measures the built mesh against. Every device follows from (class, seed, index).
//
//   device_gen --out DIR --class CLASS --seed S --count N   N devices CLASS_S_I (I = 0 .. N-1)
//   device_gen --out DIR --named                              the fixed named devices
//   device_gen --classes                                      the class names, one a line
//   device_gen --lattice PREFIX [--case block|nested|crossing|patch] [--wrong]
//                                                             a hand-made conforming mesh with its
//                                                             description (PREFIX.node/.ele/.face/.dev),
//                                                             for testing the checker itself
//
// Prints the name of every device written. Numbers in scripts are plain decimals (the language
// cuts signed exponents); the description holds the values the script states, transformed.
#include "device_geometry.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace devices;

namespace {

constexpr Real kHalf = 0.05L;     // air-box half-extent (script units)
// F prints ten decimals, so a value rounded to this step reaches the script without further loss,
// and the description can hold the same number.
constexpr Real kQuantum = 1e-10L; // every scripted number is a multiple of this

// A small integer generator whose whole state is one 64-bit word, stepped by a fixed odd constant
// and then mixed. Each helper below takes exactly one draw, so adding, dropping or moving a call
// in a generator changes every later number of that device.
struct Rng {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1. The bounds
    // may come in reverse order: the result still lies between them, which Nested relies on.
    Real U(Real a, Real b) { return a + (b - a) * static_cast<Real>(Next() >> 11) / 9007199254740992.0L; }
    // Both ends are included, so I(1, 3) gives 1, 2 or 3. It needs a <= b: with b = a - 1 the
    // modulus would be zero.
    int I(int a, int b) { return a + static_cast<int>(Next() % static_cast<std::uint64_t>(b - a + 1)); }
    bool Chance(Real p) { return U(0, 1) < p; }
    // Uniform in the logarithm, so each decade is equally likely: LogU(1e-8, 1e-6) falls below
    // 1e-7 about half the time. Both bounds must be positive.
    Real LogU(Real a, Real b) { return std::exp(U(std::log(a), std::log(b))); }
};

// Rounds to the nearest multiple of kQuantum. Rounding an already rounded value gives the same
// value again, so a number may pass through here several times on its way to the script and the
// description.
Real Q(Real x) {
    return std::round(x / kQuantum) * kQuantum;
}
P3 Q(P3 p) {
    return {Q(p.x), Q(p.y), Q(p.z)};
}

// Ten decimals always leave a point in the text, so stripping zeros cannot eat into the integer
// part: 0.05 goes from "0.0500000000" to "0.05", and 100 goes through "100." to "100".
std::string F(Real x) {
    x = Q(x);
    char b[64];
    std::snprintf(b, sizeof b, "%.10Lf", x);
    std::string s = b;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A tiny negative value rounds to negative zero, which would otherwise print as "-0".
    if (s == "-0") s = "0";
    return s;
}
std::string V(P3 p) {
    return "[" + F(p.x) + "," + F(p.y) + "," + F(p.z) + "]";
}

// Exact comparison works here because Transform rounds its arguments first, so equal multiples of
// the step have equal bits.
bool Same(P3 a, P3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Materials: 0 air, 1 soft iron, 2 magnet along z, 3 magnet along x.
const char* kMaterials = "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);\n"
                         "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [0.5,0.5,0.5]);\n"
                         "AddMaterial(\"MagnetZ\", 1.05, [0,0,0], [0,0,1.2], [1,0,0]);\n"
                         "AddMaterial(\"MagnetX\", 1.05, [0,0,0], [1.2,0,0], [0,0,1]);\n";

// Builds the script text and the device description side by side. Each shape method must round its
// input once, write the script call from it and append a Structure made from the same numbers; if
// the two part ways, a correct mesh would be measured against the wrong shape. Structures are kept
// in creation order, which matters where volumes overlap.
struct Builder {
    Device dev;
    std::vector<std::string> lines;
    P3 tr, gr, lr;

    // The comment becomes the first script line, so it must not contain a line break: the rest
    // would be read as script, and the line numbers from Add would drift.
    explicit Builder(std::string name, std::string cls, const std::string& comment) {
        dev.name = std::move(name);
        dev.deviceClass = std::move(cls);
        dev.box = {kHalf, kHalf, kHalf};
        Add("// " + comment);
        // Splits the material block into single lines so that each one is counted by Add. Every
        // line, the last included, must end in a line break, since the result of strchr is used
        // without a test.
        for (const char* p = kMaterials; *p;) {
            const char* e = std::strchr(p, '\n');
            Add(std::string(p, e));
            p = e + 1;
        }
        Add("SetGlobal(\"MESH_SIZE\", " + V(dev.box) + ");");
        Add("SetGlobal(\"MESH_VOLUME_BOUND\", 0.0000004);");
        Add("SetGlobal(\"MESH_ANGLE_RATIO\", 2);");
    }
    // Returns the 1-based number of the line just added, which the shape methods store in
    // Structure::line. This holds only while s is a single line.
    int Add(const std::string& s) {
        lines.push_back(s);
        return static_cast<int>(lines.size());
    }
    // Sets the frame for the shapes that follow and writes a script line only when the rounded
    // frame differs from the current one. The members tr, gr and lr mirror the script's state, so
    // a SetTransform line added by any other route would leave them stale.
    void Transform(P3 t, P3 g, P3 l) {
        t = Q(t), g = Q(g), l = Q(l);
        if (Same(t, tr) && Same(g, gr) && Same(l, lr)) return;
        tr = t, gr = g, lr = l;
        Add("SetTransform(" + V(t) + ", " + V(g) + ", " + V(l) + ");");
    }
    // Maps a local point through the current frame, so Transform must come first. The result is
    // not rounded again: the script states local numbers, and turned corners generally fall
    // between multiples of the step.
    P3 Place(P3 p) const { return StructureTransform(p, tr, gr, lr); }

    // A block given by two opposite corners in the current transform's local frame.
    void Quad(int mat, P3 lo, P3 hi) {
        lo = Q(lo), hi = Q(hi);
        P3 c[8];
        // Bit 0 of the corner number picks x, bit 1 y and bit 2 z, so corner 5 (binary 101) is
        // (hi.x, lo.y, hi.z). The face table below and the lattice code depend on this numbering.
        for (int i = 0; i < 8; ++i) c[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        std::string call = "CreateQuad(" + std::to_string(mat);
        for (const P3& p : c) call += ", " + V(p);
        Structure s;
        s.kind = Kind::Solid;
        s.material = mat;
        s.call = "CreateQuad";
        s.line = Add(call + ", 1);");
        for (const P3& p : c) s.vertices.push_back(Place(p));
        // Each face lists its corners around the perimeter, not in numeric order: the low z side
        // is 0, 1, 3, 2, because 0, 1, 2, 3 would cross itself.
        s.faces = {{0, 1, 3, 2}, {1, 5, 7, 3}, {5, 4, 6, 7}, {4, 0, 2, 6}, {4, 5, 1, 0}, {2, 3, 7, 6}};
        dev.structures.push_back(s);
    }
    // An axis-aligned block at absolute coordinates.
    void Box(int mat, P3 lo, P3 hi) {
        // Resets the frame left by an earlier Bar, Cylinder or Patch; without this the absolute
        // coordinates would be moved and turned.
        Transform({}, {}, {});
        Quad(mat, lo, hi);
    }
    // A block of half-extents `half` centred at `centre`, turned by `angles` about its centre.
    void Bar(int mat, P3 centre, P3 half, P3 angles) {
        Transform(centre, {}, angles);
        // The corners lie symmetrically about the local origin, so the turn leaves the centre
        // where it is and the translation puts it at `centre`.
        Quad(mat, half * -1, half);
    }
    // CreateCylinder: axis z, centred on the origin, Length a half-length, EllipseParam scaling y.
    void Cylinder(int mat, Real r, Real halfLength, int segments, Real ellipse, P3 centre, P3 angles) {
        // Rounding comes first so that the exact test for a zero ellipse agrees with the script: a
        // value below half a step is printed as 0 and must be treated as flat here too.
        r = Q(r), halfLength = Q(halfLength), ellipse = Q(ellipse);
        Transform(centre, {}, angles);
        Structure s;
        s.material = mat;
        s.call = "CreateCylinder";
        s.line = Add("CreateCylinder(" + std::to_string(mat) + ", " + F(r) + ", " + F(halfLength) + ", " +
                     std::to_string(segments) + ", " + F(ellipse) + ");");
        const Real twoPi = 6.283185307179586L;
        // The ring starts on the local +y side and turns towards +x. With 4 segments and r = 0.01
        // the corners are (0, 0.01), (0.01, 0), (0, -0.01) and (-0.01, 0), so r reaches the
        // corners and not the middles of the sides.
        std::vector<P3> ring;
        for (int i = 0; i < segments; ++i) {
            const Real th = i * twoPi / segments;
            ring.push_back({r * std::sin(th), ellipse * r * std::cos(th), 0});
        }
        if (ellipse == 0) {
            // Flat: every corner in the local y = 0 plane; it encloses nothing.
            Real lo = 0, hi = 0;
            // The flat shape is only as wide as the outermost corners, which need not be 2r: three
            // segments have sines 0, 0.866 and -0.866, giving a width of 1.732r.
            for (const P3& p : ring) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
            s.kind = Kind::Patch;
            for (P3 p : {P3{lo, 0, -halfLength}, P3{hi, 0, -halfLength}, P3{hi, 0, halfLength},
                         P3{lo, 0, halfLength}})
                s.vertices.push_back(Place(p));
        } else {
            s.kind = Kind::Solid;
            // The upper ring takes vertices 0 to segments - 1 and the lower ring follows, so
            // corner i lies directly above corner segments + i.
            for (const P3& p : ring) s.vertices.push_back(Place({p.x, p.y, halfLength}));
            for (const P3& p : ring) s.vertices.push_back(Place({p.x, p.y, -halfLength}));
            std::vector<int> top, bottom;
            for (int i = 0; i < segments; ++i) top.push_back(i), bottom.push_back(segments + i);
            s.faces = {top, bottom};
            for (int i = 0; i < segments; ++i) {
                // Wraps the last side back to corner 0. With three segments the side i = 2 is {2,
                // 0, 3, 5}.
                const int j = (i + 1) % segments;
                s.faces.push_back({i, j, segments + j, segments + i});
            }
        }
        dev.structures.push_back(s);
    }
    // CreatePatch of a polygon given in the local frame of (centre, angles).
    void Patch(int mat, const std::vector<P3>& local, P3 centre, P3 angles) {
        Transform(centre, {}, angles);
        const std::string n = std::to_string(local.size());
        // The three arrays are made anew for each patch at its own size, so a patch with fewer
        // corners keeps no points from the one before.
        Add("px = Array(" + n + "); py = Array(" + n + "); pz = Array(" + n + ");");
        Structure s;
        s.kind = Kind::Patch;
        s.material = mat;
        s.call = "CreatePatch";
        for (std::size_t i = 0; i < local.size(); ++i) {
            // The order of `local` is the order around the outline. The points must lie in one
            // plane and go round without crossing.
            const P3 p = Q(local[i]);
            const std::string k = std::to_string(i);
            Add("px[" + k + "] = " + F(p.x) + "; py[" + k + "] = " + F(p.y) + "; pz[" + k + "] = " + F(p.z) +
                ";");
            s.vertices.push_back(Place(p));
        }
        // The recorded line is that of the CreatePatch call, not of the array lines that lead up
        // to it.
        s.line = Add("CreatePatch(" + std::to_string(mat) + ", px, py, pz);");
        dev.structures.push_back(s);
    }

    // Ends the script and writes NAME.txt and NAME.dev. Call it once, after the last shape: it
    // appends the closing lines to `lines`, so a second call would repeat them.
    bool Write(const std::string& dir) {
        Add("MeshBuild();");
        Add("Print(MeshCheck());");
        std::string error;
        // Runs before either file is opened, so a device that fails here leaves no new files and
        // does not overwrite old ones.
        if (!Prepare(dev, &error)) {
            std::fprintf(stderr, "device_gen: %s: %s\n", dev.name.c_str(), error.c_str());
            return false;
        }
        const std::string base = dir + "/" + dev.name;
        std::FILE* script = std::fopen((base + ".txt").c_str(), "w");
        std::FILE* desc = std::fopen((base + ".dev").c_str(), "w");
        bool ok = script && desc;
        if (script) {
            for (const std::string& l : lines) std::fprintf(script, "%s\n", l.c_str());
            // The close stands before `&& ok` so that it runs even after a failure. Its result
            // counts because buffered text may reach the disk only here, and a full disk can show
            // up this late.
            ok = std::fclose(script) == 0 && ok;
        }
        if (desc) {
            ok = WriteDevice(dev, desc) && ok;
            ok = std::fclose(desc) == 0 && ok;
        }
        if (!ok)
            std::fprintf(stderr, "device_gen: cannot write %s\n", base.c_str());
        else
            std::printf("%s\n", dev.name.c_str());
        return ok;
    }
};

// Corners lie on a circle of radius r in the plane z = 0, starting at angle `phase` in radians.
// With k = 4 and phase 0 the first is (r, 0), unlike Cylinder, whose ring starts on +y.
std::vector<P3> RegularPolygon(int k, Real r, Real phase) {
    std::vector<P3> pts;
    for (int i = 0; i < k; ++i) {
        const Real a = phase + i * 6.283185307179586L / k;
        pts.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    return pts;
}

// Braced initialisers are evaluated left to right, so the three draws go to x, y and z in that
// order.
P3 RandomAngles(Rng& g) {
    return {g.U(-3.1, 3.1), g.U(-3.1, 3.1), g.U(-3.1, 3.1)};
}
// Material 0 is left out, so a random shape is never made of air.
int Mat(Rng& g) {
    return g.I(1, 3);
}

// Axis-aligned boxes kept apart by at least `gap` along some axis.
struct Aabb {
    P3 lo, hi;
};
// One separated axis is enough, whatever the other two do. With a gap of 0.003, boxes ending at x
// = 0.010 and starting at x = 0.014 are apart even if they coincide in y and z.
bool Apart(const Aabb& a, const Aabb& b, Real gap) {
    return a.hi.x + gap <= b.lo.x || b.hi.x + gap <= a.lo.x || a.hi.y + gap <= b.lo.y ||
           b.hi.y + gap <= a.lo.y || a.hi.z + gap <= b.lo.z || b.hi.z + gap <= a.lo.z;
}
// Picks a place for a body of the given bounding half-extents, apart from `taken`.
bool FindPlace(Rng& g, P3 half, std::vector<Aabb>& taken, P3* centre, Real reach = 0.04L) {
    // Tries random centres that keep the whole body within `reach` of the origin on each axis; the
    // default 0.04 leaves 0.01 to the air box. `half` must be smaller than `reach`. With nothing
    // taken yet the first try succeeds, so the first body of a device is always placed.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const P3 c = Q(P3{g.U(-reach + half.x, reach - half.x), g.U(-reach + half.y, reach - half.y),
                          g.U(-reach + half.z, reach - half.z)});
        const Aabb a{c - half, c + half};
        bool ok = true;
        for (const Aabb& t : taken) ok = ok && Apart(a, t, 0.003L);
        if (ok) {
            taken.push_back(a);
            *centre = c;
            return true;
        }
    }
    // After 200 misses neither `taken` nor `centre` has changed. Callers then skip the shape, so a
    // device may hold fewer bodies than the number drawn.
    return false;
}
P3 RandomHalf(Rng& g, Real lo, Real hi) {
    return Q(P3{g.U(lo, hi), g.U(lo, hi), g.U(lo, hi)});
}
Real Axis(P3 p, int a) {
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}
void SetAxis(P3& p, int a, Real v) {
    (a == 0 ? p.x : a == 1 ? p.y : p.z) = v;
}

void Disjoint(Builder& b, Rng& g) {
    std::vector<Aabb> taken;
    const int n = g.I(1, 4);
    for (int i = 0; i < n; ++i) {
        P3 c;
        if (g.Chance(0.25L)) {
            const Real r = Q(g.U(0.003L, 0.008L)), l = Q(g.U(0.002L, 0.008L));
            // The cylinder is not turned, so r, r and its half-length l bound it; a turned one
            // needs the larger bound that Prism uses.
            if (FindPlace(g, {r, r, l}, taken, &c)) b.Cylinder(Mat(g), r, l, g.I(5, 8), 1, c, {});
        } else {
            const P3 h = RandomHalf(g, 0.002L, 0.01L);
            if (FindPlace(g, h, taken, &c)) b.Box(Mat(g), c - h, c + h);
        }
    }
}

void SharedWholeFace(Builder& b, Rng& g) {
    P3 h = RandomHalf(g, 0.003L, 0.008L);
    P3 c = Q(P3{g.U(-0.01L, 0.01L), g.U(-0.01L, 0.01L), g.U(-0.01L, 0.01L)});
    b.Box(Mat(g), c - h, c + h);
    const int n = g.I(1, 2);
    int previousAxis = -1;
    for (int i = 0; i < n; ++i) {
        // A new axis for each step, so that the chain never folds back into an earlier block.
        int axis = g.I(0, 2);
        while (axis == previousAxis) axis = g.I(0, 2);
        previousAxis = axis;
        const Real sign = g.Chance(0.5L) ? 1 : -1;
        // The new block copies the previous one's extents and changes only the one along `axis`,
        // so the two touching faces have the same outline.
        P3 h2 = h;
        SetAxis(h2, axis, Q(g.U(0.002L, 0.008L)));
        P3 c2 = c;
        // The centres lie the sum of the half-extents apart. With 0.005 and 0.003 the new centre
        // is 0.008 away, and both blocks have a face at 0.005 from the old centre.
        SetAxis(c2, axis, Q(Axis(c, axis) + sign * (Axis(h, axis) + Axis(h2, axis))));
        b.Box(Mat(g), c2 - h2, c2 + h2);
        // The next block attaches to this one and takes its cross-section, including the extent
        // just changed.
        c = c2, h = h2;
    }
}

// A plate and a smaller block on it, `gap` above its top face.
void OnPlate(Builder& b, Rng& g, Real gap) {
    // Half-extents throughout, so the plate is 2 * ph.z thick. It is centred on the z axis and its
    // upper side is at `top`.
    const P3 ph = Q(P3{g.U(0.01L, 0.02L), g.U(0.01L, 0.02L), g.U(0.002L, 0.005L)});
    const Real top = Q(g.U(-0.01L, 0.005L));
    const P3 plo{-ph.x, -ph.y, Q(top - 2 * ph.z)}, phi{ph.x, ph.y, top};
    P3 bh = Q(P3{g.U(0.002L, 0.6L * ph.x), g.U(0.002L, 0.6L * ph.y), g.U(0.002L, 0.008L)});
    // The centre is limited so that the block's footprint stays within the plate. This holds for
    // variants 0 to 3; the next two lines override it in x only.
    P3 bc{Q(g.U(-ph.x + bh.x, ph.x - bh.x)), Q(g.U(-ph.y + bh.y, ph.y - bh.y)), 0};
    const int variant = g.I(0, 5);
    // The contact along x is between 0.1 and 1.9 half-extents wide, so the block never leaves the
    // plate altogether. With bh.x = 0.005 and a factor of 0.9, a strip 0.0005 wide remains.
    if (variant == 4) bc.x = Q(ph.x + g.U(-0.9L, 0.9L) * bh.x);       // overhanging an edge
    if (variant == 5) bh.x = Q(ph.x + g.U(0.002L, 0.008L)), bc.x = 0; // wider than the plate
    // With a gap of 0 the lower side uses the same rounded value as the plate's upper side, so the
    // two planes coincide exactly.
    const P3 blo{bc.x - bh.x, bc.y - bh.y, Q(top + gap)},
        bhi{bc.x + bh.x, bc.y + bh.y, Q(top + gap + 2 * bh.z)};
    // The two volumes do not overlap, so creation order should not change which material fills
    // them; both orders occur.
    const bool plateFirst = g.Chance(0.7L);
    const int pm = 1, bm = g.I(2, 3);
    if (plateFirst) b.Box(pm, plo, phi);
    b.Box(bm, blo, bhi);
    if (!plateFirst) b.Box(pm, plo, phi);
}

void RestingOnLargerFace(Builder& b, Rng& g) {
    OnPlate(b, g, 0);
}

void Gap(Builder& b, Rng& g) {
    // Even the smallest gap is a hundred rounding steps wide, so rounding shifts it by half a per
    // cent at most: 1.234e-8 becomes 1.23e-8.
    const Real gap = Q(g.LogU(1e-8L, 1e-6L));
    if (g.Chance(0.5L)) {
        OnPlate(b, g, gap);
        return;
    }
    // Two equal blocks side by side, facing each other across the gap.
    const P3 h = RandomHalf(g, 0.003L, 0.008L);
    const int axis = g.I(0, 2);
    P3 c1{}, c2{};
    // Half the gap may not be a whole number of steps. The second centre is therefore measured
    // from the first and not mirrored: for a gap of 123 steps the rounding of 61.5 shifts both
    // blocks alike, and the distance between them stays 123.
    SetAxis(c1, axis, Q(-Axis(h, axis) - gap / 2));
    SetAxis(c2, axis, Q(Axis(c1, axis) + 2 * Axis(h, axis) + gap));
    b.Box(Mat(g), c1 - h, c1 + h);
    b.Box(Mat(g), c2 - h, c2 + h);
}

void Thin(Builder& b, Rng& g) {
    // The ratio of the longest side to the thickness. A plate of size 0.04 with ratio 50 gets a
    // half-thickness of 0.04 / 100 = 0.0004, which is 0.0008 in all.
    const Real aspect = g.U(20, 100);
    std::vector<Aabb> taken;
    P3 c;
    if (g.Chance(0.5L)) {
        const Real size = g.U(0.02L, 0.06L); // the plate's longest side
        const P3 h = Q(P3{size / 2, g.U(0.3L, 1) * size / 2, size / (2 * aspect)});
        if (FindPlace(g, h, taken, &c)) b.Box(Mat(g), c - h, c + h);
    } else {
        // Radius over half-length equals diameter over full thickness, so the disc follows the
        // same ratio as the plate.
        const Real r = Q(g.U(0.01L, 0.03L)), l = Q(r / aspect);
        if (FindPlace(g, {r, r, l}, taken, &c)) b.Cylinder(Mat(g), r, l, g.I(6, 8), 1, c, {});
    }
    if (g.Chance(0.5L)) {
        const P3 h = RandomHalf(g, 0.002L, 0.005L);
        if (FindPlace(g, h, taken, &c)) b.Box(Mat(g), c - h, c + h);
    }
}

void Overlap(Builder& b, Rng& g) {
    const P3 h = RandomHalf(g, 0.004L, 0.01L);
    const P3 c = Q(P3{g.U(-0.01L, 0.01L), g.U(-0.01L, 0.01L), g.U(-0.01L, 0.01L)});
    b.Box(Mat(g), c - h, c + h);
    const int n = g.I(1, 2);
    for (int i = 0; i < n; ++i) {
        const P3 h2 = RandomHalf(g, 0.003L, 0.01L);
        P3 c2 = c;
        // Offset along every axis so that the second block crosses the first without nesting.
        for (int a = 0; a < 3; ++a) {
            // The centre distance at which the two blocks would just touch on this axis. Staying
            // at 0.3 to 0.8 of it on all three axes makes unturned blocks share volume: with
            // half-extents 0.006 and 0.004 the offset is 0.003 to 0.008, leaving an overlap of at
            // least 0.002. A turned block has no such guarantee.
            const Real reach = Axis(h, a) + Axis(h2, a);
            SetAxis(c2, a, Q(Axis(c, a) + (g.Chance(0.5L) ? 1 : -1) * g.U(0.3L, 0.8L) * reach));
        }
        if (g.Chance(0.3L))
            b.Bar(Mat(g), c2, h2, RandomAngles(g));
        else
            b.Box(Mat(g), c2 - h2, c2 + h2);
    }
}

void Nested(Builder& b, Rng& g) {
    const int levels = g.I(1, 3);
    // Ordered from the outermost box inwards, each inside the one before. The creation order is
    // drawn separately below.
    std::vector<Aabb> chain;
    P3 h = RandomHalf(g, 0.012L, 0.02L);
    P3 c = Q(P3{g.U(-0.01L, 0.01L), g.U(-0.01L, 0.01L), g.U(-0.01L, 0.01L)});
    chain.push_back({c - h, c + h});
    for (int l = 0; l < levels; ++l) {
        // A reference into the vector, which the push_back at the end of this pass may invalidate.
        // Do not read it after that.
        const Aabb& out = chain.back();
        const P3 oh = (out.hi - out.lo) * 0.5L, oc = (out.hi + out.lo) * 0.5L;
        P3 ih = Q(P3{g.U(0.25L, 0.6L) * oh.x, g.U(0.25L, 0.6L) * oh.y, g.U(0.25L, 0.6L) * oh.z});
        P3 ic = oc;
        for (int a = 0; a < 3; ++a) {
            // How far the centre may move while leaving 0.0005 to the parent's sides. Deep levels
            // can make it negative: half-extents 0.00075 and 0.00045 give -0.0002. U accepts the
            // reversed range, and the offset of at most 0.0002 stays within the free 0.0003, so
            // the child is still inside.
            const Real room = Axis(oh, a) - Axis(ih, a) - 0.0005L;
            SetAxis(ic, a, Q(Axis(oc, a) + g.U(-room, room)));
        }
        if (g.Chance(0.2L)) {
            // Flush with one side of its parent: a pocket.
            const int a = g.I(0, 2);
            // Makes the upper faces of child and parent coincide on one axis; the other two keep
            // their random offsets.
            SetAxis(ic, a, Q(Axis(out.hi, a) - Axis(ih, a)));
        }
        chain.push_back({ic - ih, ic + ih});
    }
    std::vector<int> order;
    for (int i = 0; i <= levels; ++i) order.push_back(i);
    // A shuffle from the back, so an inner box may be created before the one around it. Together
    // with the distinct materials below this shows whether the inner box keeps its material in
    // either order.
    for (int i = levels; i > 0; --i) std::swap(order[i], order[g.I(0, i)]);
    int prev = 0;
    std::vector<int> mats;
    // Neighbouring levels get different materials, since an inner box of its parent's material
    // could not be told from it. Starting with prev = 0 leaves the first draw free, as Mat never
    // returns 0. The list is indexed by nesting level, not by creation order.
    for (int i = 0; i <= levels; ++i) {
        int m = Mat(g);
        while (m == prev) m = Mat(g);
        mats.push_back(prev = m);
    }
    for (int i : order) b.Box(mats[i], chain[i].lo, chain[i].hi);
}

void OnAirBox(Builder& b, Rng& g) {
    const P3 h = RandomHalf(g, 0.004L, 0.01L);
    P3 c = Q(P3{g.U(-0.02L, 0.02L), g.U(-0.02L, 0.02L), g.U(-0.02L, 0.02L)});
    const int sides = g.I(1, 2);
    for (int s = 0; s < sides; ++s) {
        // The second pass may pick the same axis again. It then replaces the first position, so a
        // device drawn with two sides can end up touching only one.
        const int a = (g.I(0, 2) + s) % 3;
        // Puts the outer face exactly on the air box: a half-extent of 0.007 gives a centre at
        // 0.043 and a face at 0.05.
        SetAxis(c, a, (g.Chance(0.5L) ? 1 : -1) * (kHalf - Axis(h, a)));
    }
    b.Box(Mat(g), c - h, c + h);
    if (g.Chance(0.3L)) {
        // A patch lying in the bottom side of the air box.
        b.Patch(Mat(g), RegularPolygon(4, g.U(0.005L, 0.015L), g.U(0, 1)), {0, 0, -kHalf}, {});
    }
}

void Rotated(Builder& b, Rng& g) {
    std::vector<Aabb> taken;
    const int n = g.I(1, 3);
    for (int i = 0; i < n; ++i) {
        // About two in five are slender bars, long in their own x direction, before they are
        // turned.
        P3 h = g.Chance(0.4L) ? Q(P3{g.U(0.01L, 0.02L), g.U(0.0005L, 0.0015L), g.U(0.0005L, 0.0015L)})
                              : RandomHalf(g, 0.002L, 0.008L);
        // The half-diagonal bounds the block at any angle. Its plain half-extents would not: a
        // corner can swing out beyond them and into a neighbour.
        const Real reach = Norm(h);
        P3 c;
        if (FindPlace(g, {reach, reach, reach}, taken, &c)) b.Bar(Mat(g), c, h, RandomAngles(g));
    }
}

void Prism(Builder& b, Rng& g) {
    std::vector<Aabb> taken;
    const int n = g.I(1, 2);
    for (int i = 0; i < n; ++i) {
        const Real r = Q(g.U(0.003L, 0.01L)), l = Q(g.U(0.002L, 0.01L));
        // Exactly 0 makes Cylinder record a flat patch instead of a solid. Other values start at
        // 0.1, so no solid is nearly flat by accident.
        const Real e = g.Chance(0.12L) ? 0 : g.Chance(0.3L) ? 1 : Q(g.U(0.1L, 1));
        // The distance from the centre to the farthest corner, valid at any angle because the
        // ellipse factor is at most 1. With r = 0.008 and l = 0.006 it is 0.01.
        const Real reach = std::sqrt(r * r + l * l);
        P3 c;
        if (FindPlace(g, {reach, reach, reach}, taken, &c))
            b.Cylinder(Mat(g), r, l, g.I(3, 8), e, c, g.Chance(0.5L) ? RandomAngles(g) : P3{});
    }
}

void OpenPatch(Builder& b, Rng& g) {
    const int variant = g.I(0, 3);
    const int k = g.I(3, 6);
    const Real r = g.U(0.005L, 0.015L);
    if (variant == 0) { // alone
        std::vector<Aabb> taken;
        P3 c;
        for (int i = 0, n = g.I(1, 2); i < n; ++i)
            if (FindPlace(g, {r, r, r}, taken, &c))
                b.Patch(Mat(g), RegularPolygon(k, r, g.U(0, 1)), c, RandomAngles(g));
    } else if (variant == 1) { // two patches touching along an edge, in different planes
        // Both patches are built from these same two points, so the common edge has identical ends
        // after rounding.
        const P3 a{-r, -r, 0}, bb{r, -r, 0};
        b.Patch(Mat(g), {a, bb, {r, r, 0}, {-r, r, 0}}, {}, {});
        // The fold angle in radians. At 0 the second patch would continue the first in the same
        // plane; from 0.4 to 1.4 it rises clearly out of it.
        const Real t = g.U(0.4L, 1.4L);
        b.Patch(
            Mat(g),
            {a, bb, {r, -r - r * std::cos(t), r * std::sin(t)}, {-r, -r - r * std::cos(t), r * std::sin(t)}},
            {}, {});
    } else if (variant == 2) { // standing on a block's top face
        const P3 h = RandomHalf(g, 0.006L, 0.012L);
        b.Box(Mat(g), h * -1, h);
        // At most 0.9 of the half-width, so the patch's lower side ends inside the face and does
        // not reach the block's edges.
        const Real w = g.U(0.3L, 0.9L) * h.x;
        b.Patch(Mat(g), {{-w, 0, h.z}, {w, 0, h.z}, {w, 0, h.z + r}, {-w, 0, h.z + r}}, {}, {});
    } else { // crossing a block: a fault the build must refuse
        const P3 h = RandomHalf(g, 0.006L, 0.012L);
        b.Box(Mat(g), h * -1, h);
        // The patch's centre lies inside the block, while its radius of at least one and a half
        // half-diagonals puts its corners outside, so it must cut through the block's sides.
        b.Patch(Mat(g), RegularPolygon(k, std::max(r, 1.5L * Norm(h)), g.U(0, 1)),
                {0, 0, Q(g.U(-0.5L, 0.5L) * h.z)},
                g.Chance(0.5L) ? P3{g.U(-0.5L, 0.5L), g.U(-0.5L, 0.5L), 0} : P3{});
    }
}

// Maps a class name to its generator. The name enters the seed in main and the file names, so
// renaming a class changes all its devices; moving an entry only changes the order of --classes.
const std::vector<std::pair<std::string, std::function<void(Builder&, Rng&)>>>& Classes() {
    static const std::vector<std::pair<std::string, std::function<void(Builder&, Rng&)>>> list = {
        {"disjoint", Disjoint},
        {"shared_whole_face", SharedWholeFace},
        {"resting_on_larger_face", RestingOnLargerFace},
        {"gap", Gap},
        {"thin", Thin},
        {"overlap", Overlap},
        {"nested", Nested},
        {"on_air_box", OnAirBox},
        {"rotated", Rotated},
        {"prism", Prism},
        {"open_patch", OpenPatch},
    };
    return list;
}

bool Named(const std::string& dir) {
    bool ok = true;
    // Each device gets its own Builder. Write stands before `&& ok`, so one failure does not stop
    // the rest but still makes the run fail.
    auto make = [&](const std::string& name, const std::string& what,
                    const std::function<void(Builder&)>& body) {
        Builder b(name, "named", what);
        body(b);
        ok = b.Write(dir) && ok;
    };
    make("magnet_on_plate", "A 10 mm magnet standing on a 40 mm iron plate.", [](Builder& b) {
        b.Box(1, {-0.02L, -0.02L, -0.005L}, {0.02L, 0.02L, 0});
        b.Box(2, {-0.005L, -0.005L, 0}, {0.005L, 0.005L, 0.01L});
    });
    make("partial_shared_face", "Two blocks sharing part of a face.", [](Builder& b) {
        // The faces meet at x = 0 and share only y from -0.002 to 0.005; in z they match. Neither
        // face contains the other.
        b.Box(1, {-0.01L, -0.005L, -0.005L}, {0, 0.005L, 0.005L});
        b.Box(2, {0, -0.002L, -0.005L}, {0.01L, 0.008L, 0.005L});
    });
    make("cube_in_cube", "A magnet embedded in an iron cube.", [](Builder& b) {
        b.Box(1, {-0.01L, -0.01L, -0.01L}, {0.01L, 0.01L, 0.01L});
        b.Box(2, {-0.004L, -0.004L, -0.004L}, {0.004L, 0.004L, 0.004L});
    });
    make("cube_in_cube_in_cube", "Three cubes nested.", [](Builder& b) {
        b.Box(1, {-0.015L, -0.015L, -0.015L}, {0.015L, 0.015L, 0.015L});
        b.Box(2, {-0.008L, -0.008L, -0.008L}, {0.008L, 0.008L, 0.008L});
        b.Box(3, {-0.003L, -0.003L, -0.003L}, {0.003L, 0.003L, 0.003L});
    });
    make("three_magnets_row", "Three magnets in a row, touching.", [](Builder& b) {
        b.Box(2, {-0.015L, -0.005L, -0.005L}, {-0.005L, 0.005L, 0.005L});
        b.Box(3, {-0.005L, -0.005L, -0.005L}, {0.005L, 0.005L, 0.005L});
        b.Box(2, {0.005L, -0.005L, -0.005L}, {0.015L, 0.005L, 0.005L});
    });
    for (int s : {3, 4, 7})
        make("prism" + std::to_string(s), "A " + std::to_string(s) + "-sided prism.",
             [s](Builder& b) { b.Cylinder(2, 0.01L, 0.01L, s, 1, {}, {}); });
    make("face_on_air_box", "A block with a face on the air box's +x side.", [](Builder& b) {
        b.Box(1, {0.03L, -0.01L, -0.01L}, {0.05L, 0.01L, 0.01L});
    });
    make("thin_bar_rotated", "A thin bar turned about all three axes.", [](Builder& b) {
        b.Bar(1, {0.002L, -0.001L, 0.003L}, {0.015L, 0.001L, 0.001L}, {0.3L, 0.5L, 0.7L});
    });
    make("overlap_blocks", "Two blocks overlapping; the later one takes the shared volume.", [](Builder& b) {
        // The shared volume is x -0.002 to 0.004, y -0.004 to 0.006 and z -0.003 to 0.005.
        b.Box(1, {-0.01L, -0.01L, -0.01L}, {0.004L, 0.006L, 0.005L});
        b.Box(2, {-0.002L, -0.004L, -0.003L}, {0.01L, 0.01L, 0.01L});
    });
    make("thin_plate", "An iron plate 40 x 40 x 2 mm, twenty times wider than thick.", [](Builder& b) {
        b.Box(2, {-0.02L, -0.02L, -0.001L}, {0.02L, 0.02L, 0.001L});
    });
    make("thin_disc", "A magnet disc 35 mm across and 0.5 mm thick, off the centre.", [](Builder& b) {
        b.Cylinder(3, 0.0176L, 0.00025L, 6, 1, {0.0165L, 0.0163L, 0.0397L}, {});
    });
    make("blocks_nearly_flush",
         "A block overlapping another's edge, its side 9e-6 off the other's side and reaching past it.",
         [](Builder& b) {
             b.Box(3, {-0.015L, -0.012L, -0.015L}, {0, 0.005L, -0.002L});
             b.Box(1, {-0.0149907L, -0.010L, -0.016L}, {-0.008L, -0.004L, -0.010L});
         });
    make("patch_on_block", "An open patch standing on a block's top face, its lower side inside the face.",
         [](Builder& b) {
             b.Box(2, {-0.01L, -0.008L, -0.006L}, {0.01L, 0.008L, 0.006L});
             b.Patch(1, {{-0.006L, 0, 0.006L}, {0.006L, 0, 0.006L}, {0.006L, 0, 0.016L}, {-0.006L, 0, 0.016L}},
                     {}, {});
         });
    make("patch_alone_rotated", "A pentagonal open patch alone in air, turned about all three axes.",
         [](Builder& b) {
             b.Patch(1,
                     {{0.0122L, 0.0067L, 0}, {-0.0026L, 0.0137L, 0}, {-0.0138L, 0.0018L, 0},
                      {-0.0059L, -0.0126L, 0}, {0.0101L, -0.0095L, 0}},
                     {0.0088L, 0.0208L, 0.0143L}, {-2.58L, -0.39L, 2.96L});
         });
    return ok;
}

// Hand-made conforming meshes for testing the checker: a 4 x 4 x 4 lattice of cells over the air
// box, each cell cut into six tetrahedra around its main diagonal, painted cell by cell. Cases:
//   block     one block of material 1 in cell (2, 2, 2)
//   nested    an outer block (cells 1..2 on every axis, material 1) created after an inner one
//             (cell (2, 2, 2), material 2): the inner cell is 2, whatever the order
//   crossing  block A (cells x 1..2, y 1, z 1, material 1), then block B (x 2..3, material 2): the
//             shared cell x = 2 goes to B, created later
//   patch     an open square patch lying on lattice faces (air everywhere)
// With `wrong` each case is painted by a rule the checker must refuse: block painted all air, nested
// with the outer material over the inner block, crossing with the earlier block winning; the patch
// moves to cut through the middle of cells.
bool Lattice(const std::string& prefix, const std::string& which, bool wrong) {
    const int n = 4;
    const Real h = 2 * kHalf / n;
    // Numbers the lattice points with k running fastest, from 0: id(1, 0, 0) is 25. The files
    // count from 1, so every written use adds 1.
    auto id = [&](int i, int j, int k) { return (i * (n + 1) + j) * (n + 1) + k; };
    // The cell ranges include both ends, so cells 1 to 2 span -0.025 to 0.025. No script stands
    // behind these meshes; `line` is simply given in creation order.
    auto cellBox = [&](int i0, int j0, int k0, int i1, int j1, int k1, int mat, int line) {
        Structure s;
        s.material = mat;
        s.line = line;
        s.call = "CreateQuad";
        const P3 lo{-kHalf + i0 * h, -kHalf + j0 * h, -kHalf + k0 * h};
        const P3 hi{-kHalf + (i1 + 1) * h, -kHalf + (j1 + 1) * h, -kHalf + (k1 + 1) * h};
        for (int c = 0; c < 8; ++c)
            s.vertices.push_back({c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z});
        s.faces = {{0, 1, 3, 2}, {1, 5, 7, 3}, {5, 4, 6, 7}, {4, 0, 2, 6}, {4, 5, 1, 0}, {2, 3, 7, 6}};
        return s;
    };
    Device d;
    d.name = "lattice_" + which + (wrong ? "_wrong" : "");
    d.deviceClass = "lattice";
    d.box = {kHalf, kHalf, kHalf};
    // Gives the material of a cell. It is written apart from the structures, so a wrong painting
    // can be paired with a right description.
    std::function<int(int, int, int)> paint;
    if (which == "block") {
        d.structures = {cellBox(2, 2, 2, 2, 2, 2, 1, 1)};
        paint = [wrong](int i, int j, int k) { return !wrong && i == 2 && j == 2 && k == 2 ? 1 : 0; };
    } else if (which == "nested") {
        d.structures = {cellBox(2, 2, 2, 2, 2, 2, 2, 1), cellBox(1, 1, 1, 2, 2, 2, 1, 2)};
        paint = [wrong](int i, int j, int k) {
            const bool outer = i >= 1 && i <= 2 && j >= 1 && j <= 2 && k >= 1 && k <= 2;
            return !outer ? 0 : (i == 2 && j == 2 && k == 2 && !wrong) ? 2 : 1;
        };
    } else if (which == "crossing") {
        d.structures = {cellBox(1, 1, 1, 2, 1, 1, 1, 1), cellBox(2, 1, 1, 3, 1, 1, 2, 2)};
        paint = [wrong](int i, int j, int k) {
            if (j != 1 || k != 1 || i < 1) return 0;
            if (i == 1) return 1;
            if (i == 2) return wrong ? 1 : 2;
            return 2;
        };
    } else if (which == "patch") {
        // An open square in the lattice plane x = 0 (through cell middles with `wrong`).
        Structure s;
        s.kind = Kind::Patch;
        s.material = 1;
        s.line = 1;
        s.call = "CreatePatch";
        // Lattice planes lie at multiples of h = 0.025. At 0.0125 the square runs through cell
        // interiors, where no mesh faces can match it.
        const Real x = wrong ? h / 2 : 0;
        s.vertices = {{x, -h, -h}, {x, h, -h}, {x, h, h}, {x, -h, h}};
        d.structures = {s};
        paint = [](int, int, int) { return 0; };
    } else {
        std::fprintf(stderr, "device_gen: unknown lattice case '%s'\n", which.c_str());
        return false;
    }
    // All four files are opened before anything is written. If one fails, the others are left
    // empty and closed at the end.
    std::FILE* node = std::fopen((prefix + ".node").c_str(), "w");
    std::FILE* ele = std::fopen((prefix + ".ele").c_str(), "w");
    std::FILE* face = std::fopen((prefix + ".face").c_str(), "w");
    std::FILE* desc = std::fopen((prefix + ".dev").c_str(), "w");
    bool ok = node && ele && face && desc;
    if (ok) {
        std::fprintf(node, "%d 3 0 0\n", (n + 1) * (n + 1) * (n + 1));
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
                for (int k = 0; k <= n; ++k)
                    std::fprintf(node, "%d %.17Lg %.17Lg %.17Lg\n", id(i, j, k) + 1, -kHalf + i * h,
                                 -kHalf + j * h, -kHalf + k * h);
        // The six paths from corner 0 to corner 7 of a cell, one tetrahedron each, all positively turned.
        static const int kPaths[6][2] = {{1, 3}, {5, 1}, {3, 2}, {2, 6}, {4, 5}, {6, 4}};
        // Six tetrahedra for each of the 64 cells make 384, each with four corners and one
        // attribute, the material. All six share the diagonal from corner 0 to corner 7, and
        // opposite sides of a cell are split along the same diagonal, so neighbouring cells fit
        // together.
        std::fprintf(ele, "%d 4 1\n", 6 * n * n * n);
        int e = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    // Uses the same bit order as cellBox. In cell (2, 2, 2) corner 7 is point (3,
                    // 3, 3), written as 94.
                    auto corner = [&](int c) {
                        return id(i + (c & 1), j + (c >> 1 & 1), k + (c >> 2 & 1)) + 1;
                    };
                    for (const auto& p : kPaths)
                        std::fprintf(ele, "%d %d %d %d %d %d\n", ++e, corner(0), corner(p[0]), corner(p[1]),
                                     corner(7), paint(i, j, k));
                }
        std::fprintf(face, "0 1\n");
        ok = WriteDevice(d, desc);
    }
    for (std::FILE* f : {node, ele, face, desc})
        if (f) ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Mixes in one byte at a time with wrapping 64-bit arithmetic. Device seeds depend on it, so any
// change here changes every device of every class; std::hash would not do, as its values may
// differ between libraries.
std::uint64_t Hash(const std::string& s) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    bool named = false, list = false;
    // The flags without a value are tested first, otherwise they would swallow the next argument.
    // Any other --name takes the argument after it, and one that stands last without a value is
    // reported as unknown.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--named")
            named = true;
        else if (a == "--wrong")
            opt["wrong"] = "1";
        else if (a == "--classes")
            list = true;
        else if (a.rfind("--", 0) == 0 && i + 1 < argc)
            opt[a.substr(2)] = argv[++i];
        else {
            std::fprintf(stderr, "device_gen: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (list) {
        for (const auto& c : Classes()) std::printf("%s\n", c.first.c_str());
        return 0;
    }
    // The modes are tried in a fixed order: --classes, --lattice, --named, then a class. The exit
    // code is 0 on success, 1 when writing fails and 2 for bad usage.
    if (opt.count("lattice"))
        return Lattice(opt["lattice"], opt.count("case") ? opt["case"] : "block", opt.count("wrong") > 0) ? 0
                                                                                                          : 1;
    if (!opt.count("out")) {
        std::fprintf(stderr,
                     "usage: device_gen --out DIR (--named | --class CLASS --seed S --count N) | --classes "
                     "| --lattice PREFIX [--case C] [--wrong]\n");
        return 2;
    }
    if (named) return Named(opt["out"]) ? 0 : 1;
    const std::string cls = opt["class"];
    // A missing seed or count means 1. Text that is not a number becomes 0, and a count of 0 or
    // less writes nothing and still succeeds for a known class.
    const std::uint64_t seed = std::strtoull(opt.count("seed") ? opt["seed"].c_str() : "1", nullptr, 10);
    const int count = std::atoi(opt.count("count") ? opt["count"].c_str() : "1");
    for (const auto& c : Classes()) {
        if (c.first != cls) continue;
        bool ok = true;
        for (int i = 0; i < count; ++i) {
            // A fresh generator for each device, so device 7 is the same whether 8 or 100 are
            // asked for. Multiplying by an odd constant keeps different seeds distinct, and the
            // shifted index separates the devices within one seed.
            Rng g{Hash(cls) ^ (seed * 0x2545f4914f6cdd1dULL) ^ (static_cast<std::uint64_t>(i) << 32)};
            // Discards one draw. Removing this would shift the sequence and change every generated
            // device.
            g.Next();
            const std::string name = cls + "_" + std::to_string(seed) + "_" + std::to_string(i);
            Builder b(name, cls,
                      "Device " + name + ": class " + cls + ", seed " + std::to_string(seed) +
                          ", generated by device_gen.");
            c.second(b, g);
            ok = b.Write(opt["out"]) && ok;
        }
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "device_gen: unknown class '%s'\n", cls.c_str());
    return 2;
}
