/*
 * Drives the composer inside a complete DesktopView, with a fake server giving the model's
 * replies. The fixture seeds one chat of two messages, loads it into a workspace, connects that to
 * the server and shows the view. Tests then act as a user would, through key, input method and
 * enter events or clicks, and check both the stored conversation and the widgets. A reply has to
 * be enqueued before the message is sent, and because turns run asynchronously the tests pump the
 * event loop until a condition holds. Teardown ends running turns before the view goes.
 */
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"
#include "support/ChatChunk.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/chat/ChatTranscript.h"
#include "../TestTurnStack.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/kit/ComposerButton.h"
#include "ui/composer/EffortMenu.h"
#include "ui/navigation/ModelChooserPanel.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/studio/StudioContextPill.h"
#include "store/HistoryDocument.h"

#include <QLabel>
#include <QPlainTextEdit>
#include "ui/live/LiveTurnProgressView.h"
#include "ui/window/ChatColumn.h"
#include "ui/app/TamselApp.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QEnterEvent>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

using testsupport::chunk;

// The pieces of an answer, each 120 ms after the one before.
FakeResponse slowAnswer(const QStringList& pieces)
{
    QList<FakeResponse::Piece> events;
    // The first piece has no delay, so three pieces take about 240 ms. That gap lets a test see
    // the live card between two pieces.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        for (FakeResponse::Piece piece : FakeResponse::sseEvents({chunk({{"content", pieces.at(i)}})}, false))
            events.append({piece.bytes, i == 0 ? 0 : 120});
    // The stop chunk comes once, after the pieces, with no extra delay.
    events.append(FakeResponse::sseEvents({chunk({}, "stop")}, true));
    return FakeResponse::eventStream(events);
}

class ComposerSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Applied before the first widget is made, so sizes are measured with the app's font from
        // the start.
        TamselApp::applyAppFont();
        Conversation seeded = uitest::conversation(
            QStringLiteral("旅行计划"), {uitest::message(true, QStringLiteral("你好")), uitest::message(false, QStringLiteral("你好，有什么可以帮你？"))});
        chatID = seeded.id;
        History history = History::fallback();
        history.conversations = {seeded};
        history.selected = chatID;
        // The history must be on disk before the workspace loads it below; the chat's id is kept
        // so tests can find it again.
        home.writeHistory(history);

        workspace = std::make_unique<Workspace>(home.environment(&keychain));
        stack = std::make_unique<uitest::TestTurnStack>(*workspace, home.home.defaults());
        async::runBlocking(workspace->load());
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        // The server's address is known only at run time, so the connection is built here and not
        // seeded with the history.
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("test-model")};
        async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
        workspace->models().use(ModelChoice{connection, QStringLiteral("test-model")});
        workspace->setAccess(Access::full);

        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        // Built after the workspace, the settings and the turn stack, since it is handed
        // references or services from each of them.
        view = std::make_unique<DesktopView>(*workspace, *settings, stack->services());
        view->resize(1100, 760);
        view->show();
        uitest::settle();
        // Settled before and after the refresh, so the chat column exists by the time it is looked
        // up.
        view->refreshNow();
        uitest::settle();
        column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    }

    // The order matters: turns are cancelled and waited for while the workspace, the stack and the
    // server still exist, then background commands are stopped, and then the view goes.
    void TearDown() override
    {
        for (ConversationSession* session : workspace->sessions().router().live())
            if (session->active)
                session->active->cancel();
        // Cancelling is only a request; the router empties as the event loop runs. The wait is
        // limited to five seconds so a stuck turn cannot hang the suite.
        pumpUntil([&] { return workspace->sessions().router().isEmpty(); }, 5000);
        async::runBlocking(stack->stack().runtime().backgroundCommands().stopAll(std::nullopt));
        // Dropped by hand, and the loop settled once more, so that events left over from the view
        // are handled while the workspace still exists.
        view.reset();
        uitest::settle();
    }

    // Members are destroyed in reverse order, so home, keychain and server outlive the workspace,
    // and the workspace outlives the stack and the view that refer to it.
    uitest::WorkspaceHome home;
    InMemoryKeychain keychain;
    FakeModelServer server;
    QUuid chatID;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<uitest::TestTurnStack> stack;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
    // Owned by the view and not by the fixture; it must not be used after a test has left the chat
    // area.
    ChatColumn* column = nullptr;
};

