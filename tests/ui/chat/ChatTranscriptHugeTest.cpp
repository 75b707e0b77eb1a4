// A conversation of thousands of messages with finished runs, far taller
// than any one layout of rows: its messages are drawn at its end, while
// scrolling up and after switching away and back.
#include "ChatWindowFixture.h"
#include "support/EventPump.h"

#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "ui/chat/AssistantReplyRow.h"

#include <QJsonObject>
#include <QScrollBar>

namespace {

constexpr int hugePairs = 2000;
// The tallest a box layout of the toolkit lays out.
constexpr int boxLayoutLimit = 524'287;

class ChatTranscriptHugeTest : public chattest::ChatWindowFixture {
protected:
    void seed(History& history) override
    {
        const QString answer = QStringLiteral("这是一段回答，讲清楚这一步做了什么。The step ran a command and read a file.\n\n"
                                              "- 第一项\n- 第二项\n- 第三项\n\n") +
                               QStringLiteral("补充说明的一行，写得长一些，好让回答占几行。\n").repeated(8) + QStringLiteral("最后一句话。");
        QList<Message> messages;
        QList<::Run> runs;
        for (int i = 0; i < hugePairs; ++i) {
            messages << uitest::message(true, QStringLiteral("第 %1 个问题：这一步怎么做？").arg(i));
            ::Run run = ::Run::make(chat.id, QStringLiteral("任务 %1").arg(i), runstatus::completed);
            run.finishedAt = run.created;
            ChatOperation command = ChatOperation::tool(QStringLiteral("run_command"),
                                                        QJsonObject{{QStringLiteral("command"), QStringLiteral("ls -la")}});
            command.recordTerminalResult(0, QStringLiteral("total 8\nfile.txt\n"), std::nullopt);
            run.operations = QList<ChatOperation>{command};
            Message reply = uitest::message(false, QStringLiteral("第 %1 个回答：").arg(i) + answer);
            reply.runID = run.id;
            messages << reply;
            runs << run;
        }
        chat.messages = messages;
        history.conversation(chat.id)->messages = messages;
        history.runs = runs + history.runs;
    }

    void settleRows()
    {
        for (int i = 0; i < 10; ++i)
            uitest::settle();
    }

    // The built, visible rows that show on screen: their area inside the viewport that no ancestor cuts off.
    int drawnRows() const
    {
        int drawn = 0;
        for (const Message& message : chat.messages) {
            QWidget* row = transcript()->rowWidget(message.id);
            if (row && row->isVisible() && !row->visibleRegion().isEmpty())
                ++drawn;
        }
        return drawn;
    }

    bool drawn(const Message& message) const
    {
        QWidget* row = transcript()->rowWidget(message.id);
        return row && row->isVisible() && !row->visibleRegion().isEmpty();
    }
};

TEST_F(ChatTranscriptHugeTest, ItsMessagesAreDrawnAtItsEndWhileScrollingAndAfterASwitch)
{
    settleRows();
    ASSERT_TRUE(transcript());
    ASSERT_EQ(transcript()->shownMessages().size(), 2 * hugePairs);
    EXPECT_TRUE(transcript()->atBottom());
    EXPECT_GT(transcript()->content()->height(), boxLayoutLimit * 3 / 2) << "far past what one box lays out";
    EXPECT_TRUE(drawn(chat.messages.last())) << "the newest reply is on screen";
    EXPECT_GE(drawnRows(), 2);
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-huge-end.png"));

    // Up a page at a time for a while: each view shows rows.
    QScrollBar* bar = transcript()->verticalScrollBar();
    for (int step = 0; step < 30; ++step) {
        bar->setValue(std::max(0, bar->value() - bar->pageStep()));
        settleRows();
        ASSERT_GE(drawnRows(), 1) << "step " << step << " at " << bar->value() << " of " << bar->maximum();
    }
    // The very start, then the middle.
    bar->setValue(0);
    settleRows();
    EXPECT_TRUE(drawn(chat.messages.first()));
    bar->setValue(bar->maximum() / 2);
    settleRows();
    EXPECT_GE(drawnRows(), 1) << "the middle at " << bar->value();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-huge-middle.png"));

    // Away and back: it opens at its end again, drawn.
    ConversationActions::of(*workspace).select(empty.id);
    refresh();
    ConversationActions::of(*workspace).select(chat.id);
    refresh();
    settleRows();
    ASSERT_TRUE(transcript());
    ASSERT_TRUE(pumpUntil([&] { return drawn(chat.messages.last()); })) << "the newest reply after the switch";
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-huge-back.png"));
}

}  // namespace
