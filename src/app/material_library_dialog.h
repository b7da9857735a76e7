// The "Material Library" dialog (106): the Session's Materials in an owner-drawn list under the headings
// "Name", "Mu", "J (i,j,k) [kA]" and "M (i,j,k) [T]", their count, and the Edit and Add buttons that open
// the Add/Edit Material dialog.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>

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

  protected:
    void accept() override;

  private:
    void openEditor(int index);
    Application& app_;
    Session* session_;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* count_ = nullptr;
};

} // namespace fw
