/*
 * A plain text editor that takes a draft from outside, reports the user's edits back and tells its
 * owner which height it needs. An edit first reaches noteChange, which offers just the changed
 * range to the edit receiver; if that is not possible, the textChanged handler publishes the whole
 * text through edited. Drafts set from outside are kept out of this path by m_replacing, and text
 * under composition is held back by m_composing. Keys pass an interceptor and then the routing
 * function, and pasted or dropped data goes to the attachment receiver before it is treated as
 * text.
 */
#include "ui/composer/ComposerEditor.h"

#include "ui/composer/ComposerKeyRouting.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <cmath>

ComposerEditor::ComposerEditor(QWidget* parent) : LongTextEdit(parent)
{
    setObjectName(QStringLiteral("ComposerEditor"));
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines wrap at the editor's width, but the plain layout remembers the widest
    // line it ever laid out (wider while the scroll bar was hidden): never scroll sideways.
    QScrollBar* sideways = horizontalScrollBar();
    connect(sideways, &QScrollBar::rangeChanged, this, [sideways](int, int most) {
        if (most != 0)
            sideways->setMaximum(0);
    });
    setUndoRedoEnabled(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    setTabChangesFocus(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    QFont font = this->font();
    font.setPixelSize(14);
    setFont(font);
    document()->setDocumentMargin(0);
    setViewportMargins(0, verticalInset, 0, verticalInset);
    setAccessibleName(QStringLiteral("任务输入"));
    connect(document(), &QTextDocument::contentsChange, this, &ComposerEditor::noteChange);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Any change makes the last published string stale, so setDraft can no longer take its
        // shortcut on it.
        m_published.reset();
        scheduleMeasurement();
        if (!m_composing && !m_replacing)
            publishText();
    });
}

bool ComposerEditor::setDraft(const QString& draft)
{
    // Replacing the text now would break the input method's composition. False tells the caller
    // that the draft was not taken.
    if (m_composing)
        return false;
    // The draft handed back is most often the very text just published: no copy to compare.
    if (m_published && m_published->isSharedWith(draft))
        return true;
    // From here on the outside's text wins, so an edit still waiting to be published is dropped.
    m_unpublished = false;
    if (wholeText() == draft)
        return true;
    // The signals of setText arrive before it returns, so the flag must surround it; otherwise the
    // draft would be published back as a user's edit.
    m_replacing = true;
    setText(draft);  // also clears the undo history
    moveCursor(QTextCursor::End);
    m_replacing = false;
    viewport()->update();
    scheduleMeasurement();
    return true;
}

QString ComposerEditor::textRange(qsizetype from, qsizetype to) const
{
    // characterCount includes the closing paragraph end, so an empty document gives 0 here. Both
    // ends are clamped, and a reversed range yields an empty text.
    const qsizetype end = document()->characterCount() - 1;
    from = std::clamp<qsizetype>(from, 0, end);
    to = std::clamp<qsizetype>(to, from, end);
    QTextCursor range(document());
    range.setPosition(int(from));
    range.setPosition(int(to), QTextCursor::KeepAnchor);
    QString text = range.selectedText();
    // Qt marks line ends in a selection with its own separators. Each is replaced by exactly one
    // character, so lengths and positions still match the document.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == 0xfdd0 || u == 0xfdd1 || u == QChar::ParagraphSeparator || u == QChar::LineSeparator)
            c = u'\n';
        else if (u == QChar::Nbsp)
            c = u' ';
    }
    return text;
}

void ComposerEditor::setPlaceholder(const QString& placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    viewport()->update();
}

void ComposerEditor::setAttachmentReceiver(std::function<void(const QList<ComposerAttachmentInput>&)> receive)
{
    m_receive = std::move(receive);
    setAcceptDrops(true);
}

bool ComposerEditor::placeholderShown() const
{
    // Text being composed is not in the document yet, so isEmpty alone would draw the placeholder
    // underneath it.
    return !m_placeholder.isEmpty() && document()->isEmpty() && !m_composing;
}

int ComposerEditor::measuredHeight() const
{
    // Blocks are laid out only until the tallest height is passed.
    const QAbstractTextDocumentLayout& layout = *document()->documentLayout();
    const double most = maximumHeight - 2 * verticalInset;
    double used = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && used <= most; block = block.next())
        used += layout.blockBoundingRect(block).height();
    // The plain editor shows a line only when one pixel is left below it, so an
    // exact fit would scroll the first line away.
    const int height = int(std::ceil(used + 2 * verticalInset)) + 1;
    // An empty text still gets the minimum height; beyond the maximum the vertical scroll bar
    // takes over.
    return std::clamp(height, minimumHeight, maximumHeight);
}

void ComposerEditor::requestFocus()
{
    QPointer<ComposerEditor> self(this);
    // Waits for the event loop, so the focus is set after the current event has been handled.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->window())
            return;
        self->setFocus(Qt::OtherFocusReason);
        self->moveCursor(QTextCursor::End);
    });
}

