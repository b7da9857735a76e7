// The WRML Import dialog and the import it starts.
#include "app/vrml_import_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/commands.h"
#include "app/dialog_fields.h"

namespace fw {

namespace {

// Puts a label in column 0 and three edits in columns 1 to 3 of one grid row. Each edit is named
// by its id in decimal, so the ids passed here must match those that parameters() reads.
void Triple(QGridLayout* g, int row, const QString& label, int first, int second, int third) {
    g->addWidget(new QLabel(label), row, 0);
    const int ids[3] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::number(ids[i]));
        e->setMaxLength(50);
        g->addWidget(e, row, 1 + i);
    }
}

// An empty field gives the default.
double Field(const QWidget& d, int id, double fallback) {
    // The edit is used unchecked, so id must name a line edit of this dialog. Text of spaces alone
    // counts as empty.
    const QLineEdit* e = Control<QLineEdit>(d, id);
    return e->text().trimmed().isEmpty() ? fallback : ReadDouble(e);
}

// Each component falls back on its own: with a fallback of (1, 1, 1), entering 2 in the first
// field only gives (2, 1, 1).
Vec3 Field3(const QWidget& d, int a, int b, int c, const Vec3& fallback) {
    return {Field(d, a, fallback.x), Field(d, b, fallback.y), Field(d, c, fallback.z)};
}

} // namespace

// Returns a reference to the one stored function, so assigning to it replaces the file chooser for
// every later import.
std::function<QString()>& ChooseVrmlFile() {
    static std::function<QString()> choose = [] {
        return QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                            QStringLiteral("WRML (*.wrl);;All (*.*)"));
    };
    return choose;
}

// The session is kept as a raw pointer that serves as a lookup key: accept() asks the application
// for it again before using the session.
VrmlImportDialog::VrmlImportDialog(Application& app, AppSession& s) : app_(app), session_(s.session.get()) {
    SetUpDialog(*this, 1005, QStringLiteral("WRML Import"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("WRML")));
    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("1084"));
    text->setFixedHeight(60);
    top->addWidget(text);

    auto* mesh = new QGroupBox(QStringLiteral("Mesh Parameters"));
    auto* mg = new QGridLayout(mesh);
    AddEdit(mg, 0, 0, QStringLiteral("Air Box Size:"), 1024);
    AddEdit(mg, 1, 0, QStringLiteral("Largest Mesh Element Size:"), 1022);
    AddEdit(mg, 2, 0, QStringLiteral("Largest Mesh Angle Ratio:"), 1023);
    AddEdit(mg, 3, 0, QStringLiteral("WRML Scaling:"), 1094);
    top->addWidget(mesh);

    auto* material = new QGroupBox(QStringLiteral("Material Parameters"));
    auto* tg = new QGridLayout(material);
    AddEdit(tg, 0, 0, QStringLiteral("Mu:"), 1091);
    Triple(tg, 1, QStringLiteral("Magnetization:"), 1081, 1082, 1083);
    Triple(tg, 2, QStringLiteral("Current:"), 1078, 1079, 1080);
    Triple(tg, 3, QStringLiteral("Colour (RGB):"), 1072, 1073, 1074);
    top->addWidget(material);

    auto* creation = new QGroupBox(QStringLiteral("Creation Parameters"));
    auto* cg = new QGridLayout(creation);
    Triple(cg, 0, QStringLiteral("Rotation"), 1087, 1088, 1089);
    Triple(cg, 1, QStringLiteral("Translation"), 1075, 1076, 1077);
    top->addWidget(creation);
    top->addLayout(AddButtons(*this, QStringLiteral("Ok"), QStringLiteral("Cancel")));
}

// The struct's own initial values are the defaults: each one is passed as the fallback for its
// field, so an empty field writes it back unchanged. The material name is not set here; accept()
// takes it from the file name.
VrmlImportParameters VrmlImportDialog::parameters() const {
    VrmlImportParameters p;
    p.airBoxSize = Field(*this, 1024, p.airBoxSize);
    p.volumeBound = Field(*this, 1022, p.volumeBound);
    p.angleRatio = Field(*this, 1023, p.angleRatio);
    p.scaling = Field(*this, 1094, p.scaling);
    p.mu = Field(*this, 1091, p.mu);
    p.magnetisation = Field3(*this, 1081, 1082, 1083, p.magnetisation);
    p.current = Field3(*this, 1078, 1079, 1080, p.current);
    p.colour = Field3(*this, 1072, 1073, 1074, p.colour);
    p.rotation = Field3(*this, 1087, 1088, 1089, p.rotation);
    p.translation = Field3(*this, 1075, 1076, 1077, p.translation);
    return p;
}

void VrmlImportDialog::accept() {
    // The session may have gone while the dialog was open; the dialog then just closes and nothing
    // is imported.
    AppSession* s = app_.find(session_);
    if (!s) return QDialog::accept();
    // A running script owns the mesh: the import waits for it to end.
    if (!IsQuiet(*s)) {
        app_.host().message("A script is running: import the file when it has ended.", "Fluxwise",
                            Icon::Information, Buttons::Ok);
        // Returning without QDialog::accept() keeps the dialog open with its entries intact.
        return;
    }
    // The first call gets the stored function and the second pair of parentheses runs it. An empty
    // function is treated as a cancelled choice, since calling it would throw.
    const QString path = ChooseVrmlFile() ? ChooseVrmlFile()() : QString();
    if (path.isEmpty()) return; // the dialog stays open for another try
    VrmlModel model;
    // The file is read into a local model before the dialog closes, so a failed read leaves the
    // dialog open for another file.
    if (!ReadVrmlFile(QFile::encodeName(path).toStdString(), s->session->reporter(), model)) return;
    VrmlImportParameters p = parameters();
    // Only the last suffix is removed: "part.v2.wrl" gives the material name "part.v2".
    p.materialName = QFileInfo(path).completeBaseName().toStdString();
    QDialog::accept();
    ImportVrml(*s->session, model, p);
    // These steps follow the import so that they work on the session with the new structures in
    // it.
    TakeSnapshot(*s);
    RebuildStructures(*s);
    DrawFrame(*s);
}

} // namespace fw
