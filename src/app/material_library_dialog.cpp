// The Material Library: list drawing, Edit, Add and OK.
#include "app/material_library_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/commands.h"
#include "app/dialog_fields.h"
#include "app/material_edit_dialog.h"

namespace fw {

namespace {

constexpr int kMaterialRole = Qt::UserRole + 1;

// Each item drawn as the library shows it: the colour square, the name, Mu, J in kA and M in tesla.
class MaterialDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, Qt::white);
        p->setPen(Qt::black);
        const QVariant colour = index.data(Qt::DecorationRole);
        if (colour.isValid()) {
            p->setBrush(colour.value<QColor>());
            p->drawRect(QRect(QPoint(r.left() + 5, r.top() + 5), QPoint(r.left() + 10, r.top() + 10)));
        }
        const QStringList columns = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\t'));
        const int xs[] = {15, 105, 155, 255};
        const int baseline = r.top() + 1 + option.fontMetrics.ascent();
        for (int i = 0; i < columns.size() && i < 4; ++i) p->drawText(r.left() + xs[i], baseline, columns[i]);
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
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (count() != 0) return;
        QPainter p(viewport());
        p.drawText(1, 1 + fontMetrics().ascent(), QStringLiteral("No Materials"));
    }
};

QString MaterialColumns(const Material& m) {
    const Vec3 j = m.j * 0.001, t = m.m * kMu0;
    return QString::fromStdString(m.name) + QLatin1Char('\t') + QString::asprintf("%.2f", m.mu) +
           QLatin1Char('\t') + QString::asprintf("%.2f,%.2f,%.2f", j.x, j.y, j.z) + QLatin1Char('\t') +
           QString::asprintf("%.2f,%.2f,%.2f", t.x, t.y, t.z);
}

} // namespace

MaterialLibraryDialog::MaterialLibraryDialog(Application& app, AppSession& s)
    : app_(app), session_(s.session.get()) {
    SetUpDialog(*this, 106, QStringLiteral("Material Library"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Current Materials:")));
    auto* headings = new QWidget;
    headings->setFixedHeight(18);
    const char* titles[] = {"Name", "Mu", "J (i,j,k) [kA]", "M (i,j,k) [T]"};
    const int xs[] = {15, 105, 155, 255};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(QString::fromLatin1(titles[i]), headings);
        l->move(xs[i] + 2, 0);
    }
    top->addWidget(headings);
    list_ = new MaterialList;
    list_->setObjectName(QStringLiteral("1004"));
    list_->setItemDelegate(new MaterialDelegate(list_));
    list_->setMinimumSize(420, 160);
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
    edit->setAutoDefault(false);
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("40004"));
    add->setAutoDefault(false);
    row->insertWidget(0, add);
    row->insertWidget(0, edit);
    top->addLayout(row);
    connect(edit, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = list_->currentItem();
        openEditor(item && item->isSelected() ? item->data(kMaterialRole).toInt() : -1);
    });
    connect(add, &QPushButton::clicked, this, [this] { openEditor(-1); });
    refill();
}

void MaterialLibraryDialog::refill() {
    list_->clear();
    AppSession* s = app_.find(session_);
    if (!s) return;
    if (IsQuiet(*s)) TakeSnapshot(*s);
    const std::vector<Material>& materials = s->commands.snapshot.materials;
    for (size_t i = 0; i < materials.size(); ++i) {
        const Material& m = materials[i];
        auto* item = new QListWidgetItem(MaterialColumns(m));
        item->setData(kMaterialRole, static_cast<int>(i));
        if (m.colour) {
            const auto& c = *m.colour;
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
    auto* d = new MaterialEditDialog(app_, *s, this, index);
    d->show();
}

void MaterialLibraryDialog::accept() {
    QDialog::accept();
    AppSession* s = app_.find(session_);
    if (!s) return;
    AppSession* target = s;
    RunWhenQuiet(*s, [target] {
        if (target->session->runner->meshBuilt) {
            RebuildStructures(*target);
            DrawFrame(*target);
        }
    });
}

} // namespace fw
