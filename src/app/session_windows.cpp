// The Session windows: creation, layout, the strip's commands and the script window's buttons.
#include "app/session_windows.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMessageBox>
#include <QPainter>

#include "app/application.h"
#include "app/commands.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "app/identifiers.h"
#include "app/render_view.h"
#include "app/root_window.h"
#include "app/script_editor.h"
#include "render/camera.h"
#include "session/display_rebuild.h"
#include "render/scene.h"
#include "render/structure_display.h"
#include "script/help.h"

namespace fw {

namespace {

constexpr int kStripHeight = 22;

QString Name(int id) { return QString::number(id); }

void SetSelectorFont(QWidget* w, int selector) {
    QFont f;
    if (SelectorFont(selector, f)) w->setFont(f);
}

QToolButton* IconButton(QWidget* parent, int id, const QPixmap& image, int x, int y) {
    auto* b = new QToolButton(parent);
    b->setObjectName(Name(id));
    b->setIcon(QIcon(image));
    b->setIconSize(QSize(13, 13));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(x, y, 15, 15);
    return b;
}

QLabel* StripLabel(QWidget* parent, const char* name, const QString& text, QRect r, int selector) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    SetSelectorFont(l, selector);
    return l;
}

QSlider* Trackbar(QWidget* parent, int id, int x, int maximum, int tick, int position) {
    auto* t = new QSlider(Qt::Horizontal, parent);
    t->setObjectName(Name(id));
    t->setGeometry(x, 0, 200, 15);
    t->setRange(0, maximum);
    t->setTickInterval(tick);
    t->setTickPosition(QSlider::NoTicks);
    t->setValue(position);
    t->setFocusPolicy(Qt::NoFocus);
    return t;
}

// The fit view's image: four corner brackets round a dot, in the strip images' 13 x 13 size.
QPixmap FitImage() {
    QPixmap image(13, 13);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(QColor(0, 0, 128), 1));
    const QPoint corners[4][3] = {{{0, 3}, {0, 0}, {3, 0}},
                                  {{9, 0}, {12, 0}, {12, 3}},
                                  {{12, 9}, {12, 12}, {9, 12}},
                                  {{3, 12}, {0, 12}, {0, 9}}};
    for (const auto& c : corners) p.drawPolyline(c, 3);
    p.fillRect(QRect(5, 5, 3, 3), QColor(200, 0, 0));
    return image;
}

// A label as wide as the widest text it shows, at x; returns where the next control may start.
int FitLabel(QLabel* l, int x, const QString& widest) {
    const int width = std::max(50, l->fontMetrics().horizontalAdvance(widest) + 6);
    l->setGeometry(x, 3, width, 18);
    return x + width + 2;
}

QWidget* CreateStrip(QWidget* parent, AppSession& s, SessionWindows& w) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(ids::kToolbarClass);
    strip->setAutoFillBackground(true);
    const QVector<QPixmap>& img = w.images;
    auto image = [&](int i) { return i < img.size() ? img[i] : QPixmap(); };
    const struct {
        int id, image, x;
    } buttons[] = {{ids::kHomeButton, 13, 2},  {ids::kGridButton, 15, 17}, {ids::kStructuresButton, 2, 32},
                   {ids::kViewXButton, 9, 62}, {ids::kViewYButton, 10, 77}, {ids::kViewZButton, 11, 92}};
    for (const auto& b : buttons) {
        QToolButton* button = IconButton(strip, b.id, image(b.image), b.x, 2);
        const int id = b.id;
        QObject::connect(button, &QToolButton::clicked, strip, [&s, id] { StripCommand(s, id); });
    }
    QToolButton* fit = IconButton(strip, ids::kFitButton, FitImage(), 47, 2);
    fit->setToolTip(QStringLiteral("Fit: frame every structure"));
    QObject::connect(fit, &QToolButton::clicked, strip, [&s] { StripCommand(s, ids::kFitButton); });
    // Each label as wide as the widest text it can show in its font ("Max: 5.00", "Clip: 51").
    w.sliceTrackbar = Trackbar(strip, ids::kSliceTrackbar, 120, 499, 5, 50);
    w.sliceLabel = StripLabel(strip, ids::kSliceLabel, QString::asprintf("Max: %.2f", 0.5), {322, 3, 50, 18}, 1);
    int x = FitLabel(w.sliceLabel, 322, QStringLiteral("Max: 5.00"));
    w.clipTrackbar = Trackbar(strip, ids::kClipTrackbar, x, 50, 2, 1);
    w.clipLabel = StripLabel(strip, ids::kClipLabel, QString::asprintf("Clip: %d", 1), {x + 202, 3, 50, 18}, 1);
    x = FitLabel(w.clipLabel, x + 202, QStringLiteral("Clip: 51"));
    QLabel* render = StripLabel(strip, ids::kRenderLabel, QStringLiteral("Render:"), {x, 3, 50, 18}, 3);
    x = FitLabel(render, x, render->text());
    w.statusText = StripLabel(strip, ids::kStripStatus, QStringLiteral(" Waiting to start"), {x, 3, 450, 18}, 1);
    QObject::connect(w.sliceTrackbar, &QSlider::valueChanged, strip,
                     [&s](int p) { TrackbarMoved(s, ids::kSliceTrackbar, p); });
    QObject::connect(w.clipTrackbar, &QSlider::valueChanged, strip,
                     [&s](int p) { TrackbarMoved(s, ids::kClipTrackbar, p); });
    return strip;
}

} // namespace

