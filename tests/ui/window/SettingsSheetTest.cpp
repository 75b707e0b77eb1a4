/*
 * Checks the settings dialog from opening to closing: the page and query it holds, how a workspace
 * request brings it up, and what closing settles. A request reaches the sheet by a direct open()
 * or by a show flag on the workspace, and closing lowers that flag again. Page and query live in a
 * record apart from the dialog, so they can be read while it is hidden. The last test runs the
 * whole app and follows when pages are made and how Tab moves through them.
 */
#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "provider/ModelSelection.h"
#include "ui/app/TamselApp.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/window/SettingsSheet.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are built from top to bottom and destroyed in reverse, so the sheet, which is given the
// ones above it, must stay last. Its callback captures this, so a Sheet has to stay where it was
// made.
struct Sheet {
    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace = home.open();
    InterfaceSettings interface{home.home.defaults()};
    QMainWindow window;
    std::optional<QUuid> archived;
    SettingsSheet sheet{*workspace, interface, &window, [this](const QUuid& id) { archived = id; }};
};

}  // namespace

TEST(SettingsSheet, OpensOnEachRequestAndClosingKeepsPageAndQuery)
{
    Sheet s;
    s.window.show();
    EXPECT_FALSE(s.sheet.state().isPresented);
    EXPECT_EQ(s.sheet.dialog(), nullptr);  // built on first use

    s.sheet.open(SettingsPage::general);
    uitest::settle();
    ASSERT_NE(s.sheet.dialog(), nullptr);
    EXPECT_TRUE(s.sheet.dialog()->isVisible());
    EXPECT_EQ(s.sheet.view()->heading(), QStringLiteral("通用"));

    // The view's own search edits the sheet's record.
    QTest::keyClicks(s.sheet.view()->searchField(), QStringLiteral("api"));
    uitest::settle();
    // The search began on the general page, so typing the query has also moved the record to
    // connections.
    EXPECT_EQ(s.sheet.state().page, SettingsPage::connections);
    EXPECT_EQ(s.sheet.state().query, QStringLiteral("api"));

    s.sheet.close();
    uitest::settle();
    EXPECT_FALSE(s.sheet.dialog()->isVisible());
    EXPECT_EQ(s.sheet.state().page, SettingsPage::connections);
    EXPECT_EQ(s.sheet.state().query, QStringLiteral("api"));

    // The workspace's requests open their pages with an empty query and are answered on close.
    s.workspace->setShowAccess(true);
    uitest::settle();
    EXPECT_TRUE(s.sheet.dialog()->isVisible());
    EXPECT_EQ(s.sheet.state().page, SettingsPage::access);
    EXPECT_TRUE(s.sheet.state().query.isEmpty());
    s.sheet.dialog()->reject();  // the window manager's close
    uitest::settle();
    EXPECT_FALSE(s.sheet.state().isPresented);
    EXPECT_FALSE(s.workspace->showAccess());

    s.workspace->setShowConnections(true);
    uitest::settle();
    EXPECT_EQ(s.sheet.state().page, SettingsPage::connections);
    s.sheet.close();
    // No wait stands before this check: the flag has to be down when close() returns.
    EXPECT_FALSE(s.workspace->showConnections());
}

TEST(SettingsSheet, AccountButtonStandsAtTheSidebarFootAndOpensConnections)
{
    Sheet s;
    DesktopView view(*s.workspace, s.interface);
    view.resize(1200, 800);
    EXPECT_EQ(view.findChild<AccountRailTrigger*>(QStringLiteral("AccountRailTrigger")), nullptr);
    view.setAccountButton(&s.sheet.monitor(), [&] { s.sheet.open(SettingsPage::connections); });
    view.refreshNow();
    view.show();
    uitest::settle();
    const auto buttons = view.findChildren<AccountRailTrigger*>(QStringLiteral("AccountRailTrigger"));
    ASSERT_EQ(buttons.size(), 1);
    auto* divider = view.findChild<QWidget*>(QStringLiteral("SidebarAccountDivider"));
    ASSERT_TRUE(divider) << "a divider stands above the account button";
    // Both positions are mapped to the view because the two widgets need not share a parent.
    EXPECT_LT(divider->mapTo(&view, QPoint()).y(), buttons.first()->mapTo(&view, QPoint()).y());
    buttons.first()->click();
    uitest::settle();
    EXPECT_TRUE(s.sheet.state().isPresented);
    EXPECT_EQ(s.sheet.state().page, SettingsPage::connections);
}

TEST(SettingsSheet, ClosingReplacesAChoiceTheSettingsMadeUnusable)
{
    Sheet s;
    s.window.show();
    APIConnection removed;
    removed.id = QUuid::createUuid();
    // The connection has a fresh id and is never added to the workspace, so the choice names a
    // model that nothing offers.
    s.workspace->models().use(ModelChoice{removed, QStringLiteral("gone-model")});
    s.sheet.open(SettingsPage::connections);
    uitest::settle();
    ASSERT_TRUE(s.workspace->models().choice());
    s.sheet.close();
    EXPECT_FALSE(s.workspace->models().choice()) << "no connection offers the chosen model any more";
}

