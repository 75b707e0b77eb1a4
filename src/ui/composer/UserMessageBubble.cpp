/*
 * Builds one sent message as a column of images, document names, text and actions, and swaps the
 * text for an editor while it is revised. rebuild() lays out the column from m_message and
 * m_editing, so beginning, cancelling or finishing an edit sets the flag and then rebuilds. Hover,
 * copy feedback and width changes adjust the widgets already there through refreshActions() and
 * fitLines(). Child pointers are null while their part is absent, and the refresh methods test
 * them for that reason. Choosing a version, finding an image and sending a revision are left to
 * the callbacks in m_actions.
 */
#include "ui/composer/UserMessageBubble.h"
#include "ui/kit/PlainText.h"

#include "base/Text.h"

#include "ui/studio/StudioContextPill.h"

#include "ui/attachments/ScreenshotTile.h"

#include "ui/kit/ComposerButton.h"
#include "ui/kit/LongTextEdit.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString css(const QColor& color)
{
    // HexArgb keeps the alpha in the style sheet: the classic border QColor(0x1C, 0x19, 0x17, 15)
    // becomes "#0f1c1917". The plain name() would drop it and draw the border opaque.
    return color.name(QColor::HexArgb);
}

}  // namespace

UserMessageBubble::UserMessageBubble(Message message, std::optional<double> bubbleWidth, qint64 versionCount,
                                     Actions actions, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_bubbleWidth(bubbleWidth), m_versionCount(versionCount),
      m_actions(std::move(actions)), m_ink(std::move(ink)), m_copy([this] { refreshActions(); })
{
    setObjectName(QStringLiteral("UserMessageBubble"));
    setAttribute(Qt::WA_Hover);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(5);
    m_column->setAlignment(Qt::AlignRight | Qt::AlignTop);
    rebuild();
}

QString UserMessageBubble::displayText(const Message& message)
{
    // The test is whether the list is set, not whether it holds names.
    return message.attachedDocuments() ? message.editableText() : message.text.toString();
}

QString UserMessageBubble::shownText(const Message& message)
{
    const QString text = displayText(message);
    // A long text of many lines is cut after a whole line near the bound, as the reply's text is.
    if (text.size() > longestShown) {
        // The search starts at the last unit within the bound, so the cut, newline included, keeps
        // at most 16,384 units. The newline must lie at 14,746 or later (16,384 less a tenth,
        // 1,638). One at 15,000 keeps 15,001 units and puts "…" on a line of its own; one at
        // 9,000, or none at all (-1), falls through to the cut below.
        const qsizetype lineEnd = text.lastIndexOf(u'\n', longestShown - 1);
        if (lineEnd >= longestShown - longestShown / 10)
            return text::clustersCapped(text.left(lineEnd + 1) + QChar(0x2026));
    }
    return text::measurable(text, Qt::ElideRight, longestShown);
}

QString UserMessageBubble::sendTime(const Message& message)
{
    // An empty result makes rebuild() leave the time label out.
    if (!message.createdAt)
        return {};
    return message.createdAt->toDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
}

bool UserMessageBubble::maySendRevision(const Message& message, const QString& revision)
{
    // Blank text may still be sent when the message carries images or an attached text payload,
    // since the revision then has content without it.
    const bool images = message.images() && !message.images()->isEmpty();
    return !revision.trimmed().isEmpty() || images || !message.attachedTextPayload().isEmpty();
}

void UserMessageBubble::rebuild()
{
    // takeAt() hands the layout item to the caller, so it is deleted here. The widget waits for
    // deleteLater() because rebuild() can run inside a click of one of its own buttons, such as
    // cancel or edit, which must outlive its signal.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old widgets are on their way out, so every pointer that other methods test is cleared
    // before the new ones are made. Those not made again in this mode stay null.
    m_bubble = nullptr;
    m_actionRow = nullptr;
    m_revision = nullptr;
    m_sendRevision = nullptr;
    m_previous = m_next = m_copyButton = m_editButton = nullptr;
    m_versionLabel = nullptr;
    // The bubble width limits the row only when it is read; the revision editor may use the full
    // width.
    if (m_bubbleWidth && !m_editing)
        setMaximumWidth(int(*m_bubbleWidth));
    else
        setMaximumWidth(QWIDGETSIZE_MAX);

    const QList<ChatImageReference> images = m_message.images().value_or(QList<ChatImageReference>{});
    if (!images.isEmpty()) {
        auto* row = new QWidget(this);
        // Images stand below one another at 122 while reading and side by side at 80 above the
        // editor.
        QBoxLayout* layout = m_editing ? static_cast<QBoxLayout*>(new QHBoxLayout(row))
                                       : static_cast<QBoxLayout*>(new QVBoxLayout(row));
        layout->setContentsMargins(0, 0, 0, m_editing ? 4 : 0);
        layout->setSpacing(m_editing ? 8 : 5);
        const int side = m_editing ? 80 : 122;
        for (const ChatImageReference& reference : images) {
            // Without an imageURL callback the tile is still made, with an empty path.
            const QString path = m_actions.imageURL ? m_actions.imageURL(reference) : QString();
            auto* tile = new ScreenshotTile(ScreenshotSource::saved(path), reference.name, side, {}, {}, row);
            tile->setObjectName(QStringLiteral("MessageImage"));
            layout->addWidget(tile, 0, Qt::AlignRight);
        }
        m_column->addWidget(row, 0, Qt::AlignRight);
    }
    const QStringList documents = m_message.attachedDocuments().value_or(QStringList{});
    // While editing, the pills give way to the attachedTextLabel() line inside the editor.
    if (!documents.isEmpty() && !m_editing) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        for (const QString& name : documents) {
            auto* pill = new StudioContextPill(name, QStringLiteral("doc.text"), {}, row);
            pill->setObjectName(QStringLiteral("DocumentPill"));
            pill->setMaximumWidth(235);
            layout->addWidget(pill);
        }
        m_column->addWidget(row, 0, Qt::AlignRight);
    }

    if (m_editing) {
        auto* editor = new QFrame(this);
        editor->setObjectName(QStringLiteral("RevisionEditor"));
        const QColor fill = m_ink.isClassic() ? m_ink.bubble : QColor::fromRgbF(0.949, 0.949, 0.949);
        editor->setStyleSheet(QStringLiteral("#RevisionEditor { background: %1; border-radius: 20px; border: 0.75px solid %2; }")
                                  .arg(css(fill), css(m_ink.isClassic() ? QColor(0x1C, 0x19, 0x17, 15) : Qt::transparent)));
        auto* column = new QVBoxLayout(editor);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        m_revision = new LongTextEdit(editor);
        m_revision->setObjectName(QStringLiteral("RevisionText"));
        m_revision->setAccessibleName(QStringLiteral("编辑消息正文"));
        m_revision->setFrameShape(QFrame::NoFrame);
        m_revision->setStyleSheet(QStringLiteral("background: transparent;"));
        // The editor starts from editableText() in full, not from the text cut by shownText(), so
        // sending a long message again loses nothing. It is filled before textChanged is
        // connected, which is why refreshRevisionButton() is called by hand below.
        m_revision->setText(m_message.editableText());
        m_revision->setMinimumHeight(42);
        m_revision->setMaximumHeight(168);
        column->addWidget(m_revision);
        const QString label = m_message.attachedTextLabel();
        if (!label.isEmpty()) {
            auto* attached = plaintext::label(label, editor);
            attached->setStyleSheet(QStringLiteral("color: %1;").arg(css(m_ink.muted)));
            column->addWidget(attached);
        }
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), editor);
        cancel->setObjectName(QStringLiteral("RevisionCancel"));
        cancel->setMinimumSize(44, 28);
        m_sendRevision = new QPushButton(QStringLiteral("发送"), editor);
        m_sendRevision->setObjectName(QStringLiteral("RevisionSend"));
        m_sendRevision->setMinimumSize(44, 28);
        buttons->addWidget(cancel);
        buttons->addWidget(m_sendRevision);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelEditing(); });
        connect(m_sendRevision, &QPushButton::clicked, this, [this] { sendRevision(); });
        connect(m_revision, &QPlainTextEdit::textChanged, this, [this] { refreshRevisionButton(); });
        refreshRevisionButton();
        m_column->addWidget(editor);
        // The focus request waits for the event loop, and the editor may be replaced by another
        // rebuild() before then. The QPointer turns null in that case, while the timer's context
        // object covers the deletion of the whole row.
        QPointer<QPlainTextEdit> focus(m_revision);
        QTimer::singleShot(0, this, [focus] {
            if (focus)
                focus->setFocus();
        });
        // Editing has no bubble and no action row. m_actionRow stays null, so hovering over the
        // editor changes only m_hovering.
        return;
    }

    const QString shown = shownText(m_message);
    // A message without text, such as one of images alone, gets no bubble but still has its action
    // row.
    if (!shown.isEmpty()) {
        m_bubble = new BubbleTextLabel(shown, this);
        m_bubble->setObjectName(QStringLiteral("UserBubbleText"));
        m_bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont font = m_bubble->font();
        font.setPixelSize(14);
        m_bubble->setFont(font);
        m_bubble->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 18px; padding: 11px 16px; border: 0.75px solid %3; }")
                .arg(css(m_ink.bubble), css(m_ink.isClassic() ? m_ink.text : QColor(Qt::white)),
                     css(m_ink.isClassic() ? QColor(0x1C, 0x19, 0x17, 15) : Qt::transparent)));
        // As wide as its longest line, up to the bubble width; longer lines wrap.
        m_bubble->ensurePolished();
        // The polish above puts the style sheet's font and padding in force before the text is
        // measured.
        m_bubble->setMinimumWidth(m_bubble->naturalWidthUpTo(m_bubbleWidth ? int(*m_bubbleWidth) : QWIDGETSIZE_MAX));
        // Must follow the minimum width, because the height is measured for that width.
        fitLines();
        m_column->addWidget(m_bubble, 0, Qt::AlignRight);
    }

    m_actionRow = new QWidget(this);
    m_actionRow->setObjectName(QStringLiteral("UserMessageActions"));
    auto* row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(0, 0, 5, 0);
    row->setSpacing(4);
    const QColor muted = SkinPalette::withAlpha(m_ink.muted, 0.88);
    // The buttons show only a glyph, so the label serves as both tooltip and accessible name.
    auto glyphButton = [&](const QString& symbol, const QString& label) {
        auto* button = new ComposerButton(m_actionRow);
        button->setSymbol(symbol, 12);
        button->setHeight(24);
        button->setFixedWidth(24);
        button->setPadding(4);
        button->setColors(muted, Qt::transparent);
        button->setToolTip(label);
        button->setAccessibleName(label);
        return button;
    };
    // The click handlers copy this number, which holds until the next rebuild() makes new buttons.
    // At version 2 of 3 the label reads "2/3", the left button asks for 1 and the right one for 3.
    // At version 1 the left button is disabled, and at version 3 the right one, so a click stays
    // within 1 to m_versionCount.
    const qint64 current = m_message.versionOrOne();
    if (m_versionCount >= 2) {
        m_previous = glyphButton(QStringLiteral("chevron.left"), QStringLiteral("上一版"));
        m_previous->setObjectName(QStringLiteral("PreviousVersion"));
        m_previous->setEnabled(current >= 2);
        connect(m_previous, &QAbstractButton::clicked, this, [this, current] {
            if (m_actions.chooseVersion)
                m_actions.chooseVersion(current - 1);
        });
        m_versionLabel = new QLabel(QString::number(current) + u'/' + QString::number(m_versionCount), m_actionRow);
        m_versionLabel->setObjectName(QStringLiteral("VersionLabel"));
        m_versionLabel->setStyleSheet(QStringLiteral("color: %1;").arg(css(muted)));
        m_next = glyphButton(QStringLiteral("chevron.right"), QStringLiteral("下一版"));
        m_next->setObjectName(QStringLiteral("NextVersion"));
        m_next->setEnabled(current < m_versionCount);
        connect(m_next, &QAbstractButton::clicked, this, [this, current] {
            if (m_actions.chooseVersion)
                m_actions.chooseVersion(current + 1);
        });
        row->addWidget(m_previous);
        row->addWidget(m_versionLabel);
        row->addWidget(m_next);
    }
    const QString time = sendTime(m_message);
    if (!time.isEmpty()) {
        auto* label = new QLabel(time, m_actionRow);
        label->setObjectName(QStringLiteral("SendTime"));
        label->setStyleSheet(QStringLiteral("color: %1; padding-right: 4px;").arg(css(muted)));
        row->addWidget(label);
    }
    m_copyButton = glyphButton(QStringLiteral("doc.on.doc"), QStringLiteral("复制消息"));
    m_copyButton->setObjectName(QStringLiteral("CopyMessage"));
    connect(m_copyButton, &QAbstractButton::clicked, this, [this] { copyMessage(); });
    m_editButton = glyphButton(QStringLiteral("pencil"), QStringLiteral("编辑消息"));
    m_editButton->setObjectName(QStringLiteral("EditMessage"));
    connect(m_editButton, &QAbstractButton::clicked, this, [this] { beginEditing(); });
    row->addWidget(m_copyButton);
    row->addWidget(m_editButton);
    // The row fades by opacity instead of being hidden, so it keeps its height in the column and
    // the messages around it do not jump on hover. The row owns the effect once it is set.
    m_actionOpacity = new QGraphicsOpacityEffect(m_actionRow);
    m_actionRow->setGraphicsEffect(m_actionOpacity);
    m_column->addWidget(m_actionRow, 0, Qt::AlignRight);
    // m_hovering outlives a rebuild, so the new row takes on the current hover state here.
    refreshActions();
}

