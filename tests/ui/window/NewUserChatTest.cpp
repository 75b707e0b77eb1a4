/*
 * Drives the whole way from an empty app to a stored reply, with a local fake server as provider
 * and an in-memory keychain. The routes are set first; then the settings sheet adds a connection,
 * the composer's chooser sets the model and simulated input events fill and send the draft. The
 * order matters, since the chooser can only offer models the connection has listed. The result is
 * read on both sides: the requests the server recorded, and the conversation in the workspace.
 */
#include "../UiTestSupport.h"

#include "ConnectionSteps.h"
#include "support/AppHome.h"
#include "ui/app/AppTurnStack.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/kit/ComposerButton.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/navigation/ModelChooserPanel.h"
#include "ui/settings/ConnectionPresets.h"
#include "ui/settings/CredentialDrawer.h"
#include "ui/settings/ModelSheets.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/SettingsSheet.h"
#include "ui/app/TamselApp.h"
#include "agent/AgentRuntime.h"

#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a streamed reply of two chunks: the first carries all the text, the second an empty delta
// with the finish reason. The closing true adds the end marker that a chat completions stream
// finishes with.
FakeResponse answer(const QString& text)
{
    const QJsonObject delta{{"content", text}};
    const QJsonObject piece{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}};
    const QJsonObject end{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", "stop"}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {QJsonDocument(piece).toJson(QJsonDocument::Compact), QJsonDocument(end).toJson(QJsonDocument::Compact)}, true));
}

}  // namespace

// A new user adds a provider in the settings sheet, lists its models, picks
// one in the composer's chooser and sends a message: the provider receives
// the request for that model and the reply lands in the conversation.
TEST(NewUserChat, AddAProviderPickAModelAndChat)
{
    TamselApp::applyAppFont();
    FakeModelServer server;
    server.route("/v1/models", FakeResponse::json(QJsonObject{
                                   {"data", QJsonArray{QJsonObject{{"id", "relay-chat"}}, QJsonObject{{"id", "relay-mini"}}}}}));
    server.route("/v1/chat/completions", answer(QStringLiteral("你好！")));

    // Declared before the app's home, and so destroyed after it: the app is given a pointer to
    // this keychain. The server above outlives the app in the same way.
    InMemoryKeychain keychain;
    AppHome started;
    TamselApp& app = started.start(&keychain);
    Workspace& workspace = app.workspace();
    DesktopView* view = app.view();
    SettingsSheet& sheet = app.settingsSheet();
    QMainWindow& window = *app.window();
    window.resize(1100, 760);
    uitest::settle();

    // Settings: a connection from a preset (11, OpenRouter: chat completions), pointed at the local provider.
    ASSERT_NO_FATAL_FAILURE(connectionsteps::addConnection(sheet, 11, server.baseUrl() + QStringLiteral("/v1"),
                                                           QStringLiteral("sk-new-user"),
                                                           {QStringLiteral("relay-chat"), QStringLiteral("relay-mini")}));
    ASSERT_EQ(workspace.connections().items().size(), 1);
    sheet.close();
    uitest::settle();

    // The composer's chooser: pick the second model.
    ComposerCard* composer = connectionsteps::composer(*view);
    ASSERT_TRUE(composer);
    // "mini" matches only the second of the two models. Picking the first would not show whether
    // the choice had any effect.
    ASSERT_TRUE(connectionsteps::pickModel(*composer, QStringLiteral("mini"))) << "the chooser lists the synced models";
    uitest::settle();
    ASSERT_TRUE(workspace.models().choice());
    EXPECT_EQ(workspace.models().choice()->model, QStringLiteral("relay-mini"));

    // Type (an input-method commit) and send.
    ComposerEditor* editor = composer->editor();
    editor->setFocus();
    // Chinese text reaches an editor as a commit from the input method, not as key presses.
    // sendEvent delivers it at once, so the draft can be compared right after.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("帮我写一句欢迎词"));
    QApplication::sendEvent(editor, &committed);
    ASSERT_EQ(workspace.draft(), QStringLiteral("帮我写一句欢迎词"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);

    // Fetching the models leaves requests in the same record, so the wait is for the chat path. On
    // a timeout the message shows the draft, the notice and the counts, which tell whether the
    // send failed before or after a conversation was made.
    ASSERT_TRUE(pumpUntil([&] {
        for (const RecordedRequest& request : server.requests())
            if (request.path.startsWith("/v1/chat/completions"))
                return true;
        return false;
    })) << workspace.draft().toStdString() << " | " << workspace.notice().value_or(QString()).toStdString() << " | "
        << workspace.history().conversations.size() << " | " << server.requests().size();
    QJsonObject body;
    for (const RecordedRequest& request : server.requests())
        if (request.path.startsWith("/v1/chat/completions"))
            body = request.json();
    EXPECT_EQ(body.value(u"model").toString(), QStringLiteral("relay-mini"));
    // Every chat request has to carry the key typed into the settings, not just the one whose body
    // was read.
    for (const RecordedRequest& request : server.requests()) {
        if (request.path.startsWith("/v1/chat/completions")) {
            EXPECT_EQ(request.header("authorization"), QByteArray("Bearer sk-new-user"));
        }
    }

    // Nothing may be selected at first, hence the guard. Two messages alone are not enough,
    // because the turn may still be running when the reply appears.
    ASSERT_TRUE(pumpUntil([&] {
        const std::optional<QUuid> selected = workspace.selected();
        const Conversation* chat = selected ? workspace.history().conversation(*selected) : nullptr;
        return chat && chat->messages.size() == 2 && !workspace.sessions().shown().isCurrentChatRunning();
    }));
    // Looked up afresh after the wait, which has established that a conversation is selected.
    const Conversation* chat = workspace.history().conversation(*workspace.selected());
    EXPECT_EQ(chat->messages[0].text, QStringLiteral("帮我写一句欢迎词"));
    EXPECT_EQ(chat->messages[1].text, QStringLiteral("你好！"));
    // Lets the router empty and stops background commands before the app is torn down. The result
    // of this wait is not checked.
    pumpUntil([&] { return workspace.sessions().router().isEmpty(); }, 5000);
    async::runBlocking(app.turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
}
