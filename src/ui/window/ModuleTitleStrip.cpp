/*
 * Fills the title strip with buttons that match the view's state. rebuild() empties the row and
 * makes each button anew, so titles, colours and enabled states are as of the last rebuild. Clicks
 * call back into the view, which owns the state.
 */
#include "ui/window/ModuleTitleStrip.h"

#include "store/Workspace.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/IconButton.h"
#include "ui/window/TitleRow.h"
#include "ui/window/WorkspaceMenu.h"

#include <QHBoxLayout>

ModuleTitleStrip::ModuleTitleStrip(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("ModuleTitleStrip"));
    titlerow::setUp(*this);
    // Its buttons are made by the view's refresh, which rebuilds the strip
    // whenever it shows it: a window opening on a chat never shows it.
}

void ModuleTitleStrip::rebuild()
{
    // The cast relies on titlerow::setUp() having installed a horizontal layout in the
    // constructor.
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    titlerow::clear(*layout);
    DesktopView& view = m_view;
    const SkinPalette ink = view.ink();
    const bool sidebar = view.state().sidebarVisible;
    const bool daily = view.interfaceLayout() == InterfaceLayout::daily;
    const Area area = view.workspace().area();
    // A visible sidebar gives a margin of 10 and no gap, a hidden one no margin and a gap of 58.
    // The skins page in the daily layout gets the gap even with the sidebar, 10 + 58 = 68 in all.
    layout->setContentsMargins(sidebar ? 10 : 0, 0, 0, 0);
    if (!sidebar || (area == Area::skins && daily))
        layout->addSpacing(58);
    const QString sidebarTitle = sidebar ? QStringLiteral("收起侧栏") : QStringLiteral("展开侧栏");
    QToolButton* toggle = makeIconButton(QStringLiteral("sidebar.left"), sidebarTitle, ink.text, this);
    toggle->setObjectName(QStringLiteral("ModuleSidebarToggle"));
    connect(toggle, &QToolButton::clicked, this, [&view] { view.setSidebarVisible(!view.state().sidebarVisible); });
    layout->addWidget(toggle);
    if (daily) {
        QToolButton* back = makeIconButton(QStringLiteral("bubble.left"), QStringLiteral("返回对话"), ink.text, this);
        back->setObjectName(QStringLiteral("BackToChat"));
        // Queued so that the button's click handling ends before the area changes and a rebuild
        // can clear the button away.
        connect(back, &QToolButton::clicked, &view, [&view] { view.openArea(Area::chat); }, Qt::QueuedConnection);
        layout->addWidget(back);
        if (QToolButton* menu = makeWorkspaceMenu(view, workspaceMenuItems(view), this))
            layout->addWidget(menu);
    }
    if (area == Area::skins) {
        QToolButton* back = makeIconButton(QStringLiteral("chevron.left"), QStringLiteral("返回上一页"), ink.text, this);
        back->setObjectName(QStringLiteral("SkinsBack"));
        back->setEnabled(view.canNavigate(-1));
        connect(back, &QToolButton::clicked, &view, [&view] { view.navigate(-1); }, Qt::QueuedConnection);
        layout->addWidget(back);
    }
    layout->addStretch(1);
}
