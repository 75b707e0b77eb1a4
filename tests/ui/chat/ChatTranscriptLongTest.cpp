/*
 * Opens the chat window on conversations taller than the view and checks which rows get built,
 * what stands in for the others, and how the scroll position holds. The seeds put the same
 * messages into the history and into the fixture's chat, because the tests look rows up by the ids
 * in chat.messages. Building and layout happen in the event loop, so a test lets it run after
 * scrolling or changing the history before it reads positions or counts. One fixture makes its
 * conversation tall with long text, the other with finished runs that wrote files.
 */
#include "ChatWindowFixture.h"
#include "base/Clock.h"
#include "support/EventPump.h"

#include "store/RunStatus.h"
#include "ui/chat/AssistantReplyRow.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/reply/ResponseText.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace {

using chattest::ChatWindowFixture;

// A pair is a question and its answer, so the transcript has 2 * 40 = 80 rows.
constexpr int longPairs = 40;

// A conversation of long answers, far taller than the window.
class ChatTranscriptLongTest : public ChatWindowFixture {
protected:
    void seed(History& history) override
    {
        const QString paragraph = QStringLiteral("一段很长的回答文字，用来把对话撑得比窗口高很多。The quick brown fox. ").repeated(20);
        QList<Message> messages;
        for (int i = 0; i < longPairs; ++i) {
            messages << uitest::message(true, QStringLiteral("问题 %1").arg(i));
            messages << uitest::message(false, QStringLiteral("回答 %1：").arg(i) + paragraph);
        }
        // Both copies must hold the same messages: rowWidget is asked with ids from chat.messages,
        // while the window shows what the history holds.
        chat.messages = messages;
        history.conversation(chat.id)->messages = messages;
    }

    // Runs the event loop until the rows near the view are built; bounded by passes, not by time.
    void settleRows()
    {
        for (int i = 0; i < 10; ++i)
            uitest::settle();
    }

    // Empty for a row that is not built. A reply gives the text its widget holds, but a question
    // gives back the stored text, so comparing the result with the message proves something for
    // replies only.
    QString rowText(const Message& message) const
    {
        QWidget* row = transcript()->rowWidget(message.id);
        if (!row)
            return {};
        if (auto* reply = row->findChild<AssistantReplyRow*>())
            return reply->replyText() ? reply->replyText()->text() : QString();
        return message.fromUser ? message.text.toString() : QString();
    }

    // The built row at the top edge of the visible area and its distance below that edge.
    std::pair<QWidget*, int> firstVisibleRow() const
    {
        // The scroll value is the content's y coordinate at the top edge of the view, so it
        // compares directly with positions mapped to the content.
        const int top = transcript()->verticalScrollBar()->value();
        for (const Message& message : chat.messages) {
            QWidget* row = transcript()->rowWidget(message.id);
            if (!row || row->isHidden())
                continue;
            const int y = row->mapTo(transcript()->content(), QPoint(0, 0)).y();
            // The first row whose bottom lies below the edge. The distance is negative when the
            // row starts above it: with top 1000, a row at 900 that is 300 high gives -100.
            if (y + row->height() > top)
                return {row, y - top};
        }
        return {nullptr, 0};
    }
};

TEST_F(ChatTranscriptLongTest, OpensAtItsEndWithOnlyTheLastRowsBuilt)
{
    settleRows();
    ASSERT_TRUE(transcript());
    EXPECT_EQ(transcript()->shownMessages().size(), 2 * longPairs);
    EXPECT_TRUE(transcript()->atBottom()) << "the transcript opens at its end";
    EXPECT_TRUE(transcript()->follow().following());
    // Fewer than 40 of the 80 rows may exist after opening.
    EXPECT_LT(transcript()->rowsBuilt(), 2 * longPairs / 2) << "the older rows wait as placeholders";
    EXPECT_EQ(rowText(chat.messages.last()), chat.messages.last().text);
    EXPECT_FALSE(transcript()->rowWidget(chat.messages.first().id));
}

