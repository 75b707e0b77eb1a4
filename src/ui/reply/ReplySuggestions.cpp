#include "ui/reply/ReplySuggestions.h"
#include "ui/kit/PlainText.h"

#include "ui/kit/ButtonText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

ReplySuggestions::ReplySuggestions(const ParsedReplyElicitations& parsed, Action select, Action fillDraft,
                                   const ReplyAppearance& look, QWidget* parent)
    : QWidget(parent), m_select(std::move(select)), m_fillDraft(std::move(fillDraft))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    if (parsed.title) {
        auto* title = plaintext::label(*parsed.title);
        title->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(look.skin.muted.name()));
        column->addWidget(title);
    }
    auto* holder = new QWidget;
    m_pills = new QBoxLayout(QBoxLayout::LeftToRight, holder);
    m_pills->setContentsMargins(0, 0, 0, 0);
    m_pills->setSpacing(6);
    const QColor fill = look.skin.isClassic() ? QColor(Qt::white) : look.skin.surface;
    for (qsizetype i = 0; i < parsed.items.size() && i < 4; ++i) {
        const ReplyElicitation item = parsed.items[i];
        auto* chip = new QPushButton(buttontext::literal(QStringLiteral("↳ ") + item.label));
        chip->setObjectName(QStringLiteral("ReplySuggestion"));
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolTip(plaintext::toolTip(item.query));
        chip->setStyleSheet(QStringLiteral("QPushButton{font-size:12.5px;color:%1;background:%2;border:1px solid %3;"
                                           "border-radius:14px;padding:6px 11px;text-align:left;}")
                                .arg(look.skin.text.name(), fill.name(), look.skin.line.name()));
        connect(chip, &QPushButton::clicked, this, [this, query = item.query] { choose(query); });
        m_pills->addWidget(chip, 0, Qt::AlignLeft);
        m_chips.append(chip);
    }
    m_pills->addStretch(1);
    column->addWidget(holder);
}

bool ReplySuggestions::maySend(const QString& query)
{
    return !query.trimmed().startsWith(u'/');
}

void ReplySuggestions::choose(const QString& query)
{
    if (!maySend(query)) {
        if (m_fillDraft)
            m_fillDraft(query);
        return;
    }
    if (m_select)
        m_select(query);
}

void ReplySuggestions::resizeEvent(QResizeEvent* event)
{
    // One row when the chips fit at their natural width, else one column.
    int needed = 0;
    for (auto* chip : m_chips)
        needed += chip->sizeHint().width() + m_pills->spacing();
    const auto direction = needed <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_pills->direction() != direction)
        m_pills->setDirection(direction);
    QWidget::resizeEvent(event);
}
