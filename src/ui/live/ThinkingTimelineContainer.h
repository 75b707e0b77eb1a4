#pragma once

#include "ui/reply/ThinkingInk.h"

#include <QFrame>

class QVBoxLayout;

// The panel of an opened trace: rows 6.5 points apart beside a thin rail.
class ThinkingTimelineContainer : public QFrame {
    Q_OBJECT

public:
    explicit ThinkingTimelineContainer(const ThinkingInk& ink, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    int rowCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThinkingInk m_ink;
    QVBoxLayout* m_rows;
};
