// One reply of a single paragraph of 300,000 characters (no line feed, as a
// faulty model sends it), left to right, right to left, Chinese and mixed,
// streamed by the fake model server into the real window. A 5 ms timer on the
// main thread gives the window's longest gap from the send to the reply's
// first text, while the reply streams, as its run ends, as it settles, on
// resizes, on switching to another conversation and back, and on scrolling it
// from top to bottom; beside the floor, the same prose in paragraphs of about
// 1,000 characters, interleaved round by round. Run it on
// an X display (xvfb-run with QT_QPA_PLATFORM=xcb) for the figures a user sees.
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
#include "ui/window/ChatColumn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr qsizetype kLength = 300'000;
constexpr qsizetype kPiece = 2'000;

struct Kind {
    const char* name;
    QStringList sentences;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all{
        {"ltr", {QStringLiteral("The build finished and every unit passed its checks in time. "),
                 QStringLiteral("Nothing else changed in the folder since the last run of the tests. ")}},
        {"rtl", {QStringLiteral("انتهى البناء واجتازت كل الوحدات فحوصها في الوقت المحدد. "),
                 QStringLiteral("لم يتغير شيء آخر في المجلد منذ آخر تشغيل للاختبارات. ")}},
        {"cjk", {QStringLiteral("构建已经完成，每个单元都按时通过了检查。"),
                 QStringLiteral("自上次运行测试以来，文件夹里没有别的改动。")}},
        {"mixed", {QStringLiteral("The build finished 构建已经完成 انتهى البناء 42 times. "),
                   QStringLiteral("שום דבר לא השתנה nothing changed 没有改动 منذ آخر تشغيل. ")}},
    };
    return all;
}

// The kind's sentences up to kLength characters, in one paragraph, or in
// paragraphs of about 1,000 characters (the floor).
QString textOf(const Kind& kind, bool paragraphs)
{
    QString text;
    text.reserve(kLength + 64);
    qsizetype since = 0;
    for (int i = 0; text.size() < kLength; ++i) {
        const QString& sentence = kind.sentences[i % kind.sentences.size()];
        text += sentence;
        since += sentence.size();
        if (paragraphs && since >= 1'000) {
            text += QStringLiteral("\n\n");
            since = 0;
        }
    }
    return text.left(kLength);
}

FakeResponse streamed(const QString& reply)
{
    QList<FakeResponse::Piece> pieces;
    for (qsizetype at = 0; at < reply.size(); at += kPiece)
        pieces.append({"data: " + testsupport::chunk({{"content", reply.mid(at, kPiece)}}) + "\n\n", 10});
    pieces.append({"data: " + testsupport::chunk({}, "stop") + "\n\ndata: [DONE]\n\n", 10});
    return FakeResponse::eventStream(pieces);
}

void runFor(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        eventpump::run();
}

const char* const kPhases[] = {"sent", "streaming", "turn end", "settled", "resizing", "switching in", "scrolling"};

struct Fixture {
    QTemporaryDir home;
    QUuid other;
    std::vector<QUuid> chats;  // one per kind and form, in round order

    QString historyPath() const { return home.path() + QStringLiteral("/workspace.json"); }
};

// Longest gap per phase of one reply: sent (until its first text shows), streamed, its run ended, settled, resized,
// switched away from and back to, scrolled.
std::vector<double> measure(TamselApp& app, GapWatch& gaps, const QUuid& chat, const QUuid& other)
{
    Workspace& workspace = app.workspace();
    QMainWindow* window = app.window();
    workspace.setSelected(chat);
    runFor(500);
    auto* column = window->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ComposerEditor* editor = column->composer()->editor();
    editor->setFocus();
    QInputMethodEvent question;
    question.setCommitString(QStringLiteral("写一段话"));
    QApplication::sendEvent(editor, &question);
    std::vector<double> out;
    gaps.restart();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    runFor(20000, [&] { return !workspace.sessions().streamFrame().streamingText.isEmpty(); });
    out.push_back(gaps.longestMs());
    gaps.restart();
    // Streaming lasts until the reply is stored; the gap running then and any
    // until the run has ended are its end.
    auto messages = [&] { return workspace.history().conversation(chat)->messages.size(); };
    const qsizetype asked = messages();
    auto running = [&] { return workspace.sessions().shown().isCurrentChatRunning(); };
    runFor(120000, [&] { return messages() > asked || !running(); });
    out.push_back(gaps.endedMs());
    const double stored = gaps.runningMs();
    if (qEnvironmentVariableIsSet("TAMSEL_BENCH_GAP_PLACE"))
        std::printf("streaming: the longest gap %.0f ms ended %.0f ms before the reply was stored\n",
                    gaps.endedMs(), gaps.longestAgoMs());
    gaps.restart();
    runFor(120000, [&] { return !running(); });
    out.push_back(std::max(stored, gaps.longestMs()));
    gaps.restart();
    runFor(1500);
    out.push_back(gaps.longestMs());
    gaps.restart();
    for (const int width : {1000, 1300, 1100, 1200}) {
        window->resize(width, window->height());
        runFor(400);
    }
    out.push_back(gaps.longestMs());
    workspace.setSelected(other);
    runFor(800);
    gaps.restart();
    workspace.setSelected(chat);
    runFor(1500);
    out.push_back(gaps.longestMs());
    auto* transcript = window->findChild<ChatTranscript*>();
    gaps.restart();
    if (transcript) {
        QScrollBar* bar = transcript->verticalScrollBar();
        bar->setValue(0);
        runFor(100);
        for (int step = 1; step <= 20; ++step) {
            bar->setValue(bar->maximum() * step / 20);
            runFor(50);
        }
    }
    out.push_back(gaps.longestMs());
    return out;
}

