// The "Solving Options" dialog (1004), captioned "Options [Session %d]": unit scale, slice sampling, mesh
// bounds and the solver's method, preconditioner and convergence.
#pragma once

#include <QDialog>

namespace fw {

class Application;
struct AppSession;
struct Session;

class SolvingOptionsDialog : public QDialog {
    Q_OBJECT
  public:
    SolvingOptionsDialog(Application& app, AppSession& s);

  protected:
    void accept() override;

  private:
    void fill(AppSession& s);
    Application& app_;
    Session* session_;
};

} // namespace fw
