/*
 * Drives the collaboration mode control of the composer and the review actions of a chat through a
 * real window. A click on the trigger opens a layer holding the panel, a choice there changes the
 * workspace's mode, and the trigger then reflects it. The tests call refresh after a change so
 * that the view catches up before they look. The review actions are made directly from a run and a
 * chat, without any row on screen.
 */
#include "ChatWindowFixture.h"

#include "commands/WorkspaceStudio.h"
#include "store/ComposerContext.h"
#include "ui/chat/ChatReviewActions.h"
#include "ui/composer/ComposerCollaboration.h"
#include "ui/studio/StudioCollaborationLayer.h"
#include "ui/studio/StudioModeTrigger.h"
#include "support/EventPump.h"

#include <QLabel>
#include <QTest>

namespace {

using Mode = StudioCollaborationMode;

class StudioComposer : public chattest::ChatWindowFixture {
protected:
    StudioModeTrigger* trigger() const { return composer().collaboration()->trigger(); }
    // Null while the panel is closed, so the tests use it to tell open from closed and must fetch
    // it again after reopening.
    StudioCollaborationLayer* layer() const { return composer().collaboration()->layer(); }
};

TEST_F(StudioComposer, TriggerOpensThePanelAboveItAndThePanelSetsTheMode)
{
    ASSERT_TRUE(trigger()->isVisible());
    EXPECT_EQ(trigger()->height(), 27);
    EXPECT_EQ(trigger()->width(), trigger()->sizeHint().width());
    // Wider than it is high, so the trigger has more in it than a square icon.
    EXPECT_GT(trigger()->width(), 27);
    EXPECT_EQ(trigger()->inputs().mode, workspacestudio::collaboration(*workspace).mode);
    QTest::mouseClick(trigger(), Qt::LeftButton);
    refresh();
    ASSERT_TRUE(layer());
    EXPECT_TRUE(trigger()->inputs().selected);
    const QRect anchor = trigger()->anchor();
    const QRect card = layer()->panel()->geometry();
    // The panel is 310 wide unless the layer is too narrow for it with 8 pixels on both sides; a
    // layer 300 wide leaves 284.
    EXPECT_EQ(card.width(), qMin(layer()->width() - 16, 310));
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. With
    // the anchor's top at 700 the panel ends at 694, a gap of 6.
    EXPECT_EQ(card.bottom() + 1, anchor.top() - 6);
    EXPECT_EQ(card.left(), qMax(anchor.left(), 8));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/studio-composer-panel.png"));

    // Qt gives keyboard focus to widgets of the active window, and the focus check after the
    // choice depends on it.
    QApplication::setActiveWindow(view.get());
    QTest::mouseClick(layer()->panel()->row(Mode::dualDraftOnce), Qt::LeftButton);
    refresh();
    EXPECT_EQ(workspacestudio::collaboration(*workspace).mode, Mode::dualDraftOnce);
    EXPECT_EQ(trigger()->inputs().mode, Mode::dualDraftOnce);
    // A choice closes the panel and the keys typed next reach the composer.
    EXPECT_FALSE(layer());
    EXPECT_FALSE(trigger()->inputs().selected);
    ASSERT_TRUE(pumpUntil([&] { return composer().editor()->hasFocus(); }, 5000));
    // The keys go to whichever widget has the focus, not to the editor by name, so a focus left on
    // a button would show up as a missing draft.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab c"));
    uitest::settle();
    EXPECT_EQ(workspace->draft(), QStringLiteral("ab c"));
    EXPECT_FALSE(workspace->showConnections()) << "a space does not open the settings";

    QTest::mouseClick(trigger(), Qt::LeftButton);
    refresh();
    ASSERT_TRUE(layer());
    EXPECT_EQ(layer()->panel()->seatTitle()->text(), QStringLiteral("B 稿模型"));

    QTest::keyClick(layer()->panel(), Qt::Key_Escape);
    refresh();
    EXPECT_FALSE(layer());
    EXPECT_FALSE(trigger()->inputs().selected);

    // A second click reopens; a click on the trigger under the layer closes.
    QTest::mouseClick(trigger(), Qt::LeftButton);
    refresh();
    ASSERT_TRUE(layer());
    // The layer lies over the trigger and receives the click, so the event goes to the layer at
    // the trigger's place.
    QTest::mouseClick(layer(), Qt::LeftButton, {}, trigger()->anchor().center());
    refresh();
    EXPECT_FALSE(layer());
}

TEST_F(StudioComposer, OnlyInTheChatArea)
{
    workspace->setArea(Area::projects);
    refresh();
    // The chat column may be gone in another area: look at every trigger and layer the window still has.
    for (const StudioModeTrigger* shown : view->findChildren<StudioModeTrigger*>())
        EXPECT_FALSE(shown->isVisible());
    for (const StudioCollaborationLayer* shown : view->findChildren<StudioCollaborationLayer*>())
        EXPECT_FALSE(shown->isVisible());
}

TEST_F(StudioComposer, ReviewActionsForFinishedRunsOfTheShownChat)
{
    ::Run running = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("运行中"));
    // A run still going gives no actions, even in its own chat.
    EXPECT_FALSE(chatreviewactions::make(*workspace, running, std::nullopt, chat.id, {}));
    ::Run done = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("已完成"));
    // This run is finished but belongs to another chat than the one shown, which is refused too.
    EXPECT_FALSE(chatreviewactions::make(*workspace, done, std::nullopt, empty.id, {}));
    int focused = 0;
    const std::optional<StudioReviewActions> actions =
        chatreviewactions::make(*workspace, done, std::nullopt, chat.id, [&focused] { ++focused; });
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->models.isEmpty());
    EXPECT_FALSE(actions->preferred);
    // Without any reviewer a start opens the connection settings.
    EXPECT_FALSE(workspace->showConnections());
    actions->start(std::nullopt);
    EXPECT_TRUE(workspace->showConnections());
    // A fix goes into the composer only while the chat is the selected one.
    StudioCrossReview review;
    review.verdict = StudioCrossReview::Verdict::issuesFound;
    review.suggestedFixPrompt = QStringLiteral("在 pop 前检查空列表");
    actions->apply(review);
    EXPECT_EQ(focused, 1);
    EXPECT_TRUE(workspace->draft().contains(QStringLiteral("在 pop 前检查空列表")));
    workspace->setSelected(empty.id);
    // The same actions object is used again after the selection has moved to the other chat. The
    // count staying at 1 shows that the composer was not asked for focus a second time.
    actions->apply(review);
    EXPECT_EQ(focused, 1);
}

}  // namespace
