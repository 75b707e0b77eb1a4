#pragma once

#include <QWidget>

// The first of two arrangements whose natural width fits the width given:
// the wide one when it fits, else the narrow one. Only the narrow one bounds
// how small the choice may get.
class StudioFitChoice : public QWidget {
    Q_OBJECT

public:
    StudioFitChoice(QWidget* wide, QWidget* narrow, QWidget* parent = nullptr);

    bool showsWide() const { return m_showsWide; }
    QWidget* wide() const { return m_wide; }
    QWidget* narrow() const { return m_narrow; }
    QWidget* shown() const { return m_showsWide ? m_wide : m_narrow; }
    bool fits(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();

    QWidget* m_wide;
    QWidget* m_narrow;
    bool m_showsWide = true;
};
