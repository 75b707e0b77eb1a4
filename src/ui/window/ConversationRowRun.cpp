/*
 * Stands in for a long list of rows inside a layout: the size hints claim count times row height,
 * so the full height is there before a row widget exists. The layout calls setGeometry, which
 * stores the rectangle, moves the rows already made and calls m_placed; fill then makes the
 * missing rows that meet a window. m_rows runs parallel to m_conversations and holds nullptr where
 * no row is made yet.
 */
#include "ui/window/ConversationRowRun.h"

#include <QLayout>
#include <QWidget>

// m_rows takes its length from the member, not from the moved-from parameter, which relies on
// m_conversations being declared first.
ConversationRowRun::ConversationRowRun(QList<Conversation> conversations, int rowHeight, QWidget* owner,
                                       MakeRow makeRow, std::function<void()> placed)
    : m_conversations(std::move(conversations)), m_rows(m_conversations.size(), nullptr), m_rowHeight(rowHeight),
      m_owner(owner), m_makeRow(std::move(makeRow)), m_placed(std::move(placed))
{
}

QSize ConversationRowRun::sizeHint() const
{
    return {0, int(m_conversations.size()) * m_rowHeight};
}

QSize ConversationRowRun::minimumSize() const
{
    return sizeHint();
}

QSize ConversationRowRun::maximumSize() const
{
    return {QWIDGETSIZE_MAX, sizeHint().height()};
}

QRect ConversationRowRun::rowRect(qsizetype index) const
{
    return {m_geometry.x(), m_geometry.y() + int(index) * m_rowHeight, m_geometry.width(), m_rowHeight};
}

void ConversationRowRun::setGeometry(const QRect& rect)
{
    m_geometry = rect;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i))
            m_rows.at(i)->setGeometry(rowRect(i));
    if (m_placed)
        m_placed();
}

QWidget* ConversationRowRun::successorOf(qsizetype index) const
{
    for (qsizetype i = index + 1; i < m_rows.size(); ++i)
        if (m_rows.at(i))
            return m_rows.at(i);
    // The first widget after the run in the owner's layout.
    QLayout* layout = m_owner->layout();
    const int at = layout ? layout->indexOf(const_cast<ConversationRowRun*>(this)) : -1;
    if (at < 0)
        return nullptr;
    for (int i = at + 1; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget())
            return widget;
    return nullptr;
}

void ConversationRowRun::fill(const QRect& window)
{
    if (!m_geometry.isValid() || !window.intersects(m_geometry))
        return;
    // Integer division finds the row under each edge: with rows 30 high and a run at y 100, a
    // window from 190 to 250 gives rows 3 to 5. The clamps cover a window that reaches past either
    // end.
    const auto first = qsizetype(std::max(0, (window.top() - m_geometry.y()) / m_rowHeight));
    const auto last = std::min(m_rows.size() - 1, qsizetype((window.bottom() - m_geometry.y()) / m_rowHeight));
    for (qsizetype i = first; i <= last; ++i) {
        if (m_rows.at(i))
            continue;
        QWidget* row = m_makeRow(m_conversations.at(i), m_owner);
        m_rows[i] = row;
        // Made rows keep the visual order among the owner's children, for the accessibility tree.
        if (QWidget* next = successorOf(i))
            row->stackUnder(next);
        row->setGeometry(rowRect(i));
        row->show();
    }
}
