/*
 * Runs the live card, its note rows and the finished trace as real widgets. A turn is one
 * LiveTurnInput that is changed and handed over again with setInput for each frame, while a manual
 * clock moves time, so a status can also change between frames. Much of the checking is about
 * identity: step and note rows must stay the same objects, since the user's opened output and
 * notes live in them. An application-wide event filter counts show events to catch rows that
 * flicker or appear as windows.
 */
#include "base/Clock.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/ThinkingNoteRow.h"
#include "ui/reply/ResponseText.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A streamed turn through its statuses on the fake clock: thinking, a short
// reply that settles after 0.55 s into a tool preface, the tool call, the
// answer after it.
TEST(LiveTurnProgressView, StreamedTurnStatuses)
{
    // Declared before the card, so it is destroyed after it.
    ManualClock clock;
    ThinkingInk ink;
    LiveTurnProgressView card(ink);
    LiveTurnInput in;
    in.startDate = Timestamp::now();
    in.toolsAvailable = true;
    in.fallbackActivity = "等待回复";
    card.setInput(in);
    EXPECT_EQ(card.statusText(), "正在思考");
    EXPECT_EQ(card.clockText(), "0s");

    clock.advance(2000);
    // Once reasoning streams in, the status no longer reads as the generic thinking line.
    in.liveReasoning = "我需要先检查项目里的配置文件";
    card.setInput(in);
    EXPECT_NE(card.statusText(), "正在思考");
    EXPECT_EQ(card.clockText(), "2s");

    in.streamingText = "我先看看配置。";
    in.lastTextTokenAt = Timestamp::now();
    card.setInput(in);
    EXPECT_TRUE(card.model().showsAnswer);
    // 540 ms after the last token the reply still shows; the next 20 ms pass the 550 ms mark. No
    // setInput comes between, so the card changes with the clock alone.
    clock.advance(540);
    EXPECT_TRUE(card.model().showsAnswer);
    clock.advance(20);
    EXPECT_FALSE(card.model().showsAnswer);
    EXPECT_EQ(card.statusText(), "正在准备操作与生成内容");

    // A further token brings the reply back until it rests again.
    in.streamingText += "马上";
    in.lastTextTokenAt = Timestamp::now();
    card.setInput(in);
    EXPECT_TRUE(card.model().showsAnswer);

    // A tool call being prepared takes the status over from the reply still in the input. The
    // expected label is asked from ReplyProgress, so its wording is not pinned here.
    in.preparingProgress = ReplyProgress::preparing("run_command", 3000);
    card.setInput(in);
    EXPECT_EQ(card.statusText(), ReplyProgress::toolLabel("run_command", true));
    // Opened after the answer has already shown once. The longer answer below must not fold it
    // again.
    card.setExpanded(true);

    ChatOperation done = ChatOperation::shell("make", "运行命令");
    done.id = QUuid::createUuid();
    done.recordTerminalResult(0, "ok", std::nullopt);
    in.preparingProgress.reset();
    in.completedRows = {done};
    in.toolsAvailable = false;
    in.streamingText = "构建成功，下面是结果。";
    in.lastTextTokenAt = Timestamp::now();
    card.setInput(in);
    EXPECT_EQ(card.statusText(), "已执行 1 步 · 正在生成回复");
    EXPECT_TRUE(card.expanded());  // it closed only when the answer first showed, before it was opened
    EXPECT_FALSE(card.answer()->isHidden());

    in.pausedAt = Timestamp::now();
    card.setInput(in);
    EXPECT_EQ(card.statusText(), "已暂停");
    // Taken after the pause, so the 5 s that follow would show if the clock still ran.
    const QString frozen = card.clockText();
    clock.advance(5000);
    EXPECT_EQ(card.clockText(), frozen);
    // Start, pause and present: the pause wins, so 95 s give 1:35 and not the 3:20 that 200 s
    // would give.
    EXPECT_EQ(LiveTurnProgressView::clock(Timestamp{0}, Timestamp{95}, Timestamp{200}), "1:35");
}

