// The script editor: word colouring, re-colouring after typing and pasting, Tab, undo word by word,
// the help text of a built-in on a double click.
#include <QClipboard>
#include <QTextBlock>

#include "app/editor_colouring.h"
#include "app/gui_fixture.h"
#include "script/help.h"

namespace fw {
namespace {

using testing::Shell;

// The class of every character of a line, as a string of digits.
std::string Classes(std::string_view line) {
    std::string out(line.size(), '0');
    for (const ColourRange& r : ColourLine(line))
        for (size_t i = r.start; i < r.start + r.length; ++i) out[i] = static_cast<char>('0' + r.wordClass);
    return out;
}

TEST(EditorColouring, WordClassesOfALine) {
    struct Row {
        const char* line;
        const char* classes;
    };
    const Row rows[] = {
        {"while(x<1){Print(\"a b\");} // end", "22222000000444440333330000111111"},
        {"x = MySin(1); // Print", "0000004440000011111111"},   // a built-in at the end of a longer word
        {"notif(1) \"open", "00022000033333"},   // a keyword at the end of a word; a text to the line end
        {"Solve(); elsewhere", "000000000000000000"}, // obsolete names are no built-ins; a word runs on
    };
    for (const Row& r : rows) EXPECT_EQ(Classes(r.line), r.classes) << r.line;
}

std::string Shown(ScriptEditor& e, int from, int count) {
    std::string out;
    for (int i = from; i < from + count; ++i) out += static_cast<char>('0' + e.wordClassAt(i));
    return out;
}

TEST(Editor, TypingAndPastingAreColoured) {
    Shell shell;
    ScriptEditor& e = *shell.first().windows->editor;
    e.setFocus();
    QTest::keyClicks(&e, "while ");
    EXPECT_EQ(Shown(e, 0, 6), "222220");
    // Typing re-colours the caret's line: finishing a comment turns the whole line green.
    QTest::keyClicks(&e, "x");
    e.moveCursor(QTextCursor::StartOfLine);
    QTest::keyClicks(&e, "//");
    EXPECT_EQ(Shown(e, 0, 9), "111111111");
    // A paste of several lines is coloured as a whole.
    e.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText("\nPrint(1);\nfor(i=0;i<2;i++){}\n\"t\" // c");
    e.paste();
    const QTextDocument* d = e.document();
    EXPECT_EQ(Shown(e, d->findBlockByNumber(1).position(), 6), "444440");
    EXPECT_EQ(Shown(e, d->findBlockByNumber(2).position(), 4), "2220");
    EXPECT_EQ(Shown(e, d->findBlockByNumber(3).position(), 8), "33301111");
}

TEST(Editor, TabIndentsTheLinesOfTheSelection) {
    Shell shell;
    ScriptEditor& e = *shell.first().windows->editor;
    e.setPlainText("a=1;\nb=2;\nc=3;\nd=4;");
    e.setFocus();
    QTextCursor c(e.document());
    c.setPosition(2);           // in the first line
    c.setPosition(12, QTextCursor::KeepAnchor); // in the third line
    e.setTextCursor(c);
    QTest::keyClick(&e, Qt::Key_Tab);
    EXPECT_EQ(e.toPlainText(), "  a=1;\n  b=2;\n  c=3;\nd=4;");
    EXPECT_EQ(e.textCursor().selectionStart(), 2);
    EXPECT_EQ(e.textCursor().selectionEnd(), 18); // six characters more
    // An empty selection indents the caret's line at its start, not at the caret.
    c.setPosition(e.document()->findBlockByNumber(3).position() + 2);
    e.setTextCursor(c);
    QTest::keyClick(&e, Qt::Key_Tab);
    EXPECT_EQ(e.toPlainText(), "  a=1;\n  b=2;\n  c=3;\n  d=4;");
    // Each inserted indent is undone on its own.
    e.undo();
    EXPECT_EQ(e.toPlainText(), "  a=1;\n  b=2;\n  c=3;\nd=4;");
}

TEST(Editor, UndoTakesBackOneWordAtATime) {
    Shell shell;
    ScriptEditor& e = *shell.first().windows->editor;
    e.setFocus();
    QTest::keyClicks(&e, "a = Sin(1)");
    const char* steps[] = {"a =", "a", ""};
    for (const char* expected : steps) {
        e.undo();
        EXPECT_EQ(e.toPlainText(), expected);
    }
}

TEST(Editor, DoubleClickOnABuiltinShowsItsHelp) {
    Shell shell;
    ScriptEditor& e = *shell.first().windows->editor;
    e.setPlainText("x = 1;\n  Print(x);");
    QTextCursor c(e.document());
    c.setPosition(e.document()->findBlockByNumber(1).position() + 4); // inside "Print"
    const QPoint at = e.cursorRect(c).center();
    testing::BoxAnswerer boxes({QMessageBox::Ok});
    QTest::mouseDClick(e.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(boxes.waitFor(1));
    EXPECT_EQ(boxes.seen()[0].title, "Fluxwise");
    EXPECT_EQ(boxes.seen()[0].text, QString::fromLatin1(FindHelp("Print")));
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Information);
    // A double click elsewhere shows nothing.
    c.setPosition(1);
    QTest::mouseDClick(e.viewport(), Qt::LeftButton, Qt::NoModifier, e.cursorRect(c).center());
    QTest::qWait(200);
    EXPECT_EQ(boxes.seen().size(), 1u);
}

} // namespace
} // namespace fw
