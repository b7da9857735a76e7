// The field lists of a view: field vectors (list 7), the colour-mapped magnitude slice (list 8) and the
// contour lines with their value labels (list 9), from the slice samples or from the elements' B; and
// the HLS colour rule of the slice.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "common/vec3.h"
#include "render/draw_list.h"
#include "render/render_settings.h"

namespace fw {

struct Mesh;
struct Tetrahedron;

// Packed RGB (red in bits 0-7, green 8-15, blue 16-23) of hue, luminance and saturation, all 0-255, in
// integer arithmetic.
std::uint32_t HlsColour(int hue, int luminance, int saturation);

// The settings the field lists are drawn from (copied out of RenderSettings under the view's lock).
struct FieldDisplayOptions {
    Vec3 origin, cornerA, cornerB;
    int columns = 0, rows = 0;
    double arrowSize = 0.0025;
    double sliceMinimum = 0, sliceMaximum = 0.5;
    std::uint16_t sliceLuminance = 130;
    bool grayscale = false;
    double contourMinimum = 0.01, contourMaximum = 0.5, contourStep = 0.01;
    bool contourText = false;
    int textJump = 10;
    double textMultiplier = 1.0;
    double clipX1 = 1, clipX2 = -1, clipY1 = 1, clipY2 = -1, clipZ1 = 0.025, clipZ2 = -0.025;
};
FieldDisplayOptions FieldOptionsOf(const RenderSettings& s);

// Contour levels stop after this many (the options dialog keeps the number of levels below it).
inline constexpr int kMaxContourLevels = 1000;

// Scale position of a value: the value clamped to [minimum, maximum], as a fraction of the range. A range
// of zero width gives 0 for every value (instead of a division by zero).
double ScaleFraction(double value, double minimum, double maximum);

// List 7 in slice mode: one black arrow of size 1 and length 50 x arrow size display units per sample
// along its field vector (samples whose vector is not a number, or zero, draw nothing).
DrawList BuildSliceVectorList(const FieldDisplayOptions& o, std::span<const Vec3> vectors);
// List 9: contour lines of the slice values at the levels minimum, minimum + step, ... below maximum,
// with a label "%.2f" of level x text multiplier on every text-jump-th cell of a level's scan that has
// a crossing, when contour text is on.
DrawList BuildContourList(const FieldDisplayOptions& o, std::span<const double> values);
// The texture of list 8: one RGBA texel per slice value, transparent where the value is exactly 0.
TextureImage SliceTexture(const FieldDisplayOptions& o, std::span<const double> values);
// List 8: the slice texture on the quad O, A, A + B - O, B.
DrawList BuildMagnitudeList(const FieldDisplayOptions& o, std::span<const double> values);
// List 7 in element mode: one arrow per element whose centre lies strictly inside the clip box and
// whose B is not zero, coloured by |B| on the slice scale, of length 100 x arrow size display units.
// elementB(t, B) gives the element's flux density (tesla), false for an element without one.
using ElementField = std::function<bool(const Tetrahedron&, Vec3&)>;
DrawList BuildElementVectorList(const FieldDisplayOptions& o, const Mesh& mesh, const ElementField& elementB);

} // namespace fw
