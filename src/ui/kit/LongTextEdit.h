#pragma once

#include <QPlainTextEdit>

// A plain editor that stays quick on giant lines. The toolkit lays a line out
// whole at every change of it, so the editor holds a line of over
// splitAbove characters (a pasted megabyte of JSON, a giant word) in blocks
// of piece characters, each after the first marked as going on with the
// line before; wholeText joins them back, so the text is never changed by
// it. Text set, pasted or dropped is so held, a line break typed within
// such a line is a real one, and a copied selection is the text as it
// stands. Ordinary text holds no such blocks and behaves as the toolkit's
// editor does.
class LongTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qsizetype splitAbove = 8'192;
    static constexpr qsizetype piece = 4'096;

    explicit LongTextEdit(QWidget* parent = nullptr);

    // Replaces the text, as setPlainText does.
    void setText(const QString& text);
    // The text as toPlainText would give it were no line held in pieces.
    QString wholeText() const;
    // The same of the range between the two document positions.
    QString wholeText(int from, int to) const;
    // Whether some line is now held in pieces.
    bool holdsPieces() const { return m_pieces; }
    // Whether text has a line of over splitAbove characters.
    static bool hasGiantLine(QStringView text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    // Inserts text at the cursor as insertText does, giant lines in pieces.
    void insertWhole(QTextCursor& cursor, QStringView text);
    // A real line break at the cursor, as the editor's own Return makes one.
    void insertLineBreak(QTextCursor& cursor);

private:
    void notePieces(int position, int added);

    bool m_pieces = false;
};
