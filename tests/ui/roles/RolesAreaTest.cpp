/*
 * Runs the roles area inside a real desktop view over a workspace loaded from a written history.
 * Each test acts through the sidebar, the detail pane or the editor, then checks both the widgets
 * and the workspace behind them. The view is brought up to date explicitly, so refresh() has to
 * come between an action and the lookup of its result; widgets found earlier may have been
 * replaced by then. Screenshots are saved along the way, but no check reads them.
 */
#include "../UiTestSupport.h"

#include "roles/WorkspaceRoles.h"
#include "support/EventPump.h"
#include "ui/roles/MoreGPTEditor.h"
#include "ui/roles/RoleDetail.h"
#include "ui/roles/RoleSidebar.h"
#include "ui/roles/RolesArea.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Grabs go to $TAMSEL_SHOTS, else a temporary folder.
QString shotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("TAMSEL_SHOTS");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("tamsel-role-shots"));
    // The folder is created on each call, so a grab can be saved without any setup.
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

class RolesAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The history must be on disk before the workspace is created and loaded, because the
        // tests count on these two roles being part of what the load finds.
        History history = History::fallback();
        history.gptProfiles = QList<GPTProfile>{
            GPTProfile{QUuid::createUuid(), QStringLiteral("前端架构师"), QStringLiteral("评审组件与状态管理"),
                       QStringLiteral("你负责前端架构评审。\n先看数据流，再看组件边界。"), std::nullopt},
            GPTProfile{QUuid::createUuid(), QStringLiteral("文案编辑"), QString(), QStringLiteral("只改语气，不改事实。"), std::nullopt}};
        home.writeHistory(history);
        WorkspaceEnvironment environment = home.environment();
        environment.repairs.addRoleUpkeep([](qsizetype) { return qsizetype(0); });
        workspace = std::make_unique<Workspace>(environment);
        // Both tasks are run to their end here, so the view is built on a workspace that has
        // finished loading.
        async::runBlocking(workspace->load());
        async::runBlocking(workspace->flushed());
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        settings->setInterfaceLayout(InterfaceLayout::softwareEngineering);
        WindowServices services;
        // The module is registered before the services are moved into the view; afterwards this
        // local no longer holds them.
        RolesArea::registerModule(services.modules);
        view = std::make_unique<DesktopView>(*workspace, *settings, std::move(services));
        view->resize(1220, 780);
        view->show();
        view->openArea(Area::roles);
        refresh();
    }
    void TearDown() override
    {
        // The view refers to the workspace and the settings, so it goes first. Settling then runs
        // the events it left behind while both still exist.
        view.reset();
        uitest::settle();
    }
    void refresh()
    {
        // Work already queued is finished first, then the view is refreshed, and the second settle
        // handles what that refresh queued in turn.
        uitest::settle();
        view->refreshNow();
        uitest::settle();
    }

    // Members are destroyed from the last to the first, so this order keeps the home alive longer
    // than the workspace and the workspace longer than the view.
    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
};

