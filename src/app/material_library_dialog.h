// The "Material Library" dialog (106): the Session's Materials in an owner-drawn list under the headings
// "Name", "Mu", "J (i,j,k) [A/m^2]" (the current density as the script gives it) and "M (i,j,k) [T]",
// each column as wide as its widest entry, their count, and the Edit and Add buttons that open
// the Add/Edit Material dialog.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVector>

namespace fw {

class Application;
struct AppSession;
struct Session;

class MaterialLibraryDialog : public QDialog {
    Q_OBJECT
  public:
    MaterialLibraryDialog(Application& app, AppSession& s);
    // Fills the list and the count text from the Session's materials (or, while a script runs, from the
    // last quiet point's copy).
    void refill();
    QListWidget* list() const { return list_; }
    // Where each of the four columns starts, in pixels from the item's left edge (the headings too), and
    // fifth where the last column's widest text ends.
    const QVector<int>& columnStarts() const { return columns_; }

  protected:
    void accept() override;

  private:
    void openEditor(int index);
    Application& app_;
    Session* session_;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* count_ = nullptr;
    QWidget* headings_ = nullptr;
    QVector<int> columns_;
};

} // namespace fw
