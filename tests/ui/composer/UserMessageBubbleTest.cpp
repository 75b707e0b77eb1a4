/*
 * Exercises the user's message bubble in a chat window: editing and resending, switching between
 * versions, and the hover actions, followed by window-free checks of its text rules. Two helpers
 * stand in for the turn lifecycle by rewriting the stored history, and the fixture plugs them into
 * the chat column's actions. A click in the bubble thus runs an action, the action changes the
 * history, and a refresh shows the result. An edited message keeps its id, which lets the tests
 * find its row again after each change.
 */
#include "../chat/ChatWindowFixture.h"

#include "ui/kit/ComposerButton.h"
#include "ui/composer/UserMessageBubble.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using chattest::ChatWindowFixture;

// The version operations as the turn lifecycle keeps them: the edited turn
// is saved under its first message, which carries the new version number.
void resend(History& history, const QUuid& chatID, const QUuid& messageID, const QString& text)
{
    // The chat must exist, and so must the message in it, since the index found below is used
    // without a check.
    Conversation& chat = *history.conversation(chatID);
    const qsizetype index = std::find_if(chat.messages.begin(), chat.messages.end(),
                                         [&](const Message& m) { return m.id == messageID; }) -
                            chat.messages.begin();
    SavedMessageVersion saved;
    saved.anchor = messageID;
    saved.version = chat.messages[index].versionOrOne();
    // The old version is the message and everything after it, copied before the chat is cut short
    // below.
    saved.tail = chat.messages.mid(index);
    QList<SavedMessageVersion> versions = chat.savedVersions.value_or(QList<SavedMessageVersion>{});
    versions.append(saved);
    chat.savedVersions = versions;
    // Copying the old message keeps its id, so each version stays anchored to the same message.
    Message edited = chat.messages[index];
    edited.text = text;
    // Counted only after the old version has been stored in the chat. A first edit thus becomes
    // version 2, which the switcher shows as 2/2.
    edited.extras().version = chat.versionCount(messageID);
    // Everything from the edited message on is dropped, old answers included; they live on in the
    // saved tail.
    chat.messages = chat.messages.mid(0, index);
    chat.messages.append(edited);
}

// Swaps the live end of the chat with a saved one. With version 2 showing and 1 requested, the
// saved question and answer go back into the chat, and the edited message takes their place among
// the saved versions. The number of saved versions stays the same.
void selectVersion(History& history, const QUuid& chatID, const QUuid& messageID, qint64 version)
{
    Conversation& chat = *history.conversation(chatID);
    QList<SavedMessageVersion> versions = chat.savedVersions.value_or(QList<SavedMessageVersion>{});
    const auto found = std::find_if(versions.begin(), versions.end(), [&](const SavedMessageVersion& v) {
        return v.anchor == messageID && v.version == version;
    });
    // The version on screen is not among the saved ones, so asking for it, or for an unknown
    // number, changes nothing.
    if (found == versions.end())
        return;
    const qsizetype index = std::find_if(chat.messages.begin(), chat.messages.end(),
                                         [&](const Message& m) { return m.id == messageID; }) -
                            chat.messages.begin();
    SavedMessageVersion current{messageID, chat.messages[index].versionOrOne(), chat.messages.mid(index)};
    // Copied out first, because erasing the entry invalidates the iterator it is read through.
    const QList<Message> tail = found->tail;
    versions.erase(found);
    versions.append(current);
    chat.savedVersions = versions;
    chat.messages = chat.messages.mid(0, index) + tail;
}

class UserMessageBubbleTest : public ChatWindowFixture {
protected:
    void SetUp() override
    {
        ChatWindowFixture::SetUp();
        // The base setup has to run first, as it provides the column whose actions are replaced
        // here.
        ChatActions& actions = column->actions();
        actions.resendEdited = [this](const QUuid& message, const QUuid& conversation, const QString& text) {
            // Counted before the refusal check, so refused attempts are included. Returning false
            // tells the bubble that nothing was sent.
            ++resends;
            if (text.trimmed() == QStringLiteral("拒绝"))
                return false;
            workspace->modifyHistory([&](History& history) { resend(history, conversation, message, text); });
            return true;
        };
        actions.selectMessageVersion = [this](const QUuid& message, qint64 version) {
            workspace->modifyHistory([&](History& history) { selectVersion(history, chat.id, message, version); });
        };
    }
    // Looks the bubble up afresh on each call, since a refresh may replace the row and a kept
    // pointer would dangle. It needs the row of the first message to exist.
    UserMessageBubble* bubble() const
    {
        return transcript()->rowWidget(chat.messages.first().id)->findChild<UserMessageBubble*>();
    }
    int resends = 0;
};

