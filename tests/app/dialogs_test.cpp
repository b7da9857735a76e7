// The dialogs: each opens filled with the Session's settings, OK writes them back, Cancel changes
// nothing; the material units, the Script dialog, Search, and the WRML import. With FLUXWISE_DOCS_DIR set,
// each dialog's picture is saved there.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "app/commands.h"
#include "app/dialog_fields.h"
#include "app/gui_fixture.h"
#include "app/material_library_dialog.h"
#include "app/vrml_import_dialog.h"
#include "render/scene.h"
#include "script/program.h"

namespace fw {
namespace {

using testing::BoxAnswerer;
using testing::Shell;
using testing::WaitFor;

// Fires the action whose object name is the decimal command number. The lookup result is
// dereferenced directly, so the number must belong to an action that exists under the root window.
void Trigger(Shell& shell, int id) {
    shell.root().findChild<QAction*>(QString::number(id))->trigger();
}

// The newest visible top-level dialog with this resource number.
QDialog* Dialog(int resource) {
    // Dialogs are told apart by object name, which holds the resource number in decimal. The
    // visibility test leaves out dialogs that were closed but still exist, which is why the tests
    // can use a null result to check that OK or Cancel closed one.
    QDialog* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w);
            d && d->isVisible() && d->objectName() == QString::number(resource))
            found = d;
    return found;
}

// Opens a dialog by its menu command and polls until it is visible; the predicate assigns d on
// each try, so null comes back if it never appears. A dialog with the same number that is still
// open would satisfy the poll too, so callers close the old one before calling this again for the
// same resource.
QDialog* Open(Shell& shell, int command, int resource) {
    Trigger(shell, command);
    QDialog* d = nullptr;
    WaitFor([&] { return (d = Dialog(resource)) != nullptr; }, 3000);
    return d;
}

QString Text(QDialog* d, int id) {
    return Control<QLineEdit>(*d, id)->text();
}
// Replaces the field's whole text in one step. QLineEdit::setText emits textChanged but not
// textEdited, so a dialog that has to notice these entries cannot depend on textEdited.
void Type(QDialog* d, int id, const QString& text) {
    Control<QLineEdit>(*d, id)->setText(text);
}
// Sends a real mouse click instead of calling a slot, so a disabled button would not react. In
// these dialogs 1 is the accepting button and 2 the cancelling one; other numbers are the dialog's
// own buttons.
void Press(QDialog* d, int id) {
    QTest::mouseClick(Control<QPushButton>(*d, id), Qt::LeftButton);
}

// Does nothing unless the environment variable is set, so ordinary runs write no files. The short
// wait lets pending layout and paint events run before the grab. QPixmap::save creates no
// directories, so the target must exist already.
void Picture(QWidget* d, const char* name) {
    const QByteArray dir = qgetenv("FLUXWISE_DOCS_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(50);
    EXPECT_TRUE(d->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name)));
}

