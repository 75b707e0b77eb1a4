/*
 * Checks what a finished turn's row, a changed files card and a live turn show for the studio
 * features: the harmony header, the milestone strip, the draft card and the review controls. The
 * StudioRows tests go through showRun, which writes a run into the history, ties it to the chat's
 * reply and returns the row drawn for it. Some then click in that row and read the resulting
 * request from the view's state. The two plain tests build their card directly, without a window
 * or history.
 */
#include "ChatWindowFixture.h"

#include "base/Clock.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/TurnChangedFilesCard.h"
#include "ui/studio/StudioDualDraftCard.h"
#include "ui/studio/StudioHarmonyHeader.h"
#include "ui/studio/StudioMilestones.h"
#include "ui/studio/StudioReviewButton.h"
#include "ui/studio/StudioReviewPanel.h"

#include <QPushButton>

namespace {

ChatOperation edit(const QString& path)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("编辑文件");
    op.icon = QStringLiteral("pencil");
    op.detail = QStringLiteral("edit_file");
    // One line is replaced by two, so the edit counts as a real change to the file and gets a
    // place in the changed files card.
    op.codePreview = OperationCodePreview::makeEdit(path, path, QStringLiteral("a\n"), QStringLiteral("b\nc\n"));
    op.state = ChatOperation::State::applied;
    return op;
}

class StudioRows : public chattest::ChatWindowFixture {
protected:
    // Stores a finished run with one file edit and returns the reply's row. The callback runs
    // after these defaults are set and before the run is stored, so a test can add to them,
    // replace them or clear them.
    QWidget* showRun(const std::function<void(::Run&)>& fill)
    {
        const QUuid reply = chat.messages[1].id;
        ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("已完成"));
        run.finishedAt = Timestamp::now();
        run.operations = QList<ChatOperation>{edit(QStringLiteral("/tmp/studio-rows/a.cpp"))};
        fill(run);
        // The run and the reply's reference to it are written in one change, so the view does not
        // meet a reply that names a run not yet in the history.
        workspace->modifyHistory([&](History& history) {
            history.runs.prepend(run);
            history.conversation(chat.id)->messages[1].runID = run.id;
        });
        refresh();
        // Fetched after the refresh, since the row has to be drawn with the run. Null if it is not
        // built, so callers assert on it.
        return transcript()->rowWidget(reply);
    }
};

TEST_F(StudioRows, HarmonyRunWithChangedFilesHeadsTheirCardOnly)
{
    StudioHarmonyReport report;
    report.creatorDisplayName = QStringLiteral("claude-sonnet-4");
    report.reviewerDisplayName = QStringLiteral("gpt-5");
    report.creatorVendor = QStringLiteral("claude");
    report.reviewerVendor = QStringLiteral("openai");
    report.initialVerdict = StudioCrossReview::Verdict::approved;
    report.reviewSummary = QStringLiteral("没问题");
    QWidget* row = showRun([&](::Run& run) { run.extras().harmony = report; });
    ASSERT_TRUE(row);
    // Drawn once, in the changed files' card.
    const QList<StudioHarmonyHeader*> headers = row->findChildren<StudioHarmonyHeader*>();
    // One header in the whole row, together with one found inside the card below, means that the
    // reply has none of its own.
    EXPECT_EQ(headers.size(), 1);
    auto* card = row->findChild<TurnChangedFilesCard*>();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->findChild<StudioHarmonyHeader*>());
    // The collapsed trace shows the milestone strip of the turn.
    auto* trace = row->findChild<CompletedThinkingTrace*>();
    ASSERT_TRUE(trace);
    ASSERT_TRUE(trace->milestones());
    EXPECT_FALSE(trace->milestones()->isHidden());
    // The default edit makes two phases, and the first one counts the changed files, here one.
    ASSERT_EQ(trace->milestones()->phases().size(), 2);
    EXPECT_EQ(trace->milestones()->phases()[0].title, QStringLiteral("变更 1 个文件"));
    // Expanded, the trace shows its steps themselves, so the strip that sums them up gives way;
    // collapsing brings it back.
    trace->setExpanded(true);
    EXPECT_TRUE(trace->milestones()->isHidden());
    trace->setExpanded(false);
    view->grab().save(uitest::grabFolder() + QStringLiteral("/studio-rows-harmony.png"));
}

