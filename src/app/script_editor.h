// ScriptEditor: the Session's script editor ("RichEdit20A"): monospace text coloured by word class,
// Tab indenting the selected lines, undo word by word, the Edit menu on the right button, and the
// help text of a built-in on a double click on its name.
#pragma once

#include <QPlainTextEdit>
#include <QMenu>
#include <QPointer>



namespace fw {

class ScriptEditor : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit ScriptEditor(QWidget* parent = nullptr);

    // Replaces the text and colours all of it.
    void setScriptText(const QString& text);
    // Colours the whole lines that hold positions from..to.
    void colourRange(int from, int to);
    void colourAll();
    // The word class shown at a character position of the document (0 plain .. 4 built-in name).
    int wordClassAt(int position) const;
    // The built-in name whose link range holds the position, or an empty text.
    QString linkAt(int position) const;
    // Set while the program itself changes the text (colouring, undo and redo): changes then do not
    // start a colouring.
    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }
    // The popup shown when the right button is released over the editor.
    void setEditMenu(QMenu* menu) { editMenu_ = menu; }
    // Tab: every line from the selection start's to the selection end's gets two spaces at its start.
    void indentSelection();

  signals:
    // A double click on a built-in's name.
    void helpRequested(const QString& name);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void onContentsChange(int position, int removed, int added);
    void colourBlock(const class QTextBlock& block);

    bool busy_ = false;
    int undoGroup_ = 0;
    QPointer<QMenu> editMenu_;
};

} // namespace fw