TEST_F(ComposerSendTest, TypingAndSendingStreamsTheReplyIntoTheTranscript)
{
    ASSERT_TRUE(column && column->transcript());
    server.enqueue(slowAnswer({QStringLiteral("第一天去西湖，"), QStringLiteral("第二天去灵隐寺，"), QStringLiteral("第三天去千岛湖。")}));

    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    // Text arrives in the three ways an editor gets it: typed by key, as an unconfirmed
    // composition, and as a commit. The draft must hold the typed and the committed text, with
    // nothing left of "guihua".
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("帮我"));
    QApplication::sendEvent(editor, &typed);
    QInputMethodEvent composing(QStringLiteral("guihua"), {});
    QApplication::sendEvent(editor, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("规划三天行程"));
    QApplication::sendEvent(editor, &committed);
    ASSERT_EQ(workspace->draft(), QStringLiteral("帮我规划三天行程"));

    // Return is sent once the commit has ended the composition; while composing, the key would be
    // swallowed.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);

    // The card appears some time after the send, so each pointer on the way to it is checked again
    // at every poll.
    ASSERT_TRUE(pumpUntil([&] {
        ChatTranscript* transcript = column->transcript();
        return transcript && transcript->runCard() && transcript->runCard()->card() &&
               transcript->runCard()->card()->model().answerText.contains(QStringLiteral("西湖"));
    })) << "the streamed answer shows in the live card";
    // Taken after the first piece and compared after the second: an equal count means the same
    // card was updated and not rebuilt.
    const int cardsMade = column->transcript()->runCard()->cardsMade();
    EXPECT_TRUE(workspace->draft().isEmpty()) << "the sent draft leaves the composer";
    EXPECT_TRUE(pumpUntil([&] {
        ChatTranscript* transcript = column->transcript();
        return transcript && transcript->runCard() && transcript->runCard()->card() &&
               transcript->runCard()->card()->model().answerText.contains(QStringLiteral("灵隐寺"));
    }));
    EXPECT_EQ(column->transcript()->runCard()->cardsMade(), cardsMade) << "the card grows in place";

    // Four messages are the two seeded ones plus the question and its reply. The end of the run is
    // awaited as well, since the checks below expect the live card to be gone.
    ASSERT_TRUE(pumpUntil([&] {
        const Conversation* chat = workspace->history().conversation(chatID);
        return !workspace->sessions().shown().isCurrentChatRunning() && chat && chat->messages.size() == 4;
    }));
    uitest::settle();
    const Conversation& chat = *workspace->history().conversation(chatID);
    EXPECT_EQ(chat.messages[2].text, QStringLiteral("帮我规划三天行程"));
    EXPECT_EQ(chat.messages[3].text, QStringLiteral("第一天去西湖，第二天去灵隐寺，第三天去千岛湖。"));
    EXPECT_TRUE(column->transcript()->rowWidget(chat.messages[3].id)) << "the reply is a row of the transcript";
    EXPECT_FALSE(column->transcript()->runCard()) << "the live card goes with the run";
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-sent.png"));
}

