// The render window: mouse drags with the read-out, the wheel only for the active render child, and
// a frame of a new Session showing the grid and the axes.
#include <QLabel>
#include <QMdiArea>
#include <QWheelEvent>

#include "app/gui_fixture.h"
#include "app/identifiers.h"
#include "render/camera.h"

namespace fw {
namespace {

using testing::Shell;
using testing::WaitFor;

// Shows the render child at a known size and makes it the active MDI child.
RenderView& ShowRender(Shell& shell, AppSession& s) {
    MdiChild* child = s.windows->renderChild;
    child->showNormal();
    child->resize(600, 420);
    shell.root().mdiArea()->setActiveSubWindow(child);
    RenderView& view = *s.windows->renderWindow;
    EXPECT_TRUE(WaitFor([&] { return view.isVisible() && s.session->view->settings.viewportWidth == view.width(); }));
    return view;
}

TEST(View, ALeftDragOfHalfTheWidthTurnsTheLongitudeBy100) {
    Shell shell;
    AppSession& s = shell.first();
    RenderView& view = ShowRender(shell, s);
    const RenderSettings& r = s.session->view->settings;
    const int w = view.width(), y = view.height() / 2;
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(w / 4, y));
    QTest::mouseMove(&view, QPoint(w / 4 + w / 2, y));
    // While dragging the read-out shows the turned view; the camera itself has not moved yet.
    EXPECT_EQ(s.windows->statusText->text(), "X: 0.00; Y: 0.00; Z: -30.00; Lat: 30.00; Lng: 55.00");
    EXPECT_DOUBLE_EQ(r.longitude, -45);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(w / 4 + w / 2, y));
    EXPECT_DOUBLE_EQ(r.longitude, 55);
    EXPECT_DOUBLE_EQ(r.latitude, 30);
    EXPECT_EQ(shell.root().focusWidget(), &view);
    // A right drag with shift moves ten times as far as without.
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(0, y));
    QTest::mouseMove(&view, QPoint(w / 10, y));
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(w / 10, y));
    const double plain = r.position.x;
    QTest::mousePress(&view, Qt::RightButton, Qt::ShiftModifier, QPoint(0, y));
    QTest::mouseMove(&view, QPoint(w / 10, y));
    // QTest's move carries no modifiers: send the shifted move as the mouse would.
    QMouseEvent shifted(QEvent::MouseMove, QPointF(w / 10, y), view.mapToGlobal(QPointF(w / 10, y)), Qt::NoButton,
                        Qt::RightButton, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &shifted);
    QTest::mouseRelease(&view, Qt::RightButton, Qt::ShiftModifier, QPoint(w / 10, y));
    EXPECT_NEAR(plain, 1.0, 0.02);
    EXPECT_NEAR(r.position.x - plain, 10 * plain, 1e-9);
}

TEST(View, TheWheelMovesTheCameraOnlyWhenTheRenderChildIsActive) {
    Shell shell;
    AppSession& s = shell.first();
    RenderView& view = ShowRender(shell, s);
    const RenderSettings& r = s.session->view->settings;
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF at(view.width() / 2, view.height() / 2);
        QWheelEvent e(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(&view, &e);
    };
    // The script child active: ignored.
    shell.root().mdiArea()->setActiveSubWindow(s.windows->scriptChild);
    wheel(120);
    EXPECT_DOUBLE_EQ(r.position.z, -30);
    // Another Session active: ignored too.
    AppSession& other = shell.app.createSession();
    shell.root().mdiArea()->setActiveSubWindow(other.windows->renderChild);
    wheel(120);
    EXPECT_DOUBLE_EQ(r.position.z, -30);
    // Its own render child active: one step per message, whatever its size; ten with shift.
    shell.root().mdiArea()->setActiveSubWindow(s.windows->renderChild);
    wheel(120);
    EXPECT_DOUBLE_EQ(r.position.z, -29);
    wheel(-360);
    EXPECT_DOUBLE_EQ(r.position.z, -30);
    wheel(-120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(r.position.z, -40);
    EXPECT_EQ(s.windows->statusText->text(), "X: 0.00; Y: 0.00; Z: -40.00; Lat: 30.00; Lng: -45.00");
}

// The strip: the view buttons rewrite the camera read-out, the fit button frames the structures (the
// charge cube off the origin lands in the middle of the frame), and the trackbar's label shows its
// widest value whole.
TEST(View, TheStripsViewButtonsFrameTheStructuresAndUpdateTheReadout) {
    Shell shell;
    AppSession& s = shell.first();
    RenderView& view = ShowRender(shell, s);
    QLabel* readout = s.windows->strip->findChild<QLabel*>(ids::kStripStatus);
    ASSERT_NE(readout, nullptr);
    QTest::mouseClick(s.windows->strip->findChild<QToolButton*>("705"), Qt::LeftButton);
    EXPECT_EQ(readout->text(), QStringLiteral("X: 0.00; Y: 0.00; Z: -30.00; Lat: 0.00; Lng: 0.00"));
    QTest::mouseClick(s.windows->strip->findChild<QToolButton*>("702"), Qt::LeftButton);
    EXPECT_EQ(readout->text(), QStringLiteral("X: 0.00; Y: 0.00; Z: -30.00; Lat: 30.00; Lng: -45.00"));

    shell.typeAndRun(s, "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                        "AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1.2], [1,0,0]);"
                        "CreateChargeQuad(1, [0.04,0.04,0], [0.06,0.04,0], [0.04,0.06,0], [0.06,0.06,0],"
                        "[0.04,0.04,0.02], [0.06,0.04,0.02], [0.04,0.06,0.02], [0.06,0.06,0.02], 1);"
                        "RefreshStructures();");
    ASSERT_TRUE(shell.waitIdle(s));
    QToolButton* fit = s.windows->strip->findChild<QToolButton*>(QString::number(ids::kFitButton));
    ASSERT_NE(fit, nullptr);
    QTest::mouseClick(fit, Qt::LeftButton);
    const RenderSettings& r = s.session->view->settings;
    EXPECT_EQ(readout->text(), QString::fromStdString(CameraReadout(r)));
    EXPECT_NE(r.position.x, 0.0); // the cube is off the origin: the camera moved to it
    const QImage frame = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    // The red cube covers the middle of the view.
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_TRUE(middle.red() > 90 && middle.green() < 60 && middle.blue() < 60) << middle.name().toStdString();

    QLabel* max = s.windows->strip->findChild<QLabel*>(ids::kSliceLabel);
    ASSERT_NE(max, nullptr);
    s.windows->sliceTrackbar->setValue(499);
    EXPECT_EQ(max->text(), QStringLiteral("Max: 5.00"));
    EXPECT_GE(max->width(), max->fontMetrics().horizontalAdvance(max->text()));
    QLabel* clip = s.windows->strip->findChild<QLabel*>(ids::kClipLabel);
    EXPECT_GE(clip->x(), s.windows->clipTrackbar->x() + s.windows->clipTrackbar->width());
    EXPECT_GE(s.windows->clipTrackbar->x(), max->x() + max->width());
}