TEST(Dialogs, RenderControlShowsAndWritesTheViewSettings) {
    Shell shell;
    AppSession& s = shell.first();
    RenderSettings& r = s.session->view->settings;
    // These values show how the fields format: the grid's 150.7 appears as "150", cut and not
    // rounded, the slice's 256 columns appear as the power of two "8", and the reals get five
    // decimals.
    r.textDivisions = 0.02;
    r.gridDivisions = 150.7;
    r.sliceColumns = 256;
    r.textJump = 12;
    r.clipZ2 = -0.125;
    r.farPlane = 300;
    r.showMinor = false;
    QDialog* d = Open(shell, 40061, 118);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Render Control");
    Picture(d, "render_control.png");
    const std::pair<int, const char*> shown[] = {
        {1038, "0.02000"}, {1034, "150"},      {1039, "130"},       {1033, "0.00250"},  {1040, "8"},
        {1061, "0.00000"}, {1062, "0.50000"},  {1068, "0.01000"},   {1069, "0.50000"},  {1070, "0.01000"},
        {1072, "1.00000"}, {1071, "12.00000"}, {1026, "1.00000"},   {1031, "-0.12500"}, {1059, "1"},
        {1060, "300"},     {1090, "30.00000"}, {1091, "-45.00000"}, {1094, "-30.00000"}};
    for (const auto& [id, text] : shown) EXPECT_EQ(Text(d, id), text) << id;
    // The contour and camera fields (and all others) show their whole values.
    for (QLineEdit* e : d->findChildren<QLineEdit*>())
        EXPECT_GT(e->width(), e->fontMetrics().horizontalAdvance(e->text()) + 4) << e->objectName().toStdString();
    EXPECT_FALSE(Control<QCheckBox>(*d, 1035)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*d, 1036)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*d, 1095)->isChecked());

    // Cancel changes nothing.
    Type(d, 1090, "10");
    Press(d, 2);
    EXPECT_EQ(r.latitude, 30);

    d = Open(shell, 40061, 118);
    ASSERT_NE(d, nullptr);
    // Taken before OK so that the later comparison can tell a rebuilt display list from an
    // untouched one.
    const std::uint64_t axes = s.session->view->lists[kAxesList].version;
    // The entries cover different ways of reading a field: fractions are cut off for whole-number
    // settings (100.9 gives 100, 7.9 gives 7), text that is no number gives 0, and settings whose
    // fields are not typed into must survive the write-back.
    Type(d, 1090, "10");
    Type(d, 1093, "2.5");
    Type(d, 1034, "100.9");
    Type(d, 1039, "200");
    Type(d, 1040, "3");   // not read back
    Type(d, 1062, "abc"); // not a number: 0
    Type(d, 1071, "7.9");
    Type(d, 1028, "0.25");
    Type(d, 1059, "4");
    Type(d, 1068, "0");
    Type(d, 1069, "1");
    Type(d, 1070, "0.0001"); // 10000 levels: limited to 1000
    Control<QCheckBox>(*d, 1032)->setChecked(true);
    Control<QCheckBox>(*d, 1110)->setChecked(true);
    Control<QCheckBox>(*d, 1096)->setChecked(true);
    // No wait follows, because with no script running the settings are written while the click is
    // handled. The test with a halted script shows the deferred case.
    Press(d, 1);
    EXPECT_FALSE(Dialog(118));
    EXPECT_EQ(r.latitude, 10);
    EXPECT_EQ(r.longitude, -45);
    EXPECT_EQ(r.position.y, 2.5);
    // The strip's read-out shows the camera the dialog set.
    EXPECT_EQ(s.windows->statusText->text(), QStringLiteral("X: 0.00; Y: 2.50; Z: -30.00; Lat: 10.00; Lng: -45.00"));
    EXPECT_EQ(r.gridDivisions, 100);
    EXPECT_EQ(r.sliceLuminance, 200);
    // Still 2^8: the "3" typed into 1040 would have meant 8 columns had it been read.
    EXPECT_EQ(r.sliceColumns, 256);
    EXPECT_EQ(r.sliceMaximum, 0);
    EXPECT_EQ(r.textJump, 7);
    EXPECT_EQ(r.clipY1, 0.25);
    EXPECT_EQ(r.clipZ2, -0.125);
    EXPECT_EQ(r.nearPlane, 4);
    EXPECT_EQ(r.textDivisions, 0.02);
    EXPECT_EQ(r.contourMaximum, 1);
    // The range from 0 to 1 divided by the limit of 1000 levels gives 1 / 1000 = 0.001, ten times
    // the step that was typed.
    EXPECT_DOUBLE_EQ(r.contourStep, 0.001);
    EXPECT_TRUE(r.showGrid && r.grayscale && r.contourText);
    EXPECT_FALSE(r.showMinor);
    EXPECT_GT(s.session->view->lists[kAxesList].version, axes); // grid and axes rebuilt

    // A step of zero or below would never reach the maximum.
    d = Open(shell, 40061, 118);
    // With the range still 0 to 1, the step stored before and the smallest step the level limit
    // permits are both 0.001, so that is the value expected after the negative entry.
    Type(d, 1070, "-1");
    Press(d, 1);
    EXPECT_DOUBLE_EQ(r.contourStep, 0.001);
}