bool ComposerEditor::event(QEvent* event)
{
    // Ctrl+Return sends with the "cmdEnter" key; no window shortcut may take it first.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            routeComposerKey(key->key(), key->modifiers(), key->isAutoRepeat(), m_composing, m_shortcut) !=
                ComposerKeyOutcome::editor) {
            // Accepting the override makes Qt deliver the key as an ordinary press, so the sending
            // itself happens in keyPressEvent.
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ComposerEditor::keyPressEvent(QKeyEvent* event)
{
    // The mask leaves out the keypad flag, so Enter on the keypad counts as unmodified. A key the
    // interceptor takes neither sends nor types.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier && !m_composing && m_intercept && m_intercept(event->key())) {
        event->accept();
        return;
    }
    switch (routeComposerKey(event->key(), event->modifiers(), event->isAutoRepeat(), m_composing, m_shortcut)) {
    case ComposerKeyOutcome::editor:
        LongTextEdit::keyPressEvent(event);
        return;
    case ComposerKeyOutcome::send:
        event->accept();
        send();
        return;
    case ComposerKeyOutcome::newline:
        event->accept();
        // A text held in pieces needs its own kind of line break, which LongTextEdit inserts.
        if (holdsPieces()) {
            QTextCursor cursor = textCursor();
            insertLineBreak(cursor);
            setTextCursor(cursor);
        } else {
            textCursor().insertText(QStringLiteral("\n"));
        }
        ensureCursorVisible();
        return;
    case ComposerKeyOutcome::swallow:
        event->accept();
        return;
    }
}

void ComposerEditor::inputMethodEvent(QInputMethodEvent* event)
{
    QPlainTextEdit::inputMethodEvent(event);
    const bool composing = !event->preeditString().isEmpty();
    const bool ended = m_composing && !composing;
    m_composing = composing;
    // The base call above still ran with the old m_composing, so textChanged held back what it
    // committed. The end of a composition therefore publishes here, even when nothing was
    // committed.
    if (ended || !event->commitString().isEmpty())
        publishText();
    viewport()->update();
    scheduleMeasurement();
}

void ComposerEditor::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    if (m_onFocus)
        m_onFocus(true);
    viewport()->update();
}

void ComposerEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (m_onFocus)
        m_onFocus(false);
    viewport()->update();
}

void ComposerEditor::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (!placeholderShown())
        return;
    QPainter painter(viewport());
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    QColor color = palette().color(QPalette::PlaceholderText);
    color.setAlphaF(0.62);
    painter.setPen(color);
    const QRect area = viewport()->rect().adjusted(5, 0, -5, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_placeholder, Qt::ElideRight, area.width()));
}

void ComposerEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // Only the width changes where lines wrap. A new height alone, such as one that follows from
    // the reported measurement, needs no measuring.
    if (event->oldSize().width() != event->size().width())
        scheduleMeasurement();
}

bool ComposerEditor::canInsertFromMimeData(const QMimeData* source) const
{
    if (m_receive && ComposerAttachmentInput::offers(*source))
        return true;
    return QPlainTextEdit::canInsertFromMimeData(source);
}

void ComposerEditor::insertFromMimeData(const QMimeData* source)
{
    // Attachments come first, then the refusal; data that is neither falls through to the text
    // below.
    if (m_receive) {
        const QList<ComposerAttachmentInput> items = ComposerAttachmentInput::from(*source);
        if (!items.isEmpty()) {
            m_receive(items);
            return;
        }
        // Files that cannot be attached are named, not passed over in silence.
        if (const QString why = ComposerAttachmentInput::refusal(*source); !why.isEmpty() && m_refuse) {
            m_refuse(why);
            return;
        }
    }
    if (source->hasText()) {
        if (hasGiantLine(source->text()))
            LongTextEdit::insertFromMimeData(source);
        else
            textCursor().insertText(source->text());
    }
}

void ComposerEditor::send()
{
    if (m_send)
        m_send();
}

void ComposerEditor::publishText()
{
    // The receiver has already taken this change as a range, so the whole text is not sent again.
    if (m_receiveEdit && !m_unpublished)
        return;
    m_unpublished = false;
    // Stored before the signal, so a listener that hands the same string straight back to setDraft
    // is recognised without a comparison.
    m_published = wholeText();
    emit edited(*m_published);
}

void ComposerEditor::noteChange(int position, int removed, int added)
{
    // A replacement from outside holds what the outside has.
    if (m_replacing)
        return;
    // Positions in a text held in pieces are not the text's own: the whole is published.
    if (!m_receiveEdit || m_unpublished || holdsPieces()) {
        // Once one change was not passed on as a range, later ranges would not fit the outside's
        // text, so the flag stays until the whole is published or a draft replaces it.
        m_unpublished = true;
        return;
    }
    // An input method's text being composed is not in the document: a change
    // while composing is committed text. A range may count the document's
    // closing paragraph end, which the old and new text both lack.
    const qsizetype length = document()->characterCount() - 1;
    // Counts how far the reported range runs past the text. When "abc" becomes "xy" and the report
    // is position 0, removed 4, added 3, the length is 2 and beyond is 1, which leaves 3 removed
    // and 2 kept.
    const qsizetype beyond = std::max<qsizetype>(0, qsizetype(position) + added - length);
    // The excess must come off both counts; if fewer characters were removed than that, the range
    // cannot be corrected.
    if (beyond > removed) {
        m_unpublished = true;
        return;
    }
    // An end position in the new text, not a count, as textRange expects.
    const qsizetype kept = qsizetype(position) + added - beyond;
    // A receiver that returns false has not taken the range, so the textChanged handler sends the
    // whole text instead.
    if (!m_receiveEdit(position, removed - beyond, textRange(position, kept), length))
        m_unpublished = true;
}

void ComposerEditor::scheduleMeasurement()
{
    // Several changes in one pass of the event loop share a single measurement.
    if (m_measurementPending)
        return;
    m_measurementPending = true;
    QPointer<ComposerEditor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_measurementPending = false;
        // Without a width there is no wrapping to measure; the resize that brings one schedules
        // this again.
        if (self->viewport()->width() <= 0)
            return;
        const int height = self->measuredHeight();
        if (self->m_lastHeight == height)
            return;
        // Remembered before the callback, so the owner hears of a height only when it differs from
        // the last one.
        self->m_lastHeight = height;
        if (self->m_onHeight)
            self->m_onHeight(height);
    });
}