TEST_F(UserMessageBubbleTest, EditAndResendMakesAVersionThatTheSwitcherSwaps)
{
    ASSERT_TRUE(bubble());
    EXPECT_FALSE(bubble()->versionLabel()) << "one version shows no switcher";
    bubble()->setHovering(true);
    bubble()->editButton()->click();
    ASSERT_TRUE(bubble()->editing());
    ASSERT_TRUE(bubble()->revisionEditor());
    EXPECT_EQ(bubble()->revisionEditor()->toPlainText(), chat.messages.first().text);

    bubble()->revisionEditor()->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(bubble()->revisionSendButton()->isEnabled()) << "a blank revision without images cannot be sent";
    bubble()->revisionEditor()->setPlainText(QStringLiteral("拒绝"));
    bubble()->revisionSendButton()->click();
    EXPECT_TRUE(bubble()->editing()) << "a refused resend keeps the editor open";
    bubble()->revisionEditor()->setPlainText(QStringLiteral("改成两天的行程"));
    // The refused text left the editor open, so the same revision can be changed and sent again.
    // The history changes inside the click, and the refresh brings the transcript up to date.
    bubble()->revisionSendButton()->click();
    refresh();

    ASSERT_TRUE(bubble());
    EXPECT_FALSE(bubble()->editing()) << "the new version gets a fresh row";
    EXPECT_EQ(bubble()->bubble()->text(), QStringLiteral("改成两天的行程"));
    ASSERT_TRUE(bubble()->versionLabel());
    EXPECT_EQ(bubble()->versionLabel()->text(), QStringLiteral("2/2"));
    EXPECT_TRUE(bubble()->previousVersionButton()->isEnabled());
    EXPECT_FALSE(bubble()->nextVersionButton()->isEnabled());
    EXPECT_EQ(transcript()->shownMessages().size(), 1) << "the answers of the old version left with it";

    // Going back restores the saved tail, so the original text returns together with its answer,
    // giving two messages again.
    bubble()->previousVersionButton()->click();
    refresh();
    EXPECT_EQ(bubble()->versionLabel()->text(), QStringLiteral("1/2"));
    EXPECT_EQ(bubble()->bubble()->text(), chat.messages.first().text);
    EXPECT_FALSE(bubble()->previousVersionButton()->isEnabled());
    EXPECT_EQ(transcript()->shownMessages().size(), 2);
    // One refused and one accepted attempt; neither the blank revision nor the version switch
    // called the resend action.
    EXPECT_EQ(resends, 2);
}

TEST_F(UserMessageBubbleTest, ActionsShowOnHoverAndCopyTakesTheStoredText)
{
    ASSERT_TRUE(bubble());
    EXPECT_TRUE(bubble()->actionRow()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "the hidden action row keeps its place and cannot be clicked";
    // Hovering is set directly on the bubble, so the test does not depend on where the mouse
    // pointer is.
    bubble()->setHovering(true);
    EXPECT_FALSE(bubble()->actionRow()->testAttribute(Qt::WA_TransparentForMouseEvents));
    bubble()->copyButton()->click();
    EXPECT_TRUE(bubble()->copied());
    EXPECT_EQ(bubble()->copyButton()->toolTip(), QStringLiteral("已复制"));
    EXPECT_EQ(QApplication::clipboard()->text(), chat.messages.first().text);
}

TEST(UserMessageBubbleText, DisplayTextAndRevisionRules)
{
    Message message = Message::make(true, QStringLiteral("看看这个\n\n附件：报告.pdf"));
    message.extras().requestText = QStringLiteral("看看这个\n\n附加文本「报告.pdf」…");
    // An empty list still counts as present, and its presence is what selects the editable text.
    // Once it is reset below, the full stored text is shown.
    message.extras().attachedDocuments = QStringList{};
    EXPECT_EQ(UserMessageBubble::displayText(message), message.editableText())
        << "attached document names show as pills, not in the text";
    message.extras().attachedDocuments.reset();
    EXPECT_EQ(UserMessageBubble::displayText(message), message.text);

    // Images and payload describe what the original message carries, and may is the expected
    // answer. Blank text is allowed only when one of them leaves something to send.
    struct Row {
        const char* name;
        QString revision;
        bool images;
        bool payload;
        bool may;
    };
    const Row rows[] = {
        {"text", "新的", false, false, true},
        {"blank", " \n", false, false, false},
        {"blank with images", " \n", true, false, true},
        {"blank with attached text", " \n", false, true, true},
    };
    for (const Row& row : rows) {
        Message m = Message::make(true, QStringLiteral("原文"));
        if (row.images)
            m.extras().images = QList<ChatImageReference>{{QUuid::createUuid(), QStringLiteral("图")}};
        if (row.payload) {
            m.text = QStringLiteral("原文");
            // The request text goes beyond the message's own text, which is how attached text
            // travels with a message.
            m.extras().requestText = QStringLiteral("原文\n\n附加文本「a.txt」内容");
        }
        EXPECT_EQ(UserMessageBubble::maySendRevision(m, row.revision), row.may) << row.name;
    }
}

}  // namespace
