// The Screenshot command.
#include "app/display_commands.h"

#include <QImage>

#include "app/application.h"
#include "app/render_view.h"
#include "app/session_windows.h"

namespace fw {

QImage ShownFrame(RenderView& view) {
    // grabFramebuffer draws a frame with the view's context current and reads it back, alpha and all;
    // converting would divide the colours by that alpha, so the alpha is dropped instead.
    QImage frame = view.grabFramebuffer();
    if (frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32)
        frame.reinterpretAsFormat(QImage::Format_RGB32);
    else if (frame.format() == QImage::Format_RGBA8888_Premultiplied ||
             frame.format() == QImage::Format_RGBA8888)
        frame.reinterpretAsFormat(QImage::Format_RGBX8888);
    return frame.convertToFormat(QImage::Format_RGB32);
}

ScreenImage CaptureFrame(RenderView& view) {
    ScreenImage out;
    const QImage frame = ShownFrame(view);
    out.width = frame.width();
    out.height = frame.height();
    out.bgrx.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        std::uint8_t* dst = &out.bgrx[static_cast<std::size_t>(y) * out.width * 4];
        for (int x = 0; x < out.width; ++x) {
            dst[4 * x] = static_cast<std::uint8_t>(qBlue(row[x]));
            dst[4 * x + 1] = static_cast<std::uint8_t>(qGreen(row[x]));
            dst[4 * x + 2] = static_cast<std::uint8_t>(qRed(row[x]));
            dst[4 * x + 3] = 0;
        }
    }
    return out;
}

std::string ScreenshotCommand(Application& app) {
    AppSession* a = app.activeSession();
    if (!a || !a->windows || !a->windows->renderWindow) return {};
    const ScreenImage image = CaptureFrame(*a->windows->renderWindow);
    return SaveScreenshot(a->session->reporter(), *a->session->view, image);
}

} // namespace fw
