/*
 * Paints the account button straight from the selection and the monitor, without keeping copies of
 * their texts. A change in either one calls refresh, which renews the tooltip and schedules a
 * repaint; paintEvent then asks title, subtitle and balance for the current values. The expanded
 * flag is fixed at construction and decides both the size and whether anything but the mark is
 * drawn.
 */
#include "ui/settings/AccountRailTrigger.h"
#include "ui/kit/PlainText.h"

#include "provider/ModelNaming.h"
#include "provider/ModelSelection.h"
#include "ui/settings/RelayQuotaMonitor.h"
#include "ui/kit/TamselMark.h"

#include <QFontDatabase>
#include <QPainter>

AccountRailTrigger::AccountRailTrigger(ModelSelection& selection, RelayQuotaMonitor& monitor, bool expanded, SkinPalette ink,
                                       QWidget* parent)
    : QAbstractButton(parent), m_selection(selection), m_monitor(monitor), m_expanded(expanded), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("RailAccountQuota"));
    setAccessibleName(QStringLiteral("RailAccountQuota"));
    setCursor(Qt::PointingHandCursor);
    connect(&m_selection, &ModelSelection::changed, this, &AccountRailTrigger::refresh);
    connect(&m_monitor, &RelayQuotaMonitor::readingChanged, this, &AccountRailTrigger::refresh);
    refresh();
}

QString AccountRailTrigger::title() const
{
    const auto& choice = m_selection.choice();
    return choice ? modelnaming::displayName(*choice) : QStringLiteral("配置模型");
}

QString AccountRailTrigger::subtitle() const
{
    const auto& choice = m_selection.choice();
    return choice ? choice->connection.name : QStringLiteral("点击配置模型与接口");
}

// The monitor is asked for the amount of the chosen connection, so a reading taken for another one
// can be told apart. Without a choice the question goes out with an empty optional.
QString AccountRailTrigger::balance() const
{
    if (!m_expanded)
        return {};
    const auto& choice = m_selection.choice();
    std::optional<APIConnection> connection;
    if (choice)
        connection = choice->connection;
    return m_monitor.amount(connection).value_or(QString());
}

QSize AccountRailTrigger::sizeHint() const
{
    return m_expanded ? QSize(180, 40) : QSize(32, 32);
}

void AccountRailTrigger::refresh()
{
    const auto& choice = m_selection.choice();
    setToolTip(plaintext::toolTip(choice ? modelnaming::displayName(*choice) : QStringLiteral("点击配置模型与接口")));
    update();
}

void AccountRailTrigger::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse())
        painter.fillRect(rect(), SkinPalette::withAlpha(m_ink.selected, 0.5));
    const int mark = 24;
    // The mark is centred vertically: at height 40 it starts at 8. In the collapsed 32 by 32 form
    // it starts at 4, which with the fixed left offset of 4 centres it both ways.
    const qreal top = (height() - mark) / 2.0;
    TamselMark::paint(painter, QRectF(4, top, mark, mark));
    if (!m_expanded)
        return;
    const QString amount = balance();
    QFont amountFont = font();
    amountFont.setPixelSize(11);
    amountFont.setStyleHint(QFont::Monospace);
    // The extra 8 pixels become the gap between the names and the right-aligned amount.
    const int amountWidth = amount.isEmpty() ? 0 : QFontMetrics(amountFont).horizontalAdvance(amount) + 8;
    // At width 180 the names start at 36 and get 140 pixels without an amount; an amount 50 pixels
    // wide takes 58 and leaves them 82.
    const QRectF textBox(4 + mark + 8, 0, width() - (4 + mark + 8) - amountWidth - 4, height());
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Medium);
    QFont subFont = font();
    subFont.setPixelSize(11);
    painter.setFont(titleFont);
    painter.setPen(m_ink.text);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subMetrics(subFont);
    // Both lines are centred as one block with 2 pixels between them, using real font heights.
    const qreal block = titleMetrics.height() + 2 + subMetrics.height();
    const qreal y = (height() - block) / 2;
    painter.drawText(QRectF(textBox.left(), y, textBox.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(), Qt::ElideRight, int(textBox.width())));
    painter.setFont(subFont);
    painter.setPen(m_ink.muted);
    painter.drawText(QRectF(textBox.left(), y + titleMetrics.height() + 2, textBox.width(), subMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(subtitle(), Qt::ElideRight, int(textBox.width())));
    if (!amount.isEmpty()) {
        painter.setFont(amountFont);
        painter.setPen(m_ink.text);
        painter.drawText(QRectF(width() - amountWidth - 4, 0, amountWidth, height()), Qt::AlignRight | Qt::AlignVCenter, amount);
    }
}
