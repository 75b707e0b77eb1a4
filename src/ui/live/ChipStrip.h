#pragma once

#include <QWidget>

// A row of chips that shows, from the first, only those whose whole width
// fits: the rest are hidden rather than squeezed over each other, and the row
// never widens what holds it. It asks for the width of all its chips, so they
// come back as it grows.
class ChipStrip : public QWidget {
    Q_OBJECT

public:
    explicit ChipStrip(QWidget* parent = nullptr);
    // Shows the chips that fit the width; call it after adding or removing chips.
    void fit();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> chips() const;
};
