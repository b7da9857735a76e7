// RootWindow: the frame window "Fluxwise V0.4" ("ROOT_WIN_CLS") with its menu bar, main toolbar,
// MDI client and three-part status bar. Menu and toolbar items report their identifiers through
// `command`; what each command does is connected by the Application.
#pragma once

#include <QMainWindow>

#include "app/command.h"

class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace fw {

class Application;

class RootWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit RootWindow(Application& app);

    QMdiArea* mdiArea() const { return mdi_; }
    QToolBar* toolbar() const { return toolbar_; }
    QMenu* editMenu() const { return editMenu_; }
    // Part 0..2 of the status bar.
    void setStatus(int part, const QString& text);
    QString status(int part) const;
    QLabel* statusPart(int part) const;

  signals:
    // A menu item or toolbar button with this identifier was chosen.
    void command(fw::Command id);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void fillWindowMenu();

    Application& app_;
    QMdiArea* mdi_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QLabel* parts_[3] = {};
};

} // namespace fw
