#include "store/HistoryPreload.h"

#include "store/HistoryJsonReader.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>

namespace {

struct Preload {
    std::mutex mutex;
    QString path;
    std::future<std::shared_ptr<HistoryLoad>> read;
};

Preload& preload()
{
    static Preload state;
    return state;
}

}  // namespace

namespace historypreload {

void start(const QString& path)
{
    // Qt takes the first thread that asks for its thread data as the main
    // one; the reader's QFile must not be first.
    QThread::currentThread();
    Preload& state = preload();
    const std::lock_guard lock(state.mutex);
    if (state.read.valid())
        return;
    state.path = path;
    try {
        // A few decoding threads: with one per core the toolkit's start, which
        // it overlaps, slows more than the read gains.
        const int threads = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
        state.read = std::async(std::launch::async, [path, now = QDateTime::currentDateTime(), threads] {
            // The load, once it waits for this read, lends a hand (take()).
            const historyjsonreader::JoinableHere joinable;
            // No trim here: the window waits for this read, and the start-up
            // save's writer trims once it has written (HistoryDiskWriter).
            return std::make_shared<HistoryLoad>(historyloader::read(path, now, threads, true));
        });
    } catch (const std::system_error&) {
        // No thread: the workspace reads the file when it loads.
        state.read = {};
    }
}

std::shared_ptr<HistoryLoad> take(const QString& path)
{
    std::future<std::shared_ptr<HistoryLoad>> read;
    {
        Preload& state = preload();
        const std::lock_guard lock(state.mutex);
        if (!state.read.valid() || state.path != path)
            return nullptr;
        read = std::move(state.read);
    }
    // The toolkit's start is over by now: what is left of the decode gets more threads, this one among them.
    const int most = std::clamp(QThread::idealThreadCount() - 2, 1, 8);
    while (read.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (!historyjsonreader::join(most))
            read.wait_for(std::chrono::milliseconds(1));
    }
    return read.get();
}

}  // namespace historypreload
