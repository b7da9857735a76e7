// The view's pictures in the shell: the Screenshot command writes the render window's frame as numbered
// BMP files, and `fluxwise run --png` of an example gives the frame the shell shows for the same view.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <QMdiArea>

#include "app/display_commands.h"
#include "app/gui_fixture.h"
#include "app/identifiers.h"
#include "render/camera.h"
#include "render/colour_bar.h"

namespace fw::testing {
namespace {

// Shows the Session's render child, not maximised, sized so that its view gets exactly w x h pixels.
bool SizeView(Shell& shell, AppSession& s, int w, int h) {
    RenderView* view = s.windows->renderWindow;
    MdiChild* child = s.windows->renderChild;
    child->showNormal();
    shell.root().mdiArea()->setActiveSubWindow(child);
    for (int attempt = 0; attempt < 5 && (view->width() != w || view->height() != h); ++attempt) {
        child->resize(child->width() + w - view->width(), child->height() + h - view->height());
        WaitFor([&] { return view->width() == w && view->height() == h; }, 2000);
    }
    return view->width() == w && view->height() == h;
}

std::uint32_t U32(const QByteArray& b, int at) {
    auto u = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

TEST(Display, ScreenshotWritesTheRenderWindowAsNumberedBitmaps) {
    Shell shell;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    AppSession& s = shell.first();
    ASSERT_TRUE(SizeView(shell, s, 240, 160));
    QAction* command = shell.find<QAction>(&shell.root(), 914);
    ASSERT_NE(command, nullptr);
    command->trigger();
    command->trigger();
    QDir::setCurrent(old);
    for (const char* name : {"Image0000.bmp", "Image0001.bmp"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray b = f.readAll();
        ASSERT_EQ(b.size(), 54 + 240 * 160 * 4);
        EXPECT_EQ(b.left(2), QByteArray("BM"));
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 18), 240u);
        EXPECT_EQ(U32(b, 22), 160u);
        EXPECT_EQ(static_cast<unsigned char>(b[28]), 32);
        // What the window shows: the white background with the axes, read the way a viewer reads it.
        const QImage image = QImage::fromData(b, "BMP");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) coloured += image.pixelColor(x, y) != QColor(Qt::white);
        EXPECT_GT(coloured, 200);
    }
    EXPECT_EQ(s.session->view->settings.screenshotCounter, 2);
}

TEST(Display, PngOfAnExampleEqualsTheShellsFrameOfTheSameView) {
    const QString example = QStringLiteral(FLUXWISE_EXAMPLES "/magnet_view.txt");
    QFile file(example);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Shell shell;
    AppSession& s = shell.first();
    shell.typeAndRun(s, QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(shell.waitIdle(s, 60000));
    ASSERT_TRUE(WaitFor([&] { return !s.session->runner->redrawRequested; }));
    ASSERT_TRUE(SizeView(shell, s, 400, 300));
    StripCommand(s, ids::kHomeButton);
    const QImage shown = ShownFrame(*s.windows->renderWindow);
    ASSERT_EQ(shown.size(), QSize(400, 300));

    QTemporaryDir dir;
    const QString png = dir.filePath("view.png");
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(FLUXWISE_EXE),
            {"run", "--png", png, "--view", "home", "--size", "400x300", example});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardError(), QByteArray());
    const QImage written = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(written.size(), shown.size());
    if (const char* keep = std::getenv("FLUXWISE_TEST_IMAGES")) {
        shown.save(QString::fromLocal8Bit(keep) + "/shell_frame.png");
        written.save(QString::fromLocal8Bit(keep) + "/cli_frame.png");
    }
    // A pixel matches when the other picture has a pixel of nearly its colour within one pixel of it:
    // lines that fall exactly on pixel boundaries may be split the other way.
    auto close = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
               std::abs(qBlue(a) - qBlue(b)) <= 24;
    };
    int different = 0, coloured = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const QRgb a = shown.pixel(x, y);
            coloured += a != qRgb(255, 255, 255);
            bool match = false;
            for (int dy = -1; dy <= 1 && !match; ++dy)
                for (int dx = -1; dx <= 1 && !match; ++dx)
                    match = written.valid(x + dx, y + dy) && close(a, written.pixel(x + dx, y + dy));
            different += !match;
        }
    EXPECT_GT(coloured, 400 * 300 / 10); // the device, its slice and the axes are there
    EXPECT_LT(different, 400 * 300 / 400) << different << " pixels differ";
}

// A script that never refreshes the view: the picture still shows its final state, the charge cube and
// the field slice with its colour bar, and keeps the line the script drew itself; --view fit frames it.
TEST(Display, PngShowsTheFinalStateWithoutRefreshAndFramesItWithFit) {
    QTemporaryDir dir;
    const QString script = dir.filePath("cube.txt"), png = dir.filePath("cube.png");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AddMaterial(\"Air\", 1, [0,0,0], [0,0,0]);\n"
            "AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1.2], [1,0,0]);\n"
            "CreateChargeQuad(1, [0.03,-0.005,-0.005], [0.04,-0.005,-0.005], [0.03,0.005,-0.005], "
            "[0.04,0.005,-0.005], [0.03,-0.005,0.005], [0.04,-0.005,0.005], [0.03,0.005,0.005], "
            "[0.04,0.005,0.005], 1);\n"
            "SetGlobal(\"GRAPHICS_SLICE_O\", [0.015,-0.015,-0.006]);\n"
            "SetGlobal(\"GRAPHICS_SLICE_A\", [0.055,-0.015,-0.006]);\n"
            "SetGlobal(\"GRAPHICS_SLICE_B\", [0.015,0.015,-0.006]);\n"
            "SetGlobal(\"GRAPHICS_VECTOR_LENGTH\", 0.0004);\n"
            "GraphicsStart(); GraphicsGLBegin(1, [0,0.8,0]); GraphicsGLVertex([0.035,0,0.005]);\n"
            "GraphicsGLVertex([0.035,0.02,0.005]); GraphicsGLEnd(); GraphicsEnd();\n");
    f.close();
    QProcess p;
    p.start(QStringLiteral(FLUXWISE_EXE), {"run", "--png", png, "--view", "fit", "--size", "400x300", script});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage im = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(im.size(), QSize(400, 300));
    int red = 0, slice = 0, green = 0;
    const ColourBarBox bar = ColourBarPlace(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < bar.left - 10; ++x) {
            const QColor c = im.pixelColor(x, y);
            red += c.red() > 100 && c.green() < 60 && c.blue() < 60;
            // The slice far from the magnet: the blue-violet end of the scale.
            slice += c.blue() > 180 && c.red() > 120 && c.green() < 120;
            green += c.green() > 120 && c.red() < 90 && c.blue() < 90;
        }
    EXPECT_GT(red, 400 * 300 / 5);    // the magnet's faces, framed to fill the picture
    EXPECT_GT(slice, 400 * 300 / 100); // the slice, sampled at the end of the run
    EXPECT_GT(green, 20);             // the script's own line (and the y axis)
    // The colour bar: the top of the scale in the slice's red, the bottom blue-violet.
    const QColor top = im.pixelColor(bar.left + bar.width / 2, 300 - 1 - (bar.bottom + bar.height - 3));
    const QColor bottom = im.pixelColor(bar.left + bar.width / 2, 300 - 1 - (bar.bottom + 3));
    EXPECT_TRUE(top.red() > 200 && top.green() < 80) << top.name().toStdString();
    EXPECT_TRUE(bottom.blue() > 200 && bottom.green() < 80) << bottom.name().toStdString();
}

} // namespace
} // namespace fw::testing
