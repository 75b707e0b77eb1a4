/*
 * Opens a whole desktop window and checks its navigation rail: the layout of the buttons, which
 * button is marked for the open area, the rail's width, and what a click opens. The fixture builds
 * the workspace, settings and view in that order, and the tests find widgets by object name. State
 * is changed through the view or by clicks and becomes readable after refresh, which settles the
 * window, rebuilds it and settles it again. Taking the measurements or marks without that call
 * would look at the previous state.
 */
#include "../UiTestSupport.h"

#include "ui/settings/AccountRailTrigger.h"
#include "ui/settings/RelayQuotaMonitor.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/window/NavigationRail.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using uitest::settle;

// Each title also serves as part of an object name, since button() looks up "Rail" followed by the
// title.
const QStringList railTitles{QStringLiteral("对话"), QStringLiteral("机器人"),   QStringLiteral("自定义"),
                             QStringLiteral("项目"), QStringLiteral("代码审查"), QStringLiteral("任务"),
                             QStringLiteral("资料空间"), QStringLiteral("应用皮肤")};

// A window in the engineering layout with every module registered, so the
// rail shows all eight buttons and the account button at its foot.
class NavigationRailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowServices services;
        for (const Area area : allAreas()) {
            // Areas that already have a module keep it; the others get an empty label, which is
            // enough for the rail to show a button.
            if (services.modules.has(area))
                continue;
            services.modules.add(area, [](ModuleHost&, QWidget* parent) { return new QLabel(parent); });
        }
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        settings->setInterfaceLayout(InterfaceLayout::softwareEngineering);
        // The services are moved into the view, so every module has to be registered before this
        // point.
        view = std::make_unique<DesktopView>(*workspace, *settings, std::move(services));
        view->setAccountButton(&monitor, [this] { ++accountOpened; });
        view->resize(1220, 800);
        view->show();
        refresh();
    }

    void TearDown() override
    {
        // The view was built on references to the workspace and the settings, so it has to go
        // before them.
        view.reset();
        settle();
    }

    void refresh()
    {
        // Settling first lets pending changes arrive before the rebuild; settling again afterwards
        // lets the new layout take effect before geometry is read.
        settle();
        view->refreshNow();
        settle();
    }

    NavigationRail* rail() const { return view->findChild<NavigationRail*>(QStringLiteral("NavigationRail")); }
    RailButton* button(const QString& title) const
    {
        return view->findChild<RailButton*>(QStringLiteral("Rail") + title);
    }
    // Returns a list and not a single title, so a test also fails when two buttons are marked at
    // once.
    QStringList selectedTitles() const
    {
        QStringList titles;
        for (const QString& title : railTitles)
            if (RailButton* b = button(title); b && b->isSelectedModule())
                titles.append(title);
        return titles;
    }

    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    RelayQuotaMonitor monitor;
    int accountOpened = 0;
    std::unique_ptr<DesktopView> view;
};

