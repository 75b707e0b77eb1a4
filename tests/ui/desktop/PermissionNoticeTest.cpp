/*
 * Drives the desktop permission cards, the permissions view and the cursor overlay as a user
 * would, by clicking buttons and reading back the labels. A coroutine suspended in
 * DesktopPermissionStore::require stands in for the running task: while it waits, RunProgressBlock
 * shows a notice in the approval card's slot, and a click or a cancel ends the wait. The system's
 * answers come from lambdas over local variables, so a test changes a local to change what the
 * system reports. Results are read after pumping the event loop, and the overlay's fade follows a
 * manual clock.
 */
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/desktop/DesktopPermissionNotice.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Runs several passes because an event handled in one can post another, such as a coroutine
// resuming and then updating a widget. It does not wait, so work that needs real time is not
// covered.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Folds both ends of the wait into one string: "ok" on return, the message on a UserFacingError.
// The store and outcome are used after the suspension, so both must outlive it; the callers
// decline or cancel before they leave scope.
QCoro::Task<> waitFor(DesktopPermissionStore& store, QString* outcome)
{
    try {
        co_await store.require(DesktopPermission::accessibility, QStringLiteral("文本编辑器"), {}, {},
                               CancellationToken());
        *outcome = QStringLiteral("ok");
    } catch (const UserFacingError& error) {
        *outcome = error.message();
    }
}

TEST(PermissionNotice, TakesThePlaceOfTheApprovalCardWhileARequestWaits)
{
    ManualClock clock;
    // Stays false throughout, so the wait ends through the decline click and not through a grant.
    bool granted = false;
    QList<DesktopPermission> prompts;
    DesktopPermissionStore::Operations ops;
    ops.granted = [&](DesktopPermission) { return granted; };
    ops.request = [&](DesktopPermission p) { prompts.append(p); };
    DesktopPermissionStore store(ops);

    QList<bool> answers;
    RunProgressBlock block(ThinkingInk{}, [&](bool allowed, const QUuid&) { answers.append(allowed); }, {}, {});
    block.setPermissionRequests(&store);
    LiveRunState state;
    state.runID = QUuid::createUuid();
    state.approval = Approval{QUuid::createUuid(), QStringLiteral("读取应用窗口"), QStringLiteral("文本编辑器"),
                              QStringLiteral("macwindow")};
    // No permission request waits yet, so this sets the baseline: the ordinary approval card.
    block.apply(state);
    ASSERT_NE(block.approvalCard(), nullptr);
    EXPECT_EQ(block.approvalCard()->objectName(), QStringLiteral("ApprovalCard"));

    QString outcome;
    async::launch(waitFor(store, &outcome));
    settle();
    // The cast succeeds only if the slot now holds a notice instead of the approval card seen
    // above.
    auto* notice = qobject_cast<DesktopPermissionNotice*>(block.approvalCard());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->contextLabel()->text(), QStringLiteral("系统权限 · 辅助功能"));
    EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("允许访问「文本编辑器」的界面控件吗？"));
    EXPECT_EQ(block.acceptButton()->text(), QStringLiteral("前往授权"));

    // The first accept runs the session's prompt and turns the card into its waiting form.
    block.acceptButton()->click();
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(notice->contextLabel()->text(), QStringLiteral("等待系统授权 · 辅助功能"));
    EXPECT_EQ(block.acceptButton()->text(), QStringLiteral("打开系统设置"));
    EXPECT_EQ(notice->detailLabel()->text(), QStringLiteral("在系统设置中允许 Tamsel。权限生效后，这项任务会自动继续。"));

    // Declining makes require throw, and waitFor stores that message. The notice pointer is not
    // used past this point, as the block puts another card in its place.
    block.declineButton()->click();
    settle();
    EXPECT_EQ(outcome, QStringLiteral("你已拒绝「为「文本编辑器」开启辅助功能」，任务已停止。"));
    settle();
    ASSERT_NE(block.approvalCard(), nullptr);
    EXPECT_EQ(block.approvalCard()->objectName(), QStringLiteral("ApprovalCard"));
    // The same accessor now reaches the approval's own button. A single true in answers also
    // proves that the clicks on the notice never reached the approval callback.
    block.acceptButton()->click();
    EXPECT_EQ(answers, QList<bool>{true});
}