// A pasted document goes with the new message: the stored record lists it,
// the bubble shows it as a pill and keeps "附件：…" out of its text.
TEST_F(ComposerSendTest, AnAttachedDocumentIsKeptWithTheNewMessageAndShownAsAPill)
{
    ASSERT_TRUE(column && column->transcript());
    // Removes the file with the directory when the test ends.
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QFile notes(files.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("第一条笔记\n");
    // Closed before pasting, so the text has left the buffer when the composer reads the file.
    notes.close();
    server.enqueue(slowAnswer({QStringLiteral("笔记只有一条。")}));

    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    // The clipboard takes ownership of the data, so it is not deleted here. It carries a file URL
    // and no text, which makes the paste an attachment.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(notes.fileName())});
    QApplication::clipboard()->setMimeData(mime);
    editor->paste();
    // Both conditions are needed: the loading flag alone is also false before reading has begun.
    // If the wait fails, the workspace's notice is printed.
    ASSERT_TRUE(pumpUntil([&] {
        return !workspace->composer().loadingAttachments() && workspace->composer().attachments().size() == 1;
    })) << workspace->notice().value_or(QString()).toStdString();
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("总结一下"));
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);

    ASSERT_TRUE(pumpUntil([&] {
        const Conversation* chat = workspace->history().conversation(chatID);
        return !workspace->sessions().shown().isCurrentChatRunning() && chat && chat->messages.size() == 4;
    }));
    uitest::settle();
    // A copy, so the checks below do not depend on the history staying unchanged.
    const Message sent = workspace->history().conversation(chatID)->messages[2];
    // The stored text does carry the attachment line after a blank line; the bubble leaves it out,
    // as checked at the end.
    EXPECT_EQ(sent.text, QStringLiteral("总结一下\n\n附件：notes.txt"));
    // The "(absent)" filler makes a missing list look different from an empty one in the failure
    // output.
    EXPECT_EQ(sent.attachedDocuments().value_or(QStringList{QStringLiteral("(absent)")}),
              QStringList{QStringLiteral("notes.txt")});

    // Waits for pending writes, so the file read next holds the sent message.
    async::runBlocking(workspace->flushed());
    QFile stored(home.historyPath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Decoding the file anew shows that the document list survives storage and is not just held in
    // memory.
    const History read = historydocument::decode(stored.readAll());
    const Conversation* readChat = read.conversation(chatID);
    ASSERT_TRUE(readChat);
    ASSERT_EQ(readChat->messages.size(), 4);
    EXPECT_EQ(readChat->messages[2].attachedDocuments().value_or(QStringList{}),
              QStringList{QStringLiteral("notes.txt")});

    QWidget* row = column->transcript()->rowWidget(sent.id);
    ASSERT_TRUE(row);
    const QList<StudioContextPill*> pills = row->findChildren<StudioContextPill*>(QStringLiteral("DocumentPill"));
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills.first()->title(), QStringLiteral("notes.txt"));
    auto* bubble = row->findChild<QLabel*>(QStringLiteral("UserBubbleText"));
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->text(), QStringLiteral("总结一下"));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-sent-document.png"));
}

TEST_F(ComposerSendTest, EditAndResendMakesAVersionThroughTheTurnRoad)
{
    server.enqueue(slowAnswer({QStringLiteral("好的，"), QStringLiteral("两天的行程如下。")}));
    // The id is kept rather than the row, because the row may be rebuilt when the message gets a
    // new version.
    const QUuid first = workspace->history().conversation(chatID)->messages.first().id;
    // Finds the bubble afresh at each use and gives null while the transcript or the row is
    // missing, so the waits below can poll it.
    auto bubble = [&] {
        QWidget* row = column->transcript() ? column->transcript()->rowWidget(first) : nullptr;
        return row ? row->findChild<UserMessageBubble*>() : nullptr;
    };
    ASSERT_TRUE(bubble());
    bubble()->setHovering(true);
    bubble()->beginEditing();
    bubble()->revisionEditor()->setPlainText(QStringLiteral("你好，改成两天"));
    ASSERT_TRUE(bubble()->sendRevision());
    // The seeded chat is idle and already has two messages, so the text of the reply is what shows
    // that the new turn is done. The count stays at two because the revision replaces the old pair
    // instead of adding to it.
    ASSERT_TRUE(pumpUntil([&] {
        const Conversation* chat = workspace->history().conversation(chatID);
        return !workspace->sessions().shown().isCurrentChatRunning() && chat && chat->messages.size() == 2 &&
               chat->messages[1].text == QStringLiteral("好的，两天的行程如下。");
    }));
    uitest::settle();
    ASSERT_TRUE(bubble() && bubble()->versionLabel());
    EXPECT_EQ(bubble()->versionLabel()->text(), QStringLiteral("2/2"));
    EXPECT_EQ(bubble()->bubble()->text(), QStringLiteral("你好，改成两天"));
    // Stepping back must restore the old question together with the reply that belonged to it.
    bubble()->previousVersionButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return bubble() && bubble()->versionLabel() &&
                                       bubble()->versionLabel()->text() == QStringLiteral("1/2"); }));
    EXPECT_EQ(bubble()->bubble()->text(), QStringLiteral("你好"));
    EXPECT_EQ(workspace->history().conversation(chatID)->messages[1].text, QStringLiteral("你好，有什么可以帮你？"));
}

