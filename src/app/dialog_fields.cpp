// Dialog controls and the number conversions of their edits.
#include "app/dialog_fields.h"

#include <QDialogButtonBox>
#include <QLabel>

#include <cstdlib>

namespace fw {

namespace {

// Names of the dynamic properties in which an edit carries the text last shown and the unrounded
// value behind it. The Show functions write both; EditChanged compares the first, and the
// ReadShown functions return the second.
const char* kShownText = "fwShownText";
const char* kShownValue = "fwShownValue";

// A null edit gives an empty string, which atof and atoi turn into 0, so reading a control that
// was not found yields 0.
std::string First50(const QLineEdit* e) {
    if (!e) return {};
    return e->text().left(50).toStdString();
}

} // namespace

void SetUpDialog(QDialog& d, int resource, const QString& caption) {
    d.setObjectName(QString::number(resource));
    d.setWindowTitle(caption);
    d.setModal(false);
    // The dialog must be allocated with new, and pointers to it or its controls dangle once it has
    // closed.
    d.setAttribute(Qt::WA_DeleteOnClose);
}

QLineEdit* NumberEdit(int id) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::number(id));
    e->setMaxLength(50);
    // Room for "-12345.12345" and the frame's margins, whatever the font.
    const int text = e->fontMetrics().horizontalAdvance(QStringLiteral("-00000.00000"));
    e->setMinimumWidth(text + 2 * e->fontMetrics().averageCharWidth() + 8);
    return e;
}

QLineEdit* AddEdit(QGridLayout* grid, int row, int column, const QString& label, int id) {
    auto* l = new QLabel(label);
    QLineEdit* e = NumberEdit(id);
    l->setBuddy(e);
    grid->addWidget(l, row, column);
    grid->addWidget(e, row, column + 1);
    return e;
}

QCheckBox* AddCheck(QGridLayout* grid, int row, int column, const QString& label, int id) {
    auto* c = new QCheckBox(label);
    c->setObjectName(QString::number(id));
    // Spans two columns, the width that AddEdit takes for a label and its edit.
    grid->addWidget(c, row, column, 1, 2);
    return c;
}

QRadioButton* AddRadio(QGridLayout* grid, int row, int column, const QString& label, int id) {
    auto* r = new QRadioButton(label);
    r->setObjectName(QString::number(id));
    grid->addWidget(r, row, column, 1, 2);
    return r;
}

QHBoxLayout* AddButtons(QDialog& d, const QString& okText, const QString& cancelText) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(okText);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto* cancel = new QPushButton(cancelText);
    cancel->setObjectName(QStringLiteral("2"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter would
    // press Cancel while it has the focus, instead of OK.
    cancel->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    return row;
}

double ReadDouble(const QLineEdit* e) {
    // atof takes its decimal point from LC_NUMERIC, which GuiMain sets to "C" after Qt starts;
    // under a comma locale "0.5" would read as 0.
    return std::atof(First50(e).c_str());
}

int ReadInt(const QLineEdit* e) {
    return std::atoi(First50(e).c_str());
}

void ShowDouble(QLineEdit* e, double v) {
    const QString text = QString::asprintf("%.5f", v);
    e->setText(text);
    e->setProperty(kShownText, text);
    // Keeps what the text loses: 0.000001 shows as "0.00000", yet the property still holds
    // 0.000001.
    e->setProperty(kShownValue, v);
}

QString ShortNumber(double v) {
    QString text = QString::asprintf("%.6g", v);
    // "5e-07" reads as "5e-7": the exponent without its leading zeros.
    const int e = text.indexOf(QLatin1Char('e'));
    // In "5e-07" the minus is stepped over and the zero removed; "1.23457e+06" loses its plus too
    // and becomes "1.23457e6". The loop stops before the last digit, so an exponent cannot vanish.
    if (e >= 0) {
        int digits = e + 1;
        if (digits < text.size() && (text[digits] == QLatin1Char('-') || text[digits] == QLatin1Char('+'))) {
            if (text[digits] == QLatin1Char('+')) text.remove(digits, 1);
            else ++digits;
        }
        while (digits + 1 < text.size() && text[digits] == QLatin1Char('0')) text.remove(digits, 1);
    }
    return text;
}

void ShowShortDouble(QLineEdit* e, double v) {
    const QString text = ShortNumber(v);
    e->setText(text);
    e->setProperty(kShownText, text);
    e->setProperty(kShownValue, v);
}

void ShowInt(QLineEdit* e, int v) {
    const QString text = QString::asprintf("%d", v);
    e->setText(text);
    e->setProperty(kShownText, text);
    e->setProperty(kShownValue, v);
}

bool EditChanged(const QLineEdit* e) {
    // A null edit, or one never filled by a Show function, counts as changed, which sends the
    // ReadShown functions to the text. Only the texts are compared, so typing something and
    // restoring it counts as unchanged.
    return !(e && e->property(kShownText).isValid() && e->text() == e->property(kShownText).toString());
}

double ReadShownDouble(const QLineEdit* e) {
    if (!EditChanged(e)) return e->property(kShownValue).toDouble();
    return ReadDouble(e);
}

int ReadShownInt(const QLineEdit* e) {
    if (!EditChanged(e)) return e->property(kShownValue).toInt();
    return ReadInt(e);
}

} // namespace fw
