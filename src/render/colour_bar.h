// The colour bar of the field display: the slice's colour scale from its minimum to its maximum, drawn
// over the frame at the right edge of the view with its values and its unit, so that a picture of the
// field can be read without the Render Control dialog.
#pragma once

#include <string>

#include "render/draw_list.h"
#include "render/render_settings.h"

namespace fw {

// Where the bar lies in a frame of width x height pixels (x to the right, y up from the bottom row).
struct ColourBarBox {
    int left = 0, bottom = 0, width = 0, height = 0;
};
ColourBarBox ColourBarPlace(int width, int height);

// The bar's title: the quantity the slice shows and its unit, "|B| (T)" for the field, "|grad |B|| (T/m)"
// or "|grad |B|^2| (T^2/m)" for the gradient slice.
std::string ColourBarTitle(const RenderSettings& s);
// The text of a scale value: six significant digits at most, no padding ("0.5", "0.125", "1e-05").
std::string ColourBarValue(double v);

// Appends the bar to a frame list (after the scene lists, before the flush): the scale in the slice's
// colours (grey when grayscale is set) with the minimum at the bottom, a black frame, five values and the
// title, on a white panel. Leaves lighting and the depth test on, as the frame found them.
void AppendColourBar(DrawList& frame, const RenderSettings& s, int width, int height);

} // namespace fw