TEST_F(ComposerSendTest, TheReasoningMenuStoresTheLevelOfTheChosenModel)
{
    ComposerCard* composer = column->composer();
    EXPECT_EQ(composer->modelTrigger()->text(), QStringLiteral("test-model"));
    EXPECT_EQ(composer->modelTrigger()->toolTip(), QStringLiteral("local / test-model"));
    ASSERT_TRUE(composer->reasoningButton()->isEnabled());
    EXPECT_EQ(composer->reasoningButton()->text(), QStringLiteral("自动"));
    composer->reasoningButton()->click();
    uitest::settle();
    ASSERT_TRUE(composer->effortMenu());
    // The button is mapped into the view's coordinates, so it can be compared with the menu's
    // geometry.
    const QRect button(composer->reasoningButton()->mapTo(view.get(), QPoint(0, 0)), composer->reasoningButton()->size());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With the button's top
    // at 700, bottom() must be 694 and the menu's edge 695.
    EXPECT_EQ(composer->effortMenu()->geometry().bottom() + 1, button.top() - 5) << "the menu sits 5 points above the button";
    auto* high = composer->effortMenu()->findChild<QAbstractButton*>(QStringLiteral("Reasoning-high"));
    ASSERT_TRUE(high);
    high->click();
    uitest::settle();
    EXPECT_EQ(workspace->models().reasoningPreferences().effort, ReasoningEffort::high);
    EXPECT_FALSE(composer->effortMenu()) << "choosing a level closes the menu";
    EXPECT_EQ(composer->reasoningButton()->text(), QStringLiteral("高"));

    // The chooser is opened first so that the next click has something to close: the two popups
    // must not be open together.
    composer->modelTrigger()->click();
    uitest::settle();
    ASSERT_TRUE(composer->modelPanel()) << "the trigger opens the model chooser";
    composer->reasoningButton()->click();
    uitest::settle();
    EXPECT_FALSE(composer->modelPanel()) << "the reasoning menu closes the chooser";
    EXPECT_TRUE(composer->effortMenu());
}

TEST_F(ComposerSendTest, TheSpeedButtonTogglesFastModeAndExplainsIt)
{
    ComposerCard* composer = column->composer();
    EXPECT_FALSE(composer->speedButton()->isVisible()) << "a model without fast mode shows no speed button";
    // A copy of the stored connection that keeps its id and differs in one flag, the one that
    // makes the speed button appear.
    APIConnection priority = workspace->connections().items().first();
    priority.gatewaySupportsPriority = true;
    async::runBlocking(workspace->connections().save(priority, QStringLiteral("sk-test")));
    // The model is chosen again with the changed connection, because a choice carries a connection
    // along with the model name.
    workspace->models().use(ModelChoice{priority, QStringLiteral("test-model")});
    uitest::settle();
    ASSERT_TRUE(composer->speedButton()->isVisible());
    // Sent straight to the button, so hovering does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(composer->speedButton(), &enter);
    uitest::settle();
    ASSERT_TRUE(composer->speedTip());
    EXPECT_TRUE(composer->speedTip()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the tip never takes clicks";
    EXPECT_EQ(composer->speedTip()->findChild<QLabel*>(QStringLiteral("SpeedTipTitle"))->text(), QStringLiteral("优先处理"));
    composer->speedButton()->click();
    uitest::settle();
    EXPECT_TRUE(workspace->models().reasoningPreferences().fastMode);
    EXPECT_EQ(composer->speedButton()->symbol(), QStringLiteral("bolt.fill"));
    // The tip is still up from the hover at this point, so opening the menu has to remove it.
    composer->reasoningButton()->click();
    uitest::settle();
    EXPECT_FALSE(composer->speedTip()) << "no tip while a composer menu is open";
}

TEST_F(ComposerSendTest, TheSpeedTipGoesWithTheComposer)
{
    ComposerCard* composer = column->composer();
    APIConnection priority = workspace->connections().items().first();
    priority.gatewaySupportsPriority = true;
    async::runBlocking(workspace->connections().save(priority, QStringLiteral("sk-test")));
    workspace->models().use(ModelChoice{priority, QStringLiteral("test-model")});
    uitest::settle();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(composer->speedButton(), &enter);
    uitest::settle();
    // A QPointer turns null when its widget is deleted; a plain pointer would stay non-null and
    // the last check could not pass.
    const QPointer<QWidget> tip = composer->speedTip();
    // Without a visible tip here the final check would prove nothing.
    ASSERT_TRUE(tip);
    view->openArea(Area::tasks);  // the chat column and its composer go
    uitest::settle();
    EXPECT_FALSE(tip) << "the tip hanging on the window goes with the composer";
}

}  // namespace
