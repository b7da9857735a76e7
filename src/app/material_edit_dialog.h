// The "Material Library - Add/Edit Material" dialog (107): one Material's name, Mu, break fraction,
// observation flag, M in tesla, J in kA and display colour.
#pragma once

#include <QDialog>
#include <QPointer>

namespace fw {

class Application;
class MaterialLibraryDialog;
struct AppSession;
struct Material;
struct Session;

class MaterialEditDialog : public QDialog {
    Q_OBJECT
  public:
    // index: the Material to edit, or -1 for a new one.
    MaterialEditDialog(Application& app, AppSession& s, MaterialLibraryDialog* library, int index);

  protected:
    void accept() override;

  private:
    void fill(const Material* m);
    Application& app_;
    Session* session_;
    QPointer<MaterialLibraryDialog> library_;
    int index_;
};

} // namespace fw
