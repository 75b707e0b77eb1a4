// A long markdown reply (about 13 KB, 60 code blocks) streamed at 2,000
// tokens a second by a chat-completions server on 127.0.0.1, through the
// whole path of the app: the HTTP stream, its decoder, the turn's text,
// frame staging, the transcript and the reply view of the real window. It
// prints the main thread's time per 32 ms frame (mean, first and last quarter
// of the reply) and the cores the app uses meanwhile, the main thread's
// share of them, beside the goal of 4 ms a frame and 0.10 core and beside
// the floor: the same stream gathered by a bare network reply; and how often
// the shown text grew, beside the 32 ms hand-overs, and its longest gap. The
// stream comes over HTTP, HTTPS, or HTTPS through a local HTTP proxy
// (tinyproxy, another process), the floor the same way. The server runs on its own
// thread and its time is left out of the app's cores.
#include "RunHeavyHistory.h"
#include "StreamRoute.h"
#include "support/TinyProxy.h"
#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "desktop/EnvironmentGrounding.h"
#include "platform/UserDefaults.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/SessionRouter.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/InMemoryKeychain.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ResponseText.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/TamselApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPaintEvent>
#include <QScreen>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Together these pace the stream at 8,000 characters a second, so a reply of 13,000 characters
// takes about 1.6 s, or some 50 frames of 32 ms.
constexpr int tokensPerSecond = 2000;
constexpr int charsPerToken = 4;
constexpr qint64 frameNs = 32'000'000;

// Set once at the start of main. The sampler runs on a thread of its own, where
// CLOCK_THREAD_CPUTIME_ID would give that thread's time, so it needs this handle to read the main
// thread's.
clockid_t mainThreadClock;

// A steady clock shared by the threads: the server's start and end, the sampler's times and the
// paint times can be subtracted from one another, and a change of the system's date does not
// disturb them.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// With TAMSEL_PERF_CONTROL naming the control fifo of `perf record --control
// fifo:PATH -D -1`, the profile covers only the streaming.
void perfControl(const char* command)
{
    const QByteArray path = qgetenv("TAMSEL_PERF_CONTROL");
    if (path.isEmpty())
        return;
    // Opening a fifo for writing blocks until something reads its other end, so a perf listening
    // on that path must already be running. Closing it flushes the buffered command out at once.
    if (FILE* fifo = std::fopen(path.constData(), "w")) {
        std::fputs(command, fifo);
        std::fclose(fifo);
    }
}

