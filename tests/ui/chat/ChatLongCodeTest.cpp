// A stored reply holding a code block of 5,000 lines: the card shows all of
// it, its memory follows what is on screen (its chrome is no picture the size
// of the card), and leaving the conversation lets the card go.
#include "ChatWindowFixture.h"
#include "support/EventPump.h"

#include "store/ConversationActions.h"
#include "ui/chat/AssistantReplyRow.h"
#include "ui/reply/ReplyCodeArea.h"
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ResponseText.h"

#include <QPointer>
#include <QScrollBar>

namespace {

constexpr int codeLines = 5'000;

class ChatLongCodeTest : public chattest::ChatWindowFixture {
protected:
    void seed(History& history) override
    {
        QString reply = QStringLiteral("整个文件如下：\n\n```python\n");
        for (int line = 0; line < codeLines; ++line)
            reply += QStringLiteral("value_%1 = compute(%1, factor=3)  # 第 %1 行\n").arg(line);
        reply += QStringLiteral("```\n\n写完了。");
        history.conversation(chat.id)->messages[1].text = reply;
        chat.messages[1].text = reply;
    }
};

TEST_F(ChatLongCodeTest, ItsCardCostsWhatIsSeenAndGoesWithTheConversation)
{
    ASSERT_TRUE(transcript());
    QWidget* row = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (row = transcript()->rowWidget(chat.messages[1].id)) != nullptr; }));
    auto* reply = row->findChild<AssistantReplyRow*>();
    ASSERT_TRUE(reply && reply->replyText());
    ResponseText* text = reply->replyText();
    ReplyCodeCard* found = nullptr;
    for (qsizetype i = 0; i < text->blocks().size() && !found; ++i)
        found = text->codeCard(i);
    ASSERT_TRUE(found);
    QPointer<ReplyCodeCard> card = found;
    ASSERT_TRUE(card->expanded());
    ASSERT_TRUE(card->codeArea());
    EXPECT_EQ(card->codeArea()->lineCount(), codeLines);
    EXPECT_GT(card->height(), codeLines * 10);

    // Drawn at its top, its middle and its end.
    QScrollBar* bar = transcript()->verticalScrollBar();
    for (const int value : {0, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(value);
        uitest::settle();
        view->grab();
        const qreal ratio = card->devicePixelRatioF();
        EXPECT_FALSE(card->chromePicture().isNull());
        EXPECT_LE(card->chromePicture().height(), 120 * ratio) << "at " << value;
        EXPECT_LE(card->chromePicture().width(), (card->width() + 1) * ratio);
    }
    bar->setValue(bar->maximum() / 2);
    uitest::settle();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-long-code-middle.png"));

    // Away: the card and what it holds go.
    ConversationActions::of(*workspace).select(empty.id);
    refresh();
    ASSERT_TRUE(pumpUntil([&] { return card.isNull(); }));
}

}  // namespace