MdiChild::MdiChild(int kind, Application& app, AppSession& session)
    : kind_(kind), app_(app), session_(session) {
    setObjectName(ids::kMdiClass);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(ProgramIcon());
}

void MdiChild::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (kind_ == 0) {
        hide(); // the Rendering Window command shows it again
        return;
    }
    // The Session is closed once this event is over: its windows cannot go while they handle it.
    AppSession* s = &session_;
    Application* app = &app_;
    QMetaObject::invokeMethod(app, [app, s] {
        if (app->find(s->session.get())) app->closeSession(*s);
    }, Qt::QueuedConnection);
}

void RenderClient::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    if (view) view->setGeometry(0, 0, w, std::max(0, h - kStripHeight));
    if (strip) strip->setGeometry(0, h - kStripHeight, w, kStripHeight);
}

ScriptWindow::ScriptWindow(QWidget* parent) : QWidget(parent) { setObjectName(ids::kScriptClass); }

void ScriptWindow::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    if (editor) editor->setGeometry(17, 0, std::max(0, w - 17), std::max(0, h - 77));
    if (output) output->setGeometry(17, h - 77, std::max(0, w - 17), 77);
    if (run) run->setGeometry(0, h - 45, 15, 15);
    if (open) open->setGeometry(0, h - 30, 15, 15);
    if (save) save->setGeometry(0, h - 15, 15, 15);
}

