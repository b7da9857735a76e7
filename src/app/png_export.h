// Headless pictures of a Session's view: the view rendered offscreen (no display needed) and written as a
// PNG file, for batch runs (`fluxwise run --png FILE`), reports and tests.
#pragma once

#include <string>

namespace fw {

struct Session;

struct PngRequest {
    std::string file;
    int view = 0; // 702 home, 703, 704, 705 the axis views, 710 fit; 0 keeps the camera as it is
    int width = 800, height = 600;
};

// Parses the --view value ("home", "x", "y", "z", "fit") into the strip command of that view; false
// otherwise.
bool ParsePngView(const std::string& text, int& command);
// Parses "WxH" with both sides from 1 to 16384.
bool ParsePngSize(const std::string& text, int& width, int& height);

// Renders the Session's final state (structure lists rebuilt, the field sampled when the lists do not show
// the last solution; the script's own drawing kept) as the render window would show it at width x height
// and writes it. The fit view frames every structure (the camera stays as it is when there is none). The
// view's text uses the shell's glyphs (a Qt application on the offscreen platform is made when none
// exists). Returns false with a reason in `error`.
bool WriteSessionPng(Session& session, const PngRequest& request, std::string& error);

} // namespace fw
