#pragma once

#include "provider/ModelChoice.h"
#include "studio/records/StudioCollaboration.h"
#include "ui/kit/SkinPalette.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class StudioRings;

// The composer's capsule that shows the conversation's collaboration mode
// (symbol, vendor seals, name) and opens or closes the collaboration panel.
// It keeps no state: the host rebuilds it with setInputs().
class StudioModeTrigger : public QAbstractButton {
    Q_OBJECT

public:
    struct Inputs {
        StudioCollaborationMode mode = StudioCollaborationMode::single;
        std::optional<ModelChoice> creator;
        std::optional<ModelChoice> partner;
        bool compact = false;
        bool selected = false;
        bool operator==(const Inputs&) const = default;
    };

    StudioModeTrigger(std::function<void()> action, SkinPalette ink, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs, const SkinPalette& ink);
    const Inputs& inputs() const { return m_inputs; }

    // "双稿本次" for a dual draft, else the mode's label.
    static QString shownText(StudioCollaborationMode mode);
    // The trigger's bounds in its window's coordinates.
    QRect anchor() const;

    QLabel* symbolLabel() const { return m_symbol; }
    StudioRings* rings() const { return m_rings; }
    QLabel* textLabel() const { return m_text; }
    int horizontalPadding() const;
    QColor fill() const;
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void anchorChanged(const QRect& anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    std::function<void()> m_action;
    SkinPalette m_ink;
    Inputs m_inputs;
    QHBoxLayout* m_row;
    QLabel* m_symbol = nullptr;
    StudioRings* m_rings = nullptr;
    QLabel* m_text = nullptr;
};
