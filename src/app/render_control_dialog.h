// The "Render Control" dialog (118): the view and display settings of a Session's RenderSettings.
#pragma once

#include <QDialog>

namespace fw {

class Application;
struct AppSession;
struct Session;

class RenderControlDialog : public QDialog {
    Q_OBJECT
  public:
    RenderControlDialog(Application& app, AppSession& s);

  protected:
    void accept() override;

  private:
    void fill();
    Application& app_;
    Session* session_;
};

} // namespace fw