TEST(Dialogs, SolvingOptionsShowsAndWritesTheMeshAndSolverSettings) {
    Shell shell;
    AppSession& s = shell.first();
    Session& session = *s.session;
    // Three different sides, although the dialog has a single field for them that shows x. If OK
    // wrote that field back without an edit, y and z would both become 1 and the checks below
    // would fail.
    session.mesh->meshSize = Vec3(1, 2, 3);
    // Divided by 1e12 this shows as "5e-7", and the text loses the last digits. Parsing it back
    // would give exactly 500000, so the exact comparison after the first OK proves that an
    // unedited field is not written.
    session.mesh->volumeBound = 500000.0000001; // SetGlobal("MESH_VOLUME_BOUND", 0.0000005) and a hair
    session.mesh->angleRatio = 2;
    session.mesh->chargePeriods = 3;
    session.solver->convergence = 0.000001;
    QDialog* d = Open(shell, 40060, 1004);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Options [Session %1]").arg(session.number));
    Picture(d, "solving_options.png");
    // The volume bound in the script's units cubed and the convergence limit keep their digits.
    const std::pair<int, const char*> shown[] = {
        {1104, "1.00000"}, {1105, "1.00000"}, {1108, "0.00000"}, {1098, "3"},       {1099, "0.00050"},
        {1042, "1e-6"},    {1022, "5e-7"},    {1023, "2.00000"}, {1024, "1.00000"}, {1025, ""}};
    for (const auto& [id, text] : shown) EXPECT_EQ(Text(d, id), text) << id;
    // Every edit shows its whole text.
    for (QLineEdit* e : d->findChildren<QLineEdit*>())
        EXPECT_GT(e->width(), e->fontMetrics().horizontalAdvance(e->text()) + 4) << e->objectName().toStdString();
    EXPECT_TRUE(Control<QRadioButton>(*d, 1045)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(*d, 1067)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(*d, 1064)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(*d, 1065)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(*d, 1025)->isEnabled());

    // OK without typing leaves every setting as it was, the air box and the convergence included.
    Press(d, 1);
    EXPECT_EQ(session.mesh->meshSize.y, 2);
    EXPECT_EQ(session.mesh->meshSize.z, 3);
    EXPECT_EQ(session.solver->convergence, 0.000001);
    EXPECT_EQ(session.mesh->volumeBound, 500000.0000001);
    EXPECT_EQ(session.solver->method, 1);
    EXPECT_EQ(session.solver->preconditioner, 1);

    d = Open(shell, 40060, 1004);
    Type(d, 1104, "1000");
    Type(d, 1108, "-3");
    Type(d, 1098, "5.7");
    Type(d, 1099, "0.001");
    // Once edited, the single size field sets the sides together: x and z, which were 1 and 3,
    // both become 0.05.
    Type(d, 1024, "0.05");
    Type(d, 1042, "0.0001");
    Type(d, 1022, "2e-7");
    Control<QRadioButton>(*d, 1046)->setChecked(true);
    Control<QCheckBox>(*d, 1103)->setChecked(true);
    Control<QCheckBox>(*d, 1056)->setChecked(true);
    Control<QRadioButton>(*d, 1066)->setChecked(true);
    Control<QRadioButton>(*d, 1063)->setChecked(true);
    Press(d, 1);
    EXPECT_EQ(session.mesh->applicationUnits, 1000);
    EXPECT_EQ(session.mesh->exponent, -3);
    EXPECT_EQ(session.mesh->chargePeriods, 5);
    EXPECT_EQ(session.view->settings.dBSampleSize, 0.001);
    EXPECT_EQ(session.mesh->meshSize.x, 0.05);
    EXPECT_EQ(session.mesh->meshSize.z, 0.05);
    EXPECT_EQ(session.solver->convergence, 0.0001);
    // 2e-7 times 1e12 is 200000. The comparison allows for rounding because neither the typed
    // decimal nor the product need be exact in binary.
    EXPECT_DOUBLE_EQ(session.mesh->volumeBound, 200000); // script units cubed times 1e12
    EXPECT_FALSE(session.view->settings.useField);
    EXPECT_TRUE(session.view->settings.negateGradient);
    EXPECT_TRUE(session.view->settings.showMesh);
    EXPECT_EQ(session.solver->method, 0);
    EXPECT_EQ(session.solver->preconditioner, 0);

    // Cholesky with "None" stores method 2 with preconditioner -1; Cancel changes nothing.
    d = Open(shell, 40060, 1004);
    EXPECT_TRUE(Control<QRadioButton>(*d, 1066)->isChecked());
    Control<QRadioButton>(*d, 1073)->setChecked(true);
    Press(d, 1);
    EXPECT_EQ(session.solver->method, 2);
    EXPECT_EQ(session.solver->preconditioner, -1);
    d = Open(shell, 40060, 1004);
    // The button shown follows from the stored method: 1066 was checked when OK stored method 2,
    // yet method 2 is displayed with 1067 checked.
    EXPECT_TRUE(Control<QRadioButton>(*d, 1067)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(*d, 1073)->isChecked());
    Type(d, 1042, "0.5");
    Press(d, 2);
    EXPECT_EQ(session.solver->convergence, 0.0001);
}