void BM_HugeParagraphGaps(benchmark::State& state)
{
    const int rounds = int(state.range(0));
    // One kind alone, or all of them (-1).
    const int only = int(state.range(1));
    auto skipped = [only](size_t k) { return only >= 0 && size_t(only) != k; };
    Fixture fixture;
    History history;
    Conversation other;
    other.id = QUuid::createUuid();
    other.title = QStringLiteral("别的对话");
    fixture.other = other.id;
    history.conversations.append(other);
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < kinds().size(); ++k)
            for (int form = 0; form < 2; ++form) {
                Conversation chat;
                chat.id = QUuid::createUuid();
                chat.title = QStringLiteral("%1 %2 %3").arg(kinds()[k].name).arg(form).arg(r);
                fixture.chats.push_back(chat.id);
                history.conversations.append(chat);
            }
    history.selected = other.id;
    QFile file(fixture.historyPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(historydocument::encode(history)) < 0) {
        state.SkipWithError("history not written");
        return;
    }
    file.close();

    // Each conversation of the rounds its own path, so its reply is its own.
    FakeModelServerThread server([&](FakeModelServer& s) {
        for (int r = 0; r < rounds; ++r)
            for (size_t k = 0; k < kinds().size(); ++k)
                for (int form = 0; form < 2; ++form)
                    s.route(QStringLiteral("/%1/v1/chat/completions").arg(r * 100 + int(k) * 10 + form).toUtf8(),
                            streamed(textOf(kinds()[k], form == 1)));
    });
    MemoryUserDefaults defaults;
    InMemoryKeychain keychain;
    TamselApp::Options options = uibench::appOptions(defaults, fixture.historyPath());
    options.keychain = &keychain;
    TamselApp app(options);
    async::runBlocking(app.start());
    app.window()->resize(1200, 800);
    runFor(1000);
    Workspace& workspace = app.workspace();
    GapWatch gaps;

    // [kind][form] -> each phase's gaps over the rounds.
    std::map<std::pair<size_t, int>, std::vector<std::vector<double>>> found;
    for (auto _ : state) {
        size_t next = 0;
        for (int r = 0; r < rounds; ++r)
            for (size_t k = 0; k < kinds().size(); ++k)
                for (int form = 0; form < 2; ++form) {
                    if (skipped(k)) {
                        ++next;
                        continue;
                    }
                    APIConnection connection;
                    connection.id = QUuid::createUuid();
                    connection.name = QStringLiteral("local");
                    connection.baseURL =
                        server.baseUrl() + QStringLiteral("/%1/v1").arg(r * 100 + int(k) * 10 + form);
                    connection.models = {QStringLiteral("bench-model")};
                    async::runBlocking(workspace.connections().save(connection, QStringLiteral("sk-bench")));
                    workspace.models().use(ModelChoice{connection, QStringLiteral("bench-model")});
                    found[{k, form}].push_back(measure(app, gaps, fixture.chats[next++], fixture.other));
                }
    }
    async::runBlocking(workspace.flushed());

    std::printf("longest main-thread gap (ms) of a %lld-character reply on %s, goal 200 ms; "
                "each row: one paragraph / floor in paragraphs of about 1,000 characters, worst of %d rounds\n",
                qlonglong(kLength), qPrintable(QGuiApplication::platformName()), rounds);
    for (size_t k = 0; k < kinds().size(); ++k) {
        if (skipped(k))
            continue;
        std::printf("  %-6s", kinds()[k].name);
        for (size_t p = 0; p < std::size(kPhases); ++p) {
            double worst[2] = {0, 0};
            for (int form = 0; form < 2; ++form)
                for (const auto& round : found[{k, form}])
                    worst[form] = std::max(worst[form], round[p]);
            std::printf("  %s %.0f / %.0f", kPhases[p], worst[0], worst[1]);
            state.counters[std::string(kinds()[k].name) + "_" + std::to_string(p)] = worst[0];
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}
BENCHMARK(BM_HugeParagraphGaps)->ArgNames({"rounds", "kind"})->Args({2, -1})->Args({1, 0})->Args({1, 1})->Args({1, 2})->Args({1, 3})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return uibench::run(argc, argv);
}