TEST_F(ChatTranscriptLongTest, ScrollingUpBuildsEachRowOnceInOrderWithItsContent)
{
    settleRows();
    QScrollBar* bar = transcript()->verticalScrollBar();
    // Walk up a page at a time: the visible content moves by the page alone, even
    // though the rows above it are built from placeholders on the way.
    for (int step = 0; step < 200 && bar->value() > 0; ++step) {
        const auto [row, offset] = firstVisibleRow();
        ASSERT_TRUE(row);
        const int page = bar->pageStep();
        // The last step is clamped at 0 and moves by less than a page: from 300 with a page of 500
        // the view moves 300. The offset check would not hold there, so it is skipped.
        const bool whole = bar->value() - page > 0;
        bar->setValue(std::max(0, bar->value() - page));
        settleRows();
        if (whole) {
            // Measured against the bar's value after settling, since that value may be corrected
            // while placeholders give way to rows of another height. A row at -100 must stand at
            // 400 after a page of 500.
            const int y = row->mapTo(transcript()->content(), QPoint(0, 0)).y() - bar->value();
            EXPECT_EQ(y, offset + page) << "building rows above does not move the visible row";
        }
    }
    // The walk is capped at 200 steps so that it can't loop forever; one that ran into the cap
    // would end above 0 and fail here.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(transcript()->follow().following()) << "scrolled away from the bottom";
    // The counter must land exactly on 80: a row left unbuilt keeps it below, a row built twice
    // takes it above.
    EXPECT_EQ(transcript()->rowsBuilt(), 2 * longPairs) << "every row built exactly once";
    auto* rows = qobject_cast<QVBoxLayout*>(transcript()->rowWidget(chat.messages.first().id)->parentWidget()->layout());
    ASSERT_TRUE(rows);
    for (int i = 0; i < chat.messages.size(); ++i) {
        const Message& message = chat.messages[i];
        SCOPED_TRACE(i);
        // Layout index and message index agree only if no placeholder is left between the rows. A
        // widget outside the layout would give -1.
        EXPECT_EQ(rows->indexOf(transcript()->rowWidget(message.id)), i) << "rows keep the stored order";
        if (!message.fromUser) {
            EXPECT_EQ(rowText(message), message.text);
        }
    }
}