TEST(Dialogs, SolvingOptionsOfARunningScriptWaitForAQuietPoint) {
    Shell shell;
    AppSession& s = shell.first();
    // The statement 14~ halts the script after the setting is made and before Print, which leaves
    // a steady state in which the dialog can be opened and accepted while the run is still
    // unfinished.
    shell.typeAndRun(s, "SetGlobal(\"MESH_ANGLE_RATIO\", 3); 14~; Print(1);");
    ASSERT_TRUE(WaitFor([&] { return s.session->runner->paused.load(); }));
    QDialog* d = Open(shell, 40060, 1004);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(d, 1023), "3.00000"); // as the script left it when it halted
    Type(d, 1023, "4");
    // OK only hands the new value over here. It is applied once the script reaches a quiet point
    // after being resumed, so the old 3 must still be there on the next line and 4 only after the
    // run is idle.
    Press(d, 1);
    EXPECT_EQ(s.session->mesh->angleRatio, 3); // not while the script owns the mesh
    // Command 906 toggles the pause, so on a halted script it means resume.
    Trigger(shell, 906);
    ASSERT_TRUE(shell.waitIdle(s));
    EXPECT_EQ(s.session->mesh->angleRatio, 4);
}

TEST(Dialogs, MaterialLibraryListsAddsAndEditsInTeslaAndAmperePerSquareMetre) {
    Shell shell;
    AppSession& s = shell.first();
    QDialog* lib = Open(shell, 40040, 106);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(Control<QPlainTextEdit>(*lib, 1007)->toPlainText(), "No Materials");
    // The empty library must be closed first; otherwise the next Open would find this dialog still
    // visible and could return it instead of one filled with the new materials.
    Press(lib, 2);
    // The third material has a long name and large current densities, which makes its entries wide
    // enough to put the column layout to the test.
    shell.typeAndRun(s, "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                        "AddMaterial(\"Magnet\", 1.05, [0,0,2000], [0,0,1.2], [1,0,0]);"
                        "AddMaterial(\"Copper winding, outer layer\", 1, [10000000,0,-2500000], [0,0,0], [1,0.5,0]);");
    ASSERT_TRUE(shell.waitIdle(s));
    lib = Open(shell, 40040, 106);
    ASSERT_NE(lib, nullptr);
    Picture(lib, "material_library.png");
    auto* list = Control<QListWidget>(*lib, 1004);
    ASSERT_EQ(list->count(), 3);
    // J as the script gives it (A/m^2), M in tesla.
    EXPECT_EQ(list->item(1)->text(), "Magnet\t1.05\t0,0,2000\t0.00,0.00,1.20");
    // Large current densities switch to a short exponent form, 10000000 to "1e7" and -2500000 to
    // "-2.5e6", while the 2000 of the Magnet stays written out. Tabs separate the four columns.
    EXPECT_EQ(list->item(2)->text(), "Copper winding, outer layer\t1.00\t1e7,0,-2.5e6\t0.00,0.00,0.00");
    EXPECT_EQ(Control<QPlainTextEdit>(*lib, 1007)->toPlainText(), "3 Materials");
    // No column runs into the next: every entry and heading ends before the next column starts, and the
    // headings stand over their columns.
    const QVector<int>& starts = static_cast<MaterialLibraryDialog*>(lib)->columnStarts();
    // Four columns need five positions: starts[c] is the left edge of column c and starts[4] the
    // right edge of the last one. The loops below therefore treat column 3 separately, with a
    // small tolerance.
    ASSERT_EQ(starts.size(), 5);
    const QFontMetrics fm = list->fontMetrics();
    for (int row = 0; row < list->count(); ++row)
        for (int c = 0; c < 4; ++c)
            EXPECT_LT(starts[c] + fm.horizontalAdvance(list->item(row)->text().section(QLatin1Char('\t'), c, c)),
                      c < 3 ? starts[c + 1] : starts[4] + 1) << row << " " << c;
    for (int c = 0; c < 4; ++c) {
        auto* heading = lib->findChild<QLabel*>(QStringLiteral("Heading%1").arg(c));
        ASSERT_NE(heading, nullptr);
        EXPECT_NEAR(heading->x(), starts[c], 3) << c;
        EXPECT_LE(heading->x() + fm.horizontalAdvance(heading->text()), c < 3 ? starts[c + 1] : starts[4] + 3);
    }
    // The list must be wide enough to show the last column without scrolling sideways.
    EXPECT_GE(list->viewport()->width(), starts[4]);

    // Edit the selected Magnet: M shown in tesla, J in kA; entered values stored in A/m and A.
    list->setCurrentRow(1);
    Press(lib, 40003);
    QDialog* edit = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (edit = Dialog(107)) != nullptr; }));
    EXPECT_EQ(edit->windowTitle(), "Material Library - Add/Edit Material");
    Picture(edit, "material_edit.png");
    const std::pair<int, const char*> shown[] = {{1021, "Magnet"},  {1019, "1.05000"}, {1068, "1.00000"},
                                                 {1011, "1.20000"}, {1015, "2.00000"}, {1016, "1.00000"},
                                                 {1022, "0.00000"}, {1024, "1.00000"}, {1025, ""}};
    for (const auto& [id, text] : shown) EXPECT_EQ(Text(edit, id), text) << id;
    Type(edit, 1011, "1.5");
    Type(edit, 1014, "3");
    Type(edit, 1068, "0.5");
    Control<QCheckBox>(*edit, 1069)->setChecked(true);
    Press(edit, 1);
    // This refers to the vector itself and not to one of its elements, so it stays valid when Add
    // makes the vector grow and m[3] can be read through it later.
    const std::vector<Material>& m = s.session->solver->materials.materials;
    ASSERT_EQ(m.size(), 3u); // edited, none added
    // Tesla become A/m through division by the magnetic constant: 1.5 T times 795774.7 is about
    // 1193662 A/m. The current density is scaled by 1000, so the 3 typed for y is stored as 3000,
    // and the untouched z of "2.00000" stays 2000.
    EXPECT_DOUBLE_EQ(m[1].m.z, 1.5 * 795774.7154822217);
    EXPECT_EQ(m[1].j.y, 3000);
    EXPECT_EQ(m[1].j.z, 2000);
    EXPECT_EQ(m[1].breakFraction, 0.5);
    EXPECT_TRUE(m[1].isObservation);
    EXPECT_EQ(list->item(1)->text(), "Magnet\t1.05\t0,3000,2000\t0.00,0.00,1.50");
    // A Material without colour stays without.
    list->setCurrentRow(0);
    Press(lib, 40003);
    ASSERT_TRUE(WaitFor([&] { return (edit = Dialog(107)) != nullptr; }));
    // The script gave Air the colour [0,0,0], which counts there as no colour. The dialog shows
    // that as an empty field, which keeps it distinct from a black that is typed in as zeros.
    EXPECT_EQ(Text(edit, 1016), "");
    Press(edit, 1);
    EXPECT_FALSE(m[0].colour.has_value());

    // Add: the defaults of a new Material; a black colour is stored as entered.
    Press(lib, 40004);
    ASSERT_TRUE(WaitFor([&] { return (edit = Dialog(107)) != nullptr; }));
    EXPECT_EQ(Text(edit, 1021), "New Material");
    EXPECT_EQ(Text(edit, 1019), "1.00000");
    EXPECT_EQ(Text(edit, 1068), "");
    EXPECT_EQ(Text(edit, 1025), "0.00000");
    for (int id : {1016, 1022, 1023}) Type(edit, id, "0");
    Press(edit, 2); // Cancel adds nothing
    EXPECT_EQ(m.size(), 3u);
    Press(lib, 40004);
    ASSERT_TRUE(WaitFor([&] { return (edit = Dialog(107)) != nullptr; }));
    for (int id : {1016, 1022, 1023}) Type(edit, id, "0");
    Press(edit, 1);
    ASSERT_EQ(m.size(), 4u);
    ASSERT_TRUE(m[3].colour.has_value());
    EXPECT_EQ((*m[3].colour)[0], 0.0f);
    // The fourth component is set to 1 although only three colour fields were typed into.
    EXPECT_EQ((*m[3].colour)[3], 1.0f);
    // Here an empty field means 1, unlike Render Control, where text that is no number is read as
    // 0.
    EXPECT_EQ(m[3].breakFraction, 1.0); // the empty field
    EXPECT_EQ(m[3].name, "New Material");
    EXPECT_EQ(Control<QPlainTextEdit>(*lib, 1007)->toPlainText(), "4 Materials");
    Press(lib, 1);
}

