#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "store/ConversationActions.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/window/ChatSidebar.h"
#include "ui/window/DesktopView.h"

#include <QFrame>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

using uitest::conversation;
using uitest::settle;

struct FootRow {
    const char* name;
    std::function<void(TamselApp&)> change;
    bool madeAnew;  // else the same menu and account button stay
};

void PrintTo(const FootRow& row, std::ostream* out) { *out << row.name; }

class SidebarFoot : public ::testing::TestWithParam<FootRow> {};

QToolButton* workspaceMenu(const TamselApp& app)
{
    auto* sidebar = app.view()->findChild<ChatSidebar*>();
    return sidebar ? sidebar->findChild<QToolButton*>(QStringLiteral("WorkspaceMenu")) : nullptr;
}

QWidget* accountFoot(const TamselApp& app)
{
    auto* sidebar = app.view()->findChild<ChatSidebar*>();
    return sidebar ? sidebar->findChild<QWidget*>(QStringLiteral("SidebarAccountFoot")) : nullptr;
}

template <typename W>
qsizetype sidebarChildren(const TamselApp& app, const QString& name)
{
    return app.view()->findChild<ChatSidebar*>()->findChildren<W*>(name).size();
}

AppSkin otherSkin(const DesktopView& view)
{
    for (const AppSkin& skin : view.skinCatalog())
        if (skin.id() != view.skin().id())
            return skin;
    return view.skin();
}

// The daily layout's workspace menu and account button are made once and kept
// through the sidebar's refreshes; a new skin makes them again in its colours.
TEST_P(SidebarFoot, KeepsItsMenuAndAccountButtonUntilTheirLookChanges)
{
    AppHome started;
    History history = History::fallback();
    history.conversations = {conversation(QStringLiteral("第一个")), conversation(QStringLiteral("第二个"))};
    history.selected = history.conversations.first().id;
    started.writeHistory(history);
    TamselApp& app = started.start();
    app.window()->resize(1220, 800);
    settle();
    ASSERT_EQ(app.settings().interfaceLayout(), InterfaceLayout::daily);
    QPointer<QToolButton> menu = workspaceMenu(app);
    QPointer<QWidget> foot = accountFoot(app);
    ASSERT_TRUE(menu && foot);
    ASSERT_TRUE(menu->menu() && !menu->menu()->actions().isEmpty());
    ASSERT_TRUE(foot->findChild<AccountRailTrigger*>());

    GetParam().change(app);
    settle();
    app.view()->refreshNow();
    settle();

    ASSERT_TRUE(workspaceMenu(app) && accountFoot(app));
    EXPECT_EQ(menu.isNull(), GetParam().madeAnew);
    EXPECT_EQ(foot.isNull(), GetParam().madeAnew);
    EXPECT_EQ(sidebarChildren<QToolButton>(app, QStringLiteral("WorkspaceMenu")), 1);
    EXPECT_EQ(sidebarChildren<QWidget>(app, QStringLiteral("SidebarAccountFoot")), 1);
    EXPECT_TRUE(workspaceMenu(app)->isVisible());
    EXPECT_TRUE(accountFoot(app)->isVisible());
    auto* divider = accountFoot(app)->findChild<QFrame*>(QStringLiteral("SidebarAccountDivider"));
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->palette().color(QPalette::Window), app.view()->ink().line);
    async::runBlocking(app.workspace().flushed());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SidebarFoot,
    ::testing::Values(
        FootRow{"ARefresh", [](TamselApp&) {}, false},
        FootRow{"ASelection",
                [](TamselApp& app) {
                    ConversationActions::of(app.workspace()).select(app.workspace().history().conversations.at(1).id);
                },
                false},
        FootRow{"ANewChat", [](TamselApp& app) { ConversationActions::of(app.workspace()).newChat(); }, false},
        FootRow{"ASearch", [](TamselApp& app) { app.view()->setSearching(true); }, false},
        FootRow{"ASkinChange", [](TamselApp& app) { app.view()->setSkin(otherSkin(*app.view())); }, true}),
    [](const ::testing::TestParamInfo<FootRow>& info) { return std::string(info.param.name); });

// Leaving the daily layout takes both away; coming back makes them again.
TEST(SidebarFootLayout, TheEngineeringLayoutHasNeitherAndTheDailyLayoutMakesThemAgain)
{
    AppHome started;
    TamselApp& app = started.start();
    app.window()->resize(1220, 800);
    settle();
    ASSERT_TRUE(workspaceMenu(app) && accountFoot(app));
    app.settings().setInterfaceLayout(InterfaceLayout::softwareEngineering);
    settle();
    app.view()->refreshNow();
    settle();
    EXPECT_FALSE(workspaceMenu(app));
    EXPECT_FALSE(accountFoot(app));
    app.settings().setInterfaceLayout(InterfaceLayout::daily);
    settle();
    app.view()->refreshNow();
    settle();
    EXPECT_TRUE(workspaceMenu(app) && workspaceMenu(app)->isVisible());
    EXPECT_TRUE(accountFoot(app) && accountFoot(app)->isVisible());
    async::runBlocking(app.workspace().flushed());
}

}  // namespace
