// The Material Library: list drawing, Edit, Add and OK.
#include "app/material_library_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/commands.h"
#include "app/dialog_fields.h"
#include "app/material_edit_dialog.h"

namespace fw {

namespace {

// Holds the Material's index in the list, which the Edit button hands to the editor.
constexpr int kMaterialRole = Qt::UserRole + 1;
// The dialog passes the measured column starts to the delegate through this dynamic property of
// the list widget; refill writes it and paint reads it.
constexpr const char* kColumnsProperty = "fwColumnStarts";
const char* const kHeadings[] = {"Name", "Mu", "J (i,j,k) [A/m^2]", "M (i,j,k) [T]"};
constexpr int kFirstColumn = 15, kColumnGap = 12;

// Each item drawn as the library shows it: the colour square, the name, Mu, J as the script gives it
// (A/m^2) and M in tesla, at the column starts the dialog measured for the widest entries.
class MaterialDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The item's text is split at its tabs and each part drawn at its column start. The loop ends
    // with the shorter of the two lists, so the fifth start is not used and a list without the
    // property draws no text.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, Qt::white);
        p->setPen(Qt::black);
        // refill sets this role only for a Material with a colour; the others get no square.
        const QVariant colour = index.data(Qt::DecorationRole);
        if (colour.isValid()) {
            p->setBrush(colour.value<QColor>());
            p->drawRect(QRect(QPoint(r.left() + 5, r.top() + 5), QPoint(r.left() + 10, r.top() + 10)));
        }
        const QStringList columns = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\t'));
        const QList<QVariant> xs = option.widget ? option.widget->property(kColumnsProperty).toList()
                                                 : QList<QVariant>();
        // drawText takes the baseline and not the top, so adding the ascent places the text one
        // pixel below the row's upper edge.
        const int baseline = r.top() + 1 + option.fontMetrics.ascent();
        for (int i = 0; i < columns.size() && i < xs.size(); ++i)
            p->drawText(r.left() + xs[i].toInt(), baseline, columns[i]);
        // The selection frame: black when selected, white when not.
        p->setBrush(Qt::NoBrush);
        p->setPen((option.state & QStyle::State_Selected) ? Qt::black : Qt::white);
        p->drawRect(QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.right() - 1, r.bottom() - 1)));
        p->restore();
    }
};

// The list writes "No Materials" at (1, 1) when it is empty.
class MaterialList : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    // The base class paints first, so the text lands on top of the background. The painter is
    // opened on the viewport, since that is the surface a scroll area draws its content on.
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (count() != 0) return;
        QPainter p(viewport());
        p.drawText(1, 1 + fontMetrics().ascent(), QStringLiteral("No Materials"));
    }
};

// One row as four parts joined by tabs, in the order of kHeadings. ColumnStarts and the delegate
// both split at the tabs, so a change in the parts or their order has to be made in the headings
// as well.
QString MaterialColumns(const Material& m) {
    const Vec3 j = m.j, t = m.m * kMu0;
    return QString::fromStdString(m.name) + QLatin1Char('\t') + QString::asprintf("%.2f", m.mu) +
           QLatin1Char('\t') + ShortNumber(j.x) + QLatin1Char(',') + ShortNumber(j.y) + QLatin1Char(',') +
           ShortNumber(j.z) + QLatin1Char('\t') + QString::asprintf("%.2f,%.2f,%.2f", t.x, t.y, t.z);
}

// Column starts: each column begins a gap after the widest heading or entry of the one before; the
// fifth entry is where the last column's widest text ends.
QVector<int> ColumnStarts(const QFontMetrics& fm, const QStringList& rows) {
    // With widest texts of 60, 40, 100 and 90 pixels the columns start at 15, 87, 139 and 251. The
    // last entry takes the final gap off again: 353 - 12 = 341.
    QVector<int> starts;
    int x = kFirstColumn;
    for (int i = 0; i < 4; ++i) {
        starts.push_back(x);
        int widest = fm.horizontalAdvance(QString::fromLatin1(kHeadings[i]));
        for (const QString& row : rows)
            widest = std::max(widest, fm.horizontalAdvance(row.section(QLatin1Char('\t'), i, i)));
        x += widest + kColumnGap;
    }
    starts.push_back(x - kColumnGap);
    return starts;
}

} // namespace

