// The OpenGL view of a Session.
#include "app/render_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QWheelEvent>

#include "app/fonts.h"
#include "app/identifiers.h"
#include "render/camera.h"
#include "render/gl/glyphs.h"
#include "render/scene.h"

namespace fw {

// Draws a session's scene in an OpenGL widget and turns mouse input into camera changes. Mouse
// handlers change the view's settings under its mutex, then ask for a repaint; paintGL builds a
// frame from those settings and replays it. MakeViewGlyphs renders the text font into one-bit
// bitmaps, which initializeGL hands to the renderer for each new context. The mutex is held for
// short blocks, and GL lists are released with their context current.
GlyphSet MakeViewGlyphs() {
    GlyphSet set;
    const QFont font = ViewTextFont();
    const QFontMetrics metrics(font);
    const int height = metrics.height(), descent = metrics.descent();
    for (int code = 0; code < 255; ++code) {
        Glyph g;
        const QChar ch = QChar::fromLatin1(static_cast<char>(code));
        // Control codes get no width but still an entry, so that a glyph's index equals its
        // character code.
        const int advance = code < 32 ? 0 : metrics.horizontalAdvance(ch);
        g.advance = static_cast<float>(advance);
        g.width = advance;
        g.height = height;
        g.yOrigin = static_cast<float>(descent);
        // Bytes per row, rounded up: an advance of 9 pixels needs 2.
        const int stride = (g.width + 7) / 8;
        g.bits.assign(static_cast<size_t>(stride) * height, 0);
        // An image of zero width would be null, and a painter cannot draw on it.
        if (advance > 0) {
            QImage image(advance, height, QImage::Format_Grayscale8);
            image.fill(0);
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::white);
            // The baseline lies descent rows above the lower edge, which matches yOrigin once the
            // rows are flipped.
            p.drawText(0, height - descent, QString(ch));
            p.end();
            for (int y = 0; y < height; ++y) {
                const uchar* row = image.constScanLine(height - 1 - y); // bitmap rows run bottom up
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of the row.
                // Grey levels from 128 up count as ink.
                for (int x = 0; x < advance; ++x)
                    if (row[x] >= 128) g.bits[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        set.glyphs.push_back(std::move(g));
    }
    return set;
}

RenderView::RenderView(GlView& view, QWidget* parent) : QOpenGLWidget(parent), view_(view) {
    setObjectName(ids::kRenderClass);
    setFocusPolicy(Qt::ClickFocus);
}

RenderView::~RenderView() {
    // The base destructor destroys the context, whose aboutToBeDestroyed would then call back into
    // this half-destroyed view: the lists are released here, once, instead.
    if (watchedContext_) disconnect(watchedContext_, nullptr, this, nullptr);
    makeCurrent();
    releaseGl();
    doneCurrent();
}

void RenderView::releaseGl() { renderer_.release(); }

void RenderView::initializeGL() {
    // A context that goes away (the widget is moved to another window) takes its lists with it.
    if (watchedContext_ != context()) {
        watchedContext_ = context();
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            releaseGl();
            doneCurrent();
        });
    }
    // Rendered once and shared by the views; the renderer is initialised from it again for each
    // context.
    static const GlyphSet glyphs = MakeViewGlyphs();
    glyphsFailed_ = !renderer_.initialise(&glyphs);
    if (glyphsFailed_ && !glyphsReported_) {
        glyphsReported_ = true; // once per view
        emit glyphsUnavailable();
    }
}

void RenderView::resizeGL(int w, int h) {
    std::lock_guard lock(view_.mutex);
    // Kept in logical pixels and at least 1, even when the widget is collapsed. paintGL scales to
    // device pixels: 800 at a ratio of 1.5 gives 1200.
    view_.settings.viewportWidth = w < 1 ? 1 : w;
    view_.settings.viewportHeight = h < 1 ? 1 : h;
}

void RenderView::paintGL() {
    renderer_.syncLists(view_);
    const qreal ratio = devicePixelRatioF();
    // The frame is built under the lock and drawn after it is released, so other threads are not
    // held up by the drawing.
    DrawList frame;
    {
        std::lock_guard lock(view_.mutex);
        const FrameScene scene = FrameSceneLocked(view_);
        frame = BuildFrame(view_.settings, scene, static_cast<int>(view_.settings.viewportWidth * ratio),
                           static_cast<int>(view_.settings.viewportHeight * ratio));
    }
    renderer_.drawFrame(frame);
    renderer_.makeOpaque();
}

void RenderView::writeReadout() {
    QString text;
    {
        std::lock_guard lock(view_.mutex);
        text = QString::fromStdString(CameraReadout(view_.settings));
    }
    if (showReadout) showReadout(text);
}

bool RenderView::dragRedraw(QPoint cursor, bool shift) {
    bool dragging;
    {
        // The lock ends with this block because writeReadout takes the same mutex again.
        std::lock_guard lock(view_.mutex);
        dragging = CameraMove(view_.settings, cursor.x(), cursor.y(), shift);
    }
    if (!dragging) return false;
    writeReadout();
    drawFrame();
    return true;
}

void RenderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    // Middle and other buttons have returned above, so they neither take the focus nor start a
    // drag.
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    std::lock_guard lock(view_.mutex);
    CameraButtonDown(view_.settings, event->button() == Qt::LeftButton ? DragButton::Left : DragButton::Right,
                     p.x(), p.y());
}

void RenderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    std::lock_guard lock(view_.mutex);
    CameraButtonUp(view_.settings, event->button() == Qt::LeftButton ? DragButton::Left : DragButton::Right);
}

void RenderView::mouseMoveEvent(QMouseEvent* event) {
    dragRedraw(event->position().toPoint(), event->modifiers() & Qt::ShiftModifier);
}

void RenderView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler would pass the event to mousePressEvent and so begin a drag.
    event->accept(); // double clicks start nothing
}

void RenderView::wheelEvent(QWheelEvent* event) {
    // An unset callback counts as a refusal. Ignoring the event lets the parent widget handle it.
    if (!wheelAllowed || !wheelAllowed()) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // Only the sign is used below, so one large turn counts as one step. Sideways movement stands
    // in when there is no vertical one.
    const int amount = delta.y() != 0 ? delta.y() : delta.x();
    if (amount == 0) return;
    {
        std::lock_guard lock(view_.mutex);
        CameraWheel(view_.settings, amount > 0, event->modifiers() & Qt::ShiftModifier);
    }
    // A drag in progress is shown with the cursor where it is now; otherwise the frame is drawn.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    if (!dragRedraw(cursor, false)) drawFrame();
    // Needed when no drag is in progress, since dragRedraw then returns before writing the
    // read-out.
    writeReadout();
    event->accept();
}

} // namespace fw
