/*
 * Drives a shown chat window over seeded history and checks what the transcript builds, keeps and
 * scrolls as state changes. The tests alter the workspace or its sessions, let the view catch up
 * through refresh(), then read counters, widget pointers and geometry. An unchanged rowsBuilt() or
 * the same widget pointer is the proof that a row was kept, so baselines are taken before the
 * change under test. Live text travels through the run's frame while finished messages travel
 * through modifyHistory, and several tests depend on these two paths touching different widgets.
 */
#include "ChatWindowFixture.h"

#include "store/ConversationActions.h"
#include "ui/chat/AssistantReplyRow.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/chat/WelcomeView.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/reply/ResponseText.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace {

using chattest::ChatWindowFixture;

class ChatTranscriptTest : public ChatWindowFixture {
protected:
    // Twelve pairs give 24 messages, the literal 24 in the tests below, and enough height for the
    // scrolling test to have something to scroll.
    int seededPairs() const override { return 12; }

    // Takes the whole reply so far, not the newest piece: the frame's text is replaced, so callers
    // keep appending to one string. The frame is read, changed and written back so that its other
    // fields survive. This only settles the event loop; callers use refresh() before they check
    // the view.
    void stream(const RunContext& context, const QString& text)
    {
        StreamFrame frame = workspace->sessions().of(context).runFrame();
        frame.streamingText = text;
        frame.lastTextTokenAt = Timestamp::now();
        workspace->sessions().of(context).setRunFrame(frame);
        uitest::settle();
    }
};

TEST_F(ChatTranscriptTest, AStreamingReplyRedrawsOnlyTheRunCard)
{
    ASSERT_TRUE(transcript());
    EXPECT_EQ(transcript()->shownMessages().size(), 24);
    // Taken after SetUp has shown all 24 rows and before the run starts, so any later rise comes
    // from streaming or from the edit at the end.
    const int built = transcript()->rowsBuilt();
    QWidget* firstRow = transcript()->rowWidget(chat.messages.first().id);
    const RunContext context = startRun();
    ASSERT_TRUE(transcript()->runCard());
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QStringLiteral("第 %1 段，继续写。").arg(i);
        stream(context, text);
    }
    refresh();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-streaming.png"));
    EXPECT_EQ(transcript()->rowsBuilt(), built) << "no finished row is rebuilt while the reply streams";
    EXPECT_EQ(transcript()->rowWidget(chat.messages.first().id), firstRow);
    ASSERT_TRUE(transcript()->runCard()->card());
    EXPECT_EQ(transcript()->runCard()->cardsMade(), 1) << "the card is updated in place";
    EXPECT_EQ(transcript()->runCard()->card()->model().answerText, text);

    // A change to one message rebuilds that row alone.
    workspace->modifyHistory([&](History& history) {
        // Questions and answers alternate, so index 3 is the second pair's answer. The edit goes
        // to the workspace's history; the fixture's chat keeps the old text but the same ids.
        history.conversation(chat.id)->messages[3].text = QStringLiteral("改过的回答");
    });
    refresh();
    EXPECT_EQ(transcript()->rowsBuilt(), built + 1);
}

// A finished reply much taller than the window above the live run.
class TallReplyTranscriptTest : public ChatTranscriptTest {
protected:
    int seededPairs() const override { return 1; }
    // The history already holds its own copy of chat when this hook runs, so the new text has to
    // be stored in both. Only the text changes, which keeps chat.messages[1].id valid for finding
    // the row.
    void seed(History& history) override
    {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("### 第 %1 步\n\n先读取模块，再改写函数。\n\n```python\nload_%1()\n```\n\n").arg(i);
        chat.messages[1].text = text;
        history.conversation(chat.id)->messages = chat.messages;
    }
};

// Counts the size changes of one widget.
class ResizeCounter : public QObject {
public:
    int resizes = 0;
    // The counter lives on the test's stack; its QObject destructor removes the filter before
    // TearDown destroys the watched widget.
    explicit ResizeCounter(QWidget* watched) { watched->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++resizes;
        // Returning false passes the event on, so watching does not alter the widget's layout.
        return false;
    }
};