// Rows not built yet are held by a few placeholders, one for each run of them,
// so a long conversation lays out about as many widgets as it shows; a jump
// into the middle builds the rows there and splits the run around them.
TEST_F(ChatTranscriptLongTest, UnbuiltRowsShareAPlaceholderAndAJumpBuildsTheRowsInView)
{
    settleRows();
    auto* rows = transcript()->rowWidget(chat.messages.last().id)->parentWidget()->layout();
    ASSERT_TRUE(rows);
    // Searched anew on every call, because placeholders come and go as rows are built and a kept
    // list would go stale.
    auto placeholders = [&] {
        return transcript()->content()->findChildren<QWidget*>(QStringLiteral("ChatRowPlaceholder"));
    };
    auto placeholdersInView = [&] {
        const QRect visible = transcript()->viewport()->rect();
        int shown = 0;
        for (QWidget* row : placeholders())
            if (row->isVisible() && QRect(row->mapTo(transcript()->viewport(), QPoint(0, 0)), row->size()).intersects(visible))
                ++shown;
        return shown;
    };
    ASSERT_LT(transcript()->rowsBuilt(), 2 * longPairs);
    // Finds the oldest built row; everything before it is still unbuilt.
    int firstBuilt = 0;
    while (firstBuilt < chat.messages.size() && !transcript()->rowWidget(chat.messages[firstBuilt].id))
        ++firstBuilt;
    // At least 45 of the 80 rows must be unbuilt, so that a jump to the middle lands inside their
    // run and leaves unbuilt rows on both sides of the new ones.
    ASSERT_GT(firstBuilt, longPairs + 4);
    EXPECT_EQ(placeholders().size(), 1) << "the older rows stand as one placeholder";
    // The layout holds one item for each built row and one for the shared placeholder.
    EXPECT_EQ(rows->count(), transcript()->rowsBuilt() + 1);
    EXPECT_TRUE(transcript()->atBottom());

    QScrollBar* bar = transcript()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settleRows();
    EXPECT_EQ(placeholdersInView(), 0) << "the rows in view are built";
    EXPECT_FALSE(transcript()->rowWidget(chat.messages.first().id));
    // The row just before the ones built at the opening. With the first row also unbuilt, the jump
    // has filled neither end of the run.
    EXPECT_FALSE(transcript()->rowWidget(chat.messages[firstBuilt - 1].id)) << "rows between stay unbuilt";
    const auto [row, offset] = firstVisibleRow();
    ASSERT_TRUE(row);
    EXPECT_NE(row, transcript()->rowWidget(chat.messages.last().id));
    // Counts the rows that have a widget now. Agreement with the counter shows that the jump
    // neither dropped a row nor built one again.
    int built = 0;
    for (const Message& message : chat.messages)
        built += transcript()->rowWidget(message.id) ? 1 : 0;
    EXPECT_EQ(built, transcript()->rowsBuilt());
    EXPECT_EQ(placeholders().size(), 2) << "one placeholder above the rows in view, one below";
    EXPECT_EQ(rows->count(), transcript()->rowsBuilt() + 2);

    bar->setValue(bar->maximum());
    settleRows();
    EXPECT_EQ(placeholdersInView(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ChatTranscriptLongTest, APlaceholderTakesTheNewestInputsWhenBuilt)
{
    settleRows();
    // Refers to the fixture's own copy, which the edit below does not touch. Only its id is used,
    // and the new text is compared with a literal.
    const Message& old = chat.messages[1];
    ASSERT_FALSE(transcript()->rowWidget(old.id));
    const int built = transcript()->rowsBuilt();
    workspace->modifyHistory([&](History& history) {
        history.conversation(chat.id)->messages[1].text = QStringLiteral("改过的旧回答");
    });
    refresh();
    EXPECT_EQ(transcript()->rowsBuilt(), built) << "a change to a row not built yet builds nothing";
    transcript()->verticalScrollBar()->setValue(0);
    settleRows();
    ASSERT_TRUE(transcript()->rowWidget(old.id));
    EXPECT_EQ(transcript()->rowWidget(old.id)->findChild<AssistantReplyRow*>()->replyText()->text(),
              QStringLiteral("改过的旧回答"));
}

TEST_F(ChatTranscriptLongTest, AStreamingReplyKeepsFollowingTheBottom)
{
    settleRows();
    // Taken before the run starts, so that a row built during streaming would show as a
    // difference.
    const int built = transcript()->rowsBuilt();
    ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("运行中"));
    workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
    const RunContext context = workspace->sessions().open(chat.id, run.id, false, true);
    refresh();
    ASSERT_TRUE(transcript()->runCard());
    QString text;
    for (int i = 0; i < 20; ++i) {
        // Every frame carries the whole text so far, not just the new line.
        text += QStringLiteral("新的一行内容，很长很长。\n\n");
        StreamFrame frame = workspace->sessions().of(context).runFrame();
        frame.streamingText = text;
        frame.lastTextTokenAt = Timestamp::now();
        workspace->sessions().of(context).setRunFrame(frame);
        refresh();
    }
    settleRows();
    EXPECT_TRUE(transcript()->follow().following());
    EXPECT_EQ(transcript()->rowsBuilt(), built) << "streaming builds no other row";
    // Twenty frames must update one card; making a new one for a frame would raise this count.
    EXPECT_EQ(transcript()->runCard()->cardsMade(), 1);
}

// A row above the view grows while the transcript follows the bottom and its
// scroll there waits out the throttle, as when a restart's rows take their
// decoded runs or a skin restyles them just as a message comes: keeping the
// rows in view in place is the app's own move, not the user's, and the view
// still reaches the end.
TEST_F(ChatTranscriptLongTest, ARowGrowingAboveWhileTheEndIsAwaitedKeepsFollowing)
{
    settleRows();
    ASSERT_TRUE(transcript()->atBottom());
    const int top = transcript()->verticalScrollBar()->value();
    // A built row above the visible area.
    qsizetype above = -1;
    // Goes from the newest message upward and stops at the nearest built row that ends above the
    // view. A row partly in view would not do, as its growth would show on screen.
    for (qsizetype i = chat.messages.size() - 1; i >= 0; --i) {
        QWidget* row = transcript()->rowWidget(chat.messages[i].id);
        if (row && row->mapTo(transcript()->content(), QPoint(0, 0)).y() + row->height() < top) {
            above = i;
            break;
        }
    }
    ASSERT_GE(above, 0) << "a row above the view is built";
    {
        // The throttle's time stands still until the row has grown.
        ManualClock clock(QDateTime::currentDateTimeUtc());
        // Moves the manual clock beyond the system's monotonic reading, so that times noted before
        // the switch lie in the past.
        clock.advance(Clock::system().monotonicMs() + 1000);
        // A scroll now makes the next one fall within the throttle, which is what keeps the scroll
        // to the new message pending.
        transcript()->follow().scrollToEnd();
        const Message ask = uitest::message(true, QStringLiteral("新问题"));
        workspace->modifyHistory([&](History& history) { history.conversation(chat.id)->messages.append(ask); });
        view->refreshNow();
        // Stops as soon as the new row has pushed the end below the view; the pass limit keeps a
        // failure from hanging the test.
        for (int pass = 0; pass < 10 && transcript()->atBottom(); ++pass)
            QCoreApplication::processEvents();
        ASSERT_TRUE(transcript()->follow().scrollPending()) << "the scroll to the new message waits out the throttle";
        ASSERT_FALSE(transcript()->atBottom()) << "the new message's row is laid out below the view";
        workspace->modifyHistory([&](History& history) {
            Message& grown = history.conversation(chat.id)->messages[above];
            // The index found earlier still fits, because the new message was appended behind it.
            grown.text = grown.text.toString() + QStringLiteral("\n\n多出来的一段。").repeated(6);
        });
        view->refreshNow();
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
        // No events are processed between this and the checks, so the advance itself must bring
        // the view to the end.
        clock.advance(ChatFollowScroll::throttleMs);
        EXPECT_TRUE(transcript()->follow().following());
        EXPECT_TRUE(transcript()->atBottom());
    }
    // The manual clock is out of scope by now; the result must also hold with the event loop
    // running on.
    settleRows();
    ASSERT_TRUE(pumpUntil([&] { return !transcript()->follow().scrollPending(); }));
    EXPECT_TRUE(transcript()->follow().following());
    EXPECT_TRUE(transcript()->atBottom());
}

// After a streamed reply the scrollbar says what the view shows: the newest
// content at the bottom, the thumb at the bottom of its groove.
TEST_F(ChatTranscriptLongTest, TheScrollbarThumbSitsAtTheBottomAfterAStreamedReply)
{
    settleRows();
    ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("运行中"));
    workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
    const RunContext context = workspace->sessions().open(chat.id, run.id, false, true);
    refresh();
    QString text;
    for (int i = 0; i < 20; ++i) {
        text += QStringLiteral("新的一行内容，很长很长。\n\n");
        StreamFrame frame = workspace->sessions().of(context).runFrame();
        frame.streamingText = text;
        frame.lastTextTokenAt = Timestamp::now();
        workspace->sessions().of(context).setRunFrame(frame);
        refresh();
    }
    settleRows();
    ASSERT_TRUE(pumpUntil([&] { return !transcript()->follow().scrollPending(); }));
    settleRows();

    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-scrollbar.png"));
    QScrollBar* bar = transcript()->verticalScrollBar();
    // Without a scroll range, value and maximum would both be 0 and the next check would pass
    // without showing anything.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The content's bottom is the viewport's bottom.
    QWidget* anchor = transcript()->content()->findChild<QWidget*>(QStringLiteral("chat-bottom"));
    ASSERT_TRUE(anchor);
    const int anchorBottom = anchor->mapTo(transcript()->viewport(), QPoint(0, anchor->height())).y();
    EXPECT_NEAR(anchorBottom, transcript()->viewport()->height(), 2);
    // The thumb is drawn at the lower end of the groove.
    QStyleOptionSlider option;
    // The option is filled by hand because QScrollBar's initStyleOption is protected. The style
    // computes groove and thumb from these values, so they must mirror the bar's present state.
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.upsideDown = bar->invertedAppearance();
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    EXPECT_GT(thumb.center().y(), groove.center().y()) << "thumb " << thumb.y() << " in groove " << groove.y() << "+" << groove.height();
    // And that is what a person sees: the bar's ink is in its lower part.
    auto darkness = [](const QImage& image, int fromY, int toY) {
        // Gives the mean distance from white over a band of pixel rows: 0 for white, 255 for
        // black. As a mean, it allows bands of unequal height to be compared, and the divisor of
        // at least 1 covers an empty band.
        qint64 sum = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += 255 - qGray(image.pixel(x, y));
        return double(sum) / std::max(1, (toY - fromY) * image.width());
    };
    QImage drawn(bar->size(), QImage::Format_RGB32);
    // White counts as no ink, so places the bar leaves unpainted add nothing to either band.
    drawn.fill(Qt::white);
    bar->render(&drawn);
    // For a bar 600 high this compares rows 400 to 600 with rows 0 to 200. The lower band must be
    // darker by more than 5 of 255, so a slight difference in shade is not enough.
    const int third = drawn.height() / 3;
    EXPECT_GT(darkness(drawn, 2 * third, drawn.height()), darkness(drawn, 0, third) + 5)
        << "the upper part of the bar is drawn darker than the lower";
}

}  // namespace

