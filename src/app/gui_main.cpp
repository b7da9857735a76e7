// Start-up and tear-down of the desktop shell.
#include "app/gui.h"

#include <QApplication>
#include <QSurfaceFormat>

#include <clocale>
#include <cstdlib>

#include "app/application.h"
#include "script/math_builtins.h"

namespace fw {

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

namespace {

// The view's GL format: compatibility profile (legacy OpenGL 1.1 and GLU), double buffered, RGBA with
// alpha, 32 depth bits where the driver has them.
void SetDefaultSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(0);
    QSurfaceFormat::setDefaultFormat(format);
}

} // namespace

int GuiMain(int argc, char** argv, const std::string& script) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SetDefaultSurfaceFormat();
    QApplication qt(argc, argv);
    // Qt takes the user's locale on start; numbers are written and read the C way.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Fluxwise"));
    SeedRandom(1); // every run of the program draws the same random sequence
    {
        Application app;
        app.start();
        if (!script.empty()) app.loadScriptFile(*app.sessions().front(), script);
        QApplication::exec();
    }
    return 0;
}

} // namespace fw