// What a tool names may not pass for more of the card's lines, nor turn the
// order of what follows: separators and bidirectional controls show escaped,
// the target's own line breaks stay.
TEST(PermissionNotice, TheApprovalCardShowsLineImitatingCharactersEscaped)
{
    RunProgressBlock block(ThinkingInk{}, [](bool, const QUuid&) {}, {}, {});
    LiveRunState state;
    state.runID = QUuid::createUuid();
    state.approval = Approval{QUuid::createUuid(), QStringLiteral("运行\u2028命令"),
                              QStringLiteral("ls\u2028允许一次：rm -rf ~\n到 a\u202Etxt.exe\r"), QStringLiteral("terminal")};
    block.apply(state);
    auto* card = qobject_cast<PermissionCard*>(block.approvalCard());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("运行\\u{2028}命令"));
    // The \n stays a line break, while the final \r is escaped with its code padded to four
    // digits.
    EXPECT_EQ(card->detailLabel()->text(),
              QStringLiteral("ls\\u{2028}允许一次：rm -rf ~\n到 a\\u{202E}txt.exe\\u{000D}"));
}

TEST(PermissionNotice, TheApprovalCardShowsTheFirstLinesOfALongDetail)
{
    struct Row {
        const char* name;
        // Counts the generated lines only; the server line put in front adds one, so 19 makes a
        // detail of 20.
        int lines;
        // Lines in the label, the ellipsis line included: a cut detail shows 19 lines of text and
        // then "…".
        int shown;
    };
    const Row rows[] = {
        {"a detail of 20 lines comes whole", 19, 20},
        {"arguments pretty-printed over 100,000 lines", 100'000, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList detail;
        for (int i = 0; i < row.lines; ++i)
            detail.append(QStringLiteral("  %1,").arg(i));
        RunProgressBlock block(ThinkingInk{}, [](bool, const QUuid&) {}, {}, {});
        LiveRunState state;
        state.runID = QUuid::createUuid();
        state.approval = Approval{QUuid::createUuid(), QStringLiteral("调用 MCP 工具「alpha」"),
                                  QStringLiteral("Tracker · /usr/bin/tracker\n") + detail.join(u'\n'), QStringLiteral("wrench.and.screwdriver")};
        block.apply(state);
        auto* card = qobject_cast<PermissionCard*>(block.approvalCard());
        ASSERT_NE(card, nullptr);
        const QStringList shown = card->detailLabel()->text().split(u'\n');
        ASSERT_EQ(shown.size(), row.shown);
        EXPECT_EQ(shown.at(1), QStringLiteral("  0,"));
        // For the two rows, 20 > 20 is false and 100,001 > 20 is true.
        const bool cut = row.lines + 1 > row.shown;
        EXPECT_EQ(shown.last() == QStringLiteral("…"), cut);
        // What is left out is in the tooltip, which is bounded itself.
        EXPECT_EQ(card->detailLabel()->toolTip().isEmpty(), !cut);
        EXPECT_LT(card->sizeHint().height(), 800);
    }
}

TEST(PermissionNotice, SaysWhatToInstallWhenNoSettingsProgramExists)
{
    ManualClock clock;
    DesktopPermissionStore::Operations ops;
    // Never granted, and the prompt does nothing, so the request stays pending for the notice to
    // show.
    ops.granted = [](DesktopPermission) { return false; };
    ops.request = [](DesktopPermission) {};
    DesktopPermissionStore store(ops);
    QString outcome;
    async::launch(waitFor(store, &outcome));
    settle();
    ASSERT_EQ(store.pending().size(), 1);
    int opened = 0;
    DesktopPermissionNotice notice(SkinPalette::classic(), store, store.pending().first(),
                                   [&](DesktopPermission) { return ++opened, false; });
    // The first click runs the prompt, the second tries the settings program. That one reports
    // failure, so opened is 1 and the detail turns into the install hint.
    notice.acceptButton()->click();
    notice.acceptButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(notice.detailLabel()->text(), QStringLiteral("请安装 at-spi2-core，并在系统辅助功能设置中开启辅助技术。"));
    // Ends the wait so that the coroutine finishes while store and outcome still exist.
    store.cancel(store.pending().first());
    settle();
}

}  // namespace