MaterialLibraryDialog::MaterialLibraryDialog(Application& app, AppSession& s)
    : app_(app), session_(s.session.get()) {
    SetUpDialog(*this, 106, QStringLiteral("Material Library"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Current Materials:")));
    headings_ = new QWidget;
    // The heading labels are in no layout; refill moves them over their columns, so the strip
    // needs a height of its own.
    headings_->setFixedHeight(18);
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(QString::fromLatin1(kHeadings[i]), headings_);
        l->setObjectName(QStringLiteral("Heading%1").arg(i));
    }
    top->addWidget(headings_);
    list_ = new MaterialList;
    list_->setObjectName(QStringLiteral("1004"));
    // A view doesn't take ownership of its delegate, so the list is made its parent and deletes
    // it.
    list_->setItemDelegate(new MaterialDelegate(list_));
    list_->setMinimumSize(420, 160);
    // The headings stand outside the list and would not follow a sideways scroll; refill widens
    // the list instead.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    top->addWidget(list_);
    count_ = new QPlainTextEdit;
    count_->setObjectName(QStringLiteral("1007"));
    count_->setReadOnly(true);
    count_->setFixedHeight(40);
    top->addWidget(count_);
    auto* row = AddButtons(*this);
    auto* edit = new QPushButton(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("40003"));
    // In a QDialog push buttons are auto-default, and Enter could then open the editor; the same
    // goes for Add.
    edit->setAutoDefault(false);
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("40004"));
    add->setAutoDefault(false);
    // Both buttons go in at position 0, so the one inserted last, Edit, ends up leftmost.
    row->insertWidget(0, add);
    row->insertWidget(0, edit);
    top->addLayout(row);
    connect(edit, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = list_->currentItem();
        // The current item can be unselected, so both are checked. Without a selection Edit opens
        // the editor for a new Material, as Add does.
        openEditor(item && item->isSelected() ? item->data(kMaterialRole).toInt() : -1);
    });
    connect(add, &QPushButton::clicked, this, [this] { openEditor(-1); });
    // Comes last because it uses the list, the headings and the count field made above.
    refill();
}

// Safe to call again at any time: it rebuilds rows, column starts, headings and count from the
// snapshot. The list is cleared before the lookup, so it is left empty once the Session is gone.
void MaterialLibraryDialog::refill() {
    list_->clear();
    AppSession* s = app_.find(session_);
    if (!s) return;
    if (IsQuiet(*s)) TakeSnapshot(*s);
    const std::vector<Material>& materials = s->commands.snapshot.materials;
    QStringList rows;
    for (const Material& m : materials) rows << MaterialColumns(m);
    // The columns are measured over all rows before an item is added, since one wide entry moves
    // every column to its right.
    columns_ = ColumnStarts(list_->fontMetrics(), rows);
    QList<QVariant> starts;
    for (int x : columns_) starts << x;
    list_->setProperty(kColumnsProperty, starts);
    for (int i = 0; i < 4; ++i) {
        auto* l = headings_->findChild<QLabel*>(QStringLiteral("Heading%1").arg(i));
        // Column starts count from the item's left edge, which lies inside the list's frame;
        // adding the frame width lines the headings up with the text.
        l->move(columns_[i] + list_->frameWidth(), 0);
        l->adjustSize();
    }
    // Wide enough for every column beside the vertical scroll bar.
    const int scrollBar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list_->setMinimumWidth(std::max(420, columns_.back() + 4 + 2 * list_->frameWidth() + scrollBar));
    for (size_t i = 0; i < materials.size(); ++i) {
        const Material& m = materials[i];
        auto* item = new QListWidgetItem(rows[static_cast<int>(i)]);
        // The row's position in the snapshot, which is also the index the editor uses when it
        // writes to the solver's list.
        item->setData(kMaterialRole, static_cast<int>(i));
        if (m.colour) {
            const auto& c = *m.colour;
            // Clamped before scaling, as QColor accepts only 0 to 255: 0.5 gives 127, and 1.2
            // gives 255. The fourth component, alpha, is not used for the square.
            auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255); };
            item->setData(Qt::DecorationRole, QColor(byte(c[0]), byte(c[1]), byte(c[2])));
        }
        list_->addItem(item);
    }
    count_->setPlainText(materials.empty()
                             ? QStringLiteral("No Materials")
                             : QString::asprintf("%d Materials", static_cast<int>(materials.size())));
}

void MaterialLibraryDialog::openEditor(int index) {
    AppSession* s = app_.find(session_);
    if (!s) return;
    // The editor is shown without blocking, so this returns at once; it is given this dialog so
    // that it can call refill after its change.
    auto* d = new MaterialEditDialog(app_, *s, this, index);
    d->show();
}

void MaterialLibraryDialog::accept() {
    // The dialog closes first; the redraw may wait until the Session is quiet, so the lambda
    // captures the AppSession and not the dialog.
    QDialog::accept();
    AppSession* s = app_.find(session_);
    if (!s) return;
    AppSession* target = s;
    RunWhenQuiet(*s, [target] {
        // Edits have already been written by the editor; what is left is to make them visible.
        // That needs a built mesh, and the structures are rebuilt before the frame is drawn so
        // that the picture shows the new materials.
        if (target->session->meshBuilt) {
            RebuildStructures(*target);
            DrawFrame(*target);
        }
    });
}

} // namespace fw