// Reads a processor-time clock, which stands still while its thread or process sleeps; the values
// are running totals, so callers take differences.
qint64 clockNs(clockid_t clock)
{
    timespec at{};
    clock_gettime(clock, &at);
    return qint64(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

// About 13 KB of markdown with 60 fenced code blocks.
QString longReply()
{
    QString text;
    // A single arg(i) fills each %1 in its string, so heading, prose and code of one step carry
    // the same number. The text differs from step to step, while the length stays nearly equal,
    // which lets the first and last quarter of the stream be compared.
    for (int i = 0; i < 60; ++i) {
        text += QStringLiteral("### 第 %1 步：改写 `load_%1`\n\n").arg(i);
        text += QStringLiteral("This step reads the module and makes **load_%1** await its input; callers keep working, 保持原有行为。\n\n").arg(i);
        text += QStringLiteral("```python\nasync def load_%1(path):\n    data = await read(path)\n    return parse(data, %1)\n```\n\n")
                    .arg(i);
    }
    return text;
}

// Answers each chat-completions request with the reply as an event stream,
// paced by the wall clock at tokensPerSecond; lives on its own thread.
class StreamServer : public QObject {
public:
    // Written on the server's thread and read on the main thread, hence atomic. Zero in startedNs
    // or endedNs means "not yet"; the waits in the benchmark rest on that, so both must be cleared
    // between the floor's stream and the app's.
    std::atomic<qint64> startedNs{0};
    std::atomic<qint64> endedNs{0};
    std::atomic<qint64> cpuNs{0};  // this thread's time while it streamed
    // Counts the chat-completions requests alone; those answered with 404 are left out.
    std::atomic<int> requests{0};
    std::atomic<int> events{0};

    StreamServer(QString reply, int tokensPerEvent) : m_reply(std::move(reply)), m_tokensPerEvent(tokensPerEvent) {}

    // With tls it speaks HTTPS.
    quint16 start(const std::optional<QSslConfiguration>& tls)
    {
        if (tls) {
            auto* secure = new QSslServer(this);
            secure->setSslConfiguration(*tls);
            m_tcp = secure;
        } else {
            m_tcp = new QTcpServer(this);
        }
        // Port 0 lets the system pick a free one, which serverPort() then reports to the caller.
        m_tcp->listen(QHostAddress::LocalHost, 0);
        // The signal comes once a socket is in the queue, which for QSslServer is after the TLS
        // handshake, so serve() can read plain bytes on either kind. The loop empties the queue,
        // as several connections may be waiting.
        connect(m_tcp, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_tcp->nextPendingConnection())
                serve(socket);
        });
        return m_tcp->serverPort();
    }

private:
    // The progress of one answer, held by its timer's lambda through a shared pointer, so it goes
    // when the connection does.
    struct Stream {
        QList<QByteArray> events;
        int sent = 0;
        qint64 startNs = 0;
        qint64 cpuStart = 0;
    };

    // One server-sent event: a data line closed by a blank line. Compact JSON has no line breaks,
    // so a single data line holds it. The finish value is null while text is coming and "stop" in
    // the closing event, whose delta is empty.
    static QByteArray event(const QJsonObject& delta, const QJsonValue& finish)
    {
        QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta},
                           {QStringLiteral("finish_reason"), finish}};
        const QJsonObject chunk{{QStringLiteral("model"), QStringLiteral("bench-model")},
                                {QStringLiteral("choices"), QJsonArray{choice}}};
        return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
    }

    QList<QByteArray> replyEvents() const
    {
        QList<QByteArray> events;
        // At one token an event a reply of 13,000 characters gives 3,250 events, at ten tokens
        // 325; mid() cuts the last one short if needed. The cut falls between UTF-16 units, which
        // is harmless as long as the reply has no surrogate pairs, such as emoji.
        const int step = charsPerToken * m_tokensPerEvent;
        for (qsizetype at = 0; at < m_reply.size(); at += step)
            events.append(event({{QStringLiteral("content"), m_reply.mid(at, step)}}, QJsonValue::Null));
        return events;
    }

    void serve(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so they gather here until head and body are
        // complete.
        auto buffer = std::make_shared<QByteArray>();
        // The pacing timer is a child of the socket, so a client that hangs up early takes the
        // timer with it and nothing writes to a dead socket.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            // Lower case makes the search for the header's name independent of its spelling. It
            // also lowers the path, which is compared in lower case below.
            const QByteArray head = buffer->left(headEnd).toLower();
            qsizetype length = 0;
            // The 15 is the length of "content-length:". If this is the last header, no line end
            // follows, the computed length is negative and mid() takes the rest of the head.
            if (const qsizetype at = head.indexOf("content-length:"); at >= 0)
                length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            // The 4 is the blank line after the head. The body itself is not looked at, but the
            // answer waits until it is in, as a real server's would.
            if (buffer->size() < headEnd + 4 + length)
                return;
            const QByteArray path = head.split(' ').value(1);
            buffer->clear();
            // Other requests get a 404 and leave the timings and counts alone, so a side request
            // cannot pass for the stream.
            if (!path.contains("/chat/completions")) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            ++requests;
            // The length is not announced, so the body goes out in chunks. Closing the connection
            // afterwards means each request has its own socket and its own timer.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n"
                          "Connection: close\r\n\r\n");
            auto stream = std::make_shared<Stream>();
            // The events are built before the two clocks are read, so encoding them neither delays
            // the pace nor counts as streaming time.
            stream->events = replyEvents();
            stream->startNs = nowNs();
            stream->cpuStart = clockNs(CLOCK_THREAD_CPUTIME_ID);
            startedNs = stream->startNs;
            // Clears the end of an earlier answer, so a second request in the same turn puts the
            // stream back to unfinished.
            endedNs = 0;
            auto* pace = new QTimer(socket);
            pace->setTimerType(Qt::PreciseTimer);
            connect(pace, &QTimer::timeout, socket, [this, socket, stream, pace] {
                // What is due follows from the time passed, not from the number of ticks, so a
                // late tick catches up. After 5 ms 10 tokens are due; at ten tokens an event that
                // is 10 / 10 + 1 = 2 events. The added one sends the first event at the first
                // tick, and the minimum stops at the end of the list.
                const qint64 dueTokens = (nowNs() - stream->startNs) * tokensPerSecond / 1'000'000'000;
                const qint64 dueEvents = std::min<qint64>(stream->events.size(), dueTokens / m_tokensPerEvent + 1);
                QByteArray bytes;
                for (; stream->sent < dueEvents; ++stream->sent)
                    bytes += stream->events.at(stream->sent);
                // The closing event and the DONE mark travel in the same chunk as the last text.
                // Stopping the timer here is also the sign for the ending below.
                if (stream->sent == stream->events.size()) {
                    bytes += event({}, QStringLiteral("stop")) + "data: [DONE]\n\n";
                    pace->stop();
                }
                // A chunk is its size in hex, a line end, the bytes and a line end: 26 bytes go
                // out under "1a". An empty one must not be written, since a chunk of size zero
                // ends the body.
                if (!bytes.isEmpty())
                    socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
                if (!pace->isActive()) {
                    socket->write("0\r\n\r\n");
                    socket->flush();
                    // The counts are stored before endedNs, because the main thread takes a
                    // nonzero endedNs as leave to read them. The closing event is not counted.
                    events += int(stream->events.size());
                    cpuNs += clockNs(CLOCK_THREAD_CPUTIME_ID) - stream->cpuStart;
                    endedNs = nowNs();
                    // The socket closes after its pending bytes are written, so the reply's tail
                    // is not cut off.
                    socket->disconnectFromHost();
                }
            });
            pace->start(1);
        });
    }

    QString m_reply;
    int m_tokensPerEvent;
    QTcpServer* m_tcp = nullptr;
};

