// Field vectors, magnitude slice and contours.
#include "render/field_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mesh/mesh.h"
#include "render/arrow.h"

namespace fw {

namespace {

// Converts field samples into draw lists: arrows, contour lines and a textured quad for the slice,
// and coloured arrows for mesh elements. The slice functions take samples row by row with the
// column running fastest, and GridOf gives them an empty grid when the sample count does not
// match, so their loops draw nothing. Coloured output passes a value through ScaleFraction,
// SliceHue and HlsColour. Geometry is worked out in script units and goes through Scaled just
// before it is recorded. Each builder returns a new list and keeps no state between calls.
constexpr double kDisplayScale = 100.0; // display units per script unit

// One channel of the HLS rule; h is taken as a 16-bit unsigned number, so a negative hue gives m1.
int HueChannel(int m1, int m2, int hue) {
    unsigned h = static_cast<std::uint16_t>(hue);
    // One turn of 255 is taken off: 285 becomes 30, while -85 wraps to 65451, then 65196, and so
    // falls through to the last branch.
    if (h > 255) h -= 255;
    const int hh = static_cast<int>(h);
    int v;
    // A rise over 42 steps, a plateau at m2, a fall, then m1. Adding 21, half of 42, rounds the
    // division to nearest.
    if (hh < 42)
        v = m1 + ((m2 - m1) * hh + 21) / 42;
    else if (hh < 127)
        v = m2;
    else if (hh < 170)
        v = m1 + ((m2 - m1) * (170 - hh) + 21) / 42;
    else
        v = m1;
    return (v * 255 + 127) >> 8;
}

Vec3 Scaled(const Vec3& v) {
    return v * kDisplayScale;
}

void Vertex(DrawList& l, const Vec3& p) {
    DrawVertex(l, p.x, p.y, p.z);
}

// The slice hue of a scale fraction: 200 (blue-violet) at the bottom of the scale, 0 (red) at the top.
int SliceHue(double f) {
    // The cast truncates. A fraction of 0.5 gives hue 100, where green is the strongest channel.
    return static_cast<int>(200.0 - std::min(f * 200.0, 200.0));
}

} // namespace

std::uint32_t HlsColour(int hue, int lum, int sat) {
    // m2 is the strongest level a channel can reach and m1 the weakest, placed evenly around the
    // luminance. Luminance 150 with saturation 230 gives m2 = 245 and m1 = 55, so hue 0 comes out
    // as red 244, green 55, blue 55.
    const int m2 = lum <= 127 ? (lum * (sat + 255) + 127) >> 8 : lum + sat - ((lum * sat + 127) >> 8);
    const int m1 = 2 * lum - m2;
    const std::uint32_t r = static_cast<std::uint32_t>(HueChannel(m1, m2, hue + 85)) & 0xff;
    const std::uint32_t g = static_cast<std::uint32_t>(HueChannel(m1, m2, hue)) & 0xff;
    const std::uint32_t b = static_cast<std::uint32_t>(HueChannel(m1, m2, hue - 85)) & 0xff;
    // Red sits in the low byte; the code that unpacks colours below relies on this order.
    return r | g << 8 | b << 16;
}

// The result is a separate copy, so a caller can change it without touching the settings: the
// colour bar replaces columns and rows with 1 and 256. An option left out here would not follow
// the settings.
FieldDisplayOptions FieldOptionsOf(const RenderSettings& s) {
    FieldDisplayOptions o;
    o.origin = s.sliceOrigin, o.cornerA = s.sliceCornerA, o.cornerB = s.sliceCornerB;
    o.columns = s.sliceColumns, o.rows = s.sliceRows;
    o.arrowSize = s.arrowSize;
    o.sliceMinimum = s.sliceMinimum, o.sliceMaximum = s.sliceMaximum;
    o.sliceLuminance = s.sliceLuminance;
    o.grayscale = s.grayscale;
    o.contourMinimum = s.contourMinimum, o.contourMaximum = s.contourMaximum, o.contourStep = s.contourStep;
    o.contourText = s.contourText;
    o.textJump = s.textJump;
    o.textMultiplier = s.textMultiplier;
    o.clipX1 = s.clipX1, o.clipX2 = s.clipX2, o.clipY1 = s.clipY1, o.clipY2 = s.clipY2;
    o.clipZ1 = s.clipZ1, o.clipZ2 = s.clipZ2;
    return o;
}

double ScaleFraction(double value, double minimum, double maximum) {
    double w = value;
    if (w < minimum) w = minimum;
    if (w > maximum) w = maximum;
    const double range = maximum - minimum;
    // Equal limits would divide by zero; every value then counts as the bottom of the scale.
    if (!(range != 0.0)) return 0.0;
    return (w - minimum) / range;
}

namespace {

// The grid of the slice: du, dv and the sample count; none when the settings describe no grid.
struct Grid {
    Vec3 origin, du, dv;
    int nu = 0, nv = 0;
    Vec3 at(int r, int k) const { return origin + du * static_cast<double>(k) + dv * static_cast<double>(r); }
};

Grid GridOf(const FieldDisplayOptions& o, std::size_t count) {
    Grid g;
    if (o.columns < 1 || o.rows < 1) return g;
    // Widening before the multiplication keeps a large grid from overflowing int.
    if (static_cast<std::size_t>(o.columns) * static_cast<std::size_t>(o.rows) != count) return g;
    g.origin = o.origin;
    g.nu = o.columns, g.nv = o.rows;
    // The step divides by the sample count, not by count minus one, so the last sample lies one
    // step short of the corner: 5 columns over a length of 10 sit at 0, 2, 4, 6 and 8.
    g.du = (o.cornerA - o.origin) / static_cast<double>(g.nu);
    g.dv = (o.cornerB - o.origin) / static_cast<double>(g.nv);
    return g;
}

// Collects the contour segments of one level; segments go into one line batch that is closed only
// where a label is drawn, so that the drawing order is that of a batch per cell.
class ContourWriter {
  public:
    // Holds a reference to the list and has no destructor to end the batch, so the user must call
    // close() before recording anything else.
    explicit ContourWriter(DrawList& l) : l_(l) {}
    void segment(const Vec3& p, const Vec3& q) {
        if (!open_) DrawBegin(l_, Primitive::Lines), open_ = true;
        Vertex(l_, p);
        Vertex(l_, q);
    }
    void label(const Vec3& at, const std::string& text) {
        // OpenGL does not accept a raster position between begin and end, so the batch ends first;
        // the next segment opens a new one.
        close();
        DrawRasterPos(l_, at.x, at.y, at.z);
        DrawText(l_, text);
    }
    void close() {
        if (open_) DrawEnd(l_), open_ = false;
    }

