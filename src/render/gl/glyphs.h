// GlyphSet: bitmap glyphs of characters 0..254 for the view's text, in the form glBitmap takes
// (rows bottom to top, eight pixels per byte, most significant bit first, rows padded to whole bytes).
#pragma once

#include <cstdint>
#include <vector>

namespace fw {

struct Glyph {
    int width = 0, height = 0;
    float xOrigin = 0, yOrigin = 0; // where the raster position sits in the bitmap
    float advance = 0;              // how far the raster position moves after the glyph
    std::vector<std::uint8_t> bits;
};

struct GlyphSet {
    std::vector<Glyph> glyphs; // index = character code, 0..254
};

} // namespace fw
