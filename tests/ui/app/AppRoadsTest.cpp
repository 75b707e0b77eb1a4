#include "base/Async.h"
#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "agent/AgentRuntime.h"
#include "attachments/WorkspaceAttachments.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/ComposerContext.h"
#include "store/WorkspaceSessions.h"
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
#include <QKeyEvent>
#include <QMainWindow>
#include <gtest/gtest.h>

// What the app's own wiring does to a request on its way from the composer
// to the model: the window, the turn stack and a local model server.
namespace {

FakeResponse answer(const QString& text)
{
    const QJsonObject delta{{"content", text}};
    const QJsonObject piece{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}};
    const QJsonObject end{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject()}, {"finish_reason", "stop"}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {QJsonDocument(piece).toJson(QJsonDocument::Compact), QJsonDocument(end).toJson(QJsonDocument::Compact)}, true));
}

// A started app over a fresh home, its one connection pointed at the server.
struct RoadApp {
    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;

    TamselApp& start(const QString& model, const std::optional<History>& history = std::nullopt)
    {
        server.route("/v1/chat/completions", answer(QStringLiteral("好的")));
        if (history)
            started.writeHistory(*history);
        TamselApp& app = started.start(&keychain);
        APIConnection relay;
        relay.id = QUuid::createUuid();
        relay.name = QStringLiteral("Relay");
        relay.baseURL = server.baseUrl() + QStringLiteral("/v1");
        relay.models = {model};
        async::runBlocking(app.workspace().connections().save(relay, QStringLiteral("sk-road")));
        app.workspace().models().use(ModelChoice{relay, model});
        app.window()->resize(1100, 760);
        uitest::settle();
        return app;
    }

    ComposerEditor* editor()
    {
        started.app().view()->refreshNow();
        uitest::settle();
        auto* column = started.app().view()->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
        return column && column->composer() ? column->composer()->editor() : nullptr;
    }

    // Enter in the composer, after committing text when there is some.
    void send(const QString& text)
    {
        ComposerEditor* field = editor();
        ASSERT_TRUE(field);
        field->setFocus();
        if (!text.isEmpty()) {
            QInputMethodEvent committed;
            committed.setCommitString(text);
            QApplication::sendEvent(field, &committed);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(field, &enter);
    }

    std::optional<RecordedRequest> firstModelRequest() const
    {
        for (const RecordedRequest& request : server.requests())
            if (request.path.startsWith("/v1/chat/completions"))
                return request;
        return std::nullopt;
    }

    void finish()
    {
        Workspace& workspace = started.app().workspace();
        pumpUntil([&] { return !workspace.sessions().shown().isCurrentChatRunning(); });
        pumpUntil([&] { return workspace.sessions().router().isEmpty(); }, 5000);
        async::runBlocking(started.app().turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
    }
};

// How often each schema key a Gemini model behind a gateway refuses occurs in value.
void countRefusedKeys(const QJsonValue& value, QMap<QString, int>& counts)
{
    static const QStringList refused{QStringLiteral("additionalProperties"), QStringLiteral("minimum"),
                                     QStringLiteral("maximum"), QStringLiteral("minLength"),
                                     QStringLiteral("minItems"), QStringLiteral("maxItems"),
                                     QStringLiteral("$ref"), QStringLiteral("$defs"), QStringLiteral("$schema")};
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            countRefusedKeys(item, counts);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (refused.contains(it.key()))
                ++counts[it.key()];
            countRefusedKeys(it.value(), counts);
        }
    }
}

}  // namespace

// The first request of a turn: a Gemini model behind an OpenAI-compatible
// gateway gets its tools in the schema dialect it accepts; another model
// gets the same tools with their full schemas.
TEST(AppRoads, AGeminiModelBehindAGatewayGetsToolSchemasItAccepts)
{
    struct Row {
        const char* model;
        bool rewritten;
    };
    for (const Row& row : {Row{"gemini-2.5-pro", true}, Row{"relay-chat", false}}) {
        SCOPED_TRACE(row.model);
        RoadApp road;
        road.start(QString::fromLatin1(row.model));
        ASSERT_NO_FATAL_FAILURE(road.send(QStringLiteral("帮我看看下载文件夹里有哪些文件，整理成一个清单")));
        ASSERT_TRUE(pumpUntil([&] { return road.firstModelRequest().has_value(); }));
        const QJsonObject body = road.firstModelRequest()->json();
        EXPECT_EQ(body.value(u"model").toString(), QString::fromLatin1(row.model));
        const QJsonArray tools = body.value(u"tools").toArray();
        ASSERT_GT(tools.size(), 5) << "the turn offers its tools";
        QMap<QString, int> counts;
        countRefusedKeys(tools, counts);
        if (row.rewritten) {
            QStringList found;
            for (auto it = counts.begin(); it != counts.end(); ++it)
                found.append(QStringLiteral("%1 × %2").arg(it.value()).arg(it.key()));
            EXPECT_TRUE(counts.isEmpty()) << found.join(QStringLiteral(", ")).toStdString();
            for (const QJsonValue& tool : tools) {
                const QJsonObject function = tool.toObject().value(u"function").toObject();
                EXPECT_EQ(function.value(u"parameters").toObject().value(u"type").toString(), QStringLiteral("object"))
                    << function.value(u"name").toString().toStdString();
            }
        } else {
            EXPECT_GT(counts.value(QStringLiteral("additionalProperties")), 0) << "other models keep their schemas";
        }
        road.finish();
    }
}

// A cut-off last reply offers to continue it while the composer is empty; a
// file attached makes the composer not empty, so Enter sends the file as a
// new message and the composer is left clear.
TEST(AppRoads, AFileAttachedToAnEmptyComposerIsSentNotAContinuation)
{
    History history = History::fallback();
    Conversation chat = uitest::conversation(QStringLiteral("静夜思"));
    chat.messages.append(Message::make(true, QStringLiteral("写一首诗")));
    Message cut = Message::make(false, QStringLiteral("床前明月光，"));
    cut.interrupted = true;
    chat.messages.append(cut);
    history.conversations = {chat};
    history.selected = chat.id;

    RoadApp road;
    TamselApp& app = road.start(QStringLiteral("relay-chat"), history);
    Workspace& workspace = app.workspace();
    ASSERT_EQ(workspace.selected(), chat.id);
    const QString file = road.started.home.writeFile(QStringLiteral("notes.txt"), "附件里的句子 ZX-417");
    WorkspaceAttachments::of(workspace).receive({ComposerAttachmentInput::file(QUrl::fromLocalFile(file))});
    ASSERT_TRUE(pumpUntil([&] { return !workspace.composer().attachments().isEmpty(); }));
    ASSERT_TRUE(workspace.draft().isEmpty());

    ASSERT_NO_FATAL_FAILURE(road.send(QString()));
    ASSERT_TRUE(pumpUntil([&] { return road.firstModelRequest().has_value(); }));
    const QJsonArray messages = road.firstModelRequest()->json().value(u"messages").toArray();
    const QByteArray sent = QJsonDocument(messages).toJson();
    EXPECT_TRUE(sent.contains("ZX-417")) << "the file went with the request";
    EXPECT_FALSE(sent.contains(QStringLiteral("接着上面中断的回答继续写。").toUtf8())) << "no continuation";
    EXPECT_TRUE(workspace.composer().attachments(chat.id).isEmpty()) << "the file left the composer";
    road.finish();
    const Conversation* after = workspace.history().conversation(chat.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->messages.at(1).text, QStringLiteral("床前明月光，")) << "the cut reply is left as it was";
    EXPECT_TRUE(after->messages.at(2).fromUser);
}