TEST(ThinkingNoteRow, FormsAndTailThrottle)
{
    // Here 260 characters are the most that stay plain text; one more folds the note into a
    // summary.
    EXPECT_EQ(ThinkingNoteRow::form(QString(260, u'a'), false, true), ThinkingNoteRow::Form::text);
    EXPECT_EQ(ThinkingNoteRow::form(QString(261, u'a'), false, true), ThinkingNoteRow::Form::summary);
    // The same long text is bounded or a summary depending on the last flag alone.
    EXPECT_EQ(ThinkingNoteRow::form(QString(481, u'a'), true, false), ThinkingNoteRow::Form::bounded);
    EXPECT_EQ(ThinkingNoteRow::form(QString(481, u'a'), true, true), ThinkingNoteRow::Form::summary);
    EXPECT_EQ(ThinkingNoteRow::summaryTitle("a", false), "查看本轮思考推理（1 段）");
    // The number in the title comes from the lines: three lines, three segments.
    EXPECT_EQ(ThinkingNoteRow::summaryTitle("a\nb\nc", false), "查看本轮思考推理（3 段）");

    ManualClock clock;
    // The same flags as the bounded case above, and the 500 characters below are more than the 481
    // tested there.
    ThinkingNoteRow row(ThinkingInk{}, true, false);
    QString text(500, u'x');
    row.setText(text);
    // The first text scrolls to its end at once; only later ones are held back.
    EXPECT_EQ(row.tailScrolls(), 1);
    // Five updates within 50 ms cause no scroll of their own. The 100 ms after the loop bring a
    // single one for all of them.
    for (int i = 0; i < 5; ++i) {
        text += u'y';
        row.setText(text);
        clock.advance(10);
    }
    EXPECT_EQ(row.tailScrolls(), 1);
    clock.advance(100);
    EXPECT_EQ(row.tailScrolls(), 2);
}

TEST(LiveTurnProgressView, RowsKeepTheirStateAcrossFrames)
{
    ManualClock clock;
    LiveTurnProgressView card(ThinkingInk{});
    LiveTurnInput in;
    in.startDate = Timestamp::now();
    in.toolsAvailable = true;
    ChatOperation shell = ChatOperation::shell("make", "运行命令");
    shell.id = QUuid::createUuid();
    // 300 characters are over the 260 limit, so this note takes the summary form and has a button
    // to open it.
    shell.extras().reasoning = QString(300, u'想');
    shell.recordTerminalResult(2, "error: x\nline 2", std::nullopt);
    in.completedRows = {shell};
    // The live text begins with the step's own reasoning, so only the part after it is still
    // pending.
    in.liveReasoning = *shell.reasoning() + QStringLiteral("接下来修复它");
    card.setInput(in);
    card.setExpanded(true);
    ASSERT_EQ(card.stepRows().size(), 1);
    // Kept to compare addresses after later frames.
    ThinkingStepRow* row = card.stepRows()[0];
    ASSERT_TRUE(row->outputButton());
    // Switches state held by the row itself, which a rebuilt row would lose.
    row->outputButton()->click();
    ThinkingNoteRow* reasoning = nullptr;
    // The pending reasoning may have a note row too, but it is short, so the form tells the two
    // apart.
    for (ThinkingNoteRow* n : card.noteRows()) {
        if (n->currentForm() == ThinkingNoteRow::Form::summary)
            reasoning = n;
    }
    ASSERT_TRUE(reasoning);
    reasoning->summaryButton()->click();

    // Next frames: more reasoning streams in.
    for (int i = 0; i < 3; ++i) {
        in.liveReasoning += QStringLiteral("，继续");
        card.setInput(in);
    }
    ASSERT_EQ(card.stepRows().size(), 1);
    EXPECT_EQ(card.stepRows()[0], row);
    EXPECT_TRUE(row->showingOutput());
    EXPECT_TRUE(card.noteRows().contains(reasoning));
    EXPECT_TRUE(reasoning->expanded());

    // A changed operation is drawn anew.
    shell.recordTerminalResult(0, "ok", std::nullopt);
    // The id is the same but the result differs, so matching by id alone would leave the old
    // output on screen. The old row pointer is not followed from here on, as its row may be gone.
    in.completedRows = {shell};
    card.setInput(in);
    ASSERT_EQ(card.stepRows().size(), 1);
    EXPECT_EQ(card.stepRows()[0]->operation(), shell);
}

// Counts the widgets shown as windows of their own and the shows inside a card.
class ShowCounter : public QObject {
public:
    int windows = 0;
    int shows = 0;
    // Not owned; the card must live as long as the counter.
    QWidget* inside;
    // Installed on the application, so it also sees widgets that have no parent yet and that a
    // filter on the card would miss.
    explicit ShowCounter(QWidget* card) : inside(card) { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }

protected:
    // Only counts. Returning false lets every event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Objects that are not widgets, such as QWindow, get show events too; the type test is
        // what makes the cast below valid.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A widget shown before it has a parent is a window, so a row shown too early is counted
        // here. The card itself falls in neither count, since it is not its own ancestor.
        if (widget->isWindow())
            ++windows;
        else if (inside->isAncestorOf(widget))
            ++shows;
        return false;
    }
};

