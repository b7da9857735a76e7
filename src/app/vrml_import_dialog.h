// The "WRML Import" dialog (1005): mesh, material and placement parameters for importing the faces of a
// VRML file as plain structures of a Session. It opens empty; "Ok" asks for the file and imports it.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

#include "session/vrml_import.h"

namespace fw {

class Application;
struct AppSession;
struct Session;

// The open-file dialog of the import (filters "WRML" and "All"); tests replace it. Empty: cancelled.
std::function<QString()>& ChooseVrmlFile();

class VrmlImportDialog : public QDialog {
    Q_OBJECT
  public:
    VrmlImportDialog(Application& app, AppSession& s);
    // The parameters the fields give; an empty field keeps its default.
    VrmlImportParameters parameters() const;

  protected:
    void accept() override;

  private:
    Application& app_;
    Session* session_;
};

} // namespace fw
