// Hostile MCP servers (the tests' scripted one, hostile-mcp-server.pl, over
// stdio and over Streamable HTTP) driven through the real app: each server's
// discovery from the settings view's "刷新工具", and one call of its tool from
// a turn sent through the window's composer to the tests' fake model server,
// in the full access mode. Per case: the main thread's longest gap (a 5 ms
// timer), the highest resident memory over the app's before the case (read
// every 10 ms on a thread of its own), the time, and what the view or the
// tool result said.
#include "EventPump.h"
#include "GapWatch.h"
#include "ProcessStatus.h"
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
#include "ui/customize/MCPSettings.h"
#include "ui/desktop/PermissionCard.h"
#include "ui/window/ChatColumn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QMessageBox>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kServer = QStringLiteral(TAMSEL_BENCH_TEST_DATA "/hostile-mcp-server.pl");

struct Case {
    const char* name;
    bool http;
    QStringList mode;  // the mode and its arguments
};

// The cases TAMSEL_BENCH_CASES names (a comma-separated list of words each
// name must contain), else all.
std::vector<Case> chosen(const std::vector<Case>& all)
{
    const QStringList words = qEnvironmentVariable("TAMSEL_BENCH_CASES").split(u',', Qt::SkipEmptyParts);
    std::vector<Case> out;
    for (const Case& c : all)
        if (words.isEmpty() || std::any_of(words.begin(), words.end(), [&](const QString& w) {
                return QString::fromLatin1(c.name).contains(w);
            }))
            out.push_back(c);
    return out;
}

// The discoveries from the settings view.
const std::vector<Case>& listings()
{
    static const std::vector<Case> all = chosen({
        {"sound", false, {"ok"}},
        {"12,000 notifications a message", false, {"notify-storm", "12000"}},
        {"1,000 pings a message", false, {"ping-storm", "1000"}},
        {"5,000 tools, 3 KB schemas", false, {"tools", "5000", "40", "2000", "3000", "300"}},
        {"names and descriptions of 1 MB", false, {"tools", "64", "1000000", "1000000", "100", "1"}},
        {"66 pages of entries that are no tools", false, {"junk-pages", "66", "2000000"}},
        {"a line of 100 MB", false, {"huge-line", "100"}},
        {"invalid text", false, {"bad-text"}},
        {"50 MB of stderr", false, {"stderr-flood", "50"}},
        {"restarting worker", false, {"crash-loop"}},
        {"silent", false, {"silent"}},
        {"http sound", true, {"ok"}},
        {"http 12,000 notifications", true, {"notify-storm", "12000"}},
        {"http 1,000 pings", true, {"ping-storm", "1000"}},
        {"http 5,000 tools", true, {"tools", "5000", "40", "2000", "3000", "300"}},
        {"http 66 pages of no tools", true, {"junk-pages", "66", "2000000"}},
        {"http an event that never ends", true, {"open-event", "3"}},
        {"http an event left open at 1 MB", true, {"open-event", "1"}},
        {"http silent", true, {"silent"}},
        {"http invalid text", true, {"bad-text"}},
    });
    return all;
}

// The calls from a turn.
const std::vector<Case>& calls()
{
    static const std::vector<Case> all = chosen({
        {"sound", false, {"ok"}},
        {"50 MB of text", false, {"big-result", "50"}},
        {"1.9 MB of text", false, {"big-result", "1.9"}},
        {"10,000 parts", false, {"parts", "10000"}},
        {"images", false, {"images"}},
        {"invalid text", false, {"bad-text"}},
        {"wrong and repeated ids", false, {"wrong-ids"}},
        {"12,000 notifications", false, {"notify-storm", "12000"}},
        {"http 1.9 MB of text", true, {"big-result", "1.9"}},
        {"http 10,000 parts", true, {"parts", "10000"}},
        {"http 12,000 notifications", true, {"notify-storm", "12000"}},
        {"http wrong and repeated ids", true, {"wrong-ids"}},
    });
    return all;
}

// The approval cards of a call of a sound server in the "请求批准" mode, whose
// arguments the model made: what the card shows is the model's.
struct CardCase {
    const char* name;
    QByteArray arguments;
};