TEST(Dialogs, ScriptDialogShowsTheListingAndTheVariablesOfAHaltedRun) {
    Shell shell;
    AppSession& s = shell.first();
    shell.typeAndRun(s, "a = 2; v = Vector(1, 2, 3); t = \"x\"; w = Array(4); 14~; Print(a);");
    ASSERT_TRUE(WaitFor([&] { return s.session->runner->paused.load(); }));
    QDialog* d = Open(shell, 40048, 109);
    ASSERT_NE(d, nullptr);
    Picture(d, "script.png");
    // The listing is taken from the halted run's program. Its final character is dropped because
    // the dialog's text ends directly with "<End>"; without that the exact comparison would fail.
    std::string listing = Listing(s.session->runner->program);
    listing.pop_back();
    EXPECT_EQ(Control<QPlainTextEdit>(*d, 1040)->toPlainText().toStdString(), listing);
    EXPECT_TRUE(Control<QPlainTextEdit>(*d, 1040)->toPlainText().endsWith("<End>"));
    QStringList vars;
    auto* list = Control<QListWidget>(*d, 1045);
    for (int i = 0; i < list->count(); ++i) vars << list->item(i)->text();
    // Variables appear in the order in which the script first assigned them. Numbers and vector
    // components have four decimals, and an array shows its length instead of its contents.
    EXPECT_EQ(vars, (QStringList{"a (Float) 2.0000", "v (Vector) [1.0000,2.0000,3.0000]", "t (String) x",
                                 "w (Array) <Length 4>"}));
    Press(d, 2);
    // The halted run has to be resumed and finished here, since closing the dialog does not
    // continue it.
    Trigger(shell, 906);
    ASSERT_TRUE(shell.waitIdle(s));
}