// Samples the main thread's and the process's processor time every frame.
class FrameSampler {
public:
    // Running totals at one moment; framesOf turns neighbouring samples into costs.
    struct Sample {
        qint64 wall, mainCpu, processCpu;
    };

    FrameSampler()
    {
        m_thread = std::thread([this] {
            qint64 next = nowNs();
            while (!m_stop) {
                // The next wake-up is reckoned from the previous target, not from now, so lateness
                // does not add up. If a sample comes more than a frame late, the sleep is negative
                // and returns at once.
                next += frameNs;
                std::this_thread::sleep_for(std::chrono::nanoseconds(next - nowNs()));
                const Sample sample{nowNs(), clockNs(mainThreadClock), clockNs(CLOCK_PROCESS_CPUTIME_ID)};
                std::lock_guard lock(m_mutex);
                m_samples.push_back(sample);
            }
        });
    }

    // Joins the thread if stop() was not called before; a std::thread destroyed while still
    // joinable would end the program.
    ~FrameSampler() { stop(); }

    // The flag is seen after the current sleep, so this can wait up to about a frame, and one last
    // sample is taken. Calling it again is fine: the thread is joined once and the same samples
    // come back.
    std::vector<Sample> stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

private:
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Sample> m_samples;
    std::thread m_thread;
};

// Counts the pixels the reply's text and code cards repaint, on the main thread.
class PaintProbe : public QObject {
public:
    qint64 textPixels = 0;
    qint64 cardPixels = 0;
    // With TAMSEL_BENCH_PAINTS set: paints and pixels per widget class and name.
    std::map<QString, std::pair<qint64, qint64>> census;
    // When the streaming reply's painted text grew.
    std::vector<qint64> textGrewNs;

    // A filter on the application sees the events of the main thread's objects before they do, so
    // no widget needs to know of the probe.
    PaintProbe() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The median and the 90th percentile of the gaps between text growths, in ms.
    std::pair<double, double> textGaps() const
    {
        std::vector<qint64> gaps;
        for (size_t i = 1; i < textGrewNs.size(); ++i)
            gaps.push_back(textGrewNs[i] - textGrewNs[i - 1]);
        if (gaps.empty())
            return {0, 0};
        std::sort(gaps.begin(), gaps.end());
        return {double(gaps[gaps.size() / 2]) / 1e6, double(gaps[gaps.size() * 9 / 10]) / 1e6};
    }

    // The longest gap between text growths and when it began, in ms from the first growth.
    std::pair<double, double> longestGap() const
    {
        qint64 longest = 0, at = 0;
        for (size_t i = 1; i < textGrewNs.size(); ++i)
            if (textGrewNs[i] - textGrewNs[i - 1] > longest) {
                longest = textGrewNs[i] - textGrewNs[i - 1];
                at = textGrewNs[i - 1] - textGrewNs[0];
            }
        return {double(longest) / 1e6, double(at) / 1e6};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // The rectangle around the region to repaint, so scattered small updates count with the
        // space between them.
        const QRect rect = static_cast<QPaintEvent*>(event)->rect();
        const qint64 pixels = qint64(rect.width()) * rect.height();
        if (m_census) {
            auto& entry = census[QString::fromLatin1(watched->metaObject()->className()) + u' ' + watched->objectName()];
            ++entry.first;
            entry.second += pixels;
        }
        if (auto* text = qobject_cast<ResponseText*>(watched)) {
            textPixels += pixels;
            // A repaint of the same text adds pixels but no growth. The longest length seen is
            // kept for the probe's whole life, so a probe serves one streamed reply; the benchmark
            // makes a new one for each pass.
            if (text->streaming() && text->text().size() > m_paintedText) {
                m_paintedText = text->text().size();
                textGrewNs.push_back(nowNs());
            }
        }
        else if (qobject_cast<ReplyCodeCard*>(watched))
            cardPixels += pixels;
        // Returning false lets the event go on to its widget; true would swallow the paint.
        return false;
    }

private:
    bool m_census = !qEnvironmentVariableIsEmpty("TAMSEL_BENCH_PAINTS");
    qsizetype m_paintedText = 0;
};

