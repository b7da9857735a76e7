// Renders one frame of a view without a window: an EGL pbuffer on Mesa's surfaceless platform (no
// display server needed), the same replay as the on-screen view, and a read-back of the pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/gl/glyphs.h"
#include "render/render_settings.h"

namespace fw {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes, top row first

    const std::uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Draws `frames` frames of the view at width x height (the second and later frames show the state a
// live view reaches, for example the fog the grid list switches on) and returns the last one.
// Fails with a reason in `error` when no offscreen GL context can be made.
bool RenderOffscreen(const GlView& view, int width, int height, const GlyphSet* glyphs, RgbaImage& out,
                     std::string* error = nullptr, int frames = 1);

} // namespace fw