TEST_F(NavigationRailTest, ButtonsScrollWithoutBarsAboveTheAccountButton)
{
    ASSERT_TRUE(rail());
    auto* scroll = rail()->findChild<QScrollArea*>(QStringLiteral("RailButtons"));
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (const QString& title : railTitles) {
        RailButton* b = button(title);
        ASSERT_TRUE(b) << title.toStdString();
        EXPECT_TRUE(scroll->widget()->isAncestorOf(b)) << title.toStdString();
    }
    // The button area starts 45 pixels below the rail's top and has 4 pixels of padding above its
    // first button.
    EXPECT_EQ(button(railTitles.first())->mapTo(rail(), QPoint()).y(), 45 + 4);

    // The stack of eight buttons does not set the rail's (and the window's) least height.
    const int stack = 4 + 8 * 36 + 7 * 8;
    EXPECT_LT(rail()->minimumSizeHint().height(), 45 + stack);

    auto* account = rail()->findChild<AccountRailTrigger*>(QStringLiteral("AccountRailTrigger"));
    ASSERT_TRUE(account);
    // QRect::bottom() is the last row inside the rectangle, so the extra 1 turns the difference
    // into the number of free pixels between the two widgets.
    EXPECT_EQ(account->geometry().top() - scroll->geometry().bottom() - 1, 6);
    EXPECT_EQ(rail()->height() - account->geometry().bottom() - 1, 8);
    rail()->grab().save(uitest::grabFolder() + QStringLiteral("/rail-all-modules.png"));
    account->click();
    EXPECT_EQ(accountOpened, 1);

    // The rebuild is run again with an account button already in place, to catch a second button
    // or spacing that adds up.
    view->refreshNow();
    settle();
    EXPECT_EQ(rail()->findChildren<AccountRailTrigger*>().size(), 1) << "a rebuild replaces the account button";
    EXPECT_EQ(rail()->findChild<AccountRailTrigger*>()->geometry().top() - scroll->geometry().bottom() - 1, 6)
        << "a rebuild keeps a single gap above the account button";
}

struct AreaRow {
    const char* name;
    Area area;
    bool archive;
    const char* selected;  // the selected button's title, empty for none
    int width;
    friend void PrintTo(const AreaRow& row, std::ostream* out) { *out << row.name; }
};

// NavigationRailTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class RailSelection : public NavigationRailTest, public ::testing::WithParamInterface<AreaRow> {};

TEST_P(RailSelection, MarksTheOpenModuleAndSizesTheRail)
{
    const AreaRow& row = GetParam();
    view->openArea(row.area);
    // The archive is shown within the chat area, so it is switched on after the area is open.
    if (row.archive)
        view->setShowingArchive(true);
    refresh();
    ASSERT_TRUE(rail());
    const QString selected = QString::fromUtf8(row.selected);
    EXPECT_EQ(selectedTitles(), selected.isEmpty() ? QStringList{} : QStringList{selected});
    EXPECT_EQ(rail()->width(), row.width);
}

// The rail is 52 wide for the chat area, archive included, and 66 for the other areas listed. The
// archive marks no button, while the task record and the schedules share one.
INSTANTIATE_TEST_SUITE_P(
    NavigationRail, RailSelection,
    ::testing::Values(AreaRow{"chat", Area::chat, false, "对话", 52}, AreaRow{"archive", Area::chat, true, "", 52},
                      AreaRow{"roles", Area::roles, false, "机器人", 66},
                      AreaRow{"customize", Area::customize, false, "自定义", 66},
                      AreaRow{"projects", Area::projects, false, "项目", 66},
                      AreaRow{"review", Area::review, false, "代码审查", 66},
                      AreaRow{"taskRecord", Area::tasks, false, "任务", 66},
                      AreaRow{"schedules", Area::schedules, false, "任务", 66},
                      AreaRow{"files", Area::files, false, "资料空间", 66}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigationRailTest, TasksOpensTheScheduledJobsAndCustomizeStartsAtTheCatalog)
{
    // Starting on the task record makes the click prove something: the button is already marked,
    // yet it has to move on to the schedules.
    view->openArea(Area::tasks);
    refresh();
    QTest::mouseClick(button(QStringLiteral("任务")), Qt::LeftButton);
    refresh();
    EXPECT_EQ(workspace->area(), Area::schedules) << "the rail's tasks button opens the scheduled jobs desk";

    // A different customization page is chosen first, so the final check shows that the click
    // resets it to the catalog.
    view->setCustomization(CustomizationSelection{CustomizationSelection::Kind::skills, {}});
    refresh();
    QTest::mouseClick(button(QStringLiteral("自定义")), Qt::LeftButton);
    refresh();
    EXPECT_EQ(workspace->area(), Area::customize);
    EXPECT_EQ(view->state().customization.kind, CustomizationSelection::Kind::catalog);
}

}  // namespace
