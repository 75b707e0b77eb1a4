/*
 * Sends turns from the real composer of a started app to a fake model server and judges the app
 * mostly by the requests that arrive. RoadApp owns the server, keychain and home; a test calls
 * start, then send, waits for the request, and calls finish before it ends or sends again. The
 * other helpers build streamed answers and stored MCP servers, change those servers step by step,
 * and cut the tool list out of a raw body. The tests use them to check schema keys, exact MCP
 * function bytes, and an attachment sent after a cut-off reply.
 */
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "base/Json.h"
#include "mcp/MCPTools.h"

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
#include <QFile>
#include <QMainWindow>
#include <gtest/gtest.h>

// What the app's own wiring does to a request on its way from the composer
// to the model: the window, the turn stack and a local model server.
namespace {

// The stream is two chunks, one with the whole text and one with an empty delta and finish_reason
// "stop". The true passed to sseEvents is the done argument that responsesAnswer sets to false.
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
    // Members are destroyed in reverse order, so the app in started goes before the server and the
    // keychain it uses.
    FakeModelServer server;
    InMemoryKeychain keychain;
    AppHome started;

    TamselApp& start(const QString& model, const std::optional<History>& history = std::nullopt)
    {
        server.route("/v1/chat/completions", answer(QStringLiteral("好的")));
        // The history has to be on disk before the app starts, since the started app is expected
        // to open with it.
        if (history)
            started.writeHistory(*history);
        TamselApp& app = started.start(&keychain);
        APIConnection relay;
        relay.id = QUuid::createUuid();
        relay.name = QStringLiteral("Relay");
        relay.baseURL = server.baseUrl() + QStringLiteral("/v1");
        relay.models = {model};
        // The save is run to its end before the connection is chosen, so the choice names a
        // connection that is already stored.
        async::runBlocking(app.workspace().connections().save(relay, QStringLiteral("sk-road")));
        app.workspace().models().use(ModelChoice{relay, model});
        app.window()->resize(1100, 760);
        uitest::settle();
        return app;
    }

    // Looks the editor up anew on each call. The refresh and settle() come first, so pending
    // refreshes and deferred deletions are done before the search. Returns null when the column or
    // its composer is not there.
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
        // A failed ASSERT only leaves send(), not the test that called it, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ComposerEditor* field = editor();
        ASSERT_TRUE(field);
        field->setFocus();
        // Text goes in as one input method commit, the way Chinese text is entered. Empty text
        // skips the commit, so Enter acts on whatever the composer already holds.
        if (!text.isEmpty()) {
            QInputMethodEvent committed;
            committed.setCommitString(text);
            QApplication::sendEvent(field, &committed);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(field, &enter);
    }

    // Returns nullopt until a chat completions request has arrived, which lets tests use it as the
    // condition of a wait. Requests on other paths are passed over.
    std::optional<RecordedRequest> firstModelRequest() const
    {
        for (const RecordedRequest& request : server.requests())
            if (request.path.startsWith("/v1/chat/completions"))
                return request;
        return std::nullopt;
    }

    // Brings the app to rest: first the shown chat's turn ends, then the session router empties,
    // then background commands of all chats are stopped. The MCP test calls it between steps too,
    // so that the next Enter starts a new turn and does not meet one still running.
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
    // Counts are added to the caller's map, and a key that does not occur gets no entry, so an
    // empty map means none was found. {"limit":{"type":"integer","minimum":1,"maximum":100}} gives
    // minimum 1 and maximum 1.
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
            // The search goes on below a refused key as well, so the keys inside a $defs block are
            // counted along with $defs itself.
            countRefusedKeys(it.value(), counts);
        }
    }
}


