#include "ui/composer/EffortMenu.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

class EffortRow : public QAbstractButton {
public:
    EffortRow(ReasoningEffort effort, bool current, bool supported, const SkinPalette& ink, QWidget* parent)
        : QAbstractButton(parent), m_current(current), m_ink(ink)
    {
        setText(EffortMenu::shortTitle(effort));
        setAccessibleName(text());
        setAccessibleDescription(supported ? EffortMenu::description(effort)
                                           : QStringLiteral("当前模型不支持此等级"));
        setFixedHeight(48);
        setEnabled(supported);
        setCursor(Qt::PointingHandCursor);
    }
    void setHighlighted(bool on)
    {
        m_highlighted = on;
        update();
    }
    std::function<void(bool)> hoverReport;

protected:
    void enterEvent(QEnterEvent*) override { if (hoverReport) hoverReport(true); }
    void leaveEvent(QEvent*) override { if (hoverReport) hoverReport(false); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(path, m_ink.selected);
        }
        const QColor accent = palette().color(QPalette::Highlight);
        QFont title = font();
        title.setPixelSize(13);
        title.setWeight(m_current ? QFont::DemiBold : QFont::Medium);
        painter.setFont(title);
        painter.setPen(m_current ? accent : m_ink.text);
        painter.drawText(QRect(9, 7, width() - 40, 18), Qt::AlignLeft | Qt::AlignVCenter, text());
        QFont detail = font();
        detail.setPixelSize(11);
        painter.setFont(detail);
        painter.setPen(m_ink.muted);
        painter.drawText(QRect(9, 26, width() - 40, 15), Qt::AlignLeft | Qt::AlignVCenter, accessibleDescription());
        if (m_current) {
            painter.setPen(accent);
            painter.drawText(QRect(width() - 28, 0, 19, height()), Qt::AlignCenter, QStringLiteral("✓"));
        }
    }

private:
    bool m_current;
    SkinPalette m_ink;
    bool m_highlighted = false;
};

}  // namespace

EffortMenu::EffortMenu(ReasoningEffort current, Actions actions, SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_current(current), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("EffortMenu"));
    setAccessibleName(QStringLiteral("思考等级"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("思考等级"), this);
    QFont font = heading->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    heading->setFixedHeight(27);
    heading->setContentsMargins(9, 0, 9, 0);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(m_ink.muted.name(QColor::HexArgb)));
    column->addWidget(heading);
    for (ReasoningEffort effort : offered()) {
        auto* row = new EffortRow(effort, effort == current, supported(effort), m_ink, this);
        row->setObjectName(QStringLiteral("Reasoning-") + (effort == ReasoningEffort::automatic ? QStringLiteral("default")
                                                           : effort == ReasoningEffort::maximum
                                                               ? QStringLiteral("highest")
                                                               : reasoningeffort::rawValue(effort)));
        row->hoverReport = [this, effort](bool entered) { hover(effort, entered); };
        connect(row, &QAbstractButton::clicked, this, [this, effort] {
            if (m_actions.select)
                m_actions.select(effort);
        });
        m_rows.append(row);
        column->addWidget(row);
    }
}

QList<ReasoningEffort> EffortMenu::offered()
{
    return {ReasoningEffort::automatic, ReasoningEffort::low, ReasoningEffort::high, ReasoningEffort::maximum};
}

QString EffortMenu::description(ReasoningEffort effort)
{
    switch (effort) {
    case ReasoningEffort::automatic:
        return QStringLiteral("简单问题快答，复杂任务按需深入思考");
    case ReasoningEffort::low:
        return QStringLiteral("优先快速回复，适合简单问答");
    case ReasoningEffort::high:
        return QStringLiteral("适合代码修改和多步任务");
    case ReasoningEffort::maximum:
        return QStringLiteral("深入推理，耗时和费用可能更高");
    case ReasoningEffort::medium:
        break;
    }
    return {};
}

void EffortMenu::move(int step)
{
    QList<ReasoningEffort> levels;
    for (ReasoningEffort effort : offered())
        if (supported(effort))
            levels.append(effort);
    if (levels.isEmpty())
        return;
    const ReasoningEffort from = m_highlighted.value_or(m_current);
    const qsizetype found = levels.indexOf(from);
    const qsizetype index = found < 0 ? 0 : found;
    const qsizetype count = levels.size();
    m_highlighted = levels[((index + step) % count + count) % count];
    restyle();
}

void EffortMenu::hover(ReasoningEffort effort, bool entered)
{
    if (entered && supported(effort))
        m_highlighted = effort;
    else if (m_highlighted == effort)
        m_highlighted.reset();
    restyle();
}

void EffortMenu::restyle()
{
    const QList<ReasoningEffort> levels = offered();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        static_cast<EffortRow*>(m_rows[i])->setHighlighted(m_highlighted == levels[i]);
}

void EffortMenu::placeAbove(const QRect& anchor)
{
    const int windowWidth = parentWidget() ? parentWidget()->width() : 400;
    const int width = std::min(windowWidth - 16, 247);
    const int height = std::min(std::max(anchor.top() - 12, 48), 232);
    const int x = std::min(windowWidth - width - 8, std::max(anchor.left(), 8));
    setGeometry(x, anchor.top() - height - 5, width, height);
}

void EffortMenu::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_actions.close)
            m_actions.close();
        break;
    case Qt::Key_Up:
        move(-1);
        break;
    case Qt::Key_Down:
        move(+1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_highlighted && m_actions.select)
            m_actions.select(*m_highlighted);
        else if (m_actions.close)
            m_actions.close();
        break;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
}

void EffortMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 14, 14);
    painter.fillPath(path, m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface);
    painter.setPen(QPen(QColor(0, 0, 0, 31), 0.7));
    painter.drawPath(path);
}

void EffortMenu::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    setFocus(Qt::PopupFocusReason);
}