namespace {

// A conversation of short answers, each ending a finished run that wrote files:
// little text, but every reply draws a trace and a changed-files card.
class ChatTranscriptRunHeavyTest : public ChatWindowFixture {
protected:
    // Twelve pairs make the 24 rows that the counts in the test below refer to.
    int seededPairs() const override { return 12; }

    void seed(History& history) override
    {
        // Works on the stored messages in place, giving each reply its own run, and copies them
        // back to chat at the end so that both sides carry the run ids.
        Conversation& conversation = *history.conversation(chat.id);
        for (Message& message : conversation.messages) {
            if (message.fromUser)
                continue;
            ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), runstatus::completed);
            run.finishedAt = Timestamp::now();
            QList<ChatOperation> operations;
            for (int o = 0; o < 3; ++o) {
                const QString path = QStringLiteral("/tmp/项目/module%1.py").arg(o);
                ChatOperation operation;
                operation.id = QUuid::createUuid();
                operation.title = QStringLiteral("写入文件");
                operation.icon = QStringLiteral("square.and.pencil");
                operation.detail = path;
                operation.state = ChatOperation::State::applied;
                operation.codePreview =
                    OperationCodePreview::makeWrite(QStringLiteral("module%1.py").arg(o), path, QStringLiteral("x = 1\n"));
                operations.append(operation);
            }
            run.operations = operations;
            message.runID = run.id;
            history.runs.prepend(run);
        }
        chat.messages = conversation.messages;
    }

    // Placeholders of rows not built yet within the visible area.
    int placeholdersInView() const
    {
        const QRect visible = transcript()->viewport()->rect();
        int shown = 0;
        for (QWidget* row : transcript()->content()->findChildren<QWidget*>(QStringLiteral("ChatRowPlaceholder"))) {
            // Row and viewport are compared in the viewport's coordinates, so the scroll position
            // is already accounted for.
            const QRect at(row->mapTo(transcript()->viewport(), QPoint(0, 0)), row->size());
            if (row->isVisible() && at.intersects(visible))
                ++shown;
        }
        return shown;
    }
};