const std::vector<CardCase>& cards()
{
    static const std::vector<CardCase> all = [] {
        QByteArray elements = "{\"x\":[0";
        for (int i = 1; i < 100'000; ++i)
            elements += ',' + QByteArray::number(i);
        elements += "]}";
        QByteArray keys = "{";
        for (int i = 0; i < 10'000; ++i)
            keys += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":\"v\"";
        keys += "}";
        std::vector<CardCase> cases{
            {"card: sound arguments", "{\"x\":\"y\"}"},
            {"card: an array of 100,000 numbers", elements},
            {"card: 10,000 keys", keys},
            {"card: a string of 1 MB", "{\"x\":\"" + QByteArray(1'000'000, 'a') + "\"}"},
        };
        const QStringList words = qEnvironmentVariable("TAMSEL_BENCH_CASES").split(u',', Qt::SkipEmptyParts);
        std::vector<CardCase> out;
        for (const CardCase& c : cases)
            if (words.isEmpty() || std::any_of(words.begin(), words.end(), [&](const QString& w) {
                    return QString::fromLatin1(c.name).contains(w);
                }))
                out.push_back(c);
        return out;
    }();
    return all;
}

// Servers stored with their tools already listed, for the settings view's own
// rows: how many tools, each with a description of some 600 characters.
struct ViewCase {
    const char* name;
    int tools;
};

const std::vector<ViewCase>& views()
{
    static const std::vector<ViewCase> all = [] {
        const std::vector<ViewCase> cases{{"view: 12 tools", 12}, {"view: 512 tools", 512}, {"view: 5,000 tools", 5000}};
        const QStringList words = qEnvironmentVariable("TAMSEL_BENCH_CASES").split(u',', Qt::SkipEmptyParts);
        std::vector<ViewCase> out;
        for (const ViewCase& c : cases)
            if (words.isEmpty() || std::any_of(words.begin(), words.end(), [&](const QString& w) {
                    return QString::fromLatin1(c.name).contains(w);
                }))
                out.push_back(c);
        return out;
    }();
    return all;
}

MCPServer listedServer(const ViewCase& c)
{
    MCPServer server;
    server.id = QUuid::createUuid();
    server.revision = QUuid::createUuid();
    server.name = QString::fromLatin1(c.name);
    server.endpoint = QUrl::fromLocalFile(kServer);
    server.arguments = QStringList{QStringLiteral("ok")};
    server.discovered = true;
    const QString words = QStringLiteral("Reads the records of the store that match the query and returns them ");
    for (int i = 0; i < c.tools; ++i)
        server.tools.append(MCPFunction{QStringLiteral("tool_%1").arg(i, 5, 10, QLatin1Char('0')),
                                        words.repeated(9).left(600 - (i % 7) * 80),
                                        QByteArray(R"({"type":"object"})")});
    return server;
}

// The highest resident memory seen since restart, read on a thread of its own.
class MemoryWatch {
public:
    MemoryWatch()
        : m_thread([this] {
              while (!m_stop) {
                  const long now = processStatusKB();
                  long seen = m_peak.load();
                  while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~MemoryWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    void restart() { m_peak = processStatusKB(); }
    long peakKB() const { return m_peak.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

void runFor(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        eventpump::run();
}

// A hostile server over HTTP, ended with the bench.
struct HttpPeer {
    std::unique_ptr<QProcess> process;
    QString url;
};

HttpPeer startHttp(const QStringList& mode, const QString& folder, int index)
{
    HttpPeer peer;
    const QString portFile = folder + QStringLiteral("/port-%1").arg(index);
    peer.process = std::make_unique<QProcess>();
    peer.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.process->setStandardOutputFile(QProcess::nullDevice());
    peer.process->start(kServer, QStringList{QStringLiteral("--http"), portFile} + mode);
    peer.process->waitForStarted();
    for (int i = 0; i < 500 && !QFile::exists(portFile); ++i)
        QThread::msleep(10);
    QFile file(portFile);
    if (file.open(QIODevice::ReadOnly))
        peer.url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(QString::fromLatin1(file.readAll().trimmed()));
    return peer;
}

MCPServer serverOf(const Case& c, const QString& url, bool discovered)
{
    MCPServer server;
    server.id = QUuid::createUuid();
    server.revision = QUuid::createUuid();
    server.name = QString::fromLatin1(c.name);
    server.endpoint = c.http ? QUrl(url) : QUrl::fromLocalFile(kServer);
    if (!c.http)
        server.arguments = c.mode;
    if (discovered) {
        server.discovered = true;
        server.tools = {MCPFunction{QStringLiteral("alpha"), QStringLiteral("first"),
                                    QByteArray(R"({"type":"object","properties":{"x":{"type":"string"}}})")}};
    }
    return server;
}

FakeResponse toolCall(const QString& function, int index, const QByteArray& arguments = "{\"x\":\"y\"}")
{
    const QJsonObject call{{"index", 0},
                           {"id", QStringLiteral("call_%1").arg(index)},
                           {"type", "function"},
                           {"function", QJsonObject{{"name", function}, {"arguments", QString::fromUtf8(arguments)}}}};
    return FakeResponse::eventStream(
        {{"data: " + testsupport::chunk({{"tool_calls", QJsonArray{call}}}) + "\n\n", 0},
         {"data: " + testsupport::chunk({}, "tool_calls") + "\n\ndata: [DONE]\n\n", 0}});
}

FakeResponse answer()
{
    return FakeResponse::eventStream({{"data: " + testsupport::chunk({{"content", "好的"}}) + "\n\n", 0},
                                      {"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 0}});
}

struct Bodies {
    std::mutex lock;
    std::vector<QByteArray> received;
};

// What the model was told of the tool's call: the last tool message of the request at index.
QString toolResultOf(Bodies& bodies, size_t index)
{
    const std::lock_guard<std::mutex> hold(bodies.lock);
    if (index >= bodies.received.size())
        return QStringLiteral("<no second request>");
    const QJsonArray messages = QJsonDocument::fromJson(bodies.received[index]).object().value(u"messages").toArray();
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages.at(i).toObject();
        if (message.value(u"role").toString() == u"tool") {
            const QString content = message.value(u"content").toString();
            return QStringLiteral("(%1 chars) ").arg(content.size()) + content.left(120);
        }
    }
    return QStringLiteral("<no tool message>");
}

struct Figure {
    double gapMs = 0;
    double peakMoreMB = 0;
    double tookMs = 0;
    QString said;
};

void print(const char* title, const std::vector<Case>& cases, const std::vector<Figure>& figures)
{
    std::printf("%s, load %s\n", title, benchrounds::load().constData());
    std::printf("  %-40s %10s %10s %10s  %s\n", "case", "gap (ms)", "+RSS (MB)", "took (ms)", "said");
    for (size_t i = 0; i < figures.size(); ++i) {
        QString said = figures[i].said;
        said.replace(u'\n', u' ');
        if (said.size() > 90)
            said = said.left(90) + QStringLiteral("…");
        std::printf("  %-40s %10.1f %10.1f %10.0f  %s\n", cases[i].name, figures[i].gapMs, figures[i].peakMoreMB,
                    figures[i].tookMs, said.toUtf8().constData());
    }
    std::fflush(stdout);
}

void BM_MCPBursts(benchmark::State& state)
{
    QTemporaryDir home;
    const QString historyPath = home.path() + QStringLiteral("/workspace.json");
    std::vector<HttpPeer> peers;
    std::vector<MCPServer> listed;
    std::vector<MCPServer> called;
    int index = 0;
    QJsonArray stored;
    for (const Case& c : listings()) {
        peers.push_back(c.http ? startHttp(c.mode, home.path(), index++) : HttpPeer{});
        listed.push_back(serverOf(c, peers.back().url, false));
        stored.append(listed.back().toJson());
    }
    for (const Case& c : calls()) {
        peers.push_back(c.http ? startHttp(c.mode, home.path(), index++) : HttpPeer{});
        called.push_back(serverOf(c, peers.back().url, true));
        stored.append(called.back().toJson());
    }

    std::vector<MCPServer> shownServers;
    for (const ViewCase& c : views()) {
        shownServers.push_back(listedServer(c));
        stored.append(shownServers.back().toJson());
    }

    History history;
    // The cards' calls go to one sound server, after the others.
    const Case cardServer{"card", false, {"ok"}};
    for (size_t i = 0; i < cards().size(); ++i) {
        called.push_back(serverOf(cardServer, {}, true));
        stored.append(called.back().toJson());
    }
    std::vector<QUuid> chats;
    for (size_t i = 0; i < std::max<size_t>(1, called.size()); ++i) {
        Conversation chat;
        chat.id = QUuid::createUuid();
        chat.title = QStringLiteral("call %1").arg(i);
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
    MemoryUserDefaults defaults;
    defaults.setValue(MCPTools::storageKey, QJsonDocument(stored).toJson(QJsonDocument::Compact));

    // The bodies the model server received, filled on its thread.
    auto bodies = std::make_shared<Bodies>();
    FakeModelServerThread model([&](FakeModelServer& s) {
        for (size_t i = 0; i < called.size(); ++i) {
            const QString function = MCPTools::functionName(called[i].id, QStringLiteral("alpha"));
            if (i < calls().size())
                s.enqueue(toolCall(function, int(i)));
            else
                s.enqueue(toolCall(function, int(i), cards()[i - calls().size()].arguments));
            s.enqueue(answer());
        }
        QObject::connect(&s, &FakeModelServer::requestArrived, [&s, bodies](int index) {
            const std::lock_guard<std::mutex> hold(bodies->lock);
            bodies->received.push_back(s.requests().at(index).body);
        });
    });
    InMemoryKeychain keychain;
    TamselApp::Options options = uibench::appOptions(defaults, historyPath);
    options.keychain = &keychain;
    GapWatch gaps;
    MemoryWatch memory;
    TamselApp app(options);
    async::runBlocking(app.start());
    app.window()->resize(1200, 800);
    runFor(1000);
    Workspace& workspace = app.workspace();
    MCPTools& mcp = app.turnStack().mcp();
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    connection.baseURL = model.baseUrl() + QStringLiteral("/v1");
    connection.models = {QStringLiteral("bench-model")};
    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-bench")));
    workspace.models().use(ModelChoice{connection, QStringLiteral("bench-model")});
    workspace.setAccess(Access::full);

    // TAMSEL_BENCH_LINGER_MS keeps each case's view that long after its figures, for a look.
    const int linger = qEnvironmentVariableIntValue("TAMSEL_BENCH_LINGER_MS");
    std::vector<Figure> discovered;
    std::vector<Figure> results;
    std::vector<Figure> cardFigures;
    std::vector<Figure> viewFigures;
    for (auto _ : state) {
        MCPSettings view(mcp, std::nullopt, false, {});
        view.resize(760, 620);
        view.show();
        runFor(500);
        for (const MCPServer& server : listed) {
            view.load(*mcp.server(server.id));
            runFor(200);
            auto* refresh = view.findChild<QPushButton*>(QStringLiteral("MCPSettingsRefresh"));
            Figure figure;
            QElapsedTimer took;
            gaps.restart();
            memory.restart();
            const long before = memory.peakKB();
            took.start();
            refresh->click();
            runFor(120'000, [&] { return !view.working(); });
            figure.tookMs = double(took.elapsed());
            runFor(300);
            figure.gapMs = gaps.longestMs();
            figure.peakMoreMB = double(memory.peakKB() - before) / 1024.0;
            figure.said = view.status();
            if (const MCPServer* now = mcp.server(server.id))
                figure.said += QStringLiteral(" [%1 tools]").arg(now->tools.size());
            discovered.push_back(figure);
            runFor(linger);
        }
        view.hide();
        runFor(300);

        // The settings view's own rows: shown first on the server, then the
        // server chosen again from another, scrolled to its end, and resized.
        for (size_t k = 0; k < shownServers.size(); ++k) {
            const MCPServer& server = shownServers[k];
            const MCPServer& other = shownServers[(k + 1) % shownServers.size()];
            const auto measure = [&](const QString& what, const std::function<void()>& act,
                                     const std::function<void()>& first = {}) {
                Figure figure;
                QElapsedTimer took;
                if (first)
                    first();
                runFor(300);
                gaps.restart();
                memory.restart();
                const long before = memory.peakKB();
                took.start();
                act();
                runFor(1500);
                figure.tookMs = double(took.elapsed());
                figure.gapMs = gaps.longestMs();
                figure.peakMoreMB = double(memory.peakKB() - before) / 1024.0;
                figure.said = what;
                viewFigures.push_back(figure);
            };
            std::unique_ptr<MCPSettings> shown;
            measure(QStringLiteral("first shown"), [&] {
                shown = std::make_unique<MCPSettings>(mcp, server.id, false, std::function<void()>());
                shown->resize(760, 620);
                shown->show();
            });
            measure(QStringLiteral("chosen again from another server"), [&] { shown->load(*mcp.server(server.id)); },
                    [&] {
                        shown->load(other.id == server.id ? std::nullopt
                                                          : std::optional<MCPServer>(*mcp.server(other.id)));
                    });
            measure(QStringLiteral("scrolled to the end"), [&] {
                for (QScrollArea* area : shown->findChildren<QScrollArea*>())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            });
            measure(QStringLiteral("resized to 1280x800"), [&] { shown->resize(1280, 800); });
            runFor(linger);
            shown.reset();
        }

        for (size_t i = 0; i < called.size(); ++i) {
            const bool card = i >= calls().size();
            workspace.setAccess(card ? Access::ask : Access::full);
            workspace.setSelected(chats[i]);
            runFor(300);
            auto* column = app.window()->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
            ComposerEditor* editor = column->composer()->editor();
            editor->setFocus();
            QInputMethodEvent question;
            question.setCommitString(QStringLiteral("用 MCP 工具 alpha 查一下"));
            QApplication::sendEvent(editor, &question);
            runFor(200);
            Figure figure;
            QElapsedTimer took;
            gaps.restart();
            memory.restart();
            const long before = memory.peakKB();
            took.start();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(editor, &enter);
            if (card) {
                // The card as it stands: its height, and whether its buttons' places lie in the window.
                auto shown = [&]() -> PermissionCard* {
                    for (PermissionCard* c : app.window()->findChildren<PermissionCard*>())
                        if (c->isVisible())
                            return c;
                    return nullptr;
                };
                runFor(60'000, [&] { return shown() != nullptr; });
                runFor(300);
                runFor(linger);
                Figure card;
                card.tookMs = double(took.elapsed());
                card.gapMs = gaps.longestMs();
                card.peakMoreMB = double(memory.peakKB() - before) / 1024.0;
                if (PermissionCard* c = shown()) {
                    const auto buttons = c->findChildren<QPushButton*>();
                    const bool inSight = !buttons.isEmpty() && std::all_of(buttons.begin(), buttons.end(), [&](QPushButton* b) {
                        const QRect at(b->mapTo(app.window(), QPoint(0, 0)), b->size());
                        return app.window()->rect().contains(at);
                    });
                    card.said = QStringLiteral("card %1 px high, buttons %2").arg(c->height()).arg(inSight ? "in sight" : "out of sight");
                    // Its accept button is the second it makes.
                    if (buttons.size() >= 2)
                        buttons.at(1)->click();
                } else {
                    card.said = QStringLiteral("<no card>");
                }
                cardFigures.push_back(card);
            }
            // Until the model was told of the call and the run has ended.
            auto told = [&] {
                const std::lock_guard<std::mutex> hold(bodies->lock);
                return bodies->received.size() >= 2 * i + 2;
            };
            runFor(120'000, [&] { return told() && !workspace.sessions().shown().isCurrentChatRunning(); });
            figure.tookMs = double(took.elapsed());
            runFor(500);
            figure.gapMs = gaps.longestMs();
            figure.peakMoreMB = double(memory.peakKB() - before) / 1024.0;
            figure.said = toolResultOf(*bodies, 2 * i + 1);
            if (!card)
                results.push_back(figure);
            runFor(linger);
        }
    }
    async::runBlocking(workspace.flushed());
    print("Discovery from the settings view", listings(), discovered);
    std::vector<Case> viewRows;
    for (const ViewCase& c : views())
        for (int i = 0; i < 4; ++i)
            viewRows.push_back({c.name, false, {}});
    print("The settings view's tool rows", viewRows, viewFigures);
    print("A tool call from a turn, full access", calls(), results);
    std::vector<Case> cardRows;
    for (const CardCase& c : cards())
        cardRows.push_back({c.name, false, {}});
    print("The approval card of a call whose arguments the model made", cardRows, cardFigures);
    double worst = 0;
    for (const Figure& f : discovered)
        worst = std::max(worst, f.gapMs);
    for (const Figure& f : results)
        worst = std::max(worst, f.gapMs);
    for (const Figure& f : cardFigures)
        worst = std::max(worst, f.gapMs);
    for (const Figure& f : viewFigures)
        worst = std::max(worst, f.gapMs);
    state.counters["worstGapMs"] = worst;
    for (HttpPeer& peer : peers)
        if (peer.process) {
            ::kill(-pid_t(peer.process->processId()), SIGKILL);
            peer.process->waitForFinished(2000);
        }
}
BENCHMARK(BM_MCPBursts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
