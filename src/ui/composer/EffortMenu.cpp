#include "ui/composer/EffortMenu.h"

namespace {

QList<ChoiceMenu::Choice> levels(const EffortMenu::Actions& actions)
{
    QList<ChoiceMenu::Choice> choices;
    for (ReasoningEffort effort : EffortMenu::offered()) {
        const bool supported = !actions.supports || actions.supports(effort);
        const QString detail = supported ? EffortMenu::description(effort) : QStringLiteral("当前模型不支持此等级");
        const QString name = effort == ReasoningEffort::automatic ? QStringLiteral("default")
                             : effort == ReasoningEffort::maximum ? QStringLiteral("highest")
                                                                  : reasoningeffort::rawValue(effort);
        choices.append({QStringLiteral("Reasoning-") + name, EffortMenu::shortTitle(effort), detail, detail, supported});
    }
    return choices;
}

std::optional<int> indexOf(ReasoningEffort effort)
{
    const qsizetype index = EffortMenu::offered().indexOf(effort);
    return index < 0 ? std::nullopt : std::optional<int>(int(index));
}

}  // namespace

EffortMenu::EffortMenu(ReasoningEffort current, Actions actions, SkinPalette ink, QWidget* parent)
    : ChoiceMenu(QStringLiteral("思考等级"), levels(actions), indexOf(current),
                 Look{.headingHeight = 27,
                      .spacing = 0,
                      .rowHeight = 48,
                      .titleTop = 7,
                      .detailTop = 26,
                      .accentCurrent = true,
                      .border = QColor(0, 0, 0, 31),
                      .arrowKeys = true},
                 ChoiceMenu::Actions{[select = actions.select](int index) {
                                         if (select)
                                             select(offered()[index]);
                                     },
                                     actions.close},
                 std::move(ink), parent)
{
    setObjectName(QStringLiteral("EffortMenu"));
    setAccessibleName(QStringLiteral("思考等级"));
}

QList<ReasoningEffort> EffortMenu::offered()
{
    return {ReasoningEffort::automatic, ReasoningEffort::low, ReasoningEffort::high, ReasoningEffort::maximum};
}

QString EffortMenu::description(ReasoningEffort effort)
{
    switch (effort) {
    case ReasoningEffort::automatic:
        return QStringLiteral("简单问题快答，复杂任务按需深入思考");
    case ReasoningEffort::low:
        return QStringLiteral("优先快速回复，适合简单问答");
    case ReasoningEffort::high:
        return QStringLiteral("适合代码修改和多步任务");
    case ReasoningEffort::maximum:
        return QStringLiteral("深入推理，耗时和费用可能更高");
    case ReasoningEffort::medium:
        break;
    }
    return {};
}

std::optional<ReasoningEffort> EffortMenu::highlighted() const
{
    const std::optional<int> index = highlightedIndex();
    return index ? std::optional<ReasoningEffort>(offered()[*index]) : std::nullopt;
}

void EffortMenu::placeAbove(const QRect& anchor)
{
    const int windowWidth = parentWidget() ? parentWidget()->width() : 400;
    const int width = std::min(windowWidth - 16, 247);
    const int height = std::min(std::max(anchor.top() - 12, 48), 232);
    const int x = std::min(windowWidth - width - 8, std::max(anchor.left(), 8));
    setGeometry(x, anchor.top() - height - 5, width, height);
}