TEST_F(ChatTranscriptRunHeavyTest, OpensWithTheRowsItShowsBuiltAndBuildsTheRestOnTheWayUp)
{
    // Nothing is settled before these checks: the view must already be right as the fixture hands
    // it over.
    ASSERT_TRUE(transcript());
    EXPECT_TRUE(transcript()->atBottom());
    EXPECT_LT(transcript()->rowsBuilt(), 24) << "costly rows beyond the view wait as placeholders";
    EXPECT_EQ(placeholdersInView(), 0) << "the opening view shows built rows only";
    ASSERT_TRUE(transcript()->rowWidget(chat.messages.last().id));
    EXPECT_TRUE(transcript()->rowWidget(chat.messages.last().id)->findChild<AssistantReplyRow*>());

    QScrollBar* bar = transcript()->verticalScrollBar();
    for (int step = 0; step < 200 && bar->value() > 0; ++step) {
        bar->setValue(std::max(0, bar->value() - bar->pageStep()));
        for (int i = 0; i < 10; ++i)
            uitest::settle();
        // Checked at every stop of the way up, so a gap that a later step would fill still fails.
        EXPECT_EQ(placeholdersInView(), 0) << "at " << bar->value();
    }
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(transcript()->rowsBuilt(), 24) << "every row built exactly once";
}

}  // namespace