TEST_F(TallReplyTranscriptTest, AGrowingLiveReplyLeavesTheRowsAboveItInPlace)
{
    QWidget* tall = transcript()->rowWidget(chat.messages[1].id);
    ASSERT_TRUE(tall);
    const int height = tall->height();
    // A row over twice the viewport's height makes any squeeze by the growing card below it show
    // up as a resize.
    ASSERT_GT(height, 2 * transcript()->viewport()->height());
    const RunContext context = startRun();
    // Made after startRun() so that resizes caused by the run card's arrival are not counted; the
    // height saved before the run still covers that step through the final comparison.
    ResizeCounter counter(tall);
    QString text;
    for (int i = 0; i < 12; ++i) {
        text += QStringLiteral("### 第 %1 步\n\n改写 `load_%1`。\n\n```python\nasync def load_%1():\n    pass\n```\n\n").arg(i);
        stream(context, text);
    }
    refresh();
    transcript()->verticalScrollBar()->setValue(transcript()->verticalScrollBar()->maximum());
    uitest::settle();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-streaming-code.png"));
    EXPECT_EQ(counter.resizes, 0) << "the live row's growth never squeezes an earlier row";
    EXPECT_EQ(tall->height(), height);
    EXPECT_EQ(transcript()->runCard()->card()->model().answerText, text);
}

TEST_F(ChatTranscriptTest, AFirstOpenBuildsTheRowsInViewBeforeItsPaintAndTheRestRightAfter)
{
    // With the empty conversation selected the column shows no transcript, so going back to chat
    // opens one anew instead of reading the one SetUp already filled.
    ConversationActions::of(*workspace).select(empty.id);
    refresh();
    ConversationActions::of(*workspace).select(chat.id);
    // Calls refreshNow() alone, because refresh() would also settle the event loop and the
    // remaining rows would be built before the partial state could be checked.
    view->refreshNow();
    ChatTranscript* opened = transcript();
    ASSERT_TRUE(opened);
    // The larger of the two heights is used, so the bound does not rest on the new viewport having
    // its final size yet. With the window's 760, 760 / 200 gives 3, well under 24.
    const int shownHeight = std::max(opened->viewport()->height(), view->height());
    // Each seeded row is far shorter than this, so the view is covered by fewer rows than the conversation has.
    ASSERT_LT(shownHeight / 200, 24);
    EXPECT_LT(opened->rowsBuilt(), 24) << "rows far above the view wait for the paint";
    EXPECT_TRUE(opened->rowWidget(chat.messages.last().id)) << "the rows in view are built before it";
    uitest::settle();
    EXPECT_EQ(opened->rowsBuilt(), 24) << "right after the paint the rest are built";
    EXPECT_TRUE(opened->rowWidget(chat.messages.first().id));
    EXPECT_TRUE(opened->atBottom()) << "the view still rests at its end";
}

TEST_F(ChatTranscriptTest, ANewColumnWidthReachesTheBubblesWithoutRebuildingRows)
{
    const int built = transcript()->rowsBuilt();
    auto* bubble = transcript()->rowWidget(chat.messages.first().id)->findChild<UserMessageBubble*>();
    ASSERT_TRUE(bubble);
    const int before = bubble->maximumWidth();
    // The height stays at SetUp's 760, so the width, down from 1100, is the one thing that
    // changes.
    view->resize(800, 760);
    refresh();
    EXPECT_EQ(transcript()->rowsBuilt(), built);
    EXPECT_EQ(transcript()->rowWidget(chat.messages.first().id)->findChild<UserMessageBubble*>(), bubble)
        << "the row keeps its state";
    EXPECT_LT(bubble->maximumWidth(), before) << "a narrower column narrows the bubble limit";
}

TEST_F(ChatTranscriptTest, FollowingStopsWhenTheUserScrollsUpAndResumesAtTheBottom)
{
    QScrollBar* bar = transcript()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100) << "the seeded history is taller than the window";
    EXPECT_TRUE(transcript()->atBottom()) << "a shown transcript starts at the bottom";
    const RunContext context = startRun();
    stream(context, QStringLiteral("开始"));
    refresh();
    EXPECT_TRUE(transcript()->follow().following());

    // 200 above the end is well outside the 28 point margin, so this counts as the user leaving
    // the bottom.
    bar->setValue(bar->maximum() - 200);
    uitest::settle();
    EXPECT_FALSE(transcript()->follow().following());
    // Streaming raises the bar's maximum; comparing the value itself shows that the view stayed
    // where it was put.
    const int parked = bar->value();
    QString text;
    for (int i = 0; i < 20; ++i) {
        text += QStringLiteral("新的一行内容，很长很长。\n\n");
        stream(context, text);
    }
    refresh();
    EXPECT_EQ(bar->value(), parked) << "new text no longer moves the view";

    // The maximum is read again because the streamed text has moved it; 10 from the new end falls
    // within the margin.
    bar->setValue(bar->maximum() - 10);
    uitest::settle();
    EXPECT_TRUE(transcript()->follow().following()) << "within 28 points of the bottom following resumes";

    bar->setValue(0);
    uitest::settle();
    // Following must be off at this point, otherwise the last check would pass without the new
    // message doing anything.
    ASSERT_FALSE(transcript()->follow().following());
    workspace->modifyHistory([&](History& history) {
        history.conversation(chat.id)->messages.append(uitest::message(true, QStringLiteral("再来一个")));
    });
    refresh();
    EXPECT_TRUE(transcript()->follow().following()) << "the user's own message turns following on";
}

