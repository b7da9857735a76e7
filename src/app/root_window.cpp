// The root window: menus, toolbar, status bar and the MDI client.
#include "app/root_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QLayout>
#include <QResizeEvent>

#include "app/application.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "app/identifiers.h"

namespace fw {

namespace {

// Builds the program's main window from two constant tables, one for the menus and one for the
// toolbar. An entry becomes a QAction whose trigger emits the command signal with the entry's
// Command, so the window itself carries out none of them. The Window popup is extended with the
// open MDI children each time it is about to show. The status bar is a row of three labels placed
// by hand and reached by part number. Closing the window quits the application.
struct MenuItem {
    const char* text; // null: a separator
    Command id;
};

// An initializer_list does not own its items. This works because kMenus has static storage, so the
// arrays behind the lists live as long as the table.
struct Popup {
    const char* title;
    std::initializer_list<MenuItem> items;
};

// buildMenus picks out the "Edit" and "Window" popups by these titles, so renaming either means
// changing the comparison there too.
const Popup kMenus[] = {
    {"File",
     {{"Open", Command::Open}, {"Save", Command::Save}, {nullptr, Command::None}, {"Quit", Command::Quit}}},
    {"Edit",
     {{"Undo", Command::Undo},
      {"Redo", Command::Redo},
      {nullptr, Command::None},
      {"Cut", Command::Cut},
      {"Copy", Command::Copy},
      {"Paste", Command::Paste},
      {nullptr, Command::None},
      {"Search", Command::Search}}},
    {"Tools",
     {{"Material Library", Command::MaterialLibrary},
      {nullptr, Command::None},
      {"Render Options", Command::RenderOptions},
      {"Solving Options", Command::SolvingOptions},
      {nullptr, Command::None},
      {"Session Information", Command::SessionInformation}}},
    {"Script",
     {{"Compiled Script", Command::CompiledScript},
      {nullptr, Command::None},
      {"Break Mesh Generation", Command::BreakMeshGeneration},
      {"Break FEM Solution", Command::BreakFemSolution}}},
    {"Window", {{"Arrange", Command::Arrange}, {"Cascade", Command::Cascade}, {"Tile", Command::Tile}}},
};

// A null text gives a button with an image alone; otherwise the text stands beside the image.
struct ToolEntry {
    Command id; // None: a separator
    const char* tip;
    const char* text;
};

// Images are assigned by position, with separators not counted: OpenScript, after two buttons and
// a separator, takes image 2. An entry added or moved here needs the same change in the order of
// ToolbarImages.
const ToolEntry kToolbar[] = {
    {Command::NewSession, "New Session", nullptr},
    {Command::ImportWrml, "Import WRML", nullptr},
    {Command::None, nullptr, nullptr},
    {Command::OpenScript, "Open Script", nullptr},
    {Command::SaveScript, "Save Script", nullptr},
    {Command::RunScript, "Run Script", nullptr},
    {Command::PauseScript, "Pause Script", nullptr},
    {Command::StopScript, "Stop Script", nullptr},
    {Command::None, nullptr, nullptr},
    {Command::ShowMesh, "Show Mesh", nullptr},
    {Command::UseFieldSlice, "Use Field Slice/Vectors", nullptr},
    {Command::ShowGrid, "Show Grid", nullptr},
    {Command::ShowStructures, "Show Structures", nullptr},
    {Command::ShowField, "Show Field", nullptr},
    {Command::ShowStructureLabels, "Show Structure Labels", nullptr},
    {Command::Screenshot, "Screenshot", nullptr},
    {Command::None, nullptr, nullptr},
    {Command::RenderingWindow, "Rendering Window", "Render"},
    {Command::ScriptingWindow, "Scripting Window", "Script"},
};

// The status bar's three parts, with right edges at 300, 600 and the window edge.
class StatusParts : public QWidget {
  public:
    using QWidget::QWidget;
    // resizeEvent uses the three pointers without a test, so buildStatusBar sets them before the
    // widget goes into the bar.
    QLabel* parts[3] = {};

  protected:
    void resizeEvent(QResizeEvent*) override {
        const int edges[3] = {0, 300, 600};
        for (int i = 0; i < 3; ++i) {
            // Both edges are cut off at the window's width. At 450 pixels the parts cover 0 to
            // 300, 300 to 450, and nothing for the third.
            const int left = std::min(edges[i], width());
            const int right = i < 2 ? std::min(edges[i + 1], width()) : width();
            parts[i]->setGeometry(left, 0, std::max(0, right - left), height());
        }
    }
};

} // namespace

RootWindow::RootWindow(Application& app) : app_(app) {
    setObjectName(ids::kRootClass);
    setWindowTitle(QStringLiteral("Fluxwise V0.4"));
    setWindowIcon(ProgramIcon());
    buildStatusBar();
    buildToolbar();
    // Has to exist before the Window popup is first opened, because fillWindowMenu asks it for its
    // children.
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(ids::kMdiClient);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    buildMenus();
    resize(1024, 768);
}

void RootWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QString::number(ids::kMenuResource));
    for (const Popup& p : kMenus) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(p.title));
        menu->setObjectName(QString::fromLatin1(p.title));
        for (const MenuItem& item : p.items) {
            if (!item.text) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(QString::fromLatin1(item.text));
            a->setObjectName(QString::number(IdOf(item.id)));
            // The lambda keeps its own copy of the identifier, as the loop variable is gone when
            // the action is triggered.
            const Command id = item.id;
            connect(a, &QAction::triggered, this, [this, id] { emit command(id); });
        }
        // Compares the characters; comparing the two pointers would not be reliable for separate
        // literals.
        if (QLatin1String(p.title) == QLatin1String("Edit")) editMenu_ = menu;
        if (QLatin1String(p.title) == QLatin1String("Window")) windowMenu_ = menu;
    }
    // The Window popup also lists the open MDI children, from identifier 2001 on.
    connect(windowMenu_, &QMenu::aboutToShow, this, &RootWindow::fillWindowMenu);
}