TEST(View, AFrameOfANewSessionShowsTheGridAndTheAxes) {
    Shell shell;
    AppSession& s = shell.first();
    RenderView& view = ShowRender(shell, s);
    QTest::mouseClick(s.windows->strip->findChild<QToolButton*>("701"), Qt::LeftButton); // grid on
    struct Counts {
        int red = 0, green = 0, blue = 0, white = 0;
    };
    auto count = [](const QImage& frame) {
        Counts n;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                if (c.red() > c.green() + 60 && c.red() > c.blue() + 60) ++n.red;
                else if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) ++n.green;
                else if (c.blue() > c.red() + 15 && c.blue() > c.green() + 15) ++n.blue;
                else if (c.red() > 245 && c.green() > 245 && c.blue() > 245) ++n.white;
            }
        return n;
    };
    QImage frame = view.grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    frame = frame.convertToFormat(QImage::Format_RGB32);
    const auto [red, green, blue, white] = count(frame);
    const int all = frame.width() * frame.height();
    EXPECT_GT(red, frame.width() / 4);   // the x axis crosses the view
    EXPECT_GT(green, frame.height() / 4); // the y axis stands up through it
    EXPECT_GT(blue, all / 10);            // the grid's lines
    EXPECT_GT(white, all / 10);           // between them
    // The y axis passes through the middle of the view, in green.
    bool middle = false;
    for (int dx = -2; dx <= 2; ++dx) {
        const QColor c = frame.pixelColor(frame.width() / 2 + dx, frame.height() / 4);
        middle |= c.green() > c.red() + 60;
    }
    EXPECT_TRUE(middle);
    // With the grid off again, the blue is gone but for the z axis and its labels.
    QTest::mouseClick(s.windows->strip->findChild<QToolButton*>("701"), Qt::LeftButton);
    const Counts plain = count(view.grabFramebuffer().convertToFormat(QImage::Format_RGB32));
    EXPECT_LT(plain.blue, blue / 5);
    EXPECT_GT(plain.white, all / 2);
    // FLUXWISE_SCREENSHOT names a file for a picture of the whole window.
    if (const char* path = std::getenv("FLUXWISE_SCREENSHOT")) {
        QTest::mouseClick(s.windows->strip->findChild<QToolButton*>("701"), Qt::LeftButton);
        s.windows->editor->setScriptText("// A first script\nfor(i=0;i<3;i++){\n  Print(Sin(i));\n}\n");
        QTest::mouseClick(s.windows->runButton, Qt::LeftButton);
        ASSERT_TRUE(shell.waitIdle(s));
        s.windows->scriptChild->showNormal();
        shell.root().mdiArea()->tileSubWindows();
        QTest::qWait(500);
        EXPECT_TRUE(shell.root().grab().save(QString::fromLocal8Bit(path)));
    }
}

} // namespace
} // namespace fw
