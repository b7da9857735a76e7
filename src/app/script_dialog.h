// The "Script" dialog (109): the listing of the Session's last compiled program and the variables of its
// runner, written once when it opens.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>

namespace fw {

struct AppSession;

class ScriptDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ScriptDialog(AppSession& s);
    QPlainTextEdit* listing() const { return listing_; }
    QListWidget* variables() const { return variables_; }

  private:
    QPlainTextEdit* listing_ = nullptr;
    QListWidget* variables_ = nullptr;
};

} // namespace fw
