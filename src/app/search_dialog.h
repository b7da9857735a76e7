// The "Search" dialog (119): finds text in a Session's script editor, forward from the end of the
// selection, with "Match case" and "Match whole word".
#pragma once

#include <QDialog>

namespace fw {

class Application;
struct AppSession;
struct Session;

class SearchDialog : public QDialog {
    Q_OBJECT
  public:
    SearchDialog(Application& app, AppSession& s);
    // "Find Next": selects the next match, or shows "Text not found". Returns whether one was found.
    bool findNext();

  private:
    Application& app_;
    Session* session_;
    bool fromStart_ = false; // the search after a "Text not found" starts at the beginning of the text
};

} // namespace fw
