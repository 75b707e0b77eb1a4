/*
 * Builds a capsule from a symbol label, a title label and an optional remove button, and paints
 * the tinted background behind them. The full title stays in m_title, while the label holds only
 * what fits, cut again by layoutTitle() on each resize. sizeHint() measures the full title, so a
 * squeezed pill still asks for the width it needs. The ink is picked once, in the constructor.
 */
#include "ui/studio/StudioContextPill.h"
#include "ui/kit/PlainText.h"

#include "ui/kit/Icons.h"
#include "ui/reply/ReplyTextLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr int kHeight = 25;
const QColor kOrange(255, 149, 0);

// Judges by the window background rather than a theme flag: a grey of 32 out of 255 has lightness
// 0.13 and counts as dark, white has 1.0 and does not.
bool darkAppearance(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace

QColor StudioContextPill::ink(bool dark)
{
    return dark ? QColor(0xF9, 0xCC, 0x8E) : QColor(0x88, 0x47, 0x0F);
}

QString StudioContextPill::glyph(const QString& symbol)
{
    if (symbol == QStringLiteral("chevron.left.forwardslash.chevron.right"))
        return QStringLiteral("</>");
    if (symbol == QStringLiteral("rectangle.split.2x1"))
        return QStringLiteral("◫");
    if (symbol == QStringLiteral("square.stack"))
        return QStringLiteral("❐");
    if (symbol == QStringLiteral("arrow.triangle.branch"))
        return QStringLiteral("⑂");
    if (symbol == QStringLiteral("terminal"))
        return QStringLiteral(">_");
    // Unlisted symbols still get a mark, so the symbol label is not left blank.
    return QStringLiteral("•");
}

StudioContextPill::StudioContextPill(const QString& title, const QString& symbol, std::function<void()> remove,
                                     QWidget* parent)
    : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("StudioContextPill"));
    setToolTip(plaintext::toolTip(title));
    setFixedHeight(kHeight);
    const QColor colour = ink(darkAppearance(this));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, remove ? 5 : 9, 0);
    row->setSpacing(5);

    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("PillSymbol"));
    if (icons::exists(symbol))
        m_symbol->setPixmap(icons::pixmap(symbol, 11, colour, devicePixelRatioF()));
    else
        m_symbol->setText(glyph(symbol));
    m_symbol->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(colour.name()));
    row->addWidget(m_symbol);

    m_text = plaintext::label(QString(), this);
    m_text->setObjectName(QStringLiteral("PillTitle"));
    QFont font = ReplyTextLayout::codeFont(12);
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    // An explicit minimum overrides the label's own, which would be the width of its text and
    // would stop the layout from shrinking it.
    m_text->setMinimumWidth(16);
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_text, 1);

    if (remove) {
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("PillRemove"));
        m_remove->setAutoRaise(true);
        m_remove->setFixedSize(15, 20);
        m_remove->setAccessibleName(QStringLiteral("移除「") + title + QStringLiteral("」"));
        m_remove->setToolTip(m_remove->accessibleName());
        if (icons::exists(QStringLiteral("xmark")))
            m_remove->setIcon(QIcon(icons::pixmap(QStringLiteral("xmark"), 9, colour, devicePixelRatioF())));
        else
            m_remove->setText(QStringLiteral("✕"));
        m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; "
                                               "font-size: 9px; font-weight: 600; }")
                                    .arg(colour.name()));
        // This move is the last use of remove; the margin and the branch above test it and must
        // stay before it.
        connect(m_remove, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
        row->addWidget(m_remove);
    }
    layoutTitle();
}

// With a symbol 11 wide, a title 80 wide and a remove button, the sum is 9 + 5 + 11 + 5 + 80 + 2 =
// 112, then 5 + 15 more for the button, giving 132.
QSize StudioContextPill::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    int width = margins.left() + margins.right() + m_symbol->sizeHint().width() + 5 +
                m_text->fontMetrics().horizontalAdvance(m_title) + 2;
    if (m_remove)
        width += 5 + m_remove->width();
    return {width, kHeight};
}

QSize StudioContextPill::minimumSizeHint() const
{
    return {60, kHeight};
}

void StudioContextPill::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTitle();
}

void StudioContextPill::layoutTitle()
{
    // The floor of 16 matches the label's minimum width set in the constructor.
    const int room = std::max(16, m_text->width());
    m_text->setText(m_text->fontMetrics().elidedText(m_title, Qt::ElideMiddle, room));
}

void StudioContextPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 0.7 pen width, so the outline is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor fill = kOrange;
    fill.setAlphaF(0.095);
    painter.fillPath(capsule, fill);
    QColor border = kOrange;
    border.setAlphaF(0.2);
    painter.setPen(QPen(border, 0.7));
    painter.drawPath(capsule);
}
