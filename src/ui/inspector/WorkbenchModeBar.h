#pragma once

#include "ui/inspector/StudioMode.h"
#include "ui/kit/SkinPalette.h"

#include <QColor>
#include <QHash>
#include <QWidget>

class QAbstractButton;
class QLabel;

// The row of the workbench's three mode tiles, each with its badge: the
// count of shown files, "Git" for a repository, the newest verification's dot.
class WorkbenchModeBar : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        StudioMode mode = StudioMode::review;
        qsizetype files = 0;
        bool isGit = false;
        QColor dot;
        bool operator==(const Inputs&) const = default;
    };

    explicit WorkbenchModeBar(SkinPalette ink, QWidget* parent = nullptr);

    void apply(const Inputs& inputs);
    QAbstractButton* tile(StudioMode mode) const { return m_tiles.value(mode); }
    QLabel* badge(StudioMode mode) const { return m_badges.value(mode); }
    // Side padding of a tile: 10 from a bar width of 335, else 3.
    static int tilePadding(int barWidth) { return barWidth >= 335 ? 10 : 3; }

signals:
    void modeChosen(StudioMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void style();

    SkinPalette m_ink;
    Inputs m_inputs;
    QHash<StudioMode, QAbstractButton*> m_tiles;
    QHash<StudioMode, QLabel*> m_labels;
    QHash<StudioMode, QLabel*> m_badges;
};
