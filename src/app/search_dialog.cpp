// The Search dialog.
#include "app/search_dialog.h"

#include <QTextDocument>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/dialog_fields.h"
#include "app/script_editor.h"
#include "app/session_windows.h"

namespace fw {

SearchDialog::SearchDialog(Application& app, AppSession& s) : app_(app), session_(s.session.get()) {
    SetUpDialog(*this, 119, QStringLiteral("Search"));
    auto* top = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    top->addLayout(g);
    AddEdit(g, 0, 0, QStringLiteral("Find:"), 1108)->setMaxLength(32767);
    AddCheck(g, 1, 0, QStringLiteral("Match case"), 1109);
    AddCheck(g, 2, 0, QStringLiteral("Match whole word"), 1107);
    QHBoxLayout* row = AddButtons(*this, QStringLiteral("Find Next"), QStringLiteral("Close"));
    top->addLayout(row);
    // "Find Next" searches and keeps the dialog open; "Close" closes it.
    QPushButton* find = findChild<QPushButton*>(QStringLiteral("1"));
    disconnect(find, &QPushButton::clicked, this, &QDialog::accept);
    connect(find, &QPushButton::clicked, this, [this] { findNext(); });
}

bool SearchDialog::findNext() {
    AppSession* s = app_.find(session_);
    if (!s || !s->windows || !s->windows->editor) return false;
    ScriptEditor* editor = s->windows->editor;
    const QString text = Control<QLineEdit>(*this, 1108)->text();
    QTextDocument::FindFlags flags;
    if (Control<QCheckBox>(*this, 1109)->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (Control<QCheckBox>(*this, 1107)->isChecked()) flags |= QTextDocument::FindWholeWords;
    const int from = fromStart_ ? 0 : editor->textCursor().selectionEnd();
    fromStart_ = false;
    const QTextCursor match = text.isEmpty() ? QTextCursor() : editor->document()->find(text, from, flags);
    editor->setFocus(Qt::OtherFocusReason);
    if (match.isNull()) {
        app_.host().message("Text not found", "Fluxwise", Icon::Information, Buttons::Ok);
        fromStart_ = true;
        return false;
    }
    editor->setTextCursor(match);
    return true;
}

} // namespace fw
