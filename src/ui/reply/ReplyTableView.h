#pragma once

#include "ui/reply/ReplyAppearance.h"
#include "ui/reply/ReplyBlock.h"

#include <QScrollArea>

// A pipe table of a reply in a measured grid that scrolls sideways.
class ReplyTableView : public QScrollArea {
    Q_OBJECT

public:
    ReplyTableView(const ReplyTable& table, const ReplyAppearance& look, QWidget* parent = nullptr);

    // Each column 52 to 280 points: the widest unwrapped cell plus 20.
    static QList<int> columnWidths(const ReplyTable& table);
    const QList<int>& widths() const { return m_widths; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QList<int> m_widths;
};
