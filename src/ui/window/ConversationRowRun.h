#pragma once

#include "store/Conversation.h"

#include <QLayoutItem>

#include <functional>

// A run of conversation rows in one layout of the sidebar tree. It takes the
// whole run's height at once and makes a row only when the row comes near the
// viewport; a made row stays. Rows are children of the layout's widget, in the
// order they stand.
class ConversationRowRun : public QLayoutItem {
public:
    using MakeRow = std::function<QWidget*(const Conversation& conversation, QWidget* parent)>;
    ConversationRowRun(QList<Conversation> conversations, int rowHeight, QWidget* owner, MakeRow makeRow,
                       std::function<void()> placed);

    QWidget* owner() const { return m_owner; }
    qsizetype count() const { return m_conversations.size(); }
    // The row made for the conversation at index, or nullptr.
    QWidget* rowAt(qsizetype index) const { return m_rows.at(index); }
    // Makes the rows that meet window, given in the owner's coordinates.
    void fill(const QRect& window);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return m_conversations.isEmpty(); }
    QRect geometry() const override { return m_geometry; }
    void setGeometry(const QRect& rect) override;

private:
    QRect rowRect(qsizetype index) const;
    // The widget the row at index stands before in the owner's children.
    QWidget* successorOf(qsizetype index) const;

    QList<Conversation> m_conversations;
    QList<QWidget*> m_rows;
    int m_rowHeight;
    QWidget* m_owner;
    MakeRow m_makeRow;
    std::function<void()> m_placed;
    QRect m_geometry;
};