// The benchmark casts its second argument to this type, so the order matters: 0 is the short chat
// and 1 the run-heavy one.
enum class Kind { shortChat, runHeavy };

// A workspace on disk for the app to load as it would its own. The temporary folder goes with the
// fixture.
struct Fixture {
    QTemporaryDir home;
    QString appFolder;
    QUuid chat;
    qsizetype messages = 0;
    qsizetype operations = 0;

    explicit Fixture(Kind kind)
    {
        appFolder = home.path() + QStringLiteral("/Halvex");
        QDir().mkpath(appFolder);
        History history = History::fallback();
        if (kind == Kind::runHeavy) {
            history = storetest::runHeavyHistory();
            // The conversation whose runs carry the most operations.
            std::map<QUuid, qsizetype> counts;
            for (const ::Run& run : history.runs)
                counts[run.conversation] += run.operations ? run.operations->size() : 0;
            // Picks the largest count: of chats with 25 and 40 operations the second. On a tie the
            // first in id order stays. At least one run must have operations, as otherwise no chat
            // is chosen and the lookup below has nothing to find.
            for (const auto& [id, count] : counts)
                if (count > operations) {
                    operations = count;
                    chat = id;
                }
        } else {
            Conversation conversation;
            conversation.id = QUuid::createUuid();
            conversation.title = QStringLiteral("流式回复");
            conversation.messages = {Message::make(true, QStringLiteral("你好")),
                                     Message::make(false, QStringLiteral("你好，有什么可以帮你？"))};
            history.conversations = {conversation};
            chat = conversation.id;
        }
        // The chosen chat is stored as the selected one, so the window and the benchmark deal with
        // the same conversation.
        history.selected = chat;
        messages = history.conversation(chat)->messages.size();
        QFile file(appFolder + QStringLiteral("/workspace.json"));
        file.open(QIODevice::WriteOnly);
        file.write(historydocument::encode(history));
    }
};

const Fixture& fixtureOf(Kind kind)
{
    // Each kind is built on first use and kept until the program ends, so its folder stays in
    // place while rows of the same kind use it. The pointer in the map keeps returned references
    // valid as entries are added.
    static std::map<Kind, std::unique_ptr<Fixture>> fixtures;
    auto& fixture = fixtures[kind];
    if (!fixture)
        fixture = std::make_unique<Fixture>(kind);
    return *fixture;
}

// With TAMSEL_BENCH_GRAB naming a folder, the window as the screen shows it
// (what the frames painted, piece by piece) and as one whole repaint draws it,
// taken at once halfway through the stream; prints how many pixels differ.
void grabHalfway(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TAMSEL_BENCH_GRAB");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Both images take the same 32-bit format, so their pixels compare as plain numbers. The
    // grabs, saves and comparison run on the main thread, so the frame times of a run with this
    // variable set include them.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown.save(folder + u'/' + name + QStringLiteral("-shown.png"));
    whole.save(folder + u'/' + name + QStringLiteral("-whole.png"));
    qint64 differing = 0;
    if (shown.size() == whole.size()) {
        for (int y = 0; y < shown.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                differing += a[x] != b[x];
        }
    } else {
        // Images of different size cannot be compared pixel by pixel; -1 tells this apart from a
        // count of zero.
        differing = -1;
    }
    std::printf("  halfway grab %s: %lld pixels differ between the painted frames and a whole repaint\n",
                qPrintable(name), qlonglong(differing));
}