  private:
    DrawList& l_;
    bool open_ = false;
};

// Strict on both sides: a corner exactly on the level is left to the separate zero tests, and a
// NaN corner never counts as a crossing.
bool Opposite(double x, double y) {
    return (x < 0 && y > 0) || (x > 0 && y < 0);
}

} // namespace

DrawList BuildSliceVectorList(const FieldDisplayOptions& o, std::span<const Vec3> vectors) {
    DrawList l;
    DrawColour(l, 0, 0, 0, 1);
    const Grid g = GridOf(o, vectors.size());
    ArrowBatch arrows;
    for (int r = 0; r < g.nv; ++r) {
        for (int k = 0; k < g.nu; ++k) {
            const Vec3& S = vectors[static_cast<std::size_t>(r) * g.nu + k];
            const double m = Length(S);
            if (std::isnan(m)) continue;
            const Vec3 P = Scaled(g.at(r, k));
            if (m == 0.0) continue; // an arrow from P to P draws nothing
            // Dividing by m leaves only the direction, so each arrow is arrowSize * 50 display
            // units long whatever the field strength.
            arrows.add(P, P + S * (o.arrowSize / m) * 50.0, 1);
        }
    }
    arrows.flush(l);
    return l;
}

DrawList BuildContourList(const FieldDisplayOptions& o, std::span<const double> values) {
    DrawList l;
    DrawColour(l, 0, 0, 0, 1);
    const Grid g = GridOf(o, values.size());
    // Keeps the modulo below from dividing by zero.
    const int jump = o.textJump < 1 ? 1 : o.textJump;
    double L = o.contourMinimum;
    // The maximum itself is excluded: 0 to 1 in steps of 0.25 draws 0, 0.25, 0.5 and 0.75. The
    // level cap bounds the work when the step is tiny.
    for (int level = 0; L < o.contourMaximum && level < kMaxContourLevels; ++level, L += o.contourStep) {
        ContourWriter w(l);
        char label[64];
        std::snprintf(label, sizeof label, "%.2f", L * o.textMultiplier);
        int counter = 0;
        for (int r = 0; r + 1 < g.nv; ++r) {
            for (int k = 0; k + 1 < g.nu; ++k) {
                const std::size_t i = static_cast<std::size_t>(r) * g.nu + k;
                // Corner values relative to the level: a at (r, k), b one column on, d one row on,
                // e diagonally opposite. A sign change along an edge means the contour crosses it.
                const double a = values[i] - L, b = values[i + 1] - L;
                const double d = values[i + g.nu] - L, e = values[i + g.nu + 1] - L;
                const Vec3 X = g.at(r, k);
                Vec3 points[8];
                int n = 0;
                // Linear interpolation along the edge: a = -1 and b = 3 give a / (b - a) = -0.25,
                // so the point lies a quarter step from X towards b.
                if (Opposite(a, b)) points[n++] = X - g.du * (a / (b - a));
                if (Opposite(a, d)) points[n++] = X - g.dv * (a / (d - a));
                if (Opposite(d, e)) points[n++] = X + g.dv - g.du * (d / (e - d));
                if (Opposite(b, e)) points[n++] = X + g.du - g.dv * (b / (e - b));
                if (a == 0) points[n++] = X;
                if (b == 0) points[n++] = X + g.du;
                if (d == 0) points[n++] = X + g.dv;
                if (e == 0) points[n++] = X + g.du + g.dv;
                // Points pair up in the order found. With four crossings, the first pair cuts off
                // corner a and the second corner e; a single leftover point draws no line.
                for (int p = 0; p + 1 < n; p += 2) w.segment(Scaled(points[p]), Scaled(points[p + 1]));
                // Counts every cell, crossed or not, so a jump of 10 labels cells 0, 10, 20 and so
                // on only where the contour meets them.
                const int count = counter++;
                if (o.contourText && count % jump == 0 && n > 0 && !(points[n - 1] == Vec3()))
                    w.label(Scaled(points[n - 1]), label);
            }
        }
        w.close();
        // Tested after drawing, so a zero or negative step still yields its first level.
        if (!(o.contourStep > 0)) break; // the levels would never reach the maximum
    }
    return l;
}

TextureImage SliceTexture(const FieldDisplayOptions& o, std::span<const double> values) {
    TextureImage t;
    const Grid g = GridOf(o, values.size());
    if (g.nu < 1) return t; // the values do not fill the slice's grid
    t.size = g.nu;
    t.height = g.nv;
    // Zero fill makes alpha 0 the default, which the skipped samples below keep.
    t.rgba.assign(values.size() * 4, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double W = values[i];
        if (W == 0.0 || std::isnan(W)) continue; // transparent
        const double f = ScaleFraction(W, o.sliceMinimum, o.sliceMaximum);
        std::uint8_t* p = &t.rgba[i * 4];
        if (o.grayscale) {
            const int v = static_cast<int>(std::min(f * 255.0, 255.0));
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
        } else {
            const std::uint32_t c = HlsColour(SliceHue(f), o.sliceLuminance, 230);
            p[0] = static_cast<std::uint8_t>(c & 0xff);
            p[1] = static_cast<std::uint8_t>(c >> 8 & 0xff);
            p[2] = static_cast<std::uint8_t>(c >> 16 & 0xff);
        }
        p[3] = 200;
    }
    return t;
}

DrawList BuildMagnitudeList(const FieldDisplayOptions& o, std::span<const double> values) {
    DrawList l;
    const Vec3 O = Scaled(o.origin), A = Scaled(o.cornerA), B = Scaled(o.cornerB);
    DrawDisable(l, State::CullFace);
    DrawEnable(l, State::Texture2D);
    DrawTexture(l, SliceTexture(o, values));
    DrawBegin(l, Primitive::Quads);
    DrawNormal(l, 0, 0, 1);
    DrawTexCoord(l, 0, 0);
    Vertex(l, O);
    DrawTexCoord(l, 1, 0);
    Vertex(l, A);
    DrawTexCoord(l, 1, 1);
    // The fourth corner completes the parallelogram. Texture s runs from O to A along the columns
    // and t from O to B along the rows, matching the sample order.
    Vertex(l, A + B - O);
    DrawTexCoord(l, 0, 1);
    Vertex(l, B);
    DrawEnd(l);
    DrawDisable(l, State::Texture2D);
    // Culling was off so that the slice shows from both sides; it goes back on so that the change
    // does not leak into what is drawn next.
    DrawEnable(l, State::CullFace);
    return l;
}

DrawList BuildElementVectorList(const FieldDisplayOptions& o, const Mesh& mesh,
                                const ElementField& elementB) {
    DrawList l;
    ArrowBatch arrows;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        Vec3 sum;
        for (VertexId v : t.v) sum += mesh.vertices[static_cast<std::size_t>(v)].position;
        // The mean of the four vertices, times 0.0001 to reach the units of the clip limits: a
        // mean of 10000 becomes 1, then 100 display units.
        const Vec3 C = sum * (0.0001 / 4);
        if (!(o.clipX2 < C.x && C.x < o.clipX1 && o.clipY2 < C.y && C.y < o.clipY1 && o.clipZ2 < C.z &&
              C.z < o.clipZ1))
            return;
        Vec3 B;
        // The field is evaluated only for elements inside the clip box; an unset function or a
        // false result skips the element.
        if (!elementB || !elementB(t, B)) return;
        const double m = Length(B);
        if (!(m != 0.0) || std::isnan(m)) return;
        const std::uint32_t c =
            HlsColour(SliceHue(ScaleFraction(m, o.sliceMinimum, o.sliceMaximum)), 150, 230);
        const std::array<double, 4> colour{(c & 0xff) / 255.0, (c >> 8 & 0xff) / 255.0,
                                           (c >> 16 & 0xff) / 255.0, 1};
        const Vec3 P = Scaled(C);
        // Length is fixed at arrowSize * 100, so the magnitude shows only in the colour.
        arrows.add(P, P + B * (o.arrowSize / m) * 100.0, 1, &colour);
    });
    arrows.flush(l);
    return l;
}

} // namespace fw
