// The colour bar over the frame.
#include "render/colour_bar.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "render/field_display.h"

namespace fw {

namespace {

constexpr int kBarTexels = 256;  // steps of the scale, bottom to top
constexpr int kBarValues = 5;    // labelled values: minimum, three between, maximum
constexpr int kTextHeight = 12;  // the view font's height in pixels

} // namespace

ColourBarBox ColourBarPlace(int width, int height) {
    ColourBarBox b;
    b.width = std::clamp(width / 40, 8, 18);
    b.left = std::max(0, width - b.width - 58);
    b.height = std::max(10, height * 3 / 5);
    b.bottom = std::max(0, (height - b.height) / 2 - kTextHeight);
    return b;
}

std::string ColourBarTitle(const RenderSettings& s) {
    if (s.useField) return "|B| (T)";
    return s.squareGradient ? "|grad |B|^2| (T^2/m)" : "|grad |B|| (T/m)";
}

std::string ColourBarValue(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

void AppendColourBar(DrawList& l, const RenderSettings& s, int width, int height) {
    if (width < 1 || height < 1) return;
    const ColourBarBox b = ColourBarPlace(width, height);
    // The scale as a one-texel-wide texture: texel k shows the value at the middle of step k.
    FieldDisplayOptions o = FieldOptionsOf(s);
    o.columns = 1;
    o.rows = kBarTexels;
    std::vector<double> values(kBarTexels);
    const double lo = s.sliceMinimum, hi = s.sliceMaximum;
    for (int k = 0; k < kBarTexels; ++k) {
        values[k] = lo + (hi - lo) * (k + 0.5) / kBarTexels;
        if (values[k] == 0.0) values[k] = 1e-300; // exactly 0 would leave the texel transparent
    }
    TextureImage texture = SliceTexture(o, values);
    for (std::size_t i = 3; i < texture.rgba.size(); i += 4) texture.rgba[i] = 255; // opaque on any background

    DrawOrtho(l, 0, width, 0, height);
    DrawDisable(l, State::Lighting);
    DrawDisable(l, State::DepthTest);
    const double x0 = b.left, x1 = b.left + b.width, y0 = b.bottom, y1 = b.bottom + b.height;
    // A white panel under the bar and its texts keeps them readable over the scene (axis labels, slice).
    DrawPlainColour(l, 1, 1, 1, 0.9);
    DrawBegin(l, Primitive::Quads);
    const double px0 = std::max(0.0, x0 - 8), px1 = width, py0 = std::max(0.0, y0 - 10),
                 py1 = std::min(static_cast<double>(height), y1 + kTextHeight + 10);
    DrawVertex(l, px0, py0, 0), DrawVertex(l, px1, py0, 0), DrawVertex(l, px1, py1, 0), DrawVertex(l, px0, py1, 0);
    DrawEnd(l);
    DrawEnable(l, State::Texture2D);
    DrawTexture(l, std::move(texture));
    DrawBegin(l, Primitive::Quads);
    DrawTexCoord(l, 0, 0), DrawVertex(l, x0, y0, 0);
    DrawTexCoord(l, 1, 0), DrawVertex(l, x1, y0, 0);
    DrawTexCoord(l, 1, 1), DrawVertex(l, x1, y1, 0);
    DrawTexCoord(l, 0, 1), DrawVertex(l, x0, y1, 0);
    DrawEnd(l);
    DrawDisable(l, State::Texture2D);

    DrawPlainColour(l, 0, 0, 0, 1);
    DrawLineWidth(l, 1);
    DrawBegin(l, Primitive::LineLoop);
    DrawVertex(l, x0 - 0.5, y0 - 0.5, 0), DrawVertex(l, x1 + 0.5, y0 - 0.5, 0);
    DrawVertex(l, x1 + 0.5, y1 + 0.5, 0), DrawVertex(l, x0 - 0.5, y1 + 0.5, 0);
    DrawEnd(l);
    DrawBegin(l, Primitive::Lines);
    for (int k = 0; k < kBarValues; ++k) {
        const double y = y0 + (y1 - y0) * k / (kBarValues - 1);
        DrawVertex(l, x1, y, 0), DrawVertex(l, x1 + 4, y, 0);
    }
    DrawEnd(l);
    for (int k = 0; k < kBarValues; ++k) {
        const double y = y0 + (y1 - y0) * k / (kBarValues - 1);
        DrawRasterPos(l, x1 + 6, y - kTextHeight / 3.0, 0);
        DrawText(l, ColourBarValue(lo + (hi - lo) * k / (kBarValues - 1)));
    }
    // The title above the bar, kept inside the frame on the right.
    const std::string title = ColourBarTitle(s);
    const double titleWidth = 7.0 * static_cast<double>(title.size());
    DrawRasterPos(l, std::max(1.0, std::min(x0, width - titleWidth - 2)), y1 + 5, 0);
    DrawText(l, title);
    DrawEnable(l, State::DepthTest);
    DrawEnable(l, State::Lighting);
}

} // namespace fw