// Brings the action row in line with m_hovering and copied(). It runs after a rebuild, on a hover
// change and from the callback given to m_copy.
void UserMessageBubble::refreshActions()
{
    // This also guards m_actionOpacity, which rebuild() does not clear and which goes away with
    // the old row.
    if (!m_actionRow)
        return;
    m_actionOpacity->setOpacity(m_hovering ? 1.0 : 0.0);
    // At zero opacity the buttons would still take clicks, so mouse events pass through the row
    // and its children until it shows.
    m_actionRow->setAttribute(Qt::WA_TransparentForMouseEvents, !m_hovering);
    if (m_copyButton) {
        m_copyButton->setSymbol(copied() ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 12);
        m_copyButton->setToolTip(copied() ? QStringLiteral("已复制") : QStringLiteral("复制消息"));
    }
}

void UserMessageBubble::refreshRevisionButton()
{
    // Both widgets exist only while editing. The same test is made again in sendRevision().
    if (m_sendRevision && m_revision)
        m_sendRevision->setEnabled(maySendRevision(m_message, m_revision->wholeText()));
}

void UserMessageBubble::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    refreshActions();
}

void UserMessageBubble::setBubbleWidth(std::optional<double> width)
{
    // Returning early spares a new measure of the text when a layout pass reports the same width.
    if (width == m_bubbleWidth)
        return;
    m_bubbleWidth = width;
    // While editing, the width is only stored; rebuild() applies it when the editor closes.
    if (!m_editing)
        setMaximumWidth(m_bubbleWidth ? int(*m_bubbleWidth) : QWIDGETSIZE_MAX);
    // The natural width depends on the limit, so it is measured afresh, and fitLines() then
    // derives the height from it.
    if (m_bubble && m_bubbleWidth)
        m_bubble->setMinimumWidth(m_bubble->naturalWidthUpTo(int(*m_bubbleWidth)));
    fitLines();
}