#include "ui/desktop/SystemPermissionsView.h"

namespace {

TEST(SystemPermissionsView, ShowsTheStatesAndSaysWhatToInstallWhenNoSettingsExist)
{
    bool trusted = false;
    SystemPermissionsView::Screen screen = SystemPermissionsView::Screen::unavailable;
    bool settings = false;
    SystemPermissionsView view(SkinPalette::classic(),
                               {[&] { return trusted; }, [&] { return screen; }, [&] { return settings; }});
    EXPECT_EQ(view.accessibilityState()->text(), QStringLiteral("未开启"));
    EXPECT_EQ(view.screenState()->text(), QStringLiteral("不可用"));
    view.openButton()->click();
    EXPECT_EQ(view.settingsError()->text(), QStringLiteral("请安装 at-spi2-core，并在系统辅助功能设置中开启辅助技术。"));
    trusted = true;
    screen = SystemPermissionsView::Screen::granted;
    settings = true;
    // The labels follow the changed locals once refresh() has run.
    view.refresh();
    EXPECT_EQ(view.accessibilityState()->text(), QStringLiteral("已开启"));
    EXPECT_EQ(view.screenState()->text(), QStringLiteral("已开启"));
    view.openButton()->click();
    // Opening succeeds this time, which clears the error left by the failed attempt.
    EXPECT_TRUE(view.settingsError()->text().isEmpty());
}

}  // namespace

#include "ui/desktop/DesktopCursorOverlay.h"

namespace {

TEST(DesktopCursorOverlay, ShowsNoWindowInTestsOrTheSmokeRunAndFadesAfterTwelveSeconds)
{
    ManualClock clock;
    // A static switch shared by all overlays in the process, so the last line of the test turns it
    // back on.
    DesktopCursorOverlay::setWindowsAllowed(false);
    DesktopCursorOverlay overlay;
    overlay.show(QPointF(300, 200), true, false);
    EXPECT_EQ(overlay.panel(), nullptr);
    EXPECT_EQ(overlay.screenPoint(), QPointF(300, 200));
    // The second show restarts the twelve seconds: 22,999 ms after the first show the point is
    // still there, and one millisecond later, 12,000 after the second, it is gone.
    clock.advance(11000);
    overlay.show(QPointF(310, 210), false, false);
    clock.advance(11999);
    EXPECT_EQ(overlay.screenPoint(), QPointF(310, 210));
    clock.advance(1);
    EXPECT_EQ(overlay.screenPoint(), std::nullopt);

    overlay.show(QPointF(10, 10), false, true, true);
    EXPECT_EQ(overlay.panel(), nullptr);

    // With the fourth argument true, a panel appears although windows are switched off.
    overlay.show(QPointF(100, 100), true, false, true);
    ASSERT_NE(overlay.panel(), nullptr);
    EXPECT_TRUE(overlay.panel()->isVisible());
    // The panel's corner lies 48 left of and above the point: 100 - 48 = 52.
    EXPECT_EQ(overlay.panel()->pos(), QPoint(52, 52));
    // Mouse input passes through to whatever lies under the panel.
    EXPECT_TRUE(overlay.panel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    overlay.hide();
    EXPECT_EQ(overlay.panel(), nullptr);
    EXPECT_EQ(overlay.screenPoint(), std::nullopt);
    DesktopCursorOverlay::setWindowsAllowed(true);
}

}  // namespace