// Runs the main thread's event loop, so the app goes on working and painting meanwhile. The
// condition is tested about every 20 ms, and without one the full time passes. The caller is not
// told whether the condition or the time limit ended the wait.
void runFor(int milliseconds, const std::function<bool()>& done = {})
{
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((done && done()) || wall.elapsed() >= milliseconds)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

// The times are the main thread's processor milliseconds per 32 ms of wall time; cores is
// processor time over wall time for the process. With no sample in range all stay zero.
struct Frames {
    double mean = 0, firstQuarter = 0, lastQuarter = 0, worst = 0, cores = 0;
    int count = 0;
};

// Main-thread ms per 32 ms over [from, to]; cores of the process less the server's time.
Frames framesOf(const std::vector<FrameSampler::Sample>& samples, qint64 from, qint64 to, qint64 serverCpu)
{
    std::vector<double> costs;
    const FrameSampler::Sample* first = nullptr;
    const FrameSampler::Sample* last = nullptr;
    for (size_t i = 1; i < samples.size(); ++i) {
        const auto& a = samples[i - 1];
        const auto& b = samples[i];
        // Keeps just the intervals that lie wholly inside the range, so work before the first byte
        // or after the last does not leak in through a frame cut by the edge.
        if (a.wall < from || b.wall > to)
            continue;
        if (!first)
            first = &a;
        last = &b;
        // Scaled by the interval's true length, as the sampler may wake late: 2 ms of work over 40
        // ms counts as 1.6 ms a frame.
        costs.push_back(double(b.mainCpu - a.mainCpu) / double(b.wall - a.wall) * double(frameNs) / 1e6);
    }
    Frames frames;
    if (costs.empty() || !first)
        return frames;
    auto meanOf = [&](size_t begin, size_t end) {
        double sum = 0;
        for (size_t i = begin; i < end; ++i)
            sum += costs[i];
        return end > begin ? sum / double(end - begin) : 0.0;
    };
    // Of 50 frames a quarter is 12; with fewer than four it is still one, so both quarters have a
    // value.
    const size_t quarter = std::max<size_t>(1, costs.size() / 4);
    frames.count = int(costs.size());
    frames.mean = meanOf(0, costs.size());
    frames.firstQuarter = meanOf(0, quarter);
    frames.lastQuarter = meanOf(costs.size() - quarter, costs.size());
    for (double cost : costs)
        frames.worst = std::max(frames.worst, cost);
    const double wall = double(last->wall - first->wall);
    // The server's time was measured over the whole range, while the kept samples cover a little
    // less, so it is cut in proportion: 80 ms over 1,600 ms becomes 76.8 ms for samples spanning
    // 1,536 ms.
    const double serverShare = double(serverCpu) * wall / double(to - from);
    frames.cores = (double(last->processCpu - first->processCpu) - serverShare) / wall;
    return frames;
}

struct FloorRun {
    double cores = 0;
    qint64 bytes = 0;
    bool complete = false;
};

// Processor time of the network manager's threads by id, from the kernel's
// scheduler counts.
std::map<QString, qint64> networkThreadNs()
{
    std::map<QString, qint64> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        // The kernel keeps 15 characters of a thread's name, so this is as much as can be matched.
        // A thread that ended since the folder was listed fails to open and is passed over.
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("QNetworkAccessM") ||
            !schedstat.open(QIODevice::ReadOnly))
            continue;
        // The first field of schedstat is the time spent on a processor, in nanoseconds.
        threads[tid] = schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return threads;
}

