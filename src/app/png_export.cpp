// Offscreen PNG pictures of a Session's view.
#include "app/png_export.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "app/render_view.h"
#include "render/camera.h"
#include "session/display_rebuild.h"
#include "render/gl/glyphs.h"
#include "render/gl/offscreen.h"
#include "render/structure_display.h"
#include "session/session.h"

namespace fw {

bool ParsePngView(const std::string& text, int& command) {
    if (text == "home")
        command = 702;
    else if (text == "x")
        command = 703;
    else if (text == "y")
        command = 704;
    else if (text == "z")
        command = 705;
    else if (text == "fit")
        command = kFitViewCommand;
    else
        return false;
    return true;
}

bool ParsePngSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2) return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    width = w, height = h;
    return true;
}

namespace {

// The fonts need a Qt application; a batch run has none, so one is made on the offscreen platform.
void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "fluxwise";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // stderr carries only the message boxes and the command line's own lines: Qt's notes are dropped.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QGuiApplication* app = new QGuiApplication(argc, argv); // lives until the process ends
    (void)app;
}

} // namespace

bool WriteSessionPng(Session& session, const PngRequest& request, std::string& error) {
    EnsureGuiApplication();
    static const GlyphSet glyphs = MakeViewGlyphs();
    GlView& view = *session.view;
    // The Session's final state, whether or not the script refreshed the view after its last change.
    RebuildForFinalState(session);
    Vec3 lo, hi;
    const bool framed = request.view == kFitViewCommand && StructureExtent(*session.mesh, lo, hi);
    {
        std::lock_guard lock(view.mutex);
        if (framed)
            CameraFitView(view.settings, lo, hi, request.width, request.height);
        else if (request.view != 0)
            CameraFixedView(view.settings, request.view);
        // As the frame timer does once no script runs: the air box and periodic vector of the Mesh.
        view.airBoxSize = session.mesh->meshSize;
        view.periodic = session.mesh->chargePeriodic;
    }
    RgbaImage image;
    // Two frames: the second shows what a live view shows after its first frame (the grid's fog).
    if (!RenderOffscreen(view, request.width, request.height, &glyphs, image, &error, 2)) return false;
    const QImage picture(image.pixels.data(), image.width, image.height, image.width * 4,
                         QImage::Format_RGBA8888);
    if (!picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(request.file), "PNG")) {
        error = "cannot write " + request.file;
        return false;
    }
    return true;
}

} // namespace fw