std::unique_ptr<SessionWindows> CreateSessionWindows(Application& app, AppSession& s) {
    auto w = std::make_unique<SessionWindows>();
    Session& session = *s.session;
    w->sessionNumber = session.number;
    w->images = SessionImages();
    QMdiArea* area = app.rootWindow()->mdiArea();

    // The render child: the view and the strip, sized to the MDI client.
    w->renderChild = new MdiChild(0, app, s);
    w->renderChild->setWindowTitle(QStringLiteral("Render [Session %1]").arg(session.number));
    auto* client = new RenderClient;
    w->renderWindow = new RenderView(*session.view, client);
    w->strip = CreateStrip(client, s, *w);
    client->view = w->renderWindow;
    client->strip = w->strip;
    w->renderChild->setWidget(client);
    area->addSubWindow(w->renderChild);
    w->renderChild->resize(area->viewport()->size());
    w->renderChild->show();

    // The script child, maximised.
    w->scriptChild = new MdiChild(1, app, s);
    w->scriptChild->setWindowTitle(QStringLiteral("Script [Session %1]").arg(session.number));
    w->scriptWindow = new ScriptWindow;
    ScriptWindow* sw = w->scriptWindow;
    sw->editor = new ScriptEditor(sw);
    sw->editor->setEditMenu(app.rootWindow()->editMenu());
    const QVector<QPixmap>& img = w->images;
    auto image = [&](int i) { return i < img.size() ? img[i] : QPixmap(); };
    sw->run = IconButton(sw, ids::kRunButton, image(5), 0, 0);
    sw->open = IconButton(sw, ids::kOpenButton, image(0), 0, 0);
    sw->save = IconButton(sw, ids::kSaveButton, image(1), 0, 0);
    sw->output = new QListWidget(sw);
    sw->output->setObjectName(ids::kListBoxClass);
    sw->output->setSelectionMode(QAbstractItemView::NoSelection);
    sw->output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sw->output->setUniformItemSizes(true);
    sw->output->setFocusPolicy(Qt::NoFocus);
    SetSelectorFont(sw->output, 2);
    w->editor = sw->editor;
    w->outputList = sw->output;
    w->runButton = sw->run;
    w->openButton = sw->open;
    w->saveButton = sw->save;
    w->scriptChild->setWidget(sw);
    area->addSubWindow(w->scriptChild);
    w->scriptChild->showMaximized();

    QObject::connect(sw->run, &QToolButton::clicked, sw, [&app, &s] { app.runScript(s); });
    QObject::connect(sw->open, &QToolButton::clicked, sw, [&app, &s] { app.openScript(s); });
    QObject::connect(sw->save, &QToolButton::clicked, sw, [&app, &s] { app.saveScript(s); });
    QObject::connect(sw->editor, &ScriptEditor::helpRequested, sw, [&app](const QString& name) {
        const QByteArray n = name.toLatin1();
        if (const char* help = FindHelp(std::string_view(n.constData(), n.size())))
            app.host().message(help, "Fluxwise", Icon::Information, Buttons::Ok);
    });
    RenderView* view = w->renderWindow;
    view->wheelAllowed = [&app, &s] { return app.activeSession() == &s && app.renderChildActive(); };
    view->showReadout = [&s](const QString& text) {
        if (s.windows && s.windows->statusText) s.windows->statusText->setText(text);
    };
    QObject::connect(view, &RenderView::glyphsUnavailable, view, [&app] {
        app.host().message("Failed to Init GL Fonts!", "Fluxwise", Icon::Error, Buttons::Ok);
    }, Qt::QueuedConnection);
    return w;
}

void DestroySessionWindows(SessionWindows& w) {
    delete w.scriptChild.data();
    delete w.renderChild.data();
}

void WriteReadout(AppSession& s) {
    if (!s.windows || !s.windows->statusText) return;
    GlView& view = *s.session->view;
    std::lock_guard lock(view.mutex);
    s.windows->statusText->setText(QString::fromStdString(CameraReadout(view.settings)));
}

void StripCommand(AppSession& s, int command) {
    GlView& view = *s.session->view;
    // The fit view reads the Mesh's structures, which only a quiet Session holds still.
    Vec3 lo, hi;
    const bool framed = command == ids::kFitButton && IsQuiet(s) && StructureExtent(*s.session->mesh, lo, hi);
    {
        std::lock_guard lock(view.mutex);
        if (command == ids::kGridButton) view.settings.showGrid = !view.settings.showGrid;
        else if (framed)
            CameraFitView(view.settings, lo, hi, view.settings.viewportWidth, view.settings.viewportHeight);
        else CameraFixedView(view.settings, command);
    }
    // 706 rebuilds the structure and mesh lists (deferred while a script changes the Mesh).
    if (command == ids::kStructuresButton) RequestDisplayRebuild(*s.session, kRebuildStructures);
    if (RenderView* r = s.windows->renderWindow) {
        r->drawFrame();
        r->setFocus(Qt::OtherFocusReason);
    }
    // The read-out shows the camera the view buttons set.
    WriteReadout(s);
}

void TrackbarMoved(AppSession& s, int trackbar, int p) {
    GlView& view = *s.session->view;
    SessionWindows& w = *s.windows;
    if (trackbar == ids::kSliceTrackbar) {
        double maximum = (p + 1) * 0.01;
        {
            std::lock_guard lock(view.mutex);
            view.settings.sliceMaximum = view.settings.contourMaximum = maximum;
        }
        if (w.sliceLabel) w.sliceLabel->setText(QString::asprintf("Max: %.2f", maximum));
        RequestDisplayRebuild(*s.session, kRebuildFieldKeepSlice);
    } else if (trackbar == ids::kClipTrackbar) {
        {
            std::lock_guard lock(view.mutex);
            view.settings.nearPlane = p + 1;
        }
        if (w.clipLabel) w.clipLabel->setText(QString::asprintf("Clip: %d", p + 1));
    }
    if (w.renderWindow) w.renderWindow->drawFrame();
}

} // namespace fw