// A Responses stream of one short answer.
FakeResponse responsesAnswer(const QString& text)
{
    auto event = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    // The same finished item goes into output_item.done and into the output of response.completed,
    // so the two agree. The id msg_1 ties the text delta to its item.
    const QJsonObject done{{"type", "message"}, {"id", "msg_1"}, {"role", "assistant"}, {"status", "completed"},
                           {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", text}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {event({{"type", "response.created"}, {"response", QJsonObject{{"model", "relay-chat"}}}}),
         event({{"type", "response.output_item.added"},
                {"item", QJsonObject{{"type", "message"}, {"id", "msg_1"}, {"role", "assistant"}}}}),
         event({{"type", "response.output_text.delta"}, {"item_id", "msg_1"}, {"delta", text}}),
         event({{"type", "response.output_item.done"}, {"item", done}}),
         event({{"type", "response.completed"},
                {"response", QJsonObject{{"status", "completed"}, {"model", "relay-chat"}, {"output", QJsonArray{done}}}}})},
        /*done=*/false));
}

// The raw bytes of each element of the top-level array under key in a
// compact JSON object, as sent.
QList<QByteArray> arrayElements(const QByteArray& body, const QByteArray& key)
{
    // Scans the bytes instead of parsing them, because parsing and writing again could change key
    // order or escapes. Depth 1 is the inside of the outer object and depth 2 the inside of the
    // wanted array. With the key "tools", {"a":[1],"tools":[{"x":1},{"y":2}]} gives {"x":1} and
    // {"y":2}. A key that is not found gives an empty list.
    QList<QByteArray> out;
    int depth = 0;
    bool inString = false;
    qsizetype start = -1;
    bool inArray = false;
    // The opener has no space around the colon, so only compact JSON matches.
    const QByteArray opener = '"' + key + "\":[";
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            // A backslash takes the next byte with it, so an escaped quote does not end the
            // string. Brackets and commas inside strings never reach the depth counting below.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        // This check has to come before the plain quote check, which would take the key for an
        // ordinary string. Depth 1 keeps a key of the same name inside a nested object from
        // matching.
        if (!inArray && depth == 1 && c == '"' && body.mid(i, opener.size()) == opener) {
            // Moves i onto the opening bracket, which the loop's own step then passes. The bracket
            // is therefore never counted below, and depth is set to 2 by hand.
            i += opener.size() - 1;
            inArray = true;
            depth = 2;
            start = i + 1;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (inArray && depth == 2) {
                // For an empty array i equals start, and no element is added. Otherwise this adds
                // the last element, which has no comma after it.
                if (i > start)
                    out.append(body.mid(start, i - start));
                return out;
            }
            --depth;
        } else if (c == ',' && inArray && depth == 2) {
            // Commas within an element's own objects or arrays are at depth 3 or more, so only
            // those between elements cut here.
            out.append(body.mid(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// The MCP functions a request carries, each as its bytes were sent, one a line.
QByteArray mcpToolBytes(const QByteArray& body)
{
    // The name is searched for in the raw element, so it is found whether it stands at the top or
    // inside a function object. Text in a description cannot match, since its quotes are escaped.
    QByteArray out;
    for (const QByteArray& element : arrayElements(body, "tools"))
        if (element.contains("\"name\":\"mcp_"))
            out += element + '\n';
    return out;
}

// One MCP function as a server lists it.
MCPFunction mcpFunction(const QString& name, const QString& description, const QByteArray& schema)
{
    return MCPFunction{name, description, schema};
}

// Two servers of fixed ids whose schemas use what the rewrites change:
// references, keys a gateway refuses, nesting past the depth bound, text
// outside ASCII, and a schema that is not JSON.
QList<MCPServer> storedServers()
{
    // Each call builds servers with the same ids, so listingSteps can name one by
    // storedServers().at(0).id without keeping a copy.
    MCPServer tracker;
    tracker.id = QUuid::fromString(QStringLiteral("{6f1a2b3c-0000-4000-8000-000000000001}"));
    tracker.revision = QUuid::fromString(QStringLiteral("{6f1a2b3c-0000-4000-8000-0000000000a1}"));
    tracker.name = QStringLiteral("Tracker");
    tracker.endpoint = QUrl::fromLocalFile(QStringLiteral("/usr/bin/true"));
    tracker.arguments = QStringList();
    tracker.discovered = true;
    // Order and names matter here: listingSteps replaces the schema of tools[1] and holds back
    // list_issues by name.
    tracker.tools = {
        mcpFunction(QStringLiteral("list_issues"), QStringLiteral("Lists the issues of a project."),
                    R"({"$schema":"https://json-schema.org/draft/2020-12/schema","type":"object","properties":{"state":{"type":"string","enum":["open","closed"]},"limit":{"type":"integer","minimum":1,"maximum":100},"filter":{"$ref":"#/$defs/Filter"}},"required":["state"],"additionalProperties":false,"$defs":{"Filter":{"type":"object","properties":{"labels":{"type":"array","items":{"type":"string","minLength":1},"minItems":0,"maxItems":5}}}}})"),
        mcpFunction(QStringLiteral("查找问题"), QStringLiteral("按标题查找问题，返回 “最近” 的十条。\n第二行"),
                    R"({"type":"object","properties":{"title":{"type":"string","description":"标题里的词 \u00e9\t\"quoted\""}}})"),
        mcpFunction(QStringLiteral("broken"), QStringLiteral("Its schema is not JSON."), "{not json"),
    };
    MCPServer notes;
    notes.id = QUuid::fromString(QStringLiteral("{6f1a2b3c-0000-4000-8000-000000000002}"));
    notes.revision = QUuid::fromString(QStringLiteral("{6f1a2b3c-0000-4000-8000-0000000000a2}"));
    notes.name = QStringLiteral("Notes");
    notes.endpoint = QUrl::fromLocalFile(QStringLiteral("/usr/bin/true"));
    notes.arguments = QStringList();
    notes.discovered = true;
    // The refused minLength sits at the bottom of the nested items, and a refused
    // additionalProperties sits near the top, so the rewrite is tried at both ends.
    notes.tools = {
        mcpFunction(QStringLiteral("deep_note"), QStringLiteral("A schema nested past the depth bound."),
                    R"({"type":"object","properties":{"a":{"type":"object","additionalProperties":false,"properties":{"b":{"items":{"items":{"items":{"items":{"items":{"items":{"type":"string","minLength":2}}}}}}}}}}})"),
    };
    return {tracker, notes};
}

// The steps of the listing's life between two turns.
struct ListingStep {
    const char* name;
    std::function<void(MCPTools&)> change;
};

const QList<ListingStep>& listingSteps()
{
    // The steps run in this order on one listing and add up: close_issue, added by the list
    // change, is still there when list_issues is held back. Each name is also the key of its
    // expected bytes, so renaming a step means renaming it in the data files.
    static const QList<ListingStep> steps{
        {"as stored", [](MCPTools&) {}},
        {"a list change",
         [](MCPTools& tools) {
             tools.amend(storedServers().at(0).id, [](MCPServer& server) {
                 server.tools[1].schema = R"({"type":"object","properties":{"title":{"type":"string","maxLength":80}}})";
                 server.tools.append(mcpFunction(QStringLiteral("close_issue"), QStringLiteral("Closes one issue."),
                                                 R"({"type":"object","properties":{"id":{"type":"integer","minimum":1}}})"));
                 // The list change comes with a new revision, while the step that holds a tool
                 // back leaves the revision as it is, so both kinds of change are covered.
                 server.revision = QUuid::createUuid();
             });
         }},
        {"a tool held back",
         [](MCPTools& tools) {
             tools.amend(storedServers().at(0).id,
                         [](MCPServer& server) { server.staleToolNames = QStringList{QStringLiteral("list_issues")}; });
         }},
        {"a server switched off", [](MCPTools& tools) { tools.setEnabled(false, storedServers().at(1).id); }},
        {"the server switched on again", [](MCPTools& tools) { tools.setEnabled(true, storedServers().at(1).id); }},
        {"a server removed",
         [](MCPTools& tools) { async::runBlocking(tools.remove(*tools.server(storedServers().at(0).id))); }},
    };
    return steps;
}

// The expected bytes, from the file of one format: each step's name on a
// line of its own, then its functions one a line, then a blank line.
QMap<QString, QByteArray> expectedSteps(const QString& format)
{
    QFile file(QStringLiteral(TAMSEL_TEST_DATA "/mcp-request-tools/%1.txt").arg(format));
    QMap<QString, QByteArray> steps;
    // A file that cannot be opened gives an empty map, and the test then fails where it looks up
    // the first step's name.
    if (!file.open(QIODevice::ReadOnly))
        return steps;
    QString step;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // An empty step means the next line is a name. The name is inserted at once with no bytes,
        // so a step without functions still has an entry. The empty piece split() leaves after a
        // final newline adds at most an entry under an empty name, which no step uses.
        if (step.isEmpty()) {
            step = QString::fromUtf8(line);
            steps.insert(step, QByteArray());
        } else if (line.isEmpty()) {
            step.clear();
        } else {
            // The newline that split() removed is put back, because mcpToolBytes ends each
            // function with one.
            steps[step] += line + '\n';
        }
    }
    return steps;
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
    // The second row is the control: it shows that the tools do carry such keys when nothing
    // rewrites them, so the zero count of the first row means something.
    for (const Row& row : {Row{"gemini-2.5-pro", true}, Row{"relay-chat", false}}) {
        SCOPED_TRACE(row.model);
        RoadApp road;
        road.start(QString::fromLatin1(row.model));
        ASSERT_NO_FATAL_FAILURE(road.send(QStringLiteral("帮我看看下载文件夹里有哪些文件，整理成一个清单")));
        ASSERT_TRUE(pumpUntil([&] { return road.firstModelRequest().has_value(); }));
        const QJsonObject body = road.firstModelRequest()->json();
        EXPECT_EQ(body.value(u"model").toString(), QString::fromLatin1(row.model));
        const QJsonArray tools = body.value(u"tools").toArray();
        // With no tools in the request the count of refused keys would be zero as well, so their
        // presence is checked first.
        ASSERT_GT(tools.size(), 5) << "the turn offers its tools";
        QMap<QString, int> counts;
        countRefusedKeys(tools, counts);
        if (row.rewritten) {
            QStringList found;
            for (auto it = counts.begin(); it != counts.end(); ++it)
                found.append(QStringLiteral("%1 × %2").arg(it.value()).arg(it.key()));
            EXPECT_TRUE(counts.isEmpty()) << found.join(QStringLiteral(", ")).toStdString();
            // A rewrite that simply dropped the schemas would also pass the count, so each
            // function must still have parameters of type object.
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

// The MCP functions of each request, in each provider format, are the bytes
// they were when every request converted the listing anew: as stored, after a
// list change, with a tool held back, with a server switched off and on
// again, and after a server is removed.
TEST(AppRoads, MCPFunctionsOfEachRequestKeepTheirBytes)
{
    struct Row {
        const char* format;
        const char* model;
        bool responses;
    };
    // The first two rows use the same path and differ only in the model. The third changes the
    // connection's protocol after the start.
    const Row rows[] = {
        {"chat-completions", "relay-chat", false},
        {"gemini-gateway", "gemini-2.5-pro", false},
        {"responses", "relay-chat", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        RoadApp road;
        road.server.route("/v1/responses", responsesAnswer(QStringLiteral("好的")));
        // The servers are put into the defaults before the app starts, so that its MCPTools has
        // them from the beginning; the size check below confirms it.
        road.started.home.defaults().setValue(
            MCPTools::storageKey,
            QJsonDocument(json::encodeArray(storedServers(), [](const MCPServer& s) { return s.toJson(); }))
                .toJson(QJsonDocument::Compact));
        TamselApp& app = road.start(QString::fromLatin1(row.model));
        if (row.responses) {
            // start() saves the connection without an override. This copy keeps its id, so the
            // save is for the same connection, and it is chosen again so the selection carries the
            // new protocol.
            APIConnection connection = app.workspace().connections().items().first();
            connection.protocolOverride = ConnectionProtocol::responses;
            async::runBlocking(app.workspace().connections().save(connection, QStringLiteral("sk-road")));
            app.workspace().models().use(ModelChoice{connection, QString::fromLatin1(row.model)});
        }
        MCPTools& mcp = app.turnStack().mcp();
        ASSERT_EQ(mcp.servers().size(), 2);
        const QByteArray path = row.responses ? "/v1/responses" : "/v1/chat/completions";
        const QMap<QString, QByteArray> expected = expectedSteps(QString::fromLatin1(row.format));
        // The server's log keeps the requests of earlier steps, so the wait is for the running
        // total: the third step waits for the third request on the path.
        int sent = 0;
        for (const ListingStep& step : listingSteps()) {
            SCOPED_TRACE(step.name);
            step.change(mcp);
            // Work queued by the change runs before Enter, so the turn starts from the changed
            // listing.
            uitest::settle();
            ASSERT_NO_FATAL_FAILURE(road.send(QStringLiteral("用 MCP 工具帮我看看下载文件夹里有哪些文件，整理成一个清单")));
            ++sent;
            auto requests = [&] {
                QList<RecordedRequest> found;
                for (const RecordedRequest& request : road.server.requests())
                    if (request.path.startsWith(path))
                        found.append(request);
                return found;
            };
            ASSERT_TRUE(pumpUntil([&] { return requests().size() == sent; }));
            road.finish();
            const QByteArray body = requests().last().body;
            // If no tools could be cut out of the body, mcpToolBytes would be empty too, which
            // could pass for a listing without functions.
            ASSERT_GT(arrayElements(body, "tools").size(), 5) << "the turn offers its tools";
            ASSERT_TRUE(expected.contains(QString::fromLatin1(step.name)));
            // The comparison is of raw bytes, so a different key order or escape fails even where
            // the JSON means the same.
            EXPECT_EQ(mcpToolBytes(body).toStdString(), expected.value(QString::fromLatin1(step.name)).toStdString());
        }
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
    // The mark is set on the last message, a reply, which is the state in which an empty composer
    // offers to continue.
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
    // The attachment is not taken as present when receive() returns; Enter pressed before it
    // arrives would meet an empty composer.
    ASSERT_TRUE(pumpUntil([&] { return !workspace.composer().attachments().isEmpty(); }));
    // The text is still empty, so the attachment alone has to make the difference between a new
    // message and a continuation.
    ASSERT_TRUE(workspace.draft().isEmpty());

    ASSERT_NO_FATAL_FAILURE(road.send(QString()));
    ASSERT_TRUE(pumpUntil([&] { return road.firstModelRequest().has_value(); }));
    const QJsonArray messages = road.firstModelRequest()->json().value(u"messages").toArray();
    // The whole messages array is searched as UTF-8 text, so the check does not depend on which
    // message or part holds the file's content.
    const QByteArray sent = QJsonDocument(messages).toJson();
    EXPECT_TRUE(sent.contains("ZX-417")) << "the file went with the request";
    EXPECT_FALSE(sent.contains(QStringLiteral("接着上面中断的回答继续写。").toUtf8())) << "no continuation";
    EXPECT_TRUE(workspace.composer().attachments(chat.id).isEmpty()) << "the file left the composer";
    road.finish();
    // The chat is read after finish(), when the turn has ended. Index 0 is the first question, 1
    // the cut reply, which a continuation could have changed, and 2 the new message.
    const Conversation* after = workspace.history().conversation(chat.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->messages.at(1).text, QStringLiteral("床前明月光，")) << "the cut reply is left as it was";
    EXPECT_TRUE(after->messages.at(2).fromUser);
}