void RootWindow::fillWindowMenu() {
    // Entries from the last opening are known by their "mdiChild" property, so the fixed commands
    // stay. actions() returns its own list, which lets the menu be changed during the loop.
    for (QAction* a : windowMenu_->actions())
        if (a->property("mdiChild").toBool()) windowMenu_->removeAction(a), a->deleteLater();
    const QList<QMdiSubWindow*> children = mdi_->subWindowList();
    if (!children.isEmpty()) {
        QAction* sep = windowMenu_->addSeparator();
        // Marked like the child entries; otherwise one more separator would stay behind at each
        // opening.
        sep->setProperty("mdiChild", true);
    }
    int id = ids::kFirstMdiChild;
    for (QMdiSubWindow* child : children) {
        // Numbers start at 1, with the digit after & as the key: the first child reads "&1" and
        // its title. The title is filled in last, so a "%1" inside it is not taken for a
        // placeholder.
        QAction* a = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(id - ids::kFirstMdiChild + 1).arg(child->windowTitle()));
        a->setObjectName(QString::number(id++));
        a->setProperty("mdiChild", true);
        a->setCheckable(true);
        a->setChecked(child == mdi_->activeSubWindow());
        // The child may be destroyed before its entry is chosen. The QPointer then reads as null
        // and the action does nothing.
        QPointer<QMdiSubWindow> target = child;
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) {
                target->show();
                mdi_->setActiveSubWindow(target);
            }
        });
    }
}

void RootWindow::buildToolbar() {
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QString::number(ids::kMainToolbar));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(20, 20));
    toolbar_->setFixedHeight(30);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QVector<QPixmap> images = ToolbarImages();
    int image = 0;
    for (const ToolEntry& e : kToolbar) {
        if (e.id == Command::None) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* a = new QAction(toolbar_);
        a->setObjectName(QString::number(IdOf(e.id)));
        // With fewer images than buttons, the remaining buttons are left without an icon but still
        // work.
        if (image < images.size()) a->setIcon(QIcon(images[image]));
        ++image;
        a->setToolTip(QString::fromLatin1(e.tip));
        // Buttons without a text of their own use the tip as the action's text, which the
        // icon-only style does not show on the button.
        a->setText(e.text ? QString::fromLatin1(e.text) : QString::fromLatin1(e.tip));
        // The tool button is made by this call, so widgetForAction below finds it only afterwards.
        toolbar_->addAction(a);
        if (e.text) {
            // The two window buttons show their text beside the image.
            if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(a)))
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        const Command id = e.id;
        connect(a, &QAction::triggered, this, [this, id] { emit command(id); });
    }
    addToolBar(Qt::TopToolBarArea, toolbar_);
}

void RootWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QString::number(ids::kStatusBar));
    bar->setSizeGripEnabled(true);
    QFont font;
    SelectorFont(1, font);
    auto* holder = new StatusParts(bar);
    for (int i = 0; i < 3; ++i) {
        // The holder is the parent and deletes the labels; parts_ and the holder's own array both
        // point to them.
        parts_[i] = new QLabel(holder);
        parts_[i]->setObjectName(QStringLiteral("%1.%2").arg(ids::kStatusBar).arg(i));
        parts_[i]->setFont(font);
        parts_[i]->setFrameShape(QFrame::Panel);
        parts_[i]->setFrameShadow(QFrame::Sunken);
        parts_[i]->setContentsMargins(2, 0, 2, 0);
        holder->parts[i] = parts_[i];
    }
    holder->setMinimumHeight(QFontMetrics(font).height() + 4);
    bar->setContentsMargins(0, 0, 0, 0);
    // The stretch factor makes the holder take the free width, from which its resizeEvent works
    // out the three parts.
    bar->addWidget(holder, 1);
    parts_[0]->setText(QStringLiteral("..."));
}

void RootWindow::setStatus(int part, const QString& text) {
    // Part numbers outside 0 to 2 are ignored here; status answers them with an empty string and
    // statusPart with null.
    if (part >= 0 && part < 3) parts_[part]->setText(text);
}

QString RootWindow::status(int part) const { return part >= 0 && part < 3 ? parts_[part]->text() : QString(); }

QLabel* RootWindow::statusPart(int part) const { return part >= 0 && part < 3 ? parts_[part] : nullptr; }

void RootWindow::closeEvent(QCloseEvent* event) {
    // The close box ends the program at once, without a question.
    event->accept();
    // Ends the event loop even if other top-level windows are still open.
    QApplication::quit();
}

} // namespace fw
