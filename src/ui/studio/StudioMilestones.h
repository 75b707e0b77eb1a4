#pragma once

#include "studio/StudioMilestonePhases.h"
#include "ui/kit/SkinPalette.h"

#include <QWidget>

class QLabel;

// The milestone strip of a coding turn: one label per phase on one line, or
// flowing into a grid of cells at least 120 points wide when the line does
// not fit. Empty (and taking no space) when the turn has no phases.
class StudioMilestones : public QWidget {
    Q_OBJECT

public:
    // What the strip is drawn from; the skin is not part of it.
    struct Inputs {
        QList<ChatOperation> rows;
        std::optional<QUrl> directory;
        std::optional<StudioVerification> manual;
        bool operator==(const Inputs&) const = default;
    };

    StudioMilestones(Inputs inputs, SkinPalette ink, QWidget* parent = nullptr);

    // Rebuilds only when the inputs compare unequal; true when it did.
    bool setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    const QList<StudioMilestonePhase>& phases() const { return m_phases; }
    QList<QWidget*> labels() const { return m_labels; }
    // Laid out as one line at the current width (false: as a grid).
    bool inLine() const { return m_inLine; }
    int lineWidth() const;

    static QString stateSymbol(StudioMilestonePhase::State state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Places the labels for this width; returns the height taken.
    int arrange(int width, bool apply);

    Inputs m_inputs;
    SkinPalette m_ink;
    QList<StudioMilestonePhase> m_phases;
    QList<QWidget*> m_labels;
    bool m_inLine = true;
};