TEST(SettingsSheet, ARequestMadeBeforeTheWindowAppearsOpensItsPageThen)
{
    struct Case {
        const char* name;
        bool connections;
        bool access;
        SettingsPage page;
    };
    const Case cases[] = {
        {"connections", true, false, SettingsPage::connections},
        {"access", false, true, SettingsPage::access},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::WorkspaceHome home;
        std::unique_ptr<Workspace> workspace = home.open();
        // The flags go up before the sheet exists, so it cannot rely on hearing a change; it has
        // to find them already set when the window appears.
        workspace->setShowConnections(c.connections);
        workspace->setShowAccess(c.access);
        InterfaceSettings interface{home.home.defaults()};
        QMainWindow window;
        SettingsSheet sheet{*workspace, interface, &window, [](const QUuid&) {}};
        uitest::settle();
        EXPECT_FALSE(sheet.state().isPresented) << "nothing opens before the window";
        window.show();
        uitest::settle();
        EXPECT_TRUE(sheet.state().isPresented);
        EXPECT_EQ(sheet.state().page, c.page);
        sheet.close();
        EXPECT_FALSE(workspace->showConnections());
        EXPECT_FALSE(workspace->showAccess());
    }
}

namespace {

// Where a widget that takes Tab stands in the sheet: the search, the close
// button, the account button, the page shown, the page list.
int tabPlace(SettingsCenterView& view, QWidget* widget)
{
    if (widget == view.searchField())
        return 0;
    if (widget->objectName() == QStringLiteral("SettingsClose"))
        return 1;
    if (widget == view.accountTrigger())
        return 2;
    if (widget->objectName() == QStringLiteral("SettingsPageRow"))
        return 4;
    // The places rise in the expected tab order. A widget that fits none of the five gets -1,
    // which the test rejects.
    return view.currentBody() && view.currentBody()->isAncestorOf(widget) ? 3 : -1;
}

}  // namespace

// The sheet opens with the page it shows made and no other; each page is made
// the first time the user goes to it and kept, and in the tab order every page
// stands, as always, between the sidebar's top and its page list.
TEST(SettingsSheet, MakesEachPageWhenFirstShownAndKeepsItsTabPlace)
{
    AppHome started;
    TamselApp& app = started.start();
    uitest::settle();
    SettingsSheet& sheet = app.settingsSheet();
    sheet.open(SettingsPage::general);
    uitest::settle();
    SettingsCenterView* view = sheet.view();
    ASSERT_TRUE(view && view->currentBody());
    auto* bodies = qobject_cast<QStackedWidget*>(view->currentBody()->parentWidget());
    ASSERT_TRUE(bodies);
    EXPECT_EQ(bodies->count(), 2) << "the empty search page and the general page";
    EXPECT_FALSE(view->modelsIsland());

    QHash<SettingsPage, QWidget*> made;
    // The first pass records the widget made for each page; the second must meet the same pointer,
    // so leaving a page may not rebuild it.
    for (int pass = 0; pass < 2; ++pass)
        for (SettingsPage page : settingspage::allCases()) {
            SCOPED_TRACE(settingspage::title(page).toStdString());
            // Through the page list, as the user goes there.
            QAbstractButton* row = nullptr;
            // The rows share one object name, so the page's title picks the right one.
            for (QAbstractButton* button : view->findChildren<QAbstractButton*>(QStringLiteral("SettingsPageRow")))
                if (button->text() == settingspage::title(page) && button->isVisible())
                    row = button;
            ASSERT_TRUE(row);
            row->click();
            uitest::settle();
            QWidget* body = view->currentBody();
            ASSERT_TRUE(body && body->isVisible());
            EXPECT_EQ(sheet.state().page, page);
            if (pass == 0)
                made.insert(page, body);
            else
                EXPECT_EQ(body, made.value(page)) << "made once";
            // The 1 is the empty search page. open() already made the general page, so the sum
            // fits only if general comes first in allCases(): 1 + 1 = 2 there, then 3 on the next
            // page. In the second pass neither side may grow.
            EXPECT_EQ(bodies->count(), 1 + made.size());

            QList<int> places;
            QWidget* first = view->searchField();
            // The focus chain is a ring, so the walk ends on coming back to the search field. It
            // also holds widgets that Tab skips, hence the filter.
            for (QWidget* at = first->nextInFocusChain(); at && at != first; at = at->nextInFocusChain())
                if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) && view->isAncestorOf(at))
                    places.append(tabPlace(*view, at));
            // The walk starts after the search field, so its own place is put in front; a good
            // list reads like 0, 1, 2, 3, 3, 4.
            places.prepend(0);
            EXPECT_FALSE(places.contains(-1));
            EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << "search, close, account, page, list";
            EXPECT_TRUE(places.contains(4));
        }
    EXPECT_TRUE(view->modelsIsland());
    sheet.close();
    uitest::settle();
    async::runBlocking(app.workspace().flushed());
}
