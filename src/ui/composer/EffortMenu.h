#pragma once

#include "provider/ReasoningPreferences.h"
#include "ui/composer/ChoiceMenu.h"

// The floating menu of reasoning levels: automatic, low, high and maximum
// (medium is not offered). Levels the model does not support are disabled.
// Up and Down move the highlight through the supported levels, wrapping;
// Return picks the highlighted one (or closes), Escape closes.
class EffortMenu : public ChoiceMenu {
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

    std::optional<ReasoningEffort> highlighted() const;
    void move(int step) { ChoiceMenu::step(step); }
    void hover(ReasoningEffort effort, bool entered) { hoverIndex(int(offered().indexOf(effort)), entered); }
    // Width min(window - 16, 247), height min(max(top - 12, 48), 232), its bottom
    // 5 above the button, its left on the button's, kept 8 inside the window.
    void placeAbove(const QRect& anchor);
};
