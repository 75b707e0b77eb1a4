#include "ui/kit/LongTextEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The block format property of a block that goes on with the line before it.
constexpr int continuesLine = QTextFormat::UserProperty + 0x4c4c;

bool continues(const QTextBlock& block)
{
    return block.isValid() && block.blockFormat().boolProperty(continuesLine);
}

// A character insertText turns into a block break.
bool breaksBlock(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == QChar::ParagraphSeparator || u == 0xfdd0 || u == 0xfdd1;
}

// As toPlainText writes the characters of a block.
void appendPlain(QString& out, QStringView text)
{
    const qsizetype start = out.size();
    out += text;
    for (qsizetype i = start; i < out.size(); ++i) {
        const char16_t u = out[i].unicode();
        if (u == 0xfdd0 || u == 0xfdd1 || u == QChar::ParagraphSeparator || u == QChar::LineSeparator)
            out[i] = u'\n';
        else if (u == QChar::Nbsp)
            out[i] = u' ';
    }
}

}  // namespace

LongTextEdit::LongTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { notePieces(position, added); });
}

bool LongTextEdit::hasGiantLine(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = breaksBlock(c) ? 0 : run + 1;
        if (run > splitAbove)
            return true;
    }
    return false;
}

void LongTextEdit::setText(const QString& text)
{
    if (!hasGiantLine(text)) {
        setPlainText(text);
        return;
    }
    setPlainText(QString());
    QTextCursor cursor(document());
    insertWhole(cursor, text);
    document()->clearUndoRedoStacks();
    setTextCursor(cursor);
}

QString LongTextEdit::wholeText() const
{
    if (!m_pieces)
        return toPlainText();
    return wholeText(0, document()->characterCount() - 1);
}

QString LongTextEdit::wholeText(int from, int to) const
{
    QString out;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && !continues(block))
            out += u'\n';
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start)
            appendPlain(out, QStringView(block.text()).mid(start, end - start));
    }
    return out;
}

void LongTextEdit::keyPressEvent(QKeyEvent* event)
{
    // Within a line held in pieces a Return breaks the line for real (the toolkit's
    // own would carry the mark on to the new block).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_pieces && enter && !isReadOnly() && !(event->modifiers() & Qt::ShiftModifier)) {
        QTextCursor cursor = textCursor();
        insertLineBreak(cursor);
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LongTextEdit::insertFromMimeData(const QMimeData* source)
{
    const QString text = source->hasText() ? source->text() : QString();
    if (!hasGiantLine(text))
        return QPlainTextEdit::insertFromMimeData(source);
    QTextCursor cursor = textCursor();
    insertWhole(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* LongTextEdit::createMimeDataFromSelection() const
{
    if (!m_pieces)
        return QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(wholeText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void LongTextEdit::insertWhole(QTextCursor& cursor, QStringView text)
{
    cursor.beginEditBlock();
    // How long the block at the cursor is: a paste into a long line splits it too.
    qsizetype run = cursor.positionInBlock();
    qsizetype limit = continues(cursor.block()) ? piece : splitAbove;
    qsizetype from = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (breaksBlock(text[at])) {
            cursor.insertText(text.mid(from, at - from).toString());
            if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
                ++at;
            insertLineBreak(cursor);
            from = at + 1;
            run = 0;
            limit = splitAbove;
            continue;
        }
        // The first block of a line ends at splitAbove, the others after a piece; a
        // surrogate pair stays in one block.
        if (run >= limit && !text[at].isLowSurrogate()) {
            cursor.insertText(text.mid(from, at - from).toString());
            QTextBlockFormat format = cursor.blockFormat();
            format.setProperty(continuesLine, true);
            cursor.insertBlock(format);
            m_pieces = true;
            from = at;
            run = 0;
            limit = piece;
        }
        ++run;
    }
    cursor.insertText(text.mid(from).toString());
    cursor.endEditBlock();
}

void LongTextEdit::insertLineBreak(QTextCursor& cursor)
{
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(continuesLine);
    cursor.insertBlock(format);
}

void LongTextEdit::notePieces(int position, int added)
{
    // Pieces come back by an undo or redo too: the blocks changed are looked at, and
    // once pieces are held every block, until none is left.
    if (!m_pieces) {
        const QTextBlock last = document()->findBlock(position + added);
        for (QTextBlock block = document()->findBlock(position); block.isValid(); block = block.next()) {
            if (continues(block)) {
                m_pieces = true;
                return;
            }
            if (block == last)
                break;
        }
        return;
    }
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (continues(block))
            return;
    m_pieces = false;
}
