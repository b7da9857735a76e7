// RenderView: the Session's OpenGL view ("RENDER_WIN_CLS"), a compatibility-profile QOpenGLWidget
// that replays the view's scene lists and drives the camera with the mouse.
#pragma once

#include <QOpenGLWidget>
#include <functional>

#include "render/gl/gl_scene.h"
#include "render/render_settings.h"

namespace fw {

class RenderView : public QOpenGLWidget {
    Q_OBJECT
  public:
    RenderView(GlView& view, QWidget* parent = nullptr);
    ~RenderView() override;

    GlView& view() { return view_; }
    // One frame is drawn (scheduled for the next paint).
    void drawFrame() { update(); }
    // The drag redraw at a cursor position in this widget's coordinates: shows the drag in progress
    // and writes the read-out. Returns whether a drag was in progress.
    bool dragRedraw(QPoint cursor, bool shift);
    // Decides whether a wheel event is for this view (the active Session's render child is the active
    // MDI child); set by the Session's windows.
    std::function<bool()> wheelAllowed;
    // Writes the camera read-out; set by the Session's windows.
    std::function<void(const QString&)> showReadout;
    // Whether the glyph lists could be made when the context was set up.
    bool glyphsFailed() const { return glyphsFailed_; }

  signals:
    void glyphsUnavailable();

  protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void releaseGl();
    void writeReadout();

    GlView& view_;
    GlSceneRenderer renderer_;
    bool glyphsFailed_ = false;
    bool glyphsReported_ = false;
    QOpenGLContext* watchedContext_ = nullptr;
};

// Glyphs of characters 0..254 in the view's text font, drawn with Qt.
struct GlyphSet;
GlyphSet MakeViewGlyphs();

} // namespace fw