TEST_F(ChatTranscriptTest, ApprovalCardsAnswerTheWaitingRun)
{
    const RunContext context = startRun();
    struct Row {
        const char* name;
        bool login;
        QString context, decline, accept;
    };
    const Row rows[] = {
        {"approval", false, "等待你确认", "拒绝", "允许一次"},
        {"sign-in hand-off", true, "等待网页登录", "停止任务", "已完成，继续"},
    };
    for (const Row& row : rows) {
        Approval approval;
        approval.id = QUuid::createUuid();
        approval.action = QStringLiteral("运行命令");
        approval.target = QStringLiteral("ls -la");
        approval.icon = QStringLiteral("terminal");
        approval.loginHandoff = row.login;
        // Two flags are needed: allowed alone could not tell a refusal from a request that nobody
        // has answered yet.
        bool answered = false;
        bool allowed = false;
        // The lambda captures nothing and takes parameters, because the closure is a temporary
        // that dies after this statement while the coroutine is still suspended; its parameters
        // live in the coroutine frame. The two flags are references, so the click and refresh
        // below must finish the coroutine before this loop pass ends.
        async::launch([](WorkspaceSessions& sessions, RunContext ctx, Approval a, bool& done, bool& ok) -> QCoro::Task<> {
            ok = co_await sessions.requestApproval(ctx, a);
            done = true;
        }(workspace->sessions(), context, approval, answered, allowed));
        refresh();
        RunProgressBlock* block = transcript()->runCard();
        ASSERT_TRUE(block && block->approvalCard()) << row.name;
        EXPECT_EQ(block->approvalCard()->findChild<QLabel*>(QStringLiteral("ApprovalContext"))->text(), row.context)
            << row.name;
        EXPECT_EQ(block->declineButton()->text(), row.decline) << row.name;
        EXPECT_EQ(block->acceptButton()->text(), row.accept) << row.name;
        EXPECT_EQ(block->card()->statusText().isEmpty(), false);
        // The click supplies the answer, and the refresh after it lets the waiting coroutine
        // resume and set both flags.
        block->acceptButton()->click();
        refresh();
        EXPECT_TRUE(answered) << row.name;
        EXPECT_TRUE(allowed) << row.name;
        EXPECT_FALSE(transcript()->runCard()->approvalCard()) << row.name;
    }
}

// The Chrome sign-in hand-off names a long address and a long instruction;
// every line of the card stays inside it, wide window or narrow.
TEST_F(ChatTranscriptTest, AHandOffCardKeepsItsTextInsideItsEdges)
{
    const RunContext context = startRun();
    Approval approval;
    approval.id = QUuid::createUuid();
    approval.action = QStringLiteral("请在 Chrome 中完成登录或验证");
    // Combines an address without spaces, which is hard to wrap, with a line break and a long
    // sentence that needs several lines.
    approval.target = QStringLiteral("https://accounts.example.com/signin/v2/identifier?continue=https%3A%2F%2Fmail.example.com"
                                     "%2Fmail%2Fu%2F0%2F&service=mail&flowName=GlifWebSignIn\n请在外部 Google Chrome 中亲自完成密码"
                                     "登录、扫码、二次验证或授权确认；完成后点击下方按钮，Tamsel 将自动检查页面并继续执行后续任务。"
                                     "请勿在聊天框发送密码。");
    approval.icon = QStringLiteral("person.crop.circle");
    approval.loginHandoff = true;
    async::launch([](WorkspaceSessions& sessions, RunContext ctx, Approval a) -> QCoro::Task<> {
        (void)co_await sessions.requestApproval(ctx, a);
    }(workspace->sessions(), context, approval));
    // One pending request serves both widths; block and card are fetched again after each resize
    // instead of being held across it.
    for (const int width : {1100, 700}) {
        SCOPED_TRACE(width);
        view->resize(width, 760);
        refresh();
        RunProgressBlock* block = transcript()->runCard();
        ASSERT_TRUE(block && block->approvalCard());
        QWidget* card = block->approvalCard();
        const QRect inside = card->contentsRect();
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(card) || label->text().isEmpty())
                continue;
            // Labels may sit in nested widgets, so their position is mapped into the card's
            // coordinates. QRect::right() is left + width - 1 on both sides of the comparison: a
            // label at 10 with width 100 ends at 109.
            const QRect at(label->mapTo(card, QPoint(0, 0)), label->size());
            EXPECT_LE(at.right(), inside.right()) << label->text().toStdString();
            EXPECT_GE(at.left(), inside.left()) << label->text().toStdString();
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        // card->width() is one past the last pixel, so a card flush with the window's right edge
        // still passes.
        EXPECT_LE(card->mapTo(view.get(), QPoint(card->width(), 0)).x(), view->width());
        card->grab().save(uitest::grabFolder() + QStringLiteral("/handoff-card-%1.png").arg(width));
    }
    // Answers the request so that the launched coroutine is not left waiting when the test ends.
    transcript()->runCard()->declineButton()->click();
    refresh();
}

