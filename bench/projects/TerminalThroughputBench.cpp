// 100 MB of text through a pseudo-terminal into a shown terminal surface:
// MB/s and the longest stall of the main thread's event loop, beside the
// time `cat` takes to write the same file to /dev/null.
#include "platform/TerminalEngine.h"
#include "projects/ProjectTerminalSession.h"
#include "ui/projects/TerminalSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 kBytes = 100LL * 1024 * 1024;

// The file is built on the first call and kept until the process ends, so the terminal benchmarks
// and the plain cat read the very same bytes; a later call finds it on disk and returns the path
// at once.
const QString& inputFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.txt"));
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray line;
        // Lines are added until the block reaches 4,096 bytes, so it ends on a whole line and
        // repeating it never cuts an escape sequence or a multi-byte character in half.
        for (int i = 0; line.size() < 4096; ++i)
            line += "line " + QByteArray::number(i) + " of the build log: compiling module_" + QByteArray::number(i % 97)
                    + " \x1b[32mok\x1b[0m 终端输出\n";
        // written grows by whole blocks, so the file passes kBytes by less than one block, while
        // the rates count kBytes itself.
        for (qint64 written = 0; written < kBytes; written += line.size())
            file.write(line);
    }
    return path;
}

// Shown (a surface that repaints) or not (the engine alone).
void throughput(benchmark::State& state, bool shown)
{
    const QString input = inputFile();
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("cat.sh"));
    {
        // The scope closes the file, and so flushes it, before a session runs the script.
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        // exec puts cat in the shell's place, so no shell is left waiting beside it while the text
        // flows.
        file.write("#!/bin/sh\nexec /bin/cat '" + QFile::encodeName(input) + "'\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    for (auto _ : state) {
        auto session = std::make_shared<ProjectTerminalSession>(dir.path(), script, QStringList{});
        std::unique_ptr<TerminalSurface> surface;
        if (shown) {
            surface = std::make_unique<TerminalSurface>(session);
            surface->resize(900, 500);
            surface->show();
        } else {
            session->engine().resize(28, 111);
        }
        // The longest gap between two ticks of the 1 ms timer, in whole milliseconds: ticks at 1,
        // 2 and 42 ms make restart() return 1, 1 and 40, so 40 is kept. A handler that holds the
        // main thread delays the next tick and shows up here.
        qint64 longest = 0;
        QElapsedTimer beat;
        beat.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, beat.restart());
        });
        tick.start();
        QElapsedTimer clock;
        clock.start();
        // Each call returns after about 5 ms or once no event is pending, so the loop polls
        // finished() without sleeping; a single long handler is not cut short.
        while (!session->finished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["MB_per_s"] = double(kBytes) / (1024.0 * 1024.0) / seconds;
        state.counters["longest_stall_ms"] = double(longest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
void TerminalIntoSurface(benchmark::State& state)
{
    throughput(state, true);
}
BENCHMARK(TerminalIntoSurface)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void TerminalEngineAlone(benchmark::State& state)
{
    throughput(state, false);
}
BENCHMARK(TerminalEngineAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void CatToDevNull(benchmark::State& state)
{
    const QString input = inputFile();
    for (auto _ : state) {
        QProcess cat;
        cat.setStandardOutputFile(QStringLiteral("/dev/null"));
        QElapsedTimer clock;
        clock.start();
        cat.start(QStringLiteral("/bin/cat"), {input});
        // -1 lifts QProcess's default limit of 30 seconds, so a slow disk cannot end the wait
        // early.
        cat.waitForFinished(-1);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["MB_per_s"] = double(kBytes) / (1024.0 * 1024.0) / seconds;
    }
}
BENCHMARK(CatToDevNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, since that is when Qt picks its platform plugin; a value
    // already in the environment wins.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
