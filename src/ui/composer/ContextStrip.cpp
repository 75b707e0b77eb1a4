/*
 * Shows the chips, queue, reading note and attachments of the draft as one row of widgets, rebuilt
 * whole whenever the inputs differ from the last ones. The owner passes a snapshot to apply, which
 * stores it and calls rebuild; rebuild reads only that stored copy. Clicks change nothing here:
 * they call the owner's actions with an id or path, and the row follows when new inputs arrive. An
 * action left unset makes its control do nothing.
 */
#include "ui/composer/ContextStrip.h"
#include "ui/kit/PlainText.h"
#include "base/TextControls.h"

#include "ui/kit/ElidedLabel.h"

#include "ui/studio/StudioContextPill.h"
#include "ui/kit/ButtonText.h"

#include "base/Text.h"
#include "ui/attachments/ScreenshotTile.h"
#include "ui/kit/ComposerButton.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

ContextStrip::ContextStrip(Actions actions, QWidget* parent) : QScrollArea(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ContextStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is stretched to the viewport's width rather than keeping its own size.
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_row = new QWidget(this);
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(6);
    setWidget(m_row);
    // Hidden until apply brings something to show.
    hide();
}

bool ContextStrip::hasContent(const Inputs& in)
{
    // Running, width and colours don't count as content: on their own they leave the strip hidden.
    return !in.chips.isEmpty() || !in.queue.isEmpty() || in.loading || !in.attachments.isEmpty();
}

QString ContextStrip::preview(const QueuedTurn& turn)
{
    // A turn without text is named by its first image, and one without images by its title.
    if (!turn.message.text.isEmpty())
        return turn.message.text;
    if (turn.message.images() && !turn.message.images()->isEmpty())
        return turn.message.images()->first().name;
    return turn.title;
}

QString ContextStrip::removeTitle(const QueuedTurn& turn)
{
    return QStringLiteral("移除 · ") + text::graphemePrefix(preview(turn), 32);
}

QString ContextStrip::attachmentSymbol(const DraftAttachment& attachment)
{
    // The summary is looked at before the file name, so a PDF summary wins whatever the suffix.
    // The suffix is lowered first: "Data.CSV" counts as csv.
    if (attachment.summary && attachment.summary->startsWith(QStringLiteral("PDF")))
        return QStringLiteral("doc.richtext");
    const QString suffix = QFileInfo(attachment.path).suffix().toLower();
    if (suffix == QStringLiteral("xlsx") || suffix == QStringLiteral("csv") || suffix == QStringLiteral("tsv"))
        return QStringLiteral("tablecells");
    return QStringLiteral("doc.text");
}

void ContextStrip::apply(const Inputs& inputs)
{
    // The first call gets through even when its inputs equal the defaults. Palettes are compared
    // by their id alone.
    if (m_built && inputs == m_inputs)
        return;
    m_inputs = inputs;
    m_built = true;
    rebuild();
}

