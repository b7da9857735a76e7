// The Script dialog. The listing is read from the program, which only the user-interface thread writes
// (Run compiles here); the variables come from the runner when no script runs, else from the last quiet
// point (for a halted script, the moment it halted).
#include "app/script_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/commands.h"
#include "app/dialog_fields.h"
#include "app/fonts.h"
#include "app/qt_host.h"
#include "script/program.h"

namespace fw {

ScriptDialog::ScriptDialog(AppSession& s) {
    SetUpDialog(*this, 109, QStringLiteral("Script"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Compiled Script")));
    listing_ = new QPlainTextEdit;
    listing_->setObjectName(QStringLiteral("1040"));
    listing_->setReadOnly(true);
    listing_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont f;
    if (SelectorFont(4, f)) listing_->setFont(f);
    listing_->setMinimumSize(420, 260);
    top->addWidget(listing_, 3);
    top->addWidget(new QLabel(QStringLiteral("Variables")));
    variables_ = new QListWidget;
    variables_->setObjectName(QStringLiteral("1045"));
    top->addWidget(variables_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("2"));
    close->setDefault(true);
    row->addWidget(close);
    top->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    std::string text = Listing(s.session->runner->program);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    listing_->setPlainText(FromScriptBytes(text));
    if (IsQuiet(s)) TakeSnapshot(s);
    for (const std::string& line : s.commands.snapshot.variables) variables_->addItem(FromScriptBytes(line));
}

} // namespace fw
