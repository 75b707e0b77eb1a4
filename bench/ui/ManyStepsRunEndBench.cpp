// The end of a run of many steps: the tests' fake model server drives the
// real window through rounds of tool calls (files read and written in the
// conversation's project folder, each round with a long reasoning note) and a
// final answer, and a 5 ms timer on the main thread gives the longest gap
// while the run goes on (until its reply is stored), at its end (the gap
// running when the reply is stored and any until the run has ended), in the
// 1.5 s after, and on opening the finished trace; beside the floor, a run of
// no steps with the same answer, round by round. Run it on an X display
// (xvfb-run with QT_QPA_PLATFORM=xcb) for the figures a user sees.
#include "EventPump.h"
#include "GapWatch.h"
#include "UiBench.h"
#include "base/Async.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/ChatChunk.h"
#include "support/FakeModelServerThread.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/window/ChatColumn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kCallsPerRound = 12;
// Of each round's calls, these write a file of their own; the others read one.
constexpr int kWritesPerRound = 3;

FakeResponse::Piece event(const QByteArray& payload)
{
    return {"data: " + payload + "\n\n", 2};
}

QString note(int round)
{
    QString text;
    while (text.size() < 2'000)
        text += QStringLiteral("第 %1 轮：先读一遍相关的文件，再把需要改的地方逐个写回去，最后核对结果。"
                               "Reading the files first, then writing each change back. ")
                    .arg(round);
    return text;
}

// One round of calls: reads of the fixture's files and writes of new ones, after a long reasoning note.
FakeResponse toolRound(const QString& folder, int round)
{
    QJsonArray calls;
    for (int i = 0; i < kCallsPerRound; ++i) {
        const bool writes = i < kWritesPerRound;
        const QString path = writes ? folder + QStringLiteral("/out/r%1-%2.txt").arg(round).arg(i)
                                    : folder + QStringLiteral("/src/f%1.txt").arg(i);
        QJsonObject arguments{{"path", path}};
        if (writes)
            arguments.insert("content", QStringLiteral("第 %1 行\nline %2\n").arg(round).arg(i).repeated(20));
        const QJsonObject function{
            {"name", writes ? "write_text_file" : "read_text_file"},
            {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}};
        calls.append(QJsonObject{{"index", i},
                                 {"id", QStringLiteral("call_%1_%2").arg(round).arg(i)},
                                 {"type", "function"},
                                 {"function", function}});
    }
    return FakeResponse::eventStream({event(testsupport::chunk({{"reasoning_content", note(round)}})),
                                      event(testsupport::chunk({{"tool_calls", calls}})),
                                      {"data: " + testsupport::chunk({}, "tool_calls") + "\n\ndata: [DONE]\n\n", 2}});
}

QString answer()
{
    QString text;
    for (int i = 0; text.size() < 6'000; ++i)
        text += QStringLiteral("第 %1 项：文件已经写好，**全部通过**了检查。The files are written and checked.\n\n").arg(i);
    return text;
}

FakeResponse answered()
{
    const QString text = answer();
    QList<FakeResponse::Piece> pieces;
    for (qsizetype at = 0; at < text.size(); at += 400)
        pieces.append(event(testsupport::chunk({{"content", text.mid(at, 400)}})));
    pieces.append({"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 2});
    return FakeResponse::eventStream(pieces);
}

void runFor(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        eventpump::run();
}

const char* const kPhases[] = {"running", "run end", "settled", "opened"};

struct Measured {
    std::vector<double> gaps;
    int steps = 0;
};

Measured measure(TamselApp& app, GapWatch& gaps, const QUuid& chat)
{
    Workspace& workspace = app.workspace();
    QMainWindow* window = app.window();
    workspace.setSelected(chat);
    runFor(500);
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    QInputMethodEvent question;
    question.setCommitString(QStringLiteral("把文件都整理一遍"));
    QApplication::sendEvent(editor, &question);
    Measured out;
    auto messages = [&] { return workspace.history().conversation(chat)->messages.size(); };
    auto running = [&] { return workspace.sessions().shown().isCurrentChatRunning(); };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    const qsizetype asked = messages() + 1;
    gaps.restart();
    QApplication::sendEvent(editor, &enter);
    runFor(20000, [&] { return running() || messages() > asked; });
    runFor(300000, [&] { return messages() > asked || !running(); });
    out.gaps.push_back(gaps.endedMs());
    const double stored = gaps.runningMs();
    gaps.restart();
    runFor(60000, [&] { return !running(); });
    out.gaps.push_back(std::max(stored, gaps.longestMs()));
    gaps.restart();
    runFor(1500);
    out.gaps.push_back(gaps.longestMs());
    const Conversation* conversation = workspace.history().conversation(chat);
    if (conversation && conversation->messages.last().runID)
        if (const Run* run = workspace.history().run(*conversation->messages.last().runID))
            out.steps = int(run->operations.value_or(QList<ChatOperation>{}).size());
    // The trace opened: its newest steps and notes.
    auto* transcript = window->findChild<ChatTranscript*>();
    QList<CompletedThinkingTrace*> traces =
        transcript ? transcript->findChildren<CompletedThinkingTrace*>() : QList<CompletedThinkingTrace*>{};
    gaps.restart();
    if (!traces.isEmpty())
        traces.last()->headerButton()->click();
    runFor(1000);
    out.gaps.push_back(gaps.longestMs());
    return out;
}

void BM_ManyStepsRunEnd(benchmark::State& state)
{
    const int rounds = int(state.range(0));
    const int toolRounds = int(state.range(1));
    QTemporaryDir home;
    const QString project = QDir(home.path()).canonicalPath() + QStringLiteral("/project");
    QDir().mkpath(project + QStringLiteral("/src"));
    QDir().mkpath(project + QStringLiteral("/out"));
    for (int i = 0; i < kCallsPerRound; ++i) {
        QFile source(project + QStringLiteral("/src/f%1.txt").arg(i));
        if (!source.open(QIODevice::WriteOnly) || source.write(QByteArray("int value = 1;\n").repeated(40)) < 0) {
            state.SkipWithError("fixture not written");
            return;
        }
    }
    // Per round, the run of steps, then the floor: each a conversation and a server path of its own.
    History history;
    std::vector<QUuid> chats;
    for (int r = 0; r < rounds; ++r)
        for (int form = 0; form < 2; ++form) {
            Conversation chat;
            chat.id = QUuid::createUuid();
            chat.title = QStringLiteral("整理 %1 %2").arg(r).arg(form);
            chat.projectFolder = StoredUrl::fromLocalPath(project, true);
            chats.push_back(chat.id);
            history.conversations.append(chat);
        }
    history.selected = chats.front();
    const QString historyPath = home.path() + QStringLiteral("/workspace.json");
    QFile file(historyPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(historydocument::encode(history)) < 0) {
        state.SkipWithError("history not written");
        return;
    }
    file.close();

    // A run of steps is served in order on its path; the floor's path answers at once.
    FakeModelServerThread server([&](FakeModelServer& s) {
        for (int r = 0; r < rounds; ++r) {
            s.route(QStringLiteral("/%1/1/v1/chat/completions").arg(r).toUtf8(), answered());
        }
        for (int r = 0; r < rounds; ++r) {
            for (int t = 0; t < toolRounds; ++t)
                s.enqueue(toolRound(project, r * 1000 + t));
            s.enqueue(answered());
        }
    });
    MemoryUserDefaults defaults;
    InMemoryKeychain keychain;
    TamselApp::Options options = uibench::appOptions(defaults, historyPath);
    options.keychain = &keychain;
    TamselApp app(options);
    async::runBlocking(app.start());
    app.window()->resize(1200, 800);
    runFor(1000);
    Workspace& workspace = app.workspace();
    workspace.setAccess(Access::full);
    GapWatch gaps;

    std::vector<Measured> found[2];
    for (auto _ : state) {
        size_t next = 0;
        for (int r = 0; r < rounds; ++r)
            for (int form = 0; form < 2; ++form) {
                APIConnection connection;
                connection.id = QUuid::createUuid();
                connection.name = QStringLiteral("local");
                connection.baseURL = server.baseUrl() + (form == 0 ? QStringLiteral("/v1") : QStringLiteral("/%1/1/v1").arg(r));
                connection.models = {QStringLiteral("bench-model")};
                async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-bench")));
                workspace.models().use(ModelChoice{connection, QStringLiteral("bench-model")});
                found[form].push_back(measure(app, gaps, chats[next++]));
            }
    }
    async::runBlocking(workspace.flushed());

    std::printf("longest main-thread gap (ms) on %s, goal 200 ms; a run of %d rounds of %d tool calls / the floor, "
                "a run of no steps, the same answer; worst of %d rounds\n",
                qPrintable(QGuiApplication::platformName()), toolRounds, kCallsPerRound, rounds);
    for (size_t p = 0; p < std::size(kPhases); ++p) {
        double worst[2] = {0, 0};
        for (int form = 0; form < 2; ++form)
            for (const Measured& round : found[form])
                worst[form] = std::max(worst[form], round.gaps[p]);
        std::printf("  %-8s %.0f / %.0f\n", kPhases[p], worst[0], worst[1]);
        state.counters[kPhases[p]] = worst[0];
    }
    for (const Measured& round : found[0])
        std::printf("  steps recorded: %d\n", round.steps);
    std::fflush(stdout);
}
BENCHMARK(BM_ManyStepsRunEnd)->ArgNames({"rounds", "toolRounds"})->Args({2, 17})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
