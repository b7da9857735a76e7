// Screenshots: the view's frame written as an uncompressed Windows bitmap "Image%.4d.bmp" in the current
// folder, numbered by the view's screenshot counter, with every message of the write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace fw {

struct GlView;

// A captured frame: 4 bytes per pixel in the order blue, green, red, reserved (as a 32-bit screen
// bitmap holds them), top row first.
struct ScreenImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgrx;
};

// "Image%.4d.bmp" of the counter.
std::string ScreenshotFileName(int counter);

// The 54-byte file and information headers of an image of width x height at `bits` bits per pixel (24
// or 32; no palette), as the file starts.
std::vector<std::uint8_t> BmpHeaders(int width, int height, int bits);

// Writes the image as a 32-bit bitmap to `name`. A file that exists already is overwritten only after
// "File: '%s' already exists! Overwrite?" is answered Yes. Every failure shows its message (caption
// "Fluxwise", error icon) and returns false; a declined overwrite returns false without a message.
bool WriteBmp(const Reporter& reporter, const std::string& name, const ScreenImage& image);

// The Screenshot command after the frame was captured: writes Image<counter>.bmp and increments the
// view's counter, whether the write succeeded or not. Returns the name written, or "" on failure.
std::string SaveScreenshot(const Reporter& reporter, GlView& view, const ScreenImage& image);

} // namespace fw
