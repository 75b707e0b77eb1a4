#include "ui/composer/ComposerAccessMenu.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One mode: title over description, a tick for the current one.
class AccessRow : public QAbstractButton {
public:
    AccessRow(Access access, bool current, const SkinPalette& ink, QWidget* parent)
        : QAbstractButton(parent), m_access(access), m_current(current), m_ink(ink)
    {
        setText(accessRawValue(access));
        setAccessibleName(accessRawValue(access));
        setFixedHeight(43);
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        if (current)
            setAccessibleDescription(QStringLiteral("已选中"));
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
        QFont title = font();
        title.setPixelSize(13);
        title.setWeight(QFont::Medium);
        painter.setFont(title);
        painter.setPen(m_ink.text);
        painter.drawText(QRect(9, 5, width() - 40, 18), Qt::AlignLeft | Qt::AlignVCenter, text());
        QFont detail = font();
        detail.setPixelSize(11);
        painter.setFont(detail);
        painter.setPen(m_ink.muted);
        painter.drawText(QRect(9, 23, width() - 40, 15), Qt::AlignLeft | Qt::AlignVCenter,
                         ComposerAccessMenu::description(m_access));
        if (m_current) {
            QFont tick = font();
            tick.setPixelSize(12);
            tick.setWeight(QFont::DemiBold);
            painter.setFont(tick);
            painter.setPen(m_ink.text);
            painter.drawText(QRect(width() - 28, 0, 19, height()), Qt::AlignCenter, QStringLiteral("✓"));
        }
    }

private:
    Access m_access;
    bool m_current;
    SkinPalette m_ink;
    bool m_highlighted = false;
};

}  // namespace

ComposerAccessMenu::ComposerAccessMenu(Access current, Actions actions, SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_current(current), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("ComposerAccessMenu"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    auto* header = new QLabel(QStringLiteral("本机与浏览器执行权限"), this);
    QFont headerFont = header->font();
    headerFont.setPixelSize(12);
    headerFont.setWeight(QFont::Medium);
    header->setFont(headerFont);
    header->setFixedHeight(26);
    header->setContentsMargins(9, 0, 9, 0);
    header->setStyleSheet(QStringLiteral("color: %1;").arg(m_ink.muted.name(QColor::HexArgb)));
    column->addWidget(header);
    for (Access access : modes()) {
        auto* row = new AccessRow(access, access == current, m_ink, this);
        row->setObjectName(QStringLiteral("AccessRow-") + accessRawValue(access));
        row->hoverReport = [this, access](bool entered) { hover(access, entered); };
        connect(row, &QAbstractButton::clicked, this, [this, access] {
            if (m_actions.select)
                m_actions.select(access);
        });
        m_rows.append(row);
        column->addWidget(row);
    }
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; margin: 0 6px;").arg(m_ink.line.name(QColor::HexArgb)));
    column->addWidget(divider);
    auto* settings = new QPushButton(QStringLiteral("系统权限与更多设置…"), this);
    settings->setObjectName(QStringLiteral("AccessSettings"));
    settings->setFlat(true);
    settings->setMinimumHeight(27);
    settings->setCursor(Qt::PointingHandCursor);
    settings->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 0 9px; border: none; }")
                                .arg(m_ink.muted.name(QColor::HexArgb)));
    connect(settings, &QPushButton::clicked, this, [this] {
        if (m_actions.settings)
            m_actions.settings();
    });
    m_settings = settings;
    column->addWidget(settings);
}

QString ComposerAccessMenu::description(Access access)
{
    switch (access) {
    case Access::ask:
        return QStringLiteral("每次写入或执行前先询问");
    case Access::scoped:
        return QStringLiteral("工作目录内自动放行");
    case Access::full:
        return QStringLiteral("直接调用已获授权的工具");
    }
    return {};
}

void ComposerAccessMenu::hover(Access access, bool entered)
{
    if (entered)
        m_hovered = access;
    else if (m_hovered == access)
        m_hovered.reset();
    restyle();
}

void ComposerAccessMenu::restyle()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        static_cast<AccessRow*>(m_rows[i])->setHighlighted(m_hovered == modes()[i]);
}

void ComposerAccessMenu::placeAbove(const QRect& anchor)
{
    const int windowWidth = parentWidget() ? parentWidget()->width() : 400;
    const int width = std::min(238, windowWidth - 16);
    const int height = sizeHint().height();
    int x = anchor.right() + 1 - width;
    x = std::min(std::max(x, 8), windowWidth - 8 - width);
    const int y = std::max(anchor.top() - 5 - height, 1);
    setGeometry(x, y, width, height);
}

void ComposerAccessMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_actions.close)
            m_actions.close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ComposerAccessMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 14, 14);
    painter.fillPath(path, m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface);
    painter.setPen(QPen(m_ink.line, 0.7));
    painter.drawPath(path);
}

void ComposerAccessMenu::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    setFocus(Qt::PopupFocusReason);
}
