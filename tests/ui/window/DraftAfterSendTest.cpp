// A message sent and at once followed by a switch to another conversation,
// before the turn has been saved and started: the sent text does not come
// back into the first conversation's composer, ready to be sent twice.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"

#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a complete streamed chat completion in two chunks: the first carries the whole text as
// its delta, the second an empty delta with finish_reason "stop", which ends the turn.
FakeResponse answer(const QString& text)
{
    const QJsonObject delta{{"content", text}};
    const QJsonObject piece{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}};
    const QJsonObject end{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", "stop"}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {QJsonDocument(piece).toJson(QJsonDocument::Compact), QJsonDocument(end).toJson(QJsonDocument::Compact)},
        true));
}

// Gives the conversation two messages from the start, so one finished turn brings it to four, with
// the sent text at index 2 and the answer at index 3.
Conversation chatWith(const QString& title)
{
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = title;
    chat.messages = {Message::make(true, QStringLiteral("早上好")), Message::make(false, QStringLiteral("早上好！"))};
    return chat;
}

// Clicks the title of a conversation's row in the sidebar, as the pointer does.
bool clickRow(QMainWindow* window, const Conversation& chat)
{
    // QUuid::toString writes hex digits in lower case, while the row's object name has them in
    // upper case; without toUpper the lookup finds nothing.
    const QString name = QStringLiteral("ConversationRow-") + chat.id.toString(QUuid::WithoutBraces).toUpper();
    QWidget* row = window->findChild<QWidget*>(name);
    if (!row)
        return false;
    // A row without a child of that title yields false, so the caller's assertion fails instead of
    // the test going on without a switch.
    for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->accessibleName() == chat.title) {
            QTest::mouseClick(child, Qt::LeftButton, Qt::NoModifier, child->rect().center());
            return true;
        }
    return false;
}

// Returns null when the column or its composer is absent. The test asks again after switching back
// rather than trusting its first pointer.
ComposerEditor* editorOf(QMainWindow* window)
{
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    return column && column->composer() ? column->composer()->editor() : nullptr;
}

TEST(DraftAfterSend, ASwitchRightAfterSendingLeavesTheSentTextOutOfTheComposer)
{
    TamselApp::applyAppFont();
    FakeModelServer server;
    server.route("/v1/chat/completions", answer(QStringLiteral("收到。")));
    InMemoryKeychain keychain;
    AppHome started;
    History history = History::fallback();
    const Conversation first = chatWith(QStringLiteral("第一个对话"));
    const Conversation second = chatWith(QStringLiteral("第二个对话"));
    history.conversations = {first, second};
    history.selected = first.id;
    // Has to come before start(), so that the app opens with both conversations and the first one
    // selected.
    started.writeHistory(history);
    TamselApp& app = started.start(&keychain);
    Workspace& workspace = app.workspace();
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("test-model")};
    // The save is asynchronous; waiting for it here means the connection is stored before the next
    // line chooses its model.
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-test")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("test-model")});
    QMainWindow* window = app.window();
    window->resize(1200, 800);
    uitest::settle();

    ComposerEditor* editor = editorOf(window);
    ASSERT_TRUE(editor);
    editor->setFocus();
    const QString sent = QStringLiteral("只发一次的问题");
    QInputMethodEvent committed;
    committed.setCommitString(sent);
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // sendEvent runs the key handling before it returns, and nothing settles or pumps events
    // between this and the click on the second row. A wait here could let the turn start and close
    // the very gap under test.
    QApplication::sendEvent(editor, &enter);
    // At once, before the turn's save has come back.
    ASSERT_TRUE(clickRow(window, second));
    EXPECT_EQ(workspace.selected(), second.id);

    // Four messages alone could be reached while the turn is still winding down, so the router
    // must be empty too. On a timeout the workspace's notice is printed.
    ASSERT_TRUE(pumpUntil([&] {
        const Conversation* chat = workspace.history().conversation(first.id);
        return chat && chat->messages.size() == 4 && workspace.sessions().router().isEmpty();
    })) << workspace.notice().value_or(QString()).toStdString();
    uitest::settle();
    ASSERT_TRUE(clickRow(window, first));
    uitest::settle();
    EXPECT_EQ(workspace.selected(), first.id);
    // The stored draft and the editor's own text are checked separately, since either one could
    // still hold the sent message.
    EXPECT_TRUE(workspace.draft().isEmpty()) << workspace.draft().toStdString();
    editor = editorOf(window);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->toPlainText().isEmpty()) << editor->toPlainText().toStdString();
    const Conversation* chat = workspace.history().conversation(first.id);
    EXPECT_EQ(chat->messages.at(2).text, sent);
    EXPECT_EQ(chat->messages.at(3).text, QStringLiteral("收到。"));
    window->grab().save(uitest::grabFolder() + QStringLiteral("/draft-after-send.png"));
    // Commands are stopped and pending writes waited for while the app, its home and the server
    // still exist.
    async::runBlocking(app.turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
    async::runBlocking(workspace.flushed());
}

}  // namespace
