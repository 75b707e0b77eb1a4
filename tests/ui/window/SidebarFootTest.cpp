/*
 * Starts the app and examines the foot of its chat sidebar. The parameterised test makes one
 * change, forces a refresh and then tells widgets that were kept from widgets that were replaced.
 * Another test switches the layout away and back, and the last one compares painted pixels around
 * the divider while the list scrolls. A prepared history is written before start() so that the app
 * opens with it, and widgets are looked up again after a change because a refresh may have
 * replaced them.
 */
#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "store/ConversationActions.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/window/ChatSidebar.h"
#include "ui/window/DesktopView.h"

#include <QFrame>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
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

// GoogleTest finds this overload and prints the row's name in its messages instead of raw bytes.
void PrintTo(const FootRow& row, std::ostream* out) { *out << row.name; }

class SidebarFoot : public ::testing::TestWithParam<FootRow> {};

// Looks the button up afresh on each call, so after a rebuild it gives the current one; null means
// that the sidebar or the button is absent.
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

// The search covers the whole subtree, so an old copy left beside its replacement raises the count
// above 1.
template <typename W>
qsizetype sidebarChildren(const TamselApp& app, const QString& name)
{
    return app.view()->findChild<ChatSidebar*>()->findChildren<W*>(name).size();
}

// Falls back to the current skin when the catalogue holds no other; the skin change row needs a
// different one to be a change at all.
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
    // A QPointer turns null when its widget is destroyed, so after the change null means remade
    // and non-null means the very same widget. Comparing plain addresses could mislead, since a
    // freed address may be used again.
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
    // ink() is read after the change, so the skin row compares with the new skin's line colour.
    EXPECT_EQ(divider->palette().color(QPalette::Window), app.view()->ink().line);
    async::runBlocking(app.workspace().flushed());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SidebarFoot,
    ::testing::Values(
        FootRow{"ARefresh", [](TamselApp&) {}, false},
        FootRow{"ASelection",
                [](TamselApp& app) {
                    // Index 0 is selected at the start, so index 1 is a real change of selection.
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

// Whatever the tree has at its foot, a heading or a row cut at any height, the
// line just above the divider shows the sidebar's own colour there: no sliver
// of text or tint sits on the divider, at the small window size or a common one.
TEST(SidebarFootEdge, NoSliverOfTheTreeSitsOnTheDividerAtAnyScrollPosition)
{
    AppHome started;
    History history = History::fallback();
    // i % 6 == 0 pins chats 0, 6, 12 and so on up to 54, ten of the sixty. Chat 7, selected below,
    // is not pinned.
    for (int i = 0; i < 60; ++i) {
        Conversation chat = conversation(QStringLiteral("修一下第%1个问题").arg(i));
        chat.pinned = i % 6 == 0;
        history.conversations.append(chat);
    }
    history.selected = history.conversations.at(7).id;
    started.writeHistory(history);
    TamselApp& app = started.start();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        app.window()->resize(size);
        settle();
        auto* sidebar = app.view()->findChild<ChatSidebar*>();
        ASSERT_TRUE(sidebar);
        auto* scroll = sidebar->findChild<QScrollArea*>(QStringLiteral("ConversationScroll"));
        auto* divider = sidebar->findChild<QFrame*>(QStringLiteral("SidebarAccountDivider"));
        ASSERT_TRUE(scroll && divider && divider->isVisible());
        const int line = divider->mapTo(sidebar, QPoint(0, 0)).y();
        // The viewport must end exactly where the divider begins, or the pixels sampled above the
        // line would not be the list's last ones.
        ASSERT_EQ(scroll->viewport()->mapTo(sidebar, QPoint(0, scroll->viewport()->height())).y(), line);
        // The bar clamps values to its maximum, so a shorter range would repeat its end position
        // instead of giving 81 different offsets.
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 80);
        int worst = 0;
        int worstAt = -1;
        for (int offset = 0; offset <= 80; ++offset) {
            scroll->verticalScrollBar()->setValue(offset);
            settle();
            const QImage shot = sidebar->grab().toImage();
            const qreal ratio = shot.devicePixelRatio();
            // Widget positions are in logical pixels, the image in device pixels. With line at 500
            // and a ratio of 2, above is 998 and below is 1006.
            const int above = int((line - 1) * ratio);
            const int below = int((line + 3) * ratio);
            for (int x = 0; x < shot.width(); ++x) {
                const QColor edge = shot.pixelColor(x, above);
                const QColor ground = shot.pixelColor(x, below);
                // The largest gap in a single channel counts: (240, 240, 240) against (236, 238,
                // 230) gives 10, within the limit of 12. Both samples share one x, so a colour
                // that varies across the sidebar does not count.
                const int apart = std::max({std::abs(edge.red() - ground.red()), std::abs(edge.green() - ground.green()),
                                            std::abs(edge.blue() - ground.blue())});
                if (apart > worst) {
                    worst = apart;
                    worstAt = offset;
                }
            }
        }
        EXPECT_LE(worst, 12) << size.width() << "x" << size.height() << ", scrolled by " << worstAt;
    }
    async::runBlocking(app.workspace().flushed());
}

}  // namespace
