// A turn that offers the tools of an MCP server of 512 tools with 2 MiB of
// input schemas beside the same turn with the server switched off, one after
// the other in every round, through the real window's composer, the app's own
// send path and the tests' fake model server. Each turn's message names MCP,
// so the loop offers the server's tools when it is on. Figures: Return to the
// whole request received by the server, Return to the run's end, and the main
// thread's longest gap from Return to the request. The switch is flipped a
// second before each send, as a user's listing stands well before a turn.
#include "GapWatch.h"
#include "UiBench.h"
#include "base/Async.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPTools.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shared/BenchRounds.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/ChatChunk.h"
#include "support/FakeModelServerThread.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/window/ChatColumn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kTools = 512;
constexpr qsizetype kSchemaBytes = 2 * 1024 * 1024;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One tool's input schema of about bytes: string, number and enum fields with
// the keys providers drop, a nested object and a reference into "$defs".
QByteArray schemaOf(int tool, qsizetype bytes)
{
    QJsonObject properties;
    QJsonArray required;
    for (int field = 0; QJsonDocument(QJsonObject{{"properties", properties}}).toJson(QJsonDocument::Compact).size()
                        < bytes - 430;
         ++field) {
        const QString name = QStringLiteral("field_%1_%2").arg(tool).arg(field);
        QJsonObject property;
        switch (field % 3) {
        case 0:
            property = {{"type", "string"}, {"minLength", 1}, {"maxLength", 200},
                        {"description", QStringLiteral("The %1 of the item to look up, as the service names it.").arg(name)}};
            break;
        case 1:
            property = {{"type", "integer"}, {"minimum", 0}, {"maximum", 1000},
                        {"description", QStringLiteral("How many results of %1 to give back at most.").arg(name)}};
            break;
        default:
            property = {{"type", "string"}, {"enum", QJsonArray{"open", "closed", "all"}},
                        {"description", QStringLiteral("Which state %1 keeps.").arg(name)}};
            break;
        }
        properties.insert(name, property);
        if (field % 4 == 0)
            required.append(name);
    }
    properties.insert("filter", QJsonObject{{"$ref", "#/$defs/Filter"}});
    const QJsonObject filter{{"type", "object"},
                             {"additionalProperties", false},
                             {"properties", QJsonObject{{"labels", QJsonObject{{"type", "array"},
                                                                               {"items", QJsonObject{{"type", "string"}}},
                                                                               {"minItems", 0},
                                                                               {"maxItems", 20}}},
                                                        {"since", QJsonObject{{"type", "string"}, {"format", "date-time"}}}}}};
    const QJsonObject schema{{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                             {"type", "object"},
                             {"properties", properties},
                             {"required", required},
                             {"additionalProperties", false},
                             {"$defs", QJsonObject{{"Filter", filter}}}};
    return QJsonDocument(schema).toJson(QJsonDocument::Compact);
}

// The stored registry: one local server of count tools whose schemas make about total bytes.
MCPServer listing(int count, qsizetype total)
{
    MCPServer server;
    server.id = QUuid::createUuid();
    server.revision = QUuid::createUuid();
    server.name = QStringLiteral("Tracker");
    server.endpoint = QUrl::fromLocalFile(QStringLiteral("/usr/bin/true"));
    server.arguments = QStringList();
    server.discovered = true;
    for (int i = 0; i < count; ++i) {
        MCPFunction tool;
        tool.name = QStringLiteral("tracker_action_%1").arg(i, 3, 10, QLatin1Char('0'));
        tool.description = QStringLiteral("Runs action %1 of the issue tracker: finds, lists or changes the items it names "
                                          "and gives back what the service answers.")
                               .arg(i);
        tool.schema = schemaOf(i, total / count);
        server.tools.append(tool);
    }
    return server;
}

struct Format {
    const char* name;
    const char* model;
    bool responses;
};

const Format kFormats[] = {
    {"chat completions", "bench-model", false},
    {"chat completions, Gemini behind a gateway", "gemini-2.5-pro", false},
    {"responses", "bench-model", true},
};

FakeResponse chatAnswer()
{
    return FakeResponse::eventStream({{"data: " + testsupport::chunk({{"content", "好的"}}) + "\n\n", 0},
                                      {"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 0}});
}

FakeResponse responsesAnswer()
{
    auto event = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    const QJsonObject done{{"type", "message"}, {"id", "msg_1"}, {"role", "assistant"}, {"status", "completed"},
                           {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", "好的"}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents(
        {event({{"type", "response.created"}, {"response", QJsonObject{{"model", "bench-model"}}}}),
         event({{"type", "response.output_item.added"},
                {"item", QJsonObject{{"type", "message"}, {"id", "msg_1"}, {"role", "assistant"}}}}),
         event({{"type", "response.output_text.delta"}, {"item_id", "msg_1"}, {"delta", "好的"}}),
         event({{"type", "response.output_item.done"}, {"item", done}}),
         event({{"type", "response.completed"},
                {"response", QJsonObject{{"status", "completed"}, {"model", "bench-model"}, {"output", QJsonArray{done}}}}})},
        /*done=*/false));
}

// Events for up to ms, or until done holds; waits for them rather than
// spinning (the gap watch's 5 ms timer wakes the wait).
void runFor(int ms, const std::function<bool()>& done = {})
{
    const qint64 until = nowNs() + qint64(ms) * 1'000'000;
    while (nowNs() < until && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Turn {
    double requestMs = 0;  // Return to the whole request received
    double endMs = 0;      // Return to the run's end
    double gapMs = 0;      // the main thread's longest gap until the request
    qsizetype bytes = 0;   // the request body
};

void BM_MCPToolsTurnVsNone(benchmark::State& state)
{
    const Format& format = kFormats[state.range(0)];
    const int rounds = int(state.range(1));
    QTemporaryDir home;
    const QString historyPath = home.path() + QStringLiteral("/workspace.json");
    History history;
    std::vector<QUuid> chats;
    for (int i = 0; i < 2 * rounds; ++i) {
        Conversation chat;
        chat.id = QUuid::createUuid();
        chat.title = QStringLiteral("turn %1").arg(i);
        chats.push_back(chat.id);
        history.conversations.append(chat);
    }
    history.selected = chats.front();
    QFile file(historyPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(historydocument::encode(history)) < 0) {
        state.SkipWithError("history not written");
        return;
    }
    file.close();

    const MCPServer server = listing(kTools, kSchemaBytes);
    qsizetype schemaBytes = 0;
    for (const MCPFunction& tool : server.tools)
        schemaBytes += tool.schema.size();
    MemoryUserDefaults defaults;
    defaults.setValue(MCPTools::storageKey,
                      QJsonDocument(QJsonArray{server.toJson()}).toJson(QJsonDocument::Compact));

    std::atomic<qint64> arrived{0};
    std::atomic<qint64> bodyBytes{0};
    FakeModelServerThread model([&](FakeModelServer& s) {
        s.route("/v1/chat/completions", chatAnswer());
        s.route("/v1/responses", responsesAnswer());
        QObject::connect(&s, &FakeModelServer::requestArrived, [&s, &arrived, &bodyBytes](int index) {
            bodyBytes = s.requests().at(index).body.size();
            arrived = nowNs();
        });
    });
    InMemoryKeychain keychain;
    TamselApp::Options options = uibench::appOptions(defaults, historyPath);
    options.keychain = &keychain;
    GapWatch gaps;
    TamselApp app(options);
    async::runBlocking(app.start());
    app.window()->resize(1200, 800);
    runFor(1000);
    Workspace& workspace = app.workspace();
    MCPTools& mcp = app.turnStack().mcp();
    if (mcp.servers().size() != 1 || mcp.servers().first().tools.size() != kTools) {
        state.SkipWithError("the listing was not loaded");
        return;
    }
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = model.baseUrl() + QStringLiteral("/v1");
    connection.models = {QString::fromLatin1(format.model)};
    if (format.responses)
        connection.protocolOverride = ConnectionProtocol::responses;
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-bench")));
    workspace.models().use(ModelChoice{connection, QString::fromLatin1(format.model)});

    auto turn = [&](const QUuid& chat) {
        workspace.setSelected(chat);
        runFor(300);
        auto* column = app.window()->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
        ComposerEditor* editor = column->composer()->editor();
        editor->setFocus();
        QInputMethodEvent question;
        question.setCommitString(QStringLiteral("用 MCP 工具帮我看看下载文件夹里有哪些文件，整理成一个清单"));
        QApplication::sendEvent(editor, &question);
        runFor(200);
        arrived = 0;
        Turn out;
        gaps.restart();
        const qint64 sent = nowNs();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor, &enter);
        runFor(60000, [&] { return arrived.load() != 0; });
        out.gapMs = gaps.longestMs();
        out.requestMs = double(arrived.load() - sent) / 1e6;
        out.bytes = bodyBytes.load();
        auto running = [&] { return workspace.sessions().shown().isCurrentChatRunning(); };
        runFor(60000, [&] { return !running(); });
        out.endMs = double(nowNs() - sent) / 1e6;
        runFor(500);
        return out;
    };

    std::vector<Turn> none;
    std::vector<Turn> with;
    for (auto _ : state) {
        size_t next = 0;
        for (int r = 0; r < rounds; ++r) {
            mcp.setEnabled(false, server.id);
            runFor(1000);
            none.push_back(turn(chats[next++]));
            mcp.setEnabled(true, server.id);
            runFor(1000);
            with.push_back(turn(chats[next++]));
        }
    }
    async::runBlocking(workspace.flushed());

    auto medianOf = [](const std::vector<Turn>& turns, double Turn::*field) {
        std::vector<double> values;
        for (const Turn& t : turns)
            values.push_back(t.*field);
        return benchrounds::median(values);
    };
    auto worstOf = [](const std::vector<Turn>& turns, double Turn::*field) {
        double worst = 0;
        for (const Turn& t : turns)
            worst = std::max(worst, t.*field);
        return worst;
    };
    std::printf("%s, %d tools with %.1f MiB of schemas beside none, %d rounds, load %s\n", format.name, kTools,
                double(schemaBytes) / 1048576.0, rounds, benchrounds::load().constData());
    std::printf("  round  to request (ms) 512/none   run end (ms) 512/none   longest gap (ms) 512/none   body (KiB)\n");
    for (size_t i = 0; i < with.size(); ++i)
        std::printf("  %5zu  %8.1f / %-8.1f  %8.1f / %-8.1f  %8.1f / %-8.1f  %lld / %lld\n", i + 1, with[i].requestMs,
                    none[i].requestMs, with[i].endMs, none[i].endMs, with[i].gapMs, none[i].gapMs,
                    qlonglong(with[i].bytes / 1024), qlonglong(none[i].bytes / 1024));
    const double moreRequest = medianOf(with, &Turn::requestMs) - medianOf(none, &Turn::requestMs);
    const double moreEnd = medianOf(with, &Turn::endMs) - medianOf(none, &Turn::endMs);
    std::printf("  median: +%.1f ms to the request, +%.1f ms to the run's end; longest gap worst %.1f / %.1f ms\n",
                moreRequest, moreEnd, worstOf(with, &Turn::gapMs), worstOf(none, &Turn::gapMs));
    std::fflush(stdout);
    state.counters["requestMoreMs"] = moreRequest;
    state.counters["endMoreMs"] = moreEnd;
    state.counters["withGapMs"] = worstOf(with, &Turn::gapMs);
    state.counters["noneGapMs"] = worstOf(none, &Turn::gapMs);
}
BENCHMARK(BM_MCPToolsTurnVsNone)
    ->ArgNames({"format", "rounds"})
    ->Args({0, 7})
    ->Args({1, 7})
    ->Args({2, 7})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
