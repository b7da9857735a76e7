// Render Control: filled from the view's settings when it opens, every control but "Slice 2^N:" written
// back on OK, then the scene lists rebuilt and a frame drawn.
#include "app/render_control_dialog.h"

#include <QVBoxLayout>

#include <bit>
#include <mutex>

#include "app/application.h"
#include "app/commands.h"
#include "app/dialog_fields.h"
#include "app/session_windows.h"
#include "render/scene.h"

namespace fw {

namespace {

// Lets the user edit a view's render settings. The constructor builds the controls, giving each a
// numeric identifier, and fill copies the settings into them. accept reads them back by the same
// identifiers, limits the contour step and has the scene rebuilt and drawn. Both copies hold the
// view's mutex, so the settings cannot change halfway for code that takes the same lock. An
// identifier therefore has to agree in three places: where the control is made, in fill and in
// accept.
QGridLayout* Group(QGridLayout* parent, int row, int column, const QString& title, int rowSpan = 1) {
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    // Adding the box to a layout that is already installed on a widget gives it that widget as
    // parent, which then deletes it.
    parent->addWidget(box, row, column, rowSpan, 1);
    return grid;
}

} // namespace

// Only the session pointer is kept, not the AppSession reference. accept looks the AppSession up
// again, since it may be gone by the time OK is pressed.
RenderControlDialog::RenderControlDialog(Application& app, AppSession& s)
    : app_(app), session_(s.session.get()) {
    SetUpDialog(*this, 118, QStringLiteral("Render Control"));
    auto* top = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    top->addLayout(groups);
    auto* params = new QGroupBox(QStringLiteral("Rendering Parameters"));
    auto* pg = new QGridLayout(params);
    // The groups below are put into the grid of this box, so it becomes their parent.
    groups->addWidget(params);

    QGridLayout* g = Group(pg, 0, 0, QStringLiteral("Grid"));
    AddCheck(g, 0, 0, QStringLiteral("Show Grid"), 1032);
    AddCheck(g, 1, 0, QStringLiteral("Show Minor"), 1035);
    AddCheck(g, 2, 0, QStringLiteral("Show Major"), 1036);
    AddCheck(g, 3, 0, QStringLiteral("Show Text"), 1037);
    AddCheck(g, 4, 0, QStringLiteral("Show Axes"), 1095);
    AddEdit(g, 5, 0, QStringLiteral("Text Divs:"), 1038);
    AddEdit(g, 6, 0, QStringLiteral("Grid Divs:"), 1034);

    QGridLayout* sl = Group(pg, 0, 1, QStringLiteral("Slice"));
    AddCheck(sl, 0, 0, QStringLiteral("Mag"), 1088);
    AddCheck(sl, 1, 0, QStringLiteral("Vectors"), 1045);
    AddEdit(sl, 2, 0, QStringLiteral("Slice Lum:"), 1039);
    AddEdit(sl, 3, 0, QStringLiteral("Arrow Size:"), 1033);
    AddEdit(sl, 4, 0, QStringLiteral("Slice 2^N:"), 1040);
    AddEdit(sl, 5, 0, QStringLiteral("Min Field:"), 1061);
    AddEdit(sl, 6, 0, QStringLiteral("Max Field:"), 1062);

    QGridLayout* c = Group(pg, 0, 2, QStringLiteral("Contour"));
    AddCheck(c, 0, 0, QStringLiteral("Contour"), 1089);
    AddCheck(c, 1, 0, QStringLiteral("Text"), 1096);
    AddEdit(c, 2, 0, QStringLiteral("Min Field:"), 1068);
    AddEdit(c, 3, 0, QStringLiteral("Max Field:"), 1069);
    AddEdit(c, 4, 0, QStringLiteral("Field Step:"), 1070);
    AddEdit(c, 5, 0, QStringLiteral("Text Mult:"), 1072);
    AddEdit(c, 6, 0, QStringLiteral("Text Jump:"), 1071);

    QGridLayout* clip = Group(pg, 1, 0, QStringLiteral("Clipping Planes"));
    const char* planes[] = {"x1:", "x2:", "y1:", "y2:", "z1:", "z2:"};
    // Two planes to a row, in columns 0 and 2, with identifiers running on from 1026. For i = 3,
    // "y2:" goes to row 1, column 2 as 1029.
    for (int i = 0; i < 6; ++i) AddEdit(clip, i / 2, (i % 2) * 2, QString::fromLatin1(planes[i]), 1026 + i);
    AddEdit(clip, 3, 0, QStringLiteral("GL Near Plane:"), 1059);
    AddEdit(clip, 3, 2, QStringLiteral("GL Far Plane:"), 1060);

    auto* other = new QGridLayout;
    pg->addLayout(other, 1, 1);
    AddCheck(other, 0, 0, QStringLiteral("Show Observation Volume"), 1058);
    AddCheck(other, 1, 0, QStringLiteral("Render in Grayscale"), 1110);

    auto* camera = new QGroupBox(QStringLiteral("Camera Control"));
    auto* cg = new QGridLayout(camera);
    AddEdit(cg, 0, 0, QStringLiteral("Latitude:"), 1090);
    AddEdit(cg, 1, 0, QStringLiteral("Longitude:"), 1091);
    AddEdit(cg, 2, 0, QStringLiteral("x-Position:"), 1092);
    AddEdit(cg, 3, 0, QStringLiteral("y-Position:"), 1093);
    AddEdit(cg, 4, 0, QStringLiteral("z-Position:"), 1094);
    groups->addWidget(camera, 0, Qt::AlignTop);

    top->addLayout(AddButtons(*this));
    // Comes last because fill looks up each control by its identifier and needs them to exist.
    fill();
}

// Runs once, from the constructor, so changes made to the settings while the dialog is open do not
// appear in its fields, and OK replaces them with what the fields hold.
void RenderControlDialog::fill() {
    GlView& view = *session_->view;
    std::lock_guard lock(view.mutex);
    const RenderSettings& r = view.settings;
    auto check = [&](int id, bool on) { Control<QCheckBox>(*this, id)->setChecked(on); };
    auto number = [&](int id, double v) { ShowDouble(Control<QLineEdit>(*this, id), v); };
    auto integer = [&](int id, int v) { ShowInt(Control<QLineEdit>(*this, id), v); };
    check(1032, r.showGrid);
    check(1035, r.showMinor);
    check(1036, r.showMajor);
    check(1037, r.showText);
    check(1095, r.showAxes);
    number(1038, r.textDivisions);
    integer(1034, static_cast<int>(r.gridDivisions));
    check(1088, r.showMagnitude);
    check(1045, r.showVectors);
    integer(1039, r.sliceLuminance);
    number(1033, r.arrowSize);
    // The field shows the exponent: 128 columns give 7. Counting trailing zero bits is exact for
    // powers of two only; 96 would show 5. Zero or a negative count shows 0, which also keeps the
    // unsigned conversion away from negative values.
    integer(1040, r.sliceColumns > 0 ? std::countr_zero(static_cast<unsigned>(r.sliceColumns)) : 0);
    number(1061, r.sliceMinimum);
    number(1062, r.sliceMaximum);
    check(1089, r.showContours);
    check(1096, r.contourText);
    number(1068, r.contourMinimum);
    number(1069, r.contourMaximum);
    number(1070, r.contourStep);
    number(1072, r.textMultiplier);
    number(1071, r.textJump);
    // The array order has to follow the identifiers 1026 to 1031, the same order as the labels in
    // the constructor and the reads in accept.
    const double clip[6] = {r.clipX1, r.clipX2, r.clipY1, r.clipY2, r.clipZ1, r.clipZ2};
    for (int i = 0; i < 6; ++i) number(1026 + i, clip[i]);
    integer(1059, r.nearPlane);
    integer(1060, r.farPlane);
    check(1058, r.showObservationVolume);
    check(1110, r.grayscale);
    number(1090, r.latitude);
    number(1091, r.longitude);
    number(1092, r.position.x);
    number(1093, r.position.y);
    number(1094, r.position.z);
}

void RenderControlDialog::accept() {
    // The session may have closed while the dialog was open. The dialog then just closes, and
    // session_ is not dereferenced.
    AppSession* s = app_.find(session_);
    if (!s) return QDialog::accept();
    GlView& view = *session_->view;
    {
        std::lock_guard lock(view.mutex);
        RenderSettings& r = view.settings;
        // These three mirror the helpers of fill and work on the same controls.
        auto checked = [&](int id) { return Control<QCheckBox>(*this, id)->isChecked(); };
        auto number = [&](int id) { return ReadShownDouble(Control<QLineEdit>(*this, id)); };
        auto integer = [&](int id) { return ReadShownInt(Control<QLineEdit>(*this, id)); };
        r.latitude = number(1090);
        r.longitude = number(1091);
        r.position = Vec3(number(1092), number(1093), number(1094));
        r.showGrid = checked(1032);
        r.showMinor = checked(1035);
        r.showMajor = checked(1036);
        r.showText = checked(1037);
        r.showAxes = checked(1095);
        r.showObservationVolume = checked(1058);
        r.textDivisions = number(1038);
        r.gridDivisions = integer(1034);
        r.sliceLuminance = static_cast<std::uint16_t>(integer(1039));
        r.showMagnitude = checked(1088);
        r.showVectors = checked(1045);
        r.arrowSize = number(1033);
        r.sliceMinimum = number(1061);
        r.sliceMaximum = number(1062);
        r.grayscale = checked(1110);
        r.nearPlane = integer(1059);
        r.farPlane = integer(1060);
        r.clipX1 = number(1026);
        r.clipX2 = number(1027);
        r.clipY1 = number(1028);
        r.clipY2 = number(1029);
        r.clipZ1 = number(1030);
        r.clipZ2 = number(1031);
        r.showContours = checked(1089);
        r.contourText = checked(1096);
        r.contourMaximum = number(1069);
        r.contourMinimum = number(1068);
        // The field is shown as a decimal number but stored whole: the cast drops the fraction, so
        // 2.9 becomes 2.
        r.textJump = static_cast<std::int32_t>(number(1071));
        r.textMultiplier = number(1072);
        // The step is read after both contour limits, because the checks below need the new range
        // as well as the new step.
        r.contourStep = number(1070);
        // At most 1000 contour levels. A step of zero or below (or not a number) would never reach the
        // maximum: it is treated the same way.
        const double range = r.contourMaximum - r.contourMinimum;
        // With a range of 5 and a step of 0.001 there would be 5000 levels, so the step becomes
        // 0.005. A step of 0 over a positive range divides to infinity and is caught here too.
        if (range / r.contourStep > 1000) r.contourStep = range * 0.001;
        // Written as a negated test so that a step that is not a number also enters. It has to
        // follow the line above, which can itself give a negative step: range -2 and step -0.001
        // give 2000, then -0.002, and this line makes it 0.01. Equal limits with a step of 0 end
        // at 0.01 as well.
        if (!(r.contourStep > 0)) r.contourStep = range > 0 ? range * 0.001 : 0.01;
        // Called while the lock is still held, so the grid is rebuilt from the settings just
        // written before another holder of the lock can change them.
        RebuildGridAndAxesLocked(view);
    }
    // The lock has been released by the end of the block above. The dialog is hidden first, then
    // the scene is rebuilt before the frame that shows it is requested.
    QDialog::accept();
    RebuildStructures(*s);
    RebuildField(*s, true);
    DrawFrame(*s);
    WriteReadout(*s); // the camera fields may have moved the camera
}

} // namespace fw
