// A stored reply far longer than a reply view lays out: the window opens,
// the reply shows its start and a note, and the whole text stays stored,
// copied and exported.
#include "../FileDialogAnswer.h"
#include "ChatWindowFixture.h"
#include "support/EventPump.h"

#include "ui/chat/AssistantReplyRow.h"
#include "ui/reply/ReplyActions.h"
#include "ui/reply/ResponseText.h"

#include <QClipboard>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Lines of a long log, forty times what a reply view shows.
QString hugeReply()
{
    QString text;
    const qsizetype wanted = 40 * ResponseText::shownLimit;
    text.reserve(wanted + 100);
    for (int line = 0; text.size() < wanted; ++line)
        text += QStringLiteral("第 %1 行：构建输出 compile unit ok, 用时 12 ms。\n").arg(line);
    text += QStringLiteral("最后一行：全部完成。");
    return text;
}

class ChatHugeReplyTest : public chattest::ChatWindowFixture {
protected:
    void seed(History& history) override
    {
        huge = hugeReply();
        history.conversation(chat.id)->messages[1].text = huge;
        chat.messages[1].text = huge;
    }

    QString huge;
};

TEST_F(ChatHugeReplyTest, ShowsItsStartAndANoteAndKeepsEverything)
{
    ASSERT_TRUE(transcript());
    QWidget* row = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (row = transcript()->rowWidget(chat.messages[1].id)) != nullptr; }));
    auto* reply = row->findChild<AssistantReplyRow*>();
    ASSERT_TRUE(reply && reply->replyText());
    ResponseText* text = reply->replyText();
    // So long a text is laid out over a few turns of the event loop.
    ASSERT_TRUE(pumpUntil([&] { return text->laidWhole(); }));
    // The rows above take the new height over a few more turns.
    ASSERT_TRUE(pumpUntil([&] { return text->height() == text->heightForWidth(text->width()); }));
    uitest::settle();
    EXPECT_TRUE(text->isCut());
    EXPECT_LE(text->shownText().size(), ResponseText::shownLimit);
    EXPECT_TRUE(huge.startsWith(text->shownText()));
    EXPECT_TRUE(text->shownText().endsWith(QLatin1Char('\n'))) << "cut at a line end";
    auto* note = text->findChild<QLabel*>(QStringLiteral("ResponseTextCutNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), ResponseText::cutNote);
    EXPECT_GE(note->geometry().top(), text->blockRect(text->blocks().size() - 1).bottom());
    EXPECT_LE(note->geometry().bottom(), text->height());
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-huge-reply.png"));

    // Stored whole, and saved whole.
    EXPECT_EQ(workspace->history().conversation(chat.id)->messages[1].text.toString().size(), huge.size());

    // Copying gives the whole reply.
    auto* actions = row->findChild<ReplyActions*>();
    ASSERT_TRUE(actions);
    const QList<QToolButton*> buttons = actions->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(buttons.isEmpty());
    buttons.first()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), huge);

    // Exporting the conversation writes the whole reply.
    QTemporaryDir folder;
    const QString exported = folder.filePath(QStringLiteral("chat.md"));
    view->exportConversation(chat.id);
    ASSERT_TRUE(uitest::answerFileDialog(exported));
    QFile file(exported);
    ASSERT_TRUE(pumpUntil([&] { return file.exists() && file.size() > 0; }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(huge));
}

TEST(ResponseTextCut, ShortTextsAreWholeAndCutsNeverSplitACharacter)
{
    const QString emoji = QStringLiteral("😀");
    const struct {
        const char* name;
        QString text;
        qsizetype shown;
    } cases[] = {
        {"at the limit", QString(ResponseText::shownLimit, QLatin1Char('a')), ResponseText::shownLimit},
        {"one line past", QString(ResponseText::shownLimit + 1, QLatin1Char('a')), ResponseText::shownLimit},
        {"a pair across the limit", QString(ResponseText::shownLimit - 1, QLatin1Char('a')) + emoji + QStringLiteral("b"),
         ResponseText::shownLimit - 1},
        {"a line end near the limit",
         QString(ResponseText::shownLimit - 50, QLatin1Char('a')) + QStringLiteral("\n") + QString(100, QLatin1Char('b')),
         ResponseText::shownLimit - 49},
        // A line end far before the limit would drop most of what may show.
        {"a line end far before the limit",
         QString(ResponseText::shownLimit / 2, QLatin1Char('a')) + QStringLiteral("\n") +
             QString(ResponseText::shownLimit, QLatin1Char('b')),
         ResponseText::shownLimit},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResponseText::shownPart(row.text).size(), row.shown);
    }
}

}  // namespace
