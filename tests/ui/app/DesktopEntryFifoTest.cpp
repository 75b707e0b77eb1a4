/*
 * Sends one message from the composer to a model server of the test's own while a FIFO lies in the
 * applications folder, and checks that the reply is stored. The FIFO is made before the app
 * starts; a connection and its model are then chosen, the text is typed and sent with Return, and
 * the test waits first for the request and then for the end of the turn.
 */
#include "../UiTestSupport.h"

#include "base/Async.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/WorkspaceSessions.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMainWindow>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The reply streams in two pieces: the first carries the whole text, the second an empty delta
// with the finish reason that ends the message.
FakeResponse answer(const QString& text)
{
    const QJsonObject delta{{"role", "assistant"}, {"content", text}};
    const QJsonObject piece{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}};
    const QJsonObject end{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", "stop"}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {QJsonDocument(piece).toJson(QJsonDocument::Compact), QJsonDocument(end).toJson(QJsonDocument::Compact)}, true));
}

// A FIFO among the user's desktop entries (nobody writing to it), where any
// program or download may leave one: the turn's environment snapshot asks
// about the installed applications before the request goes, and the turn
// still reaches the model and ends, the window answering meanwhile.
TEST(DesktopEntryFifo, ATurnStillReachesTheModelPastAFifoAmongTheDesktopEntries)
{
    FakeModelServer server;
    server.route("/v1/chat/completions", answer(QStringLiteral("好的")));
    // Declared before AppHome, as the server is, so both are destroyed after it: the app is given
    // a pointer to this keychain.
    InMemoryKeychain keychain;
    AppHome started;
    const QString applications = started.home.dataHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    // Opening a FIFO for reading normally blocks until a writer comes. The suffix makes it look
    // like an entry, and mode 0600 lets the user open it, so permissions do not hide the wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(applications + QStringLiteral("/left.desktop")).constData(), 0600), 0);

    TamselApp& app = started.start(&keychain);
    APIConnection relay;
    relay.id = QUuid::createUuid();
    relay.name = QStringLiteral("Relay");
    relay.baseURL = server.baseUrl() + QStringLiteral("/v1");
    relay.models = {QStringLiteral("relay-chat")};
    // The save is finished before the model is chosen, so the choice names a connection that is
    // already stored.
    async::runBlocking(app.workspace().connections().save(relay, QStringLiteral("sk-road")));
    app.workspace().models().use(ModelChoice{relay, QStringLiteral("relay-chat")});
    app.window()->resize(1100, 760);
    uitest::settle();
    app.view()->refreshNow();
    uitest::settle();
    auto* column = app.view()->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column && column->composer());
    ComposerEditor* field = column->composer()->editor();
    ASSERT_TRUE(field);
    field->setFocus();
    // The text is committed as an input method does it, in one piece, since Chinese characters
    // have no keys of their own.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("帮我看看下载文件夹里有哪些文件，整理成一个清单"));
    QApplication::sendEvent(field, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(field, &enter);

    Workspace& workspace = app.workspace();
    const auto asked = [&] {
        for (const RecordedRequest& request : server.requests())
            if (request.path.startsWith("/v1/chat/completions"))
                return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil(asked, 15000)) << "the request never left";
    // A chat that has not started does not count as running either, so this wait means the end of
    // the turn only after the request has been seen.
    EXPECT_TRUE(pumpUntil([&] { return !workspace.sessions().shown().isCurrentChatRunning(); }, 15000));
    ASSERT_TRUE(workspace.selected());
    const Conversation* chat = workspace.history().conversation(*workspace.selected());
    ASSERT_TRUE(chat);
    ASSERT_FALSE(chat->messages.isEmpty());
    // Shows that the streamed reply was read into the history, not merely that the turn stopped.
    EXPECT_EQ(chat->messages.last().text, QStringLiteral("好的"));
}

}  // namespace
