// Script editor.
#include "app/script_editor.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextLayout>

#include "app/editor_colouring.h"
#include "app/fonts.h"
#include "app/identifiers.h"
#include "script/help.h"

namespace fw {

namespace {

// Marks the document text typed after a blank or line end, so that it does not merge with the word
// before it in one undo step. Invisible: it changes no look of the text.
constexpr int kUndoGroupProperty = QTextFormat::UserProperty + 1;
// Carried by the layout formats of the colouring: the word class.
constexpr int kWordClassProperty = QTextFormat::UserProperty + 2;

QTextCharFormat ClassFormat(int wordClass) {
    QTextCharFormat f;
    switch (wordClass) {
    case kComment: f.setForeground(QColor(0, 192, 0)); break;
    case kKeyword: f.setForeground(QColor(0, 0, 255)); break;
    case kText: f.setForeground(QColor(128, 0, 0)); break;
    default: f.setForeground(QColor(0, 0, 0)); break;
    }
    f.setFontUnderline(wordClass == kBuiltinName);
    f.setAnchor(wordClass == kBuiltinName);
    f.setProperty(kWordClassProperty, wordClass);
    return f;
}

} // namespace

ScriptEditor::ScriptEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(ids::kEditorClass);
    QFont font;
    if (SelectorFont(4, font)) setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::StyledPanel);
    connect(document(), &QTextDocument::contentsChange, this, &ScriptEditor::onContentsChange);
}

void ScriptEditor::setScriptText(const QString& text) {
    busy_ = true;
    setPlainText(text);
    busy_ = false;
    colourAll();
}

void ScriptEditor::colourBlock(const QTextBlock& block) {
    const QString text = block.text();
    const QByteArray bytes = text.toLatin1(); // one byte per character, so positions agree
    std::vector<int> classes(static_cast<size_t>(text.size()), kPlain);
    for (const ColourRange& r : ColourLine(std::string_view(bytes.constData(), bytes.size())))
        for (size_t i = r.start; i < r.start + r.length && i < classes.size(); ++i) classes[i] = r.wordClass;
    QList<QTextLayout::FormatRange> formats;
    for (size_t i = 0; i < classes.size();) {
        size_t j = i;
        while (j < classes.size() && classes[j] == classes[i]) ++j;
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(i);
        range.length = static_cast<int>(j - i);
        range.format = ClassFormat(classes[i]);
        formats.push_back(range);
        i = j;
    }
    block.layout()->setFormats(formats);
}

void ScriptEditor::colourRange(int from, int to) {
    const bool wasBusy = busy_;
    busy_ = true;
    QTextDocument* doc = document();
    if (from > to) std::swap(from, to);
    QTextBlock first = doc->findBlock(from), last = doc->findBlock(to);
    if (!first.isValid()) first = doc->firstBlock();
    if (!last.isValid()) last = doc->lastBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        colourBlock(b);
        if (b == last) break;
    }
    const int start = first.position(), end = last.position() + last.length();
    // Layout formats are not part of the text: the change is no undo step and sends no change signal.
    doc->markContentsDirty(start, end - start);
    busy_ = wasBusy;
}

void ScriptEditor::colourAll() {
    const QTextDocument* doc = document();
    colourRange(0, doc->lastBlock().position() + doc->lastBlock().length() - 1);
}

int ScriptEditor::wordClassAt(int position) const {
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || !block.layout()) return kPlain;
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (offset >= r.start && offset < r.start + r.length) return r.format.property(kWordClassProperty).toInt();
    return kPlain;
}

QString ScriptEditor::linkAt(int position) const {
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || !block.layout()) return {};
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        if (offset >= r.start && offset < r.start + r.length && r.format.property(kWordClassProperty).toInt() == kBuiltinName)
            return block.text().mid(r.start, r.length);
    }
    return {};
}

void ScriptEditor::onContentsChange(int position, int removed, int added) {
    if (busy_) return;
    // A change that adds more than one character (a paste, a drop) is coloured as a whole; typing
    // re-colours the caret's line only.
    if (added - removed > 1) colourRange(position, position + added);
    else colourRange(textCursor().selectionStart(), textCursor().selectionStart());
}

void ScriptEditor::indentSelection() {
    QTextCursor c = textCursor();
    const int start = c.selectionStart(), end = c.selectionEnd();
    QTextDocument* doc = document();
    const int firstLine = doc->findBlock(start).blockNumber();
    const int lastLine = doc->findBlock(end).blockNumber();
    for (int line = firstLine; line <= lastLine; ++line) {
        QTextCursor at(doc->findBlockByNumber(line));
        at.insertText(QStringLiteral("  ")); // each insertion is an undo step of its own
    }
    const int lines = lastLine - firstLine + 1;
    QTextCursor selection(doc);
    selection.setPosition(start);
    selection.setPosition(end + 2 * lines, QTextCursor::KeepAnchor);
    setTextCursor(selection);
}

void ScriptEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        indentSelection();
        return; // the Tab character itself is swallowed
    }
    if (event->text() == QStringLiteral(" ")) {
        // Close the undo group: the blank and the word typed after it form the next undo step.
        QTextCursor c = textCursor();
        QTextCharFormat f = c.charFormat();
        f.setProperty(kUndoGroupProperty, ++undoGroup_);
        c.insertText(QStringLiteral(" "), f);
        setTextCursor(c);
        return;
    }
    QPlainTextEdit::keyPressEvent(event); // a line end is an undo step of its own already
}

void ScriptEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QString name = linkAt(cursorForPosition(event->position().toPoint()).position());
    if (!name.isEmpty()) emit helpRequested(name);
}

void ScriptEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && editMenu_) {
        editMenu_->popup(event->globalPosition().toPoint());
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(event);
}

void ScriptEditor::contextMenuEvent(QContextMenuEvent* event) {
    // The Edit popup appears on the button's release instead.
    event->accept();
}

} // namespace fw