void ContextStrip::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // takeAt hands over the layout item but not the widget, so both are disposed of here. The
        // widget goes by deleteLater because its own click may have led to this rebuild, and it
        // must outlive its handler.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old button is on its way out, so the pointer is cleared before the early return below
    // can leave it dangling.
    m_queueMenu = nullptr;
    const Inputs& in = m_inputs;
    setVisible(hasContent(in));
    if (!hasContent(in))
        return;
    const SkinPalette& ink = in.ink;
    // One set of declarations serves twice: inside a QToolButton rule for the queue button and
    // directly on the reading label.
    const QString capsule = QStringLiteral("background: %1; border-radius: 11px; padding: 4px 8px; color: %2;")
                                .arg(ink.sidebar.name(QColor::HexArgb), ink.muted.name(QColor::HexArgb));
    for (const ComposerContextChip& chip : in.chips) {
        // Copied for the lambda, because the chip belongs to m_inputs, which the next apply
        // replaces.
        const QString id = chip.id();
        auto* pill = new StudioContextPill(chip.title(), chip.symbol(), [this, id] {
            if (m_actions.removeChip)
                m_actions.removeChip(id);
        }, m_row);
        pill->setObjectName(QStringLiteral("ContextChip-") + id);
        // At a width of 500 a pill may take 370; at 100 the share would be 74, so the floor of 120
        // applies.
        pill->setMaximumWidth(int(std::max(0.74 * in.width, 120.0)));
        m_layout->addWidget(pill);
    }
    if (!in.queue.isEmpty()) {
        auto* button = new QToolButton(m_row);
        button->setObjectName(QStringLiteral("QueuedTurnsMenu"));
        button->setText(QStringLiteral("≡ 待发送 ") + QString::number(in.queue.size()));
        button->setToolTip(plaintext::toolTip(preview(in.queue.first())));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { %1 } QToolButton::menu-indicator { image: none; }").arg(capsule));
        // setMenu doesn't take ownership; the button as parent is what deletes the menu.
        auto* menu = new QMenu(button);
        // Resuming is offered only while nothing runs; removing a queued turn is possible either
        // way.
        if (!in.running)
            menu->addAction(QStringLiteral("继续发送"), this, [this] {
                if (m_actions.resumeQueue)
                    m_actions.resumeQueue();
            });
        for (const QueuedTurn& turn : in.queue) {
            const QUuid id = turn.message.id;
            menu->addAction(buttontext::literal(removeTitle(turn)), this, [this, id] {
                if (m_actions.removeQueued)
                    m_actions.removeQueued(id);
            });
        }
        button->setMenu(menu);
        m_queueMenu = button;
        m_layout->addWidget(button);
    }
    if (in.loading) {
        auto* reading = new QLabel(QStringLiteral("◌ 正在读取附件…"), m_row);
        reading->setObjectName(QStringLiteral("ReadingAttachments"));
        reading->setStyleSheet(capsule);
        m_layout->addWidget(reading);
    }
    for (const DraftAttachment& attachment : in.attachments) {
        // An image that has been prepared becomes a tile and skips the file row below. An
        // attachment marked as an image but not yet prepared still gets the file row.
        if (attachment.prepared) {
            const QString path = attachment.path;
            auto* tile = new ScreenshotTile(
                ScreenshotSource::draft(*attachment.prepared), QFileInfo(path).fileName(), 54,
                [this, path] {
                    if (m_actions.removeAttachment)
                        m_actions.removeAttachment(path);
                },
                [this, path] {
                    if (m_actions.extractText)
                        m_actions.extractText(path);
                },
                m_row);
            tile->setObjectName(QStringLiteral("DraftImage"));
            m_layout->addWidget(tile);
            continue;
        }
        auto* item = new QWidget(m_row);
        item->setObjectName(QStringLiteral("DraftAttachment"));
        // Has the plain widget paint the background and border its style sheet gives it.
        item->setAttribute(Qt::WA_StyledBackground);
        item->setAccessibleName(attachment.path);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(5);
        auto* icon = new QLabel(ComposerButton::glyph(attachmentSymbol(attachment)), item);
        auto* name = new ElidedLabel(text::escapedLayoutControls(QFileInfo(attachment.path).fileName()), Qt::ElideMiddle, item);
        name->setObjectName(QStringLiteral("DraftAttachmentName"));
        // The item is as wide as it asks, up to its maximum: the name asks for its whole width.
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(ink.text.name(QColor::HexArgb)));
        row->addWidget(icon);
        row->addWidget(name);
        if (attachment.summary)
            row->addWidget(plaintext::label(*attachment.summary, item));
        auto* remove = new ComposerButton(item);
        remove->setSymbol(QStringLiteral("xmark"), 10);
        remove->setHeight(18);
        remove->setPadding(2);
        remove->setAccessibleName(QStringLiteral("移除附件"));
        remove->setColors(ink.muted, Qt::transparent);
        const QString path = attachment.path;
        connect(remove, &QAbstractButton::clicked, this, [this, path] {
            if (m_actions.removeAttachment)
                m_actions.removeAttachment(path);
        });
        row->addWidget(remove);
        // At a width of 300 the item may take 240; from 350 on it stops at 280.
        item->setMaximumWidth(int(std::min(0.8 * in.width, 280.0)));
        // The rule names the object so that the border and background don't pass down to the
        // labels and the button inside.
        item->setStyleSheet(QStringLiteral("#DraftAttachment { background: %1; border: 0.6px solid %2; border-radius: 12px; }")
                                .arg((ink.isClassic() ? QColor(Qt::white) : ink.surface).name(QColor::HexArgb),
                                     ink.line.name(QColor::HexArgb)));
        m_layout->addWidget(item);
    }
    // The stretch takes the spare width and keeps the widgets together on the left.
    m_layout->addStretch(1);
    // New children are shown only later, and a layout leaves hidden ones out: measure them directly.
    int tallest = 0;
    // The stretch at the end has no widget, hence the null check.
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget* widget = m_layout->itemAt(i)->widget())
            tallest = std::max(tallest, widget->sizeHint().height());
    const QMargins margins = m_layout->contentsMargins();
    m_row->adjustSize();
    // The larger of the two measures wins: if the tallest widget wants 30, the margins of 2 above
    // and below make the strip at least 34 high, even while the layout still counts its new
    // children as hidden.
    setFixedHeight(std::max(m_row->sizeHint().height(), tallest + margins.top() + margins.bottom()));
}
