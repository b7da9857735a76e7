// The shell's part of the view's pictures: the Screenshot command (the active Session's frame written as
// a numbered BMP) and the frame capture it uses.
#pragma once

#include <QImage>

#include <string>

#include "render/screenshot.h"

namespace fw {

class Application;
class RenderView;

// Draws a frame of the view and reads it back as the window shows it: the colours without the alpha
// that blending leaves in the framebuffer (the view is composed as an opaque widget).
QImage ShownFrame(RenderView& view);
// The same as the 32-bit screen bitmap of the render window's client area.
ScreenImage CaptureFrame(RenderView& view);
// The Screenshot command (914): the active Session's render window written as Image%.4d.bmp in the
// current folder. Returns the file written, or "" (no active Session, or the write failed).
std::string ScreenshotCommand(Application& app);

} // namespace fw
