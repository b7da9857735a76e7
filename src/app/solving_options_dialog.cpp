// Solving Options: filled when it opens (from the last quiet point while a script runs), written back on
// OK at the next quiet point, then the structure lists rebuilt and a frame drawn.
#include "app/solving_options_dialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QVBoxLayout>

#include <mutex>

#include "app/application.h"
#include "app/commands.h"
#include "app/dialog_fields.h"

namespace fw {

namespace {

QGridLayout* Group(QVBoxLayout* parent, const QString& title) {
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    parent->addWidget(box);
    return grid;
}

// The Mesh keeps its volume bound in mesh units cubed; scripts give it in script units cubed.
constexpr double kMeshVolumePerScriptVolume = 1e12;

QLineEdit* Edit(QGridLayout* grid, int row, int column, int id) {
    QLineEdit* e = NumberEdit(id);
    grid->addWidget(e, row, column);
    return e;
}

} // namespace

SolvingOptionsDialog::SolvingOptionsDialog(Application& app, AppSession& s)
    : app_(app), session_(s.session.get()) {
    SetUpDialog(*this, 1004, QStringLiteral("Options [Session %1]").arg(session_->number));
    auto* top = new QVBoxLayout(this);

    // [1104] application units per [1105] x 10^[1108] metres.
    QGridLayout* scaling = Group(top, QStringLiteral("Scaling"));
    scaling->addWidget(new QLabel(QStringLiteral("Use")), 0, 0);
    Edit(scaling, 0, 1, 1104);
    scaling->addWidget(new QLabel(QStringLiteral("application units per")), 0, 2);
    Edit(scaling, 0, 3, 1105);
    scaling->addWidget(new QLabel(QStringLiteral("x 10^")), 0, 4);
    Edit(scaling, 0, 5, 1108);
    scaling->addWidget(new QLabel(QStringLiteral("meter(s)")), 0, 6);

    QGridLayout* slice = Group(top, QStringLiteral("Slice Calculation"));
    AddEdit(slice, 0, 0, QStringLiteral("Periodic Cut-Off:"), 1098);
    AddEdit(slice, 1, 0, QStringLiteral("dB Sample Size:"), 1099);
    auto* fieldGroup = new QButtonGroup(this);
    fieldGroup->addButton(AddRadio(slice, 0, 2, QStringLiteral("Use Field"), 1045));
    fieldGroup->addButton(AddRadio(slice, 1, 2, QStringLiteral("Use Field Gradient"), 1046));
    AddCheck(slice, 2, 2, QStringLiteral("Square Field Gradient"), 1102);
    AddCheck(slice, 3, 2, QStringLiteral("Negate Field Gradient"), 1103);

    QGridLayout* solution = Group(top, QStringLiteral("Solution Parameters"));
    auto* methodGroup = new QButtonGroup(this);
    methodGroup->addButton(AddRadio(solution, 0, 0, QStringLiteral("Use Cholesky Decomposition"), 1066));
    methodGroup->addButton(AddRadio(solution, 1, 0, QStringLiteral("Use Conjugate Gradient"), 1067));
    AddEdit(solution, 2, 0, QStringLiteral("Convergence:"), 1042);
    auto* pre = new QGroupBox(QStringLiteral("Preconditioner"));
    auto* pg = new QGridLayout(pre);
    solution->addWidget(pre, 0, 2, 3, 1);
    auto* preGroup = new QButtonGroup(this);
    preGroup->addButton(AddRadio(pg, 0, 0, QStringLiteral("Diagonal"), 1063));
    preGroup->addButton(AddRadio(pg, 1, 0, QStringLiteral("Incomplete Cholesky"), 1064));
    preGroup->addButton(AddRadio(pg, 2, 0, QStringLiteral("Incomplete Gram-Schmidt"), 1065));
    preGroup->addButton(AddRadio(pg, 3, 0, QStringLiteral("None"), 1073));
    Control<QRadioButton>(*this, 1065)->setEnabled(false);

    QGridLayout* mesh = Group(top, QStringLiteral("Mesh generation"));
    AddCheck(mesh, 0, 0, QStringLiteral("Show Mesh"), 1056);
    AddEdit(mesh, 1, 0, QStringLiteral("Volume Bound:"), 1022);
    // The unit of MESH_VOLUME_BOUND, as the script gives it.
    mesh->addWidget(new QLabel(QStringLiteral("script units\u00b3")), 1, 2);
    AddEdit(mesh, 2, 0, QStringLiteral("Angle Ratio Bound:"), 1023);
    AddEdit(mesh, 3, 0, QStringLiteral("Air Box Size:"), 1024);
    AddEdit(mesh, 4, 0, QStringLiteral("Snap Unit:"), 1025)->setEnabled(false);

    top->addLayout(AddButtons(*this));
    fill(s);
}

void SolvingOptionsDialog::fill(AppSession& s) {
    if (IsQuiet(s)) TakeSnapshot(s);
    const SolvingSettings& o = s.commands.snapshot.solving;
    auto number = [&](int id, double v) { ShowDouble(Control<QLineEdit>(*this, id), v); };
    auto check = [&](int id, bool on) { Control<QAbstractButton>(*this, id)->setChecked(on); };
    number(1104, o.applicationUnits);
    number(1105, o.metres);
    number(1108, o.exponent);
    ShowInt(Control<QLineEdit>(*this, 1098), o.chargePeriods);
    {
        GlView& view = *session_->view;
        std::lock_guard lock(view.mutex);
        number(1099, view.settings.dBSampleSize);
        check(view.settings.useField ? 1045 : 1046, true);
        check(1102, view.settings.squareGradient);
        check(1103, view.settings.negateGradient);
        check(1056, view.settings.showMesh);
    }
    check(o.method == 0 ? 1066 : 1067, true);
    // Small limits keep their digits: 5e-7 reads "5e-7", not 0.00000.
    ShowShortDouble(Control<QLineEdit>(*this, 1042), o.convergence);
    switch (o.preconditioner) {
    case 0: check(1063, true); break;
    case 1: check(1064, true); break;
    case 2: check(1065, true); break;
    case -1: check(1073, true); break;
    default: break;
    }
    ShowShortDouble(Control<QLineEdit>(*this, 1022), o.volumeBound / kMeshVolumePerScriptVolume);
    number(1023, o.angleRatio);
    number(1024, o.meshSize.x);
}

void SolvingOptionsDialog::accept() {
    AppSession* s = app_.find(session_);
    if (!s) return QDialog::accept();
    auto number = [&](int id) { return ReadShownDouble(Control<QLineEdit>(*this, id)); };
    auto checked = [&](int id) { return Control<QAbstractButton>(*this, id)->isChecked(); };
    // The settings as the dialog was filled with them; the ones the dialog edits are replaced.
    SolvingSettings o = s->commands.snapshot.solving;
    o.applicationUnits = number(1104);
    o.metres = number(1105);
    o.exponent = number(1108);
    o.chargePeriods = ReadShownInt(Control<QLineEdit>(*this, 1098));
    const double dB = number(1099);
    const bool useField = checked(1045), square = checked(1102), negate = checked(1103),
               showMesh = checked(1056);
    // The volume bound is shown in script units cubed; unchanged text keeps the stored bound exactly.
    if (QLineEdit* bound = Control<QLineEdit>(*this, 1022); EditChanged(bound))
        o.volumeBound = ReadDouble(bound) * kMeshVolumePerScriptVolume;
    o.angleRatio = number(1023);
    // The air box size is one number for the three half-extents; unchanged text keeps the vector as it was.
    QLineEdit* air = Control<QLineEdit>(*this, 1024);
    if (air->text() != QString::asprintf("%.5f", o.meshSize.x)) {
        const double a = ReadDouble(air);
        o.meshSize = Vec3(a, a, a);
    }
    o.method = checked(1066) ? 0 : 1;
    if (checked(1063))
        o.preconditioner = 0;
    else if (checked(1064))
        o.preconditioner = 1;
    else if (checked(1065))
        o.preconditioner = 2;
    if (checked(1073)) {
        o.method = 2;
        o.preconditioner = -1;
    }
    o.convergence = number(1042);
    QDialog::accept();
    {
        GlView& view = *session_->view;
        std::lock_guard lock(view.mutex);
        view.settings.dBSampleSize = dB;
        view.settings.useField = useField;
        view.settings.squareGradient = square;
        view.settings.negateGradient = negate;
        view.settings.showMesh = showMesh;
    }
    Session* session = session_;
    RunWhenQuiet(*s, [session, o] { WriteSolvingSettings(*session, o); });
    RebuildStructures(*s);
    DrawFrame(*s);
}

} // namespace fw
