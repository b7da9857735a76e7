// SessionWindows: the two MDI children of a Session. The render child holds the OpenGL view and the
// strip of view buttons, trackbars and the camera read-out under it; the script child holds the
// editor, the run, open and save buttons and the output list.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVector>

namespace fw {

class Application;
class RenderView;
class ScriptEditor;
struct AppSession;

// An MDI child of kind 0 (render) or 1 (script). Closing a render child only hides it; closing a
// script child closes the whole Session.
class MdiChild : public QMdiSubWindow {
    Q_OBJECT
  public:
    MdiChild(int kind, Application& app, AppSession& session);
    int kind() const { return kind_; }
    AppSession& session() const { return session_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    int kind_;
    Application& app_;
    AppSession& session_;
};

// The render child's client: the view above, the 22-pixel strip below.
class RenderClient : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    QWidget* view = nullptr;
    QWidget* strip = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The script window ("SCRIPT_WIN_CLS"): editor, output list and the three small buttons.
class ScriptWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ScriptWindow(QWidget* parent = nullptr);
    ScriptEditor* editor = nullptr;
    QListWidget* output = nullptr;
    QToolButton* run = nullptr;
    QToolButton* open = nullptr;
    QToolButton* save = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

struct SessionWindows {
    QPointer<MdiChild> renderChild;
    QPointer<QWidget> strip;
    QPointer<RenderView> renderWindow;
    QPointer<QLabel> statusText;
    QPointer<MdiChild> scriptChild;
    QPointer<ScriptWindow> scriptWindow;
    QPointer<QListWidget> outputList;
    QPointer<ScriptEditor> editor;
    QPointer<QSlider> sliceTrackbar;
    QPointer<QLabel> sliceLabel;
    QPointer<QSlider> clipTrackbar;
    QPointer<QLabel> clipLabel;
    QPointer<QToolButton> runButton, openButton, saveButton;
    int sessionNumber = 0;
    QVector<QPixmap> images; // 15 x 15: button images and the busy-icon frames
    int iconCounter = 0;     // animation counter of the busy icon
    int shownIcon = -1;      // the image last shown as the root window's icon
};

// Creates the two children of the Session in the MDI area of the root window and wires them.
std::unique_ptr<SessionWindows> CreateSessionWindows(Application& app, AppSession& s);
// Destroys both children (script child first).
void DestroySessionWindows(SessionWindows& w);

// Handles a command of the render strip (701-706); draws a frame and gives the view the focus.
void StripCommand(AppSession& s, int command);
// Handles a trackbar move of the strip (601, 602) to position p.
void TrackbarMoved(AppSession& s, int trackbar, int p);
// Writes the camera read-out into the strip's status text.
void WriteReadout(AppSession& s);

} // namespace fw