// A narrow window: the card of a turn that changed files deep in a project
// keeps to the column, its controls on a second line and its names shortened,
// and neither it nor the bubbles and replies beside it reach past the view.
TEST_F(StudioRows, ANarrowWindowKeepsTheChangedFilesCardAndTheChatInside)
{
    QWidget* row = showRun([&](::Run& run) {
        ChatOperation deep = edit(QStringLiteral("/tmp/studio-rows/a.cpp"));
        // The short name is for display and the long path is the file's real place, so the card
        // has to cope with a path wider than a narrow column.
        deep.codePreview = OperationCodePreview::makeEdit(
            QStringLiteral("SettingsPanel.tsx"),
            QStringLiteral("/tmp/studio-rows/a-rather-long-project-folder/src/components/settings/SettingsPanel.tsx"),
            QStringLiteral("a\n"), QStringLiteral("b\nc\n"));
        // Replaces the default edit, which leaves this file as the one row of the card.
        run.operations = QList<ChatOperation>{deep};
    });
    ASSERT_TRUE(row);
    auto* card = row->findChild<TurnChangedFilesCard*>();
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->reviewButton()) << "the header holds the review button";
    EXPECT_FALSE(card->trailingBelow()) << "a wide window has room for one header line";
    // The widths go downwards in the same window, so the card has to lay itself out again when
    // resized, not just when first made.
    for (const int width : {1100, 700, 560}) {
        SCOPED_TRACE(width);
        view->resize(width, 760);
        refresh();
        // The name Qt itself gives to the viewport of a scroll area. Edges are measured against it
        // because content beyond it is cut off.
        QWidget* viewport = transcript()->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
        ASSERT_TRUE(viewport);
        // Gives a widget's right edge in viewport coordinates. One that starts at 20 and is 500
        // wide yields 520, which fits as long as the viewport is at least that wide.
        const auto right = [&](QWidget* widget) { return widget->mapTo(viewport, QPoint(widget->width(), 0)).x(); };
        EXPECT_LE(right(card), viewport->width());
        for (QPushButton* file : card->rows())
            EXPECT_LE(right(file), viewport->width());
        // Messages whose rows are not built or not visible are skipped, as they have no position
        // worth measuring.
        for (const Message& message : chat.messages)
            if (QWidget* shown = transcript()->rowWidget(message.id); shown && shown->isVisible())
                EXPECT_LE(right(shown), viewport->width()) << message.text.toString().toStdString();
        // The second line is demanded at 560. At 700 either layout will do, provided nothing
        // reaches past the edge.
        if (width <= 560)
            EXPECT_TRUE(card->trailingBelow()) << "no room for one header line";
        view->grab().save(uitest::grabFolder() + QStringLiteral("/studio-rows-narrow-%1.png").arg(width));
    }
}

TEST_F(StudioRows, HarmonyRunWithoutChangedFilesHeadsTheReply)
{
    StudioHarmonyReport report;
    report.creatorDisplayName = QStringLiteral("claude-sonnet-4");
    report.reviewerDisplayName = QStringLiteral("gpt-5");
    report.initialVerdict = StudioCrossReview::Verdict::approved;
    QWidget* row = showRun([&](::Run& run) {
        run.extras().harmony = report;
        // Without operations there are no changed files and so no card, which leaves the reply as
        // the place for the header.
        run.operations.reset();
    });
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->findChild<TurnChangedFilesCard*>());
    EXPECT_EQ(row->findChildren<StudioHarmonyHeader*>().size(), 1);
}

TEST_F(StudioRows, DualDraftRunShowsTheCard)
{
    StudioDualDraftResult drafts;
    drafts.prompt = QStringLiteral("修一下");
    drafts.candidateA.slot = QStringLiteral("A");
    drafts.candidateA.displayName = QStringLiteral("claude-sonnet-4");
    drafts.candidateB.slot = QStringLiteral("B");
    drafts.candidateB.displayName = QStringLiteral("gpt-5");
    // Draft B failed, so there are not two drafts to fuse and the button has to be disabled.
    drafts.candidateB.error = QStringLiteral("B 稿超时");
    QWidget* row = showRun([&](::Run& run) { run.extras().dualDraft = drafts; });
    ASSERT_TRUE(row);
    auto* card = row->findChild<StudioDualDraftCard*>();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->fuseButton()->isEnabled());
    EXPECT_FALSE(row->findChild<StudioHarmonyHeader*>());
    view->grab().save(uitest::grabFolder() + QStringLiteral("/studio-rows-drafts.png"));
}

