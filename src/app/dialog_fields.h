// The controls of the shell's dialogs: labelled edits, check boxes, radio buttons and the OK and Cancel
// buttons, each carrying its identifier as its object name; numbers shown with "%.5f" or "%d" and read
// back with the standard text-to-number conversions from at most 50 characters. Every edit is wide
// enough for a "%.5f" value of five digits before the point and its sign.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace fw {

// A modeless dialog with the resource number as its object name; deleted when closed.
void SetUpDialog(QDialog& d, int resource, const QString& caption);

// An edit of the shell's dialogs (object name `id`, at most 50 characters, wide enough for its values).
QLineEdit* NumberEdit(int id);
QLineEdit* AddEdit(QGridLayout* grid, int row, int column, const QString& label, int id);
QCheckBox* AddCheck(QGridLayout* grid, int row, int column, const QString& label, int id);
QRadioButton* AddRadio(QGridLayout* grid, int row, int column, const QString& label, int id);
// "OK" (1, default) and "Cancel" (2), or other texts, in a row at the bottom right.
QHBoxLayout* AddButtons(QDialog& d, const QString& okText = QStringLiteral("OK"),
                        const QString& cancelText = QStringLiteral("Cancel"));

template <class T> T* Control(const QWidget& d, int id) {
    return d.findChild<T*>(QString::number(id));
}

// The text of an edit as a number: the longest leading number of its first 50 characters, 0 when there is
// none (the C library's atof and atoi).
double ReadDouble(const QLineEdit* e);
int ReadInt(const QLineEdit* e);

// Shows the value and remembers the text shown: an edit whose text was not changed reads back the value
// it was filled with, so that OK without typing changes nothing, not even by the rounding of "%.5f".
void ShowDouble(QLineEdit* e, double v);
void ShowInt(QLineEdit* e, int v);
double ReadShownDouble(const QLineEdit* e);

// A number with six significant digits and no padding: 5e-7 as "5e-7", 0.05 as "0.05", 123456.5 as
// "123457", so that values far from 1 keep their digits where "%.5f" shows 0.00000 or 500000.00000.
QString ShortNumber(double v);
// Shows the value as ShortNumber writes it and remembers it like ShowDouble, so that ReadShownDouble
// gives the value itself back while the text is unchanged.
void ShowShortDouble(QLineEdit* e, double v);
int ReadShownInt(const QLineEdit* e);
// Whether the user changed the text since the dialog showed its value.
bool EditChanged(const QLineEdit* e);

} // namespace fw