// The floor: the same stream read by a bare network manager on a thread of
// its own that takes what arrived once a frame and sleeps in between, as the
// app's pump does; the bytes are only gathered, nothing decoded or drawn.
// Returns the cores its threads took and whether the reply ended well.
FloorRun readBareStream(StreamServer& server, const QString& baseURL)
{
    FloorRun run;
    QThread thread;
    QObject hub;
    // The hub lives on the reader's thread, so the calls invoked on it run there, and the manager,
    // reply and timer made in them belong to that thread.
    hub.moveToThread(&thread);
    thread.start();
    std::atomic<bool> done{false};
    // The reader's own time and its network thread's, which starts with the request.
    qint64 readerNs = 0;
    const std::map<QString, qint64> networkStart = networkThreadNs();
    QMetaObject::invokeMethod(&hub, [&] {
        auto* manager = new QNetworkAccessManager(&hub);
        QNetworkRequest request(QUrl(baseURL + QStringLiteral("/chat/completions")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The start is subtracted here and the end added in the finished handler, leaving the
        // difference. The main thread reads the sum after seeing done, which is set last.
        readerNs -= clockNs(CLOCK_THREAD_CPUTIME_ID);
        QNetworkReply* reply = manager->post(request, QByteArray(R"({"stream":true})"));
        auto* take = new QTimer(&hub);
        QObject::connect(take, &QTimer::timeout, &hub, [&run, reply] {
            run.bytes += reply->readAll().size();
            std::this_thread::sleep_for(std::chrono::nanoseconds(frameNs));
        });
        take->start(0);
        QObject::connect(reply, &QNetworkReply::finished, &hub, [&run, &done, &readerNs, reply, take] {
            // The timer stops before the reply is handed to deleteLater, as its handler holds the
            // same pointer. Bytes that came since the last take are read here.
            take->stop();
            run.bytes += reply->readAll().size();
            run.complete = reply->error() == QNetworkReply::NoError;
            reply->deleteLater();
            readerNs += clockNs(CLOCK_THREAD_CPUTIME_ID);
            done = true;
        });
    });
    // Waits for both sides: the client may see the end of the reply a moment before the server has
    // stored endedNs, which the division below needs.
    runFor(60000, [&] { return done.load() && server.endedNs != 0; });
    qint64 networkNs = 0;
    // Read while the manager still exists, for a thread's entry vanishes when it ends. A thread
    // not in the first snapshot began with this request and counts in full.
    for (const auto& [tid, ns] : networkThreadNs()) {
        const auto before = networkStart.find(tid);
        networkNs += ns - (before == networkStart.end() ? 0 : before->second);
    }
    // Blocks until the manager and timer are deleted on their own thread. After that no handler
    // can touch this function's locals, which matters when the wait ran out of time.
    QMetaObject::invokeMethod(&hub, [&] { qDeleteAll(hub.children()); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    const qint64 wall = server.endedNs - server.startedNs;
    if (wall > 0)
        run.cores = double(readerNs + networkNs) / double(wall);
    // Otherwise the wait for the app's turn would take the floor's end for its own.
    server.endedNs = 0;
    return run;
}

void BM_StreamThroughTheApp(benchmark::State& state)
{
    const int tokensPerEvent = int(state.range(0));
    const auto kind = Kind(state.range(1));
    const auto route = Route(state.range(2));
    std::optional<QSslConfiguration> tls;
    if (isSecure(route)) {
        tls = benchServerTls();
        if (!tls) {
            state.SkipWithError("openssl could not make a certificate");
            return;
        }
    }
    std::unique_ptr<TinyProxy> proxy;
    // Declared after the proxy, so it is destroyed first, while the proxy it names still runs.
    std::unique_ptr<ProxyEnvironment> proxyEnvironment;
    if (isProxied(route)) {
        proxy = std::make_unique<TinyProxy>();
        if (!proxy->running()) {
            state.SkipWithError("tinyproxy did not start");
            return;
        }
        proxyEnvironment = std::make_unique<ProxyEnvironment>(proxy->url());
    }
    const Fixture& fixture = fixtureOf(kind);
    const QString reply = longReply();

    StreamServer server(reply, tokensPerEvent);
    QThread serverThread;
    server.moveToThread(&serverThread);
    serverThread.start();
    quint16 port = 0;
    // Runs start() on the server's thread, so the listening socket and what it accepts belong
    // there; blocking until it returns makes the port known here.
    QMetaObject::invokeMethod(&server, [&] { port = server.start(tls); }, Qt::BlockingQueuedConnection);
    const QString baseURL = QStringLiteral("%1://%2:%3/v1")
                                .arg(tls ? "https" : "http", proxy ? TinyProxy::host() : QStringLiteral("127.0.0.1"))
                                .arg(port);
    // The floor first, while nothing else of the app runs.
    const FloorRun floor = readBareStream(server, baseURL);
    // The proxy counts on from here, so the app's share is the difference: 1 now and 3 at the end
    // make 2 for the app.
    const int floorProxied = proxy ? proxy->tunnels() : 0;
    // The app's stream starts afresh: the halfway grab and the profile wait for it.
    server.startedNs = 0;
    server.requests = 0;
    server.events = 0;
    server.cpuNs = 0;

    // Preferences and keys are held in memory, and the folders lie in the fixture's temporary
    // home. These objects are declared before the workspace that points to them, so they outlive
    // it.
    MemoryUserDefaults defaults;
    InMemoryKeychain keychain;
    WorkspaceEnvironment environment;
    environment.appFolder = fixture.appFolder;
    environment.documentsFolder = fixture.home.path() + QStringLiteral("/Documents");
    environment.defaults = &defaults;
    environment.skinDefaults = &defaults;
    environment.keychain = &keychain;
    auto workspace = std::make_unique<Workspace>(std::move(environment));
    // The app's one turn stack, as the window has it, over a desktop with no applications.
    EnvironmentGrounding::Sources desktop;
    desktop.home = fixture.home.path();
    desktop.accessibility = [] { return false; };
    desktop.screen = [] { return false; };
    EnvironmentGrounding grounding(desktop);
    auto stack = std::make_unique<AppTurnStack>(*workspace, defaults, keychain, nullptr, &grounding);
    async::runBlocking(workspace->load());
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("local");
    // The model chosen below carries this connection, which leads the turn's request to the
    // StreamServer.
    connection.baseURL = baseURL;
    connection.models = {QStringLiteral("bench-model")};
    workspace->connections().save(connection, QStringLiteral("sk-bench"));
    workspace->models().use(ModelChoice{connection, QStringLiteral("bench-model")});
    workspace->setAccess(Access::full);
    InterfaceSettings settings(defaults);
    WindowServices services;
    services.turns = stack->chatTurns();
    auto view = std::make_unique<DesktopView>(*workspace, settings, std::move(services));
    view->resize(1220, 800);
    view->show();
    // Time for the first show and layout, then for the refresh, so that their cost is spent before
    // sampling begins.
    runFor(300);
    view->refreshNow();
    runFor(300);
    auto* column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    if (!column || !column->composer()) {
        state.SkipWithError("no chat column");
        return;
    }

    for (auto _ : state) {
        const qsizetype before = workspace->history().conversation(fixture.chat)->messages.size();
        ComposerEditor* editor = column->composer()->editor();
        editor->setFocus();
        // The text arrives as an input method commits it, in one piece, rather than as key
        // presses.
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("把这些函数都改成异步的"));
        QApplication::sendEvent(editor, &committed);
        // Sampling and paint counting begin before Return is sent, so the start of the turn is
        // covered; framesOf later cuts the samples to the stream.
        FrameSampler sampler;
        PaintProbe probe;
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor, &enter);
        // TAMSEL_PERF_STREAM_ONLY limits the profile to the streaming itself.
        const bool streamOnly = !qEnvironmentVariableIsEmpty("TAMSEL_PERF_STREAM_ONLY");
        // 0 waits for the stream, 1 is recording, 2 is done. Without the stream-only setting it
        // starts at 1 and the profile is closed after the wait.
        int profiling = streamOnly ? 0 : 1;
        if (!streamOnly)
            perfControl("enable\n");
        bool grabbed = false;
        runFor(60000, [&] {
            if (streamOnly && profiling == 0 && server.startedNs != 0) {
                perfControl("enable\n");
                profiling = 1;
            } else if (streamOnly && profiling == 1 && server.endedNs != 0) {
                perfControl("disable\n");
                profiling = 2;
            }
            // Half the time the reply should take, by the clock: 13,000 characters at 8,000 a
            // second give 812.5 ms. The flag keeps it to one grab.
            if (!grabbed && server.startedNs != 0 && nowNs() - server.startedNs > qint64(reply.size()) * 1'000'000'000 /
                                                                                    (2 * tokensPerSecond * charsPerToken)) {
                grabbed = true;
                grabHalfway(*view, QStringLiteral("stream-%1-%2").arg(tokensPerEvent).arg(int(kind)));
            }
            const Conversation* chat = workspace->history().conversation(fixture.chat);
            // The turn is over when the server has sent the last byte, the chat has gained at
            // least two messages, the question and its reply, and the session no longer runs.
            // Whether the text is right is checked afterwards.
            return server.endedNs != 0 && chat && chat->messages.size() >= before + 2 &&
                   !workspace->sessions().shown().isCurrentChatRunning();
        });
        const qint64 doneNs = nowNs();
        if (profiling == 1)
            perfControl("disable\n");
        // Lets the sampler take a few more samples, so that intervals up to doneNs are complete.
        // The time of the end was taken before, so this pause does not count as finishing work.
        runFor(100);
        const std::vector<FrameSampler::Sample> samples = sampler.stop();
        const qint64 from = server.startedNs;
        const qint64 to = server.endedNs;
        const Frames streaming = framesOf(samples, from, to, server.cpuNs);
        // From the last byte until the turn is done. The server's time is given as 0 because just
        // the mean of the main thread is used here.
        const Frames finishing = framesOf(samples, to, doneNs, 0);
        // The paint totals are spread over this many frames: 1,664 ms make 52. It is at least one,
        // so the divisions below hold even for a turn that failed at once.
        const double frameCount = std::max(1.0, double(doneNs - from) / double(frameNs));
        const double viewport = double(view->width()) * view->height();
        const Conversation* chat = workspace->history().conversation(fixture.chat);
        // The stored message must equal the sent text exactly, so a lost, doubled or reordered
        // event shows up as not landed.
        const bool landed = chat && !chat->messages.isEmpty() && chat->messages.constLast().text == reply;

        state.counters["msPerFrame"] = streaming.mean;
        state.counters["firstQuarterMs"] = streaming.firstQuarter;
        state.counters["lastQuarterMs"] = streaming.lastQuarter;
        state.counters["worstFrameMs"] = streaming.worst;
        state.counters["cores"] = streaming.cores;
        state.counters["floorCores"] = floor.cores;
        std::printf("%s over %s: app cores %.3f beside the floor's %.3f (%.2fx); the shown text's longest gap %.0f ms, "
                    "%.0f ms after its first growth%s\n",
                    kind == Kind::runHeavy ? "run-heavy" : "short", routeName(route), streaming.cores, floor.cores,
                    floor.cores > 0 ? streaming.cores / floor.cores : 0.0, probe.longestGap().first,
                    probe.longestGap().second,
                    proxy ? qPrintable(QStringLiteral("; the proxy tunnelled %1 connections for the floor, %2 for the app")
                                           .arg(floorProxied)
                                           .arg(proxy->tunnels() - floorProxied))
                          : "");
        // The main thread's share in cores is its mean over 32 ms: 3.2 ms a frame is 0.10 core.
        std::printf("%s history (%lld messages, %lld operations), %d chars in %d events of %d tokens, %.2f s, "
                    "%d requests, reply %s\n"
                    "  main thread per 32 ms frame: mean %.2f ms, first quarter %.2f, last quarter %.2f, worst %.2f "
                    "(goal <= 4 ms, flat)\n"
                    "  app cores while streaming %.3f (goal <= 0.10), of which the main thread %.3f; floor: a bare network "
                    "reply gathering the same stream %.3f%s\n"
                    "  after the last byte until done %.0f ms at %.2f ms a frame\n"
                    "  repainted per frame: reply text %.0f%%, code cards %.0f%% of the window's area\n"
                    "  the shown text grew %zu times, every %.1f ms (median; 90th percentile %.1f) beside the "
                    "hand-overs' %d ms\n",
                    kind == Kind::runHeavy ? "run-heavy" : "short", qlonglong(fixture.messages),
                    qlonglong(fixture.operations), int(reply.size()), server.events.load(), tokensPerEvent,
                    double(to - from) / 1e9, server.requests.load(), landed ? "landed whole" : "DID NOT LAND",
                    streaming.mean, streaming.firstQuarter, streaming.lastQuarter, streaming.worst, streaming.cores,
                    streaming.mean / (double(frameNs) / 1e6), floor.cores, floor.complete ? "" : " (INCOMPLETE)",
                    double(doneNs - to) / 1e6, finishing.mean, 100.0 * double(probe.textPixels) / frameCount / viewport,
                    100.0 * double(probe.cardPixels) / frameCount / viewport, probe.textGrewNs.size(),
                    probe.textGaps().first, probe.textGaps().second, int(frameNs / 1'000'000));
        if (!probe.census.empty()) {
            std::vector<std::pair<QString, std::pair<qint64, qint64>>> painted(probe.census.begin(), probe.census.end());
            // Ordered by number of paints, the most first, and cut to 25 rows.
            std::sort(painted.begin(), painted.end(),
                      [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
            for (size_t i = 0; i < painted.size() && i < 25; ++i)
                std::printf("    %6lld paints %5.1f%% of the window a frame: %s\n", qlonglong(painted[i].second.first),
                            100.0 * double(painted[i].second.second) / frameCount / viewport,
                            qPrintable(painted[i].first));
        }
        std::fflush(stdout);
        if (!landed)
            state.SkipWithError("the reply did not land in the conversation");
        // Cleared so that a further pass does not end on this one's finish.
        server.endedNs = 0;
    }

    // Running turns are cancelled and given up to 5 s to leave the router before the objects they
    // use are taken down.
    for (ConversationSession* session : workspace->sessions().router().live())
        if (session->active)
            session->active->cancel();
    runFor(5000, [&] { return workspace->sessions().router().isEmpty(); });
    async::runBlocking(stack->runtime().backgroundCommands().stopAll(std::nullopt));
    // The view goes first, as it uses the stack's turns and the workspace; then the stack, which
    // refers to the workspace; the workspace last. The pause between lets events left over from
    // the view be handled.
    view.reset();
    runFor(200);
    stack.reset();
    workspace.reset();
    // An object can be moved just from the thread it lives on, so the server moves itself to the
    // main thread. That has to happen before its thread quits, as the server is destroyed here
    // when the function returns.
    QMetaObject::invokeMethod(&server, [&] { server.moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}
// Each row is one streamed reply, since a single iteration is fixed and the library does not
// repeat it to fill a minimum time. The routes are compared with a short chat at one token an
// event; the other rows vary history and event size over plain HTTP.
BENCHMARK(BM_StreamThroughTheApp)
    ->ArgNames({"tokensPerEvent", "runHeavy", "route"})
    ->Args({1, 0, int(Route::plain)})
    ->Args({1, 0, int(Route::secure)})
    ->Args({1, 0, int(Route::proxiedSecure)})
    ->Args({10, 0, int(Route::plain)})
    ->Args({1, 1, int(Route::plain)})
    ->Args({10, 1, int(Route::plain)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // Must run on the main thread, whose clock this is, and before the first FrameSampler starts.
    pthread_getcpuclockid(pthread_self(), &mainThreadClock);
    // QApplication reads the platform when it is constructed, so this comes first. A platform
    // already set is kept, for instance to stream into a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TamselApp::applyAppFont();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
