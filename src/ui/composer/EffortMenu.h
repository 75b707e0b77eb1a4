#pragma once

#include "provider/ReasoningPreferences.h"
#include "ui/window/SkinPalette.h"

#include <QAbstractButton>
#include <QFrame>
#include <functional>
#include <optional>

// The floating menu of reasoning levels: automatic, low, high and maximum
// (medium is not offered). Levels the model does not support are disabled.
// Up and Down move the highlight through the supported levels, wrapping;
// Return picks the highlighted one (or closes), Escape closes.
class EffortMenu : public QFrame {
    Q_OBJECT

public:
    struct Actions {
        std::function<bool(ReasoningEffort)> supports;
        std::function<void(ReasoningEffort)> select;
        std::function<void()> close;
    };

    EffortMenu(ReasoningEffort current, Actions actions, SkinPalette ink, QWidget* parent = nullptr);

    static QList<ReasoningEffort> offered();
    static QString description(ReasoningEffort effort);
    static QString shortTitle(ReasoningEffort effort) { return reasoningeffort::label(effort); }

    const std::optional<ReasoningEffort>& highlighted() const { return m_highlighted; }
    void move(int step);
    void hover(ReasoningEffort effort, bool entered);
    QList<QAbstractButton*> rows() const { return m_rows; }
    // Width min(window - 16, 247), height min(max(top - 12, 48), 232), its bottom
    // 5 above the button, its left on the button's, kept 8 inside the window.
    void placeAbove(const QRect& anchor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool supported(ReasoningEffort effort) const { return !m_actions.supports || m_actions.supports(effort); }
    void restyle();

    ReasoningEffort m_current;
    Actions m_actions;
    SkinPalette m_ink;
    std::optional<ReasoningEffort> m_highlighted;
    QList<QAbstractButton*> m_rows;
};