TEST(LiveTurnProgressView, AGrowingAnswerKeepsTheStepBody)
{
    ManualClock clock;
    QWidget window;
    // Owned by the window, which deletes it.
    auto* card = new LiveTurnProgressView(ThinkingInk{}, {}, {}, &window);
    window.resize(600, 400);
    // The window has to be on screen, because children get show events only when their parent is
    // visible.
    window.show();
    LiveTurnInput in;
    in.startDate = Timestamp::now();
    ChatOperation read = ChatOperation::shell("ls", "列出文件");
    read.id = QUuid::createUuid();
    read.recordTerminalResult(0, "a.py", std::nullopt);
    in.completedRows = {read};
    in.streamingText = QStringLiteral("已列出文件。");
    in.lastTextTokenAt = Timestamp::now();
    card->setInput(in);
    // Lets pending layout and show work finish before the counter starts.
    QCoreApplication::processEvents();
    ASSERT_EQ(card->stepRows().size(), 1);
    ThinkingStepRow* row = card->stepRows()[0];
    QWidget* body = row->parentWidget();

    // Created only now, so the first showing of the card does not count.
    ShowCounter counter(card);
    for (int i = 0; i < 5; ++i) {
        in.streamingText += QStringLiteral("下一段。");
        in.lastTextTokenAt = Timestamp::now();
        card->setInput(in);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(card->stepRows(), QList<ThinkingStepRow*>{row});
    EXPECT_EQ(row->parentWidget(), body) << "the body stays while only the answer grows";
    EXPECT_EQ(counter.shows, 0) << "nothing in the card is shown anew";

    // A new step makes the body anew, the kept row in it, and no row flashes up as a window.
    ChatOperation write = ChatOperation::shell("make", "运行命令");
    write.id = QUuid::createUuid();
    write.recordTerminalResult(0, "ok", std::nullopt);
    in.completedRows = {read, write};
    card->setInput(in);
    QCoreApplication::processEvents();
    ASSERT_EQ(card->stepRows().size(), 2);
    EXPECT_EQ(card->stepRows()[0], row);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(card->stepRows()[1]->isVisible());
    card->setExpanded(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(card->stepRows().contains(row)) << "the opened trace keeps the row";
    // Checked last, so it covers the growing answer, the new step and the opening of the trace.
    // The count of shows is not checked again, since a new step has to be shown.
    EXPECT_EQ(counter.windows, 0);
}

TEST(ThinkingNoteRow, SelectableOnlyWhileHoveredOrOpened)
{
    int disclosures = 0;
    ThinkingNoteRow row(ThinkingInk{}, false, true, [&] { ++disclosures; });
    // Over the 260 limit, so the note is a summary and has a button.
    row.setText(QString(300, u'字'));
    EXPECT_FALSE(row.selectable());
    // Sends the events straight to the label, so the result does not depend on where the real
    // pointer is.
    auto pointer = [&](QEvent::Type type) {
        if (type == QEvent::Enter) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(row.noteLabel(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row.noteLabel(), &leave);
        }
    };
    pointer(QEvent::Enter);
    EXPECT_TRUE(row.selectable());
    pointer(QEvent::Leave);
    EXPECT_FALSE(row.selectable());
    // Opened by the user: selectable without the pointer on it.
    row.summaryButton()->click();
    EXPECT_TRUE(row.expanded());
    EXPECT_TRUE(row.selectable());
    row.summaryButton()->click();
    EXPECT_FALSE(row.selectable());
    // Opening and closing each report once.
    EXPECT_EQ(disclosures, 2);
}

TEST(CompletedThinkingTrace, HeaderAndEarlierSteps)
{
    ::Run run = ::Run::make(QUuid::createUuid(), "t", "已完成");
    QList<ChatOperation> rows;
    // The opened trace leaves 12 of these in view, so 13 steps put exactly one behind the button
    // for earlier ones.
    for (int i = 0; i < 13; ++i) {
        ChatOperation o = ChatOperation::tool("web_search", QJsonObject{});
        o.id = QUuid::createUuid();
        rows.append(o);
    }
    int disclosures = 0;
    // The second field is the end time: 8.4 s after the start, shown as whole seconds.
    CompletedThinkingTrace trace({run, run.created.addSeconds(8.4), rows, std::nullopt, std::nullopt, std::nullopt},
                                 ThinkingInk{}, {}, [&] { ++disclosures; });
    EXPECT_TRUE(trace.headerButton()->text().startsWith("用时 8 秒 · 13 步操作"));
    trace.headerButton()->click();
    ASSERT_TRUE(trace.earlierStepsButton());
    EXPECT_EQ(trace.earlierStepsButton()->text(), "查看更早的 1 步操作");
    trace.earlierStepsButton()->click();
    // Opening the header and revealing the earlier step both report. The button then goes, as
    // nothing is left to reveal.
    EXPECT_EQ(disclosures, 2);
    EXPECT_FALSE(trace.earlierStepsButton());
}

}  // namespace
