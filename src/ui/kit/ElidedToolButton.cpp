/*
 * Keeps the whole title in m_title and in the button's text, and cuts it only while painting.
 * Because the base size hint still measures the whole title, chrome() can derive from it the width
 * left for text.
 */
#include "ui/kit/ElidedToolButton.h"

#include "base/Text.h"
#include "ui/kit/ButtonText.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

ElidedToolButton::ElidedToolButton(QWidget* parent) : QToolButton(parent)
{
    // A tool button keeps its whole width unless its policy lets it shrink.
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed, QSizePolicy::ToolButton));
}

void ElidedToolButton::setTitle(const QString& title)
{
    m_title = title;
    setText(buttontext::literal(title));
}

int ElidedToolButton::chrome() const
{
    // For example, a hint of 120 with a title 90 wide gives 30, so a button 100 wide has 70 for
    // its title.
    return std::max(0, QToolButton::sizeHint().width() - fontMetrics().horizontalAdvance(m_title));
}

QString ElidedToolButton::shownTitle() const
{
    return fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(1, width() - chrome()));
}

QSize ElidedToolButton::minimumSizeHint() const
{
    const QSize whole = QToolButton::minimumSizeHint();
    // Two graphemes and an ellipsis stay readable; the smaller of this and the base minimum is
    // taken below, so a short title never asks for extra room.
    const int least = chrome() + fontMetrics().horizontalAdvance(text::graphemePrefix(m_title, 2) + QStringLiteral("…"));
    return {std::min(whole.width(), least), whole.height()};
}

void ElidedToolButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = buttontext::literal(shownTitle());
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
