#pragma once

#include "ui/kit/SkinPalette.h"

#include <QFrame>
#include <QVBoxLayout>

// The rounded card of the settings pages: rows stacked without spacing, a
// hairline border in the skin's line colour.
class SettingsIsland : public QFrame {
    Q_OBJECT
public:
    SettingsIsland(qreal radius, bool tray, SkinPalette ink, QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return m_rows; }
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    bool m_tray;
    SkinPalette m_ink;
    QVBoxLayout* m_rows;
};

// The hairline divider between two rows of an island.
class IslandRule : public QWidget {
    Q_OBJECT
public:
    explicit IslandRule(SkinPalette ink, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SkinPalette m_ink;
};