TEST_F(RolesAreaTest, ListsRolesShowsTheSelectedOneAndStartsItsChat)
{
    const QList<GPTProfile> roles = workspaceroles::roles(*workspace);
    // Two roles stand ahead of the two written in SetUp, which makes index 2 the 前端架构师 used
    // throughout this test.
    ASSERT_EQ(roles.size(), 4);
    ASSERT_TRUE(workspace->history().rolePortraits.has_value()) << "the load gave every role a portrait";
    // Zudi and dud took 2 and 3; "架构" asks for 2, which is held, so the next free crew portrait.
    EXPECT_EQ(workspace->history().rolePortraits->value(roles.at(2).id), RolePortrait::number(6));

    auto* sidebar = view->findChild<RoleSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->findChildren<QWidget*>(QStringLiteral("RoleRow")).size(), 4);
    ASSERT_NE(view->findChild<QLabel*>(QStringLiteral("RoleDetailHint")), nullptr);
    view->grab().save(shotPath(QStringLiteral("roles-hint.png")));

    view->setRoleID(roles.at(2).id);
    refresh();
    auto* name = view->findChild<QLabel*>(QStringLiteral("RoleDetailName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("前端架构师"));
    view->grab().save(shotPath(QStringLiteral("roles-detail.png")));

    // The detail column takes the pane's width up to its 540 points and its
    // insets, centred, however short the role's texts are.
    for (const int width : {1220, 900}) {
        SCOPED_TRACE(width);
        view->resize(width, 780);
        refresh();
        auto* column = view->findChild<QWidget*>(QStringLiteral("RoleDetailColumn"));
        ASSERT_TRUE(column);
        // Looked up again for each width, since the refresh may have rebuilt the pane.
        QWidget* detail = column->parentWidget();  // the scrolled holder, as wide as the pane
        const int pane = detail->width();
        // The cap is 540 + 2 × 28 = 596. A pane of 700 gives a column of 596, while a pane of 500
        // is filled completely.
        EXPECT_EQ(column->width(), std::min(pane, 540 + 2 * 28)) << "pane " << pane;
        const int left = column->mapTo(detail, QPoint(0, 0)).x();
        // The left gap is compared with the right one: in a pane of 700 a column of 596 at x = 52
        // leaves 52 on both sides. Two pixels of tolerance cover rounding when the rest is odd.
        EXPECT_LE(std::abs(left - (pane - column->width() - left)), 2) << "centred in a pane of " << pane;
        // The instructions wrap at the column's width within its insets.
        auto* instructions = view->findChild<QLabel*>(QStringLiteral("RoleDetailInstructions"));
        ASSERT_TRUE(instructions);
        // At the full column width this leaves 596 − 56 = 540 for the text.
        EXPECT_EQ(instructions->width(), column->width() - 2 * 28);
        EXPECT_EQ(instructions->mapTo(column, QPoint(0, 0)).x(), 28);
        view->grab().save(shotPath(QStringLiteral("roles-detail-%1.png").arg(width)));
    }
    view->resize(1220, 780);
    refresh();

    auto* start = view->findChild<QPushButton*>(QStringLiteral("RoleStartChat"));
    ASSERT_NE(start, nullptr);
    start->click();
    refresh();
    EXPECT_EQ(workspace->area(), Area::chat);
    ASSERT_TRUE(workspace->selected().has_value());
    // The whole profile is compared, not just its id, so the new chat must hold the role's name
    // and instructions as well.
    EXPECT_EQ(workspace->history().conversation(*workspace->selected())->assistantProfile, roles.at(2));
}

// The name is typed with a space at each end and must come back trimmed in the role list and in
// the detail pane.
TEST_F(RolesAreaTest, TheEditorSavesANewRoleAndSelectsIt)
{
    auto* create = view->findChild<QToolButton*>(QStringLiteral("RoleNew"));
    ASSERT_NE(create, nullptr);
    create->click();
    uitest::settle();
    auto* editor = view->window()->findChild<MoreGPTEditor*>();
    ASSERT_NE(editor, nullptr);
    editor->findChild<QLineEdit*>(QStringLiteral("RoleName"))->setText(QStringLiteral(" 周报助手 "));
    editor->findChild<QPlainTextEdit*>(QStringLiteral("RoleInstructions"))->setPlainText(QStringLiteral("按周整理进展。"));
    editor->grab().save(shotPath(QStringLiteral("roles-editor.png")));
    editor->findChild<QPushButton*>(QStringLiteral("RoleSave"))->click();
    // The lookup comes first on purpose: once the editor is destroyed it gives null, and the short
    // circuit keeps isVisible() from being called on a dangling pointer. An editor that is merely
    // hidden also ends the wait.
    ASSERT_TRUE(pumpUntil([&] { return view->window()->findChild<MoreGPTEditor*>() == nullptr || !editor->isVisible(); }, 5000));
    refresh();
    const QList<GPTProfile> roles = workspaceroles::roles(*workspace);
    // Four roles from the load plus the new one, which has to be placed last and be the one
    // selected.
    ASSERT_EQ(roles.size(), 5);
    EXPECT_EQ(roles.last().name, QStringLiteral("周报助手"));
    EXPECT_EQ(view->state().roleID, roles.last().id);
    auto* name = view->findChild<QLabel*>(QStringLiteral("RoleDetailName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("周报助手"));
}

}  // namespace