void UserMessageBubble::fitLines()
{
    // The text stands at its least width; at that width it is given the height of all its lines, which
    // the column's layout would take from its own wider measure.
    if (!m_bubble)
        return;
    m_bubble->setMinimumHeight(0);  // the label's measure includes its least size
    m_bubble->setMinimumHeight(m_bubble->heightForWidth(m_bubble->minimumWidth()));
}

void UserMessageBubble::beginEditing()
{
    m_editing = true;
    // Calling this during an edit would start over from m_message and drop what was typed.
    rebuild();
}

void UserMessageBubble::cancelEditing()
{
    // The typed text is held only by the editor, so it goes with it and the next edit begins from
    // the message again.
    m_editing = false;
    rebuild();
}

bool UserMessageBubble::sendRevision()
{
    // The method is public and can be called without the button, so it checks the editor and its
    // content itself.
    if (!m_revision || !maySendRevision(m_message, m_revision->wholeText()))
        return false;
    // A missing callback or a refusal leaves the editor open with its text, so the user can try
    // again.
    if (!m_actions.resend || !m_actions.resend(m_revision->wholeText()))
        return false;
    // m_message is not changed here: the rebuilt row shows the text it was made with, not the
    // revision.
    m_editing = false;
    rebuild();
    return true;
}

bool UserMessageBubble::copyMessage()
{
    if (m_message.text.isEmpty())
        return false;  // images alone are not copied on this desktop
    // Takes the message's own text, neither cut by shownText() nor replaced by editableText().
    return m_copy.copy(m_message.text);
}

void UserMessageBubble::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void UserMessageBubble::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}
