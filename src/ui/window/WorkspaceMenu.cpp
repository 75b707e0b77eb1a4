/*
 * Turns a fixed list of areas into a menu button in two steps: workspaceMenuItems keeps the areas
 * whose module the view has registered, and makeWorkspaceMenu builds a button from such a list.
 * Choosing an entry opens its area in the view.
 */
#include "ui/window/WorkspaceMenu.h"

#include "ui/window/DesktopView.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ModuleRegistry.h"

#include <QMenu>

WorkspaceMenuItems workspaceMenuItems(const DesktopView& view)
{
    // The order here is the order in the menu, since filtering keeps it.
    const WorkspaceMenuItems all{
        {QStringLiteral("角色"), Area::roles},        {QStringLiteral("技能与插件"), Area::customize},
        {QStringLiteral("项目"), Area::projects},     {QStringLiteral("代码审查"), Area::review},
        {QStringLiteral("定时任务"), Area::schedules}, {QStringLiteral("资料空间"), Area::files},
        {QStringLiteral("应用皮肤"), Area::skins},
    };
    WorkspaceMenuItems items;
    for (const auto& item : all)
        if (view.modules().has(item.second))
            items.append(item);
    return items;
}

QToolButton* makeWorkspaceMenu(DesktopView& view, const WorkspaceMenuItems& items, QWidget* parent)
{
    if (items.isEmpty())
        return nullptr;
    QToolButton* button =
        makeIconButton(QStringLiteral("square.grid.2x2"), QStringLiteral("工作区"), view.ink().muted, parent, 14,
                       QSize(28, 28));
    button->setObjectName(QStringLiteral("WorkspaceMenu"));
    auto* menu = new QMenu(button);
    for (const auto& [title, area] : items) {
        // Copied into a variable of its own, as the handler runs long after the loop.
        const Area target = area;
        QObject::connect(menu->addAction(title), &QAction::triggered, &view, [&view, target] {
            // The selection is set back to the catalogue before the area opens, so it does not
            // open on an earlier choice.
            if (target == Area::customize)
                view.setCustomization(CustomizationSelection{CustomizationSelection::Kind::catalog, {}});
            view.openArea(target);
        }, Qt::QueuedConnection);
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}