TEST_F(ChatTranscriptTest, WelcomeScreenGivesWayToTheFirstMessage)
{
    workspace->setSelected(empty.id);
    refresh();
    ASSERT_TRUE(column->welcome());
    EXPECT_FALSE(transcript());
    EXPECT_EQ(column->welcome()->title()->text(), QStringLiteral("今天要处理什么？"));
    EXPECT_TRUE(column->welcome()->connectButton()->isVisible());
    column->welcome()->connectButton()->click();
    EXPECT_TRUE(workspace->showConnections());
    workspace->modifyHistory([&](History& history) {
        history.conversation(empty.id)->messages.append(uitest::message(true, QStringLiteral("第一条")));
    });
    refresh();
    EXPECT_FALSE(column->welcome());
    ASSERT_TRUE(transcript());
    EXPECT_EQ(transcript()->conversation(), empty.id);
}

TEST_F(ChatTranscriptTest, AnInterruptedEmptyReplyShowsOnceItsRunHasFinished)
{
    ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("已停止"));
    Message cut = uitest::message(false, QString());
    cut.interrupted = true;
    cut.runID = run.id;
    // The run and the message naming it are added in one change, so no refresh sees a message
    // whose run is unknown.
    workspace->modifyHistory([&](History& history) {
        history.runs.prepend(run);
        history.conversation(chat.id)->messages.append(cut);
    });
    refresh();
    ASSERT_TRUE(transcript()->rowWidget(cut.id));
    EXPECT_FALSE(transcript()->rowWidget(cut.id)->findChild<AssistantReplyRow*>());
    // The message is untouched; finishing the run alone has to make the reply appear in its row.
    workspace->modifyHistory([&](History& history) { history.run(run.id)->finishedAt = Timestamp::now(); });
    refresh();
    EXPECT_TRUE(transcript()->rowWidget(cut.id)->findChild<AssistantReplyRow*>());
}

TEST_F(ChatTranscriptTest, SuggestionChipsSendOnlyPlainQueriesIntoAnEmptyComposer)
{
    struct Row {
        const char* name;
        QString draft;
        QString query;
        bool maySend;
        int sends;
        QString draftAfter;
    };
    const Row rows[] = {
        {"plain query, empty composer", "", "再详细一点", true, 1, "再详细一点"},
        {"plain query, composer holds text", "我的想法", "再详细一点", true, 0, "我的想法\n再详细一点"},
        {"local command never runs unseen", "", "/运行 rm -rf build", false, 0, "/运行 rm -rf build"},
    };
    for (const Row& row : rows) {
        // The counter belongs to the fixture and would otherwise carry over from the previous
        // case.
        sends = 0;
        workspace->setDraft(row.draft);
        refresh();
        // The fixture's send merely counts, so the draft is not consumed: the first case ends with
        // sends at 1 and the query still in the draft. With text already present, the query goes
        // on a new line and nothing is sent.
        composer().chooseSuggestion(row.query, row.maySend);
        refresh();
        EXPECT_EQ(sends, row.sends) << row.name;
        EXPECT_EQ(workspace->draft(), row.draftAfter) << row.name;
    }
}

}  // namespace
