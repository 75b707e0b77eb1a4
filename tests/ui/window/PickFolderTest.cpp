// "选择工作目录" in the composer's + menu: the folder chosen in the dialog
// becomes the conversation's folder, and "帮我批准" then writes inside it
// without a card.
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/ConversationActions.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "../TestTurnStack.h"
#include "ui/kit/ComposerButton.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"

#include <QAction>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Builds one streamed model reply out of two chunks: the first carries the delta, the second an
// empty delta with the finish reason, as a chat completion stream ends its choice apart from its
// content.
FakeResponse streamed(const QJsonObject& delta, const char* finish)
{
    const QJsonObject piece{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}};
    const QJsonObject end{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", finish}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {QJsonDocument(piece).toJson(QJsonDocument::Compact), QJsonDocument(end).toJson(QJsonDocument::Compact)}, true));
}

// The arguments are an object encoded to text and then placed as a string in the call, as function
// calls carry them, so quotes and line ends in the content are escaped twice on the wire.
FakeResponse writeCall(const QString& path, const QString& content)
{
    const QJsonObject arguments{{"path", path}, {"content", content}};
    const QJsonObject call{{"index", 0}, {"id", "call_w"}, {"type", "function"},
                           {"function", QJsonObject{{"name", "write_text_file"},
                                                    {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}};
    return streamed(QJsonObject{{"tool_calls", QJsonArray{call}}}, "tool_calls");
}

}  // namespace

TEST(PickFolder, TheComposerMenuChoosesTheConversationsFolderAndScopedWritesThereAskNothing)
{
    // Locals go in reverse order: the window declared further down, with the view it owns, is
    // destroyed before the stack, the workspace, the keychain and the server it works with.
    FakeModelServer server;
    uitest::WorkspaceHome home;
    InMemoryKeychain keychain;
    Workspace workspace(home.environment(&keychain));
    uitest::TestTurnStack stack(workspace, home.home.defaults());
    async::runBlocking(workspace.load());
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("m")};
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-local")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("m")});
    ConversationActions::of(workspace).newChat();
    ASSERT_TRUE(workspace.selected());
    // Kept as an id, so that the waits below look the conversation up afresh on each poll instead
    // of holding a pointer into a history that changes meanwhile.
    const QUuid chat = *workspace.selected();
    const QString folder = home.home.path() + QStringLiteral("/site");
    // The folder has to exist before the dialog is pointed at it, as directory mode accepts
    // existing folders.
    ASSERT_TRUE(QDir().mkpath(folder));

    InterfaceSettings interface(home.home.defaults());
    QMainWindow window;
    auto* view = new DesktopView(workspace, interface, stack.services(), &window);
    window.setCentralWidget(view);
    window.resize(1100, 760);
    window.show();
    uitest::settle();
    auto* column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column && column->composer());
    ComposerCard* composer = column->composer();

    // The + menu's entry opens the folder chooser; the test answers it.
    composer->attachmentButton()->click();
    uitest::settle();
    QAction* entry = nullptr;
    // The entry is found by its label, so a changed label leaves it null and the assertion after
    // the loop stops the test.
    for (QAction* action : composer->attachmentMenu()->actions())
        if (action->text() == QStringLiteral("选择工作目录"))
            entry = action;
    ASSERT_TRUE(entry);
    entry->trigger();
    // Triggering an action from code does not close the popup it belongs to, so the menu is hidden
    // by hand before the dialog is dealt with.
    composer->attachmentMenu()->hide();
    QFileDialog* dialog = nullptr;
    // The dialog is looked up again on each turn of the event loop, since it need not be there, or
    // shown, when the trigger returns.
    ASSERT_TRUE(pumpUntil([&] {
        dialog = view->findChild<QFileDialog*>(QStringLiteral("FolderDialog"));
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("选取目录"));
    dialog->setDirectory(folder);
    // accept() is protected in QFileDialog, but as a slot it can be invoked by name. No entry is
    // picked, so the directory the dialog stands in is the answer.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(pumpUntil([&] {
        const Conversation* shown = workspace.history().conversation(chat);
        // cleanPath drops a trailing slash that a stored folder may have, which would make the
        // comparison with the plain path fail.
        return shown && shown->projectFolder && QDir::cleanPath(shown->projectFolder->localPath()) == folder;
    }));
    ASSERT_TRUE(workspace.history().directory);
    EXPECT_EQ(QDir::cleanPath(workspace.history().directory->localPath()), folder);

    // "帮我批准": the model's write inside the chosen folder runs without a card.
    workspace.setAccess(Access::scoped);
    // Replies are queued in the order the model's turns ask for them: the first turn calls the
    // write tool, the second, sent once the tool has answered, closes the run with text.
    server.enqueue(writeCall(folder + QStringLiteral("/index.html"), QStringLiteral("<h1>你好</h1>\n")));
    server.enqueue(streamed(QJsonObject{{"content", QStringLiteral("写好了。")}}, "stop"));
    ComposerEditor* editor = composer->editor();
    editor->setFocus();
    // The prompt arrives as an input method's commit, the way Chinese text is typed, and the
    // Return key after it sends the message.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("在这个文件夹里写一个 index.html"));
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    bool carded = false;
    ASSERT_TRUE(pumpUntil([&] {
        // Latched, so a card seen on one poll still counts if it is gone by the next. A card also
        // ends the wait at once. Otherwise the wait ends with two messages, the prompt and the
        // reply, and no run going on.
        carded = carded || workspace.sessions().shown().approval().has_value();
        const Conversation* shown = workspace.history().conversation(chat);
        return (shown && shown->messages.size() == 2 && !workspace.sessions().shown().isCurrentChatRunning()) || carded;
    }, 20000)) << workspace.notice().value_or(QString()).toStdString();
    EXPECT_FALSE(carded) << workspace.sessions().shown().approval().value_or(Approval{}).action.toStdString();
    QFile written(folder + QStringLiteral("/index.html"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("<h1>你好</h1>\n"));
    // Reached even when the expectation above failed: a card still open is turned down, as a run
    // waiting for its answer would keep the router from emptying.
    if (const std::optional<Approval> card = workspace.sessions().shown().approval())
        workspace.sessions().shownForUser().resolve(false, card->id);
    // Gives the sessions up to five seconds to finish, then stops background commands, before the
    // locals they use are destroyed.
    pumpUntil([&] { return workspace.sessions().router().isEmpty(); }, 5000);
    async::runBlocking(stack.stack().runtime().backgroundCommands().stopAll(std::nullopt));
}
