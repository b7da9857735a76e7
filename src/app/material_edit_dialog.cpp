// Add/Edit Material: filled from the Material (or the defaults of a new one), written back on OK.
#include "app/material_edit_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/commands.h"
#include "app/dialog_fields.h"
#include "app/material_library_dialog.h"

namespace fw {

namespace {

// Three edits i, j, k in a row after a label.
void Triple(QGridLayout* g, int row, const QString& label, const int ids[3]) {
    g->addWidget(new QLabel(label), row, 0);
    for (int i = 0; i < 3; ++i) {
        auto* e = new QLineEdit;
        // The identifier in decimal is the widget's object name, as for the shell's other widgets.
        e->setObjectName(QString::number(ids[i]));
        e->setMaxLength(50);
        g->addWidget(e, row, 1 + i);
    }
}

// Identifiers in the order i, j, k, and R, G, B, Alpha for the colour. They don't run
// consecutively, so they are listed here and not computed from the first one.
constexpr int kM[3] = {1009, 1010, 1011};
constexpr int kJ[3] = {1020, 1014, 1015};
constexpr int kInitialM[3] = {1025, 1017, 1018};
constexpr int kColour[4] = {1016, 1022, 1023, 1024};

} // namespace

// The dialog keeps the Session pointer only as a key: accept looks the AppSession up again, since
// it may be gone by the time OK is pressed.
MaterialEditDialog::MaterialEditDialog(Application& app, AppSession& s, MaterialLibraryDialog* library,
                                       int index)
    : app_(app), session_(s.session.get()), library_(library), index_(index) {
    SetUpDialog(*this, 107, QStringLiteral("Material Library - Add/Edit Material"));
    auto* top = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    top->addLayout(g);
    AddEdit(g, 0, 0, QStringLiteral("Name:"), 1021)->setMaxLength(static_cast<int>(kMaxMaterialName));
    AddEdit(g, 1, 0, QStringLiteral("Mu:"), 1019);
    AddEdit(g, 2, 0, QStringLiteral("Break Fraction:"), 1068);
    AddCheck(g, 3, 0, QStringLiteral("Observation"), 1069);
    g->addWidget(new QLabel(QStringLiteral("i")), 4, 1);
    g->addWidget(new QLabel(QStringLiteral("j")), 4, 2);
    g->addWidget(new QLabel(QStringLiteral("k")), 4, 3);
    Triple(g, 5, QStringLiteral("Magnetisation (T)"), kM);
    Triple(g, 6, QStringLiteral("Current (kA)"), kJ);
    Triple(g, 7, QStringLiteral("Initial M (T)"), kInitialM);
    auto* colour = new QGroupBox(QStringLiteral("Display Colour"));
    auto* cg = new QGridLayout(colour);
    const char* names[] = {"R", "G", "B", "Alpha"};
    for (int i = 0; i < 4; ++i) AddEdit(cg, 0, 2 * i, QString::fromLatin1(names[i]), kColour[i]);
    top->addWidget(colour);
    top->addLayout(AddButtons(*this));

    // The fields are filled from the snapshot. While the Session is busy the snapshot is not
    // renewed, and the dialog shows the materials as last copied.
    if (IsQuiet(s)) TakeSnapshot(s);
    const std::vector<Material>& materials = s.commands.snapshot.materials;
    if (index_ >= 0 && index_ < static_cast<int>(materials.size())) {
        fill(&materials[static_cast<size_t>(index_)]);
    } else {
        // An index outside the list turns into a new Material. The member itself has to change,
        // because accept later uses it to choose between overwriting and appending.
        index_ = -1;
        fill(nullptr);
    }
}

// Null fills in the defaults of a new Material. Numbers are written with five decimals, and OK
// reads this text back, so the precision shown here is the precision kept.
void MaterialEditDialog::fill(const Material* m) {
    auto number = [&](int id, double v) {
        Control<QLineEdit>(*this, id)->setText(QString::asprintf("%.5f", v));
    };
    auto triple = [&](const int ids[3], const Vec3& v) {
        number(ids[0], v.x);
        number(ids[1], v.y);
        number(ids[2], v.z);
    };
    if (!m) {
        // A new Material; the break fraction stays empty and the check box clear.
        Control<QLineEdit>(*this, 1021)->setText(QStringLiteral("New Material"));
        number(1019, 1);
        triple(kM, Vec3());
        triple(kJ, Vec3());
        triple(kInitialM, Vec3());
        for (int id : kColour) number(id, 1);
        return;
    }
    Control<QLineEdit>(*this, 1021)->setText(QString::fromStdString(m->name));
    number(1019, m->mu);
    number(1068, m->breakFraction);
    Control<QCheckBox>(*this, 1069)->setChecked(m->isObservation);
    // M is stored in A/m and shown in tesla, J is stored in A/m^2 and shown divided by 1000: a
    // stored J of 2500 appears as 2.50000. accept applies the opposite factors, so both places
    // must change together.
    triple(kM, m->m * kMu0);
    triple(kJ, m->j * 0.001);
    // A Material without colour leaves the four colour fields empty.
    if (m->colour)
        for (int i = 0; i < 4; ++i) number(kColour[i], (*m->colour)[static_cast<size_t>(i)]);
}

void MaterialEditDialog::accept() {
    AppSession* s = app_.find(session_);
    // When the Session is no longer there, the dialog just closes and nothing is written.
    if (!s) return QDialog::accept();
    auto number = [&](int id) { return ReadDouble(Control<QLineEdit>(*this, id)); };
    auto triple = [&](const int ids[3]) { return Vec3(number(ids[0]), number(ids[1]), number(ids[2])); };
    Material entered;
    entered.name =
        Control<QLineEdit>(*this, 1021)->text().left(static_cast<int>(kMaxMaterialName)).toStdString();
    entered.mu = number(1019);
    // An empty break fraction (a new Material's field starts empty) is the default 1: a fraction of 0 would
    // make the material refinement split its elements without end.
    QLineEdit* fraction = Control<QLineEdit>(*this, 1068);
    // Text of blanks alone counts as empty too.
    entered.breakFraction = fraction->text().trimmed().isEmpty() ? 1.0 : ReadDouble(fraction);
    entered.isObservation = Control<QCheckBox>(*this, 1069)->isChecked();
    entered.m = triple(kM) * kTeslaToAm;
    entered.j = triple(kJ) * 1000;
    std::array<float, 4> colour;
    for (int i = 0; i < 4; ++i) colour[static_cast<size_t>(i)] = static_cast<float>(number(kColour[i]));
    entered.colour = colour;
    // All fields have been read into entered by now. The work below captures copies and not this,
    // so it doesn't depend on the dialog still existing when it runs.
    QDialog::accept();

    Session* session = session_;
    const int index = index_;
    // A QPointer becomes null when the library dialog is destroyed, which is what the test before
    // refill relies on.
    QPointer<MaterialLibraryDialog> library = library_;
    AppSession* target = s;
    RunWhenQuiet(*s, [session, index, entered, library, target] {
        std::vector<Material>& materials = session->solver->materials.materials;
        // The index is checked again against the solver's own list, which may differ from the
        // snapshot the dialog was filled from. An index of -1, or one past the end, appends the
        // entry.
        if (index >= 0 && index < static_cast<int>(materials.size())) {
            Material& m = materials[static_cast<size_t>(index)];
            m.name = entered.name;
            m.mu = entered.mu;
            m.breakFraction = entered.breakFraction;
            m.isObservation = entered.isObservation;
            m.j = entered.j;
            m.m = entered.m;
            if (m.colour) m.colour = entered.colour; // a Material without colour stays without
        } else {
            materials.push_back(entered);
        }
        // The snapshot is renewed first, because refill lists the snapshot's materials and would
        // otherwise show the old values.
        TakeSnapshot(*target);
        if (library) library->refill();
    });
}

} // namespace fw
