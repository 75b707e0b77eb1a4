/*
 * Paints a chat image as a rounded square and routes clicks and menu choices to the viewer or to
 * the owner's callbacks. Showing the tile starts the decode of a saved image; its result is stored
 * on the tile's own thread and brings a repaint. Until then, or after a failure, paintEvent()
 * draws a text instead. An empty callback takes its button or menu entry away.
 */
#include "ui/attachments/ScreenshotTile.h"
#include "ui/kit/PlainText.h"

#include "ui/attachments/ScreenshotViewer.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtConcurrent>

namespace {

constexpr double radius = 10;

}  // namespace

ScreenshotTile::ScreenshotTile(ScreenshotSource source, QString name, int side, std::function<void()> remove,
                               std::function<void()> extractText, QWidget* parent)
    : QAbstractButton(parent), m_source(std::move(source)), m_name(std::move(name)), m_side(side),
      m_remove(std::move(remove)), m_extractText(std::move(extractText))
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("预览图片 ") + m_name);
    setToolTip(plaintext::toolTip(QStringLiteral("点击放大查看 ") + m_name));
    connect(this, &QAbstractButton::clicked, this, &ScreenshotTile::openViewer);
    if (m_remove) {
        m_removeButton = new QToolButton(this);
        m_removeButton->setText(QStringLiteral("✕"));
        m_removeButton->setAccessibleName(QStringLiteral("移除图片"));
        m_removeButton->setFixedSize(20, 20);
        // Leaves 4 pixels to the right edge: with a side of 64 the button spans x 40 to 60.
        m_removeButton->move(side - 24, 4);
        m_removeButton->setStyleSheet(QStringLiteral(
            "QToolButton { border: none; border-radius: 10px; background: rgba(255,255,255,0.78); font-weight: bold; "
            "font-size: 10px; }"));
        m_removeButton->hide();
        connect(m_removeButton, &QToolButton::clicked, this, [this] { m_remove(); });
    }
}

QImage ScreenshotTile::pixels() const
{
    if (const auto* draft = std::get_if<PreparedChatImage>(&m_source.value))
        return draft->thumbnail;
    return m_savedThumbnail;
}

void ScreenshotTile::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // m_loading stays set once a decode has begun, so hiding and showing the tile again neither
    // starts a second one nor retries a failure.
    if (m_source.isDraft() || m_loading || !m_savedThumbnail.isNull() || m_unavailable)
        return;
    m_loading = true;
    m_watcher = new QFutureWatcher<QImage>(this);  // goes with the tile: a late result is dropped
    connect(m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        m_savedThumbnail = m_watcher->result();
        m_unavailable = m_savedThumbnail.isNull();
        update();
    });
    // The worker gets its own copy of the source, since the tile may be deleted while the decode
    // runs.
    const ScreenshotSource source = m_source;
    m_watcher->setFuture(QtConcurrent::run([source] { return source.decode(320); }));
}

void ScreenshotTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, m_side, m_side);
    QPainterPath shape;
    shape.addRoundedRect(square, radius, radius);
    painter.setClipPath(shape);
    painter.fillRect(square, palette().color(QPalette::Button));
    const QImage image = pixels();
    if (!image.isNull()) {
        // Fill the square, cropping the longer side.
        const QSize scaled = image.size().scaled(m_side, m_side, Qt::KeepAspectRatioByExpanding);
        // The offsets are negative on the cropped side: 320x240 on a side of 60 scales to 80x60
        // and starts at x -10, and the clip cuts 10 pixels at each end.
        const QRectF target((m_side - scaled.width()) / 2.0, (m_side - scaled.height()) / 2.0, scaled.width(), scaled.height());
        painter.drawImage(target, image);
    } else {
        QFont caption = font();
        // A font sized in pixels reports a point size of -1; the floor of 7 covers that as well as
        // very small fonts.
        caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 2));
        painter.setFont(caption);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(square, Qt::AlignCenter | Qt::TextWordWrap, m_unavailable ? QStringLiteral("图片不可用") : QStringLiteral("◌"));
    }
    // The outline is drawn without the clip, which would otherwise shave its rounded edge. The
    // half-pixel inset below puts the 1-pixel pen wholly inside the widget.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, int(0.11 * 255)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void ScreenshotTile::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (m_removeButton)
        m_removeButton->show();
}

void ScreenshotTile::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (m_removeButton)
        m_removeButton->hide();
}

QStringList ScreenshotTile::menuTitles() const
{
    QStringList titles{QStringLiteral("预览图片")};
    if (m_extractText)
        titles.append(QStringLiteral("仅发送图中文字"));
    if (m_remove)
        titles.append(QStringLiteral("移除附件"));
    return titles;
}

void ScreenshotTile::runMenu(const QString& title)
{
    // These titles must match menuTitles() exactly, as the text is the only link between an entry
    // and its action. An unknown title does nothing.
    if (title == u"预览图片")
        openViewer();
    else if (title == u"仅发送图中文字" && m_extractText)
        m_extractText();
    else if (title == u"移除附件" && m_remove)
        m_remove();
}

void ScreenshotTile::contextMenuEvent(QContextMenuEvent* event)
{
    // A popup, not a nested loop: the strip may rebuild (and delete this tile) while the menu is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& title : menuTitles())
        menu->addAction(title);
    connect(menu, &QMenu::triggered, this, [this](QAction* chosen) {
        const QString title = chosen->text();
        // Queued, so the action runs after the menu has finished its signal: an action that
        // deletes the tile would otherwise delete the menu, its child, in the middle of it. If the
        // tile goes first, the pending call is dropped.
        QMetaObject::invokeMethod(this, [this, title] { runMenu(title); }, Qt::QueuedConnection);
    });
    menu->popup(event->globalPos());
}

void ScreenshotTile::openViewer()
{
    // The pointer clears itself when the closed viewer is deleted, so a tile has one viewer at a
    // time and can open a new one later.
    if (m_viewer)
        return;
    m_viewer = new ScreenshotViewer(m_source, m_name, m_extractText, window());
    m_viewer->setAttribute(Qt::WA_DeleteOnClose);
    m_viewer->open();
}