TEST(Dialogs, SearchWalksThroughTheMatchesThenStartsAgain) {
    Shell shell;
    AppSession& s = shell.first();
    ScriptEditor* editor = s.windows->editor;
    editor->setPlainText("abc Abc abcd abc");
    editor->moveCursor(QTextCursor::Start);
    QDialog* d = Open(shell, 40064, 119);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Search");
    Type(d, 1108, "abc");
    Picture(d, "search.png");
    auto selection = [&] {
        return std::make_pair(editor->textCursor().selectionStart(), editor->textCursor().selectionEnd());
    };
    // One answerer serves all three rows, and its record of boxes keeps growing, so the tests wait
    // for totals of 1, 2 and 3 and read the newest entry.
    BoxAnswerer boxes({QMessageBox::Ok});
    struct Row {
        bool matchCase, wholeWord;
        std::vector<std::pair<int, int>> matches;
    };
    // The text has matches at 0, 4, 8 and 13. Match case drops "Abc" at 4, and whole word also
    // drops the 8 to 11 match, which is only the start of "abcd". Each row relies on the failed
    // search that ended the row before it to start again at the top.
    const Row rows[] = {{false, false, {{0, 3}, {4, 7}, {8, 11}, {13, 16}}},
                        {true, false, {{0, 3}, {8, 11}, {13, 16}}},
                        {true, true, {{0, 3}, {13, 16}}}};
    size_t shownBoxes = 0;
    for (const Row& row : rows) {
        Control<QCheckBox>(*d, 1109)->setChecked(row.matchCase);
        Control<QCheckBox>(*d, 1107)->setChecked(row.wholeWord);
        for (const auto& m : row.matches) {
            Press(d, 1);
            EXPECT_EQ(selection(), m) << row.matchCase << row.wholeWord;
        }
        // After the last match: "Text not found", and the selection stays; the next search starts at the top.
        Press(d, 1);
        ASSERT_TRUE(boxes.waitFor(++shownBoxes));
        EXPECT_EQ(boxes.seen().back().text, "Text not found");
        EXPECT_EQ(boxes.seen().back().icon, QMessageBox::Information);
        EXPECT_EQ(selection(), row.matches.back());
    }
    Press(d, 1);
    EXPECT_EQ(selection(), std::make_pair(0, 3));
    EXPECT_TRUE(d->isVisible());
    Press(d, 2);
    EXPECT_FALSE(Dialog(119));
}