TEST_F(StudioRows, TheRowsOpenTheDraftAndTheVerificationInTheRightPane)
{
    StudioDualDraftResult drafts;
    drafts.prompt = QStringLiteral("修一下");
    drafts.candidateA.slot = QStringLiteral("A");
    drafts.candidateA.displayName = QStringLiteral("claude-sonnet-4");
    drafts.candidateB.slot = QStringLiteral("B");
    drafts.candidateB.displayName = QStringLiteral("gpt-5");
    ChatOperation test;
    test.id = QUuid::createUuid();
    test.title = QStringLiteral("运行测试");
    test.detail = QStringLiteral("test_project");
    test.isShell = true;
    test.exitCode = 0;
    test.state = ChatOperation::State::applied;
    test.outputPreview = QStringLiteral("3 passed");
    QUuid runID;
    QWidget* row = showRun([&](::Run& run) {
        run.extras().dualDraft = drafts;
        // Added after the default edit, so the turn has both a changed file and a finished check.
        run.operations->append(test);
        // The run is made inside showRun, so its id is copied out here for the checks on the right
        // pane.
        runID = run.id;
    });
    ASSERT_TRUE(row);
    auto* card = row->findChild<StudioDualDraftCard*>();
    ASSERT_TRUE(card && card->openButton(QStringLiteral("B")));
    card->openButton(QStringLiteral("B"))->click();
    uitest::settle();
    // The click leaves a request in the view's state: which mode to open, for which draft, with
    // the inspector open on this run.
    ASSERT_TRUE(view->state().studioRequest);
    EXPECT_EQ(view->state().studioRequest->mode, StudioMode::review);
    EXPECT_EQ(view->state().studioRequest->slot, QStringLiteral("B"));
    EXPECT_EQ(view->state().inspectorRunID, runID);
    EXPECT_TRUE(view->state().inspectorOpen);

    // Opening the pane can lead to the row being drawn anew, so it is fetched again and the
    // earlier pointers into it are not used any more.
    refresh();
    row = transcript()->rowWidget(chat.messages[1].id);
    ASSERT_TRUE(row);
    auto* badge = row->findChild<QPushButton*>(QStringLiteral("StudioVerificationBadge"));
    ASSERT_TRUE(badge) << "a finished check of the turn shows its badge";
    const QUuid before = view->state().studioRequest->id;
    badge->click();
    uitest::settle();
    ASSERT_TRUE(view->state().studioRequest);
    // A new id tells this request from the one for the draft, so the change comes from the badge
    // and is not the old request left standing.
    EXPECT_NE(view->state().studioRequest->id, before);
    EXPECT_EQ(view->state().studioRequest->mode, StudioMode::verification);
    // A verification concerns the whole turn, so the slot B of the earlier request must not carry
    // over.
    EXPECT_FALSE(view->state().studioRequest->slot);
    EXPECT_EQ(view->state().inspectorRunID, runID);
    EXPECT_TRUE(view->state().inspectorOpen);
}

}  // namespace

namespace {

TEST(StudioChangedFilesCard, ReviewButtonOnlyWithoutReviewAndPanelBelow)
{
    const QList<TurnChangedFile> files = turnchangedfiles::from({edit(QStringLiteral("/tmp/studio-rows/a.cpp"))}, std::nullopt);
    ASSERT_EQ(files.size(), 1);
    StudioCrossReview verdict;
    verdict.reviewerDisplayName = QStringLiteral("gpt-5");
    verdict.verdict = StudioCrossReview::Verdict::suggestions;
    // One case per row. The button is expected when there are files and neither a review nor a
    // running reviewer; the panel is expected when there is one of those two.
    struct Row {
        const char* name;
        std::optional<StudioCrossReview> review;
        std::optional<QString> active;
        QList<TurnChangedFile> files;
        bool button;
        bool panel;
    };
    const Row rows[] = {
        {"fresh", std::nullopt, std::nullopt, files, true, false},
        {"no_files", std::nullopt, std::nullopt, {}, false, false},
        {"reviewed", verdict, std::nullopt, files, false, true},
        {"running", std::nullopt, QStringLiteral("gpt-5"), files, false, true},
    };
    for (const Row& row : rows) {
        TurnChangedFilesCard card(row.files, std::nullopt, {}, {}, ReplyAppearance{});
        StudioReviewActions actions;
        actions.review = row.review;
        actions.active = row.active;
        // The review state reaches the card after it is built, so the button and the panel have to
        // follow this call and not the constructor.
        card.setReviewActions(actions);
        EXPECT_EQ(card.reviewButton() != nullptr, row.button) << row.name;
        EXPECT_EQ(card.reviewPanel() != nullptr, row.panel) << row.name;
    }
}

}  // namespace

namespace {

// Feeds a live card three inputs in turn: nothing completed, one completed edit, then the same
// edit with new reasoning text. The strip should appear with the second and stay untouched by the
// third.
TEST(StudioLiveMilestones, CompletedOperationsOnlyWhileCollapsed)
{
    ManualClock clock;
    LiveTurnProgressView card(ThinkingInk{});
    LiveTurnInput in;
    in.startDate = Timestamp::now();
    card.setInput(in);
    EXPECT_TRUE(card.milestones()->isHidden());
    in.completedRows = {edit(QStringLiteral("/tmp/studio-rows/a.cpp"))};
    card.setInput(in);
    ASSERT_EQ(card.milestones()->phases().size(), 2);
    EXPECT_FALSE(card.milestones()->isHidden());
    // These are pointers to the label widgets. Comparing them later shows whether the same widgets
    // were kept, which comparing their texts could not tell.
    const QList<QWidget*> labels = card.milestones()->labels();
    // An equal frame keeps the drawn strip.
    in.liveReasoning = QStringLiteral("继续");
    card.setInput(in);
    EXPECT_EQ(card.milestones()->labels(), labels);
    // As with a finished trace, the expanded card lists the steps and hides the strip.
    card.setExpanded(true);
    EXPECT_TRUE(card.milestones()->isHidden());
}

}  // namespace