TEST(Dialogs, WrmlImportCreatesPatchesOrChangesNothing) {
    Shell shell;
    AppSession& s = shell.first();
    QTemporaryDir dir;
    const QString good = dir.filePath("plate.wrl"), bad = dir.filePath("bad.wrl");
    {
        // The inner scope closes both files, which flushes them to disk before the import reads
        // them. The good one holds a unit square as a single face, its index list ended by -1; the
        // bad one has points but no face list.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [\n"
                "0 0 0,\n1 0 0,\n1 1 0,\n0 1 0\n] }\ncoordIndex [ 0, 1, 2, 3, -1 ] } }\n");
        QFile g(bad);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("Coordinate3 { point [\n0 0 0\n] }\n");
    }
    auto saved = ChooseVrmlFile();
    QString chosen = bad;
    // The lambda captures chosen by reference, so assigning another path later changes what the
    // dialog gets without installing a new chooser. The file is asked for when OK is pressed, not
    // when the dialog opens.
    ChooseVrmlFile() = [&] { return chosen; };
    // Several import dialogs may be open; they open empty and Cancel changes nothing.
    QDialog* first = Open(shell, 902, 1005);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "WRML Import");
    Trigger(shell, 902);
    QDialog* d = nullptr;
    // Open cannot be used for the second dialog, because the first has the same number and is
    // still visible; the search therefore skips it explicitly.
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != first && w->isVisible() && w->objectName() == "1005") d = qobject_cast<QDialog*>(w);
        return d != nullptr;
    }));
    for (QLineEdit* e : d->findChildren<QLineEdit*>())
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    Picture(d, "wrml_import.png");
    Press(first, 2);
    EXPECT_TRUE(s.session->solver->materials.empty());

    // A malformed file says why and changes nothing; the dialog stays open.
    BoxAnswerer boxes({QMessageBox::Ok});
    // The three entries are the scale, the mesh size and the permeability. They stay in the dialog
    // after the failed import, so the second press of OK uses them again without retyping.
    Type(d, 1094, "0.01");
    Type(d, 1024, "0.05");
    Type(d, 1091, "1000");
    Press(d, 1);
    ASSERT_TRUE(boxes.waitFor(1));
    EXPECT_EQ(boxes.seen()[0].title, "Fluxwise: SCRIPT Error");
    EXPECT_EQ(boxes.seen()[0].text, "SCRIPT: Error\nWRML Error: Cannot find face list 'IndexedFaceSet { }'");
    EXPECT_TRUE(s.session->solver->materials.empty());
    EXPECT_TRUE(s.session->mesh->patches.empty());
    // The session must not even count as having started a mesh, so the file has to be found valid
    // before anything in the session is touched.
    EXPECT_FALSE(s.session->meshStarted);
    ASSERT_TRUE(d->isVisible());

    // The good file: one Patch of a new material named after the file.
    chosen = good;
    Press(d, 1);
    EXPECT_FALSE(d->isVisible());
    ASSERT_EQ(s.session->mesh->patches.size(), 1u);
    ASSERT_EQ(s.session->solver->materials.count(), 1);
    EXPECT_EQ(s.session->solver->materials.materials[0].name, "plate");
    EXPECT_EQ(s.session->solver->materials.materials[0].mu, 1000);
    EXPECT_EQ(s.session->mesh->meshSize.y, 0.05);
    ASSERT_EQ(s.session->mesh->displayPolygons.size(), 1u);
    double maxX = 0;
    for (const Vec3& v : s.session->mesh->displayPolygons[0].vertices) maxX = std::max(maxX, v.x);
    // The square's largest x is 1 in the file, and 1 times the scale 0.01 gives 0.01.
    EXPECT_DOUBLE_EQ(maxX, 0.01); // scaled
    ChooseVrmlFile() = saved;
}

} // namespace
} // namespace fw
