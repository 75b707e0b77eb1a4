/*
 * Runs shell commands in the background and keeps them in a table by id, where a finished one
 * stays, output and exit code included, until it is stopped. start launches the process, enters it
 * in the table and polls for early output; status and list drain a task before they describe it.
 * stop and stopAll end the process group and then remove the entry. These coroutines suspend while
 * other calls can change the table, so they look the id up again after waiting, and the shared
 * entries keep a process alive for whoever still holds it.
 */
#include "shell/BackgroundCommandManager.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "shell/AgentShell.h"

#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Output characters shown to the model.
constexpr qsizetype kShownCharacters = 12000;
// Grace between SIGTERM and SIGKILL.
constexpr qint64 kTermGraceMs = 120;

// Turns milliseconds into steps of 100 ms, rounded down and kept within 3 to 100: 2200 gives 22,
// 350 gives 3, a negative value 3 and 60000 gives 100. The upper bound is tested before the cast,
// so a huge value can't overflow int.
int waitSteps(qint64 waitMs)
{
    if (waitMs <= 300)
        return 3;
    if (waitMs > 10000)
        return 100;
    return int(waitMs / 100);
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Skips leading line breaks and stops at the first one after some text, so "\n\nnpm run dev\necho
// ok" gives "npm run dev". The result is cut at 80 graphemes to keep a list entry short.
QString firstLine(const QString& command)
{
    QString piece;
    for (QChar c : command) {
        if (isLineBreak(c)) {
            if (!piece.isEmpty())
                break;
            continue;
        }
        piece.append(c);
    }
    return text::graphemePrefix(piece, 80);
}

}  // namespace

BackgroundCommandManager::BackgroundCommandManager(QObject* parent) : QObject(parent) {}

BackgroundCommandManager::~BackgroundCommandManager()
{
    // Signals the groups without waiting for them to end; stopAllNow is the variant that waits.
    for (auto& [id, entry] : m_tasks)
        entry->process->signalGroup(SIGKILL);
    m_tasks.clear();
}

int BackgroundCommandManager::runningCount() const
{
    // Finished tasks stay in the table but don't count, so they take no place under the limit.
    return int(std::count_if(m_tasks.begin(), m_tasks.end(), [](const auto& pair) { return pair.second->process->isRunning(); }));
}

std::optional<pid_t> BackgroundCommandManager::processId(const QString& id) const
{
    const auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return std::nullopt;
    return it->second->process->pid();
}

QCoro::Task<QString> BackgroundCommandManager::start(QString command, QString directory, QUuid conversation, qint64 waitMs,
                                                     OutputCallback onOutput, CancellationToken cancellation)
{
    if (runningCount() >= kMaxRunning)
        throw WorkspaceError(QStringLiteral("当前后台运行的进程已达上限（8 个），请先用 manage_background_command 停止不再需要的服务。"));

    const QString id = QStringLiteral("bg-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    auto entry = std::make_shared<Entry>();
    entry->id = id;
    entry->conversation = conversation;
    entry->command = command;
    entry->directory = directory;
    entry->process = std::make_unique<ChildProcess>();
    // The handlers belong to the process, which the entry owns. Capturing the shared pointer there
    // would form a cycle and keep the entry alive for good; the raw pointer is valid as long as
    // the process is.
    Entry* raw = entry.get();
    entry->process->setOutputHandler([raw](QByteArrayView chunk) {
        raw->terminalTail.append(chunk);
        raw->outputData.append(chunk);
        // Drops the oldest bytes: 95,000 held plus a chunk of 4,000 makes 99,000, so the first
        // 3,000 go.
        if (raw->outputData.size() > kMaxBufferBytes)
            raw->outputData.remove(0, raw->outputData.size() - kMaxBufferBytes);
    });
    connect(entry->process.get(), &ChildProcess::exited, this, [raw] {
        // drainOutput may have recorded the code already; the first value stays.
        if (!raw->exitCode)
            raw->exitCode = raw->process->exitStatus();
    });
    // The entry joins the table only after this call, so a shell that fails to start leaves no
    // task behind.
    entry->process->start({AgentShell::program(), {QStringLiteral("-lc"), command}, directory, AgentShell::environment()});
    entry->startedAt = Clock::current().now();
    entry->order = m_nextOrder++;
    m_tasks.emplace(id, entry);

    const int steps = waitSteps(waitMs);
    for (int step = 0; step < steps; ++step) {
        // Cancelling here or in the sleep below ends the wait alone; the task is already in the
        // table and can still be listed or stopped.
        cancellation.throwIfCancelled();
        drainOutput(id);
        // Looked up in each step because a stop may have removed the task during the sleep.
        const auto it = m_tasks.find(id);
        if (it != m_tasks.end() && !it->second->process->isRunning())
            break;
        co_await async::sleep(std::chrono::milliseconds(100), cancellation);
    }

    // Collects what arrived during the last sleep. If the task was removed meanwhile, onOutput is
    // not called and formatStatus returns the bare header.
    drainOutput(id);
    const auto it = m_tasks.find(id);
    if (it != m_tasks.end() && onOutput)
        onOutput(it->second->terminalTail.preview(), it->second->exitCode);
    co_return formatStatus(id, QStringLiteral("已启动后台任务 ") + id);
}

// Brings an entry up to date on demand, so its readers need not wait for the event loop. An
// unknown id is ignored, since callers may come back from a suspension to find the task gone.
void BackgroundCommandManager::drainOutput(const QString& id)
{
    const auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return;
    Entry& entry = *it->second;
    entry.process->readAvailable();
    entry.process->pollExit();
    if (!entry.process->isRunning() && !entry.exitCode)
        entry.exitCode = entry.process->exitStatus();
}

QString BackgroundCommandManager::formatStatus(const QString& id, const QString& header) const
{
    const auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return header;
    const Entry& entry = *it->second;
    // The exit code falls back to the process's own status, then to -1 when neither is known.
    const QString state = entry.process->isRunning()
        ? QStringLiteral("状态：运行中（PID ") + QString::number(entry.process->pid()) + QStringLiteral("）")
        : QStringLiteral("状态：已退出（退出码 ") + QString::number(entry.exitCode.value_or(entry.process->exitStatus().value_or(-1))) +
            QStringLiteral("）");
    // Trimming comes first, so output of nothing but blanks shows as none. The buffer is bounded
    // in bytes, this text in graphemes; the newest part is kept, and the omission notice comes on
    // top of the limit.
    QString output = text::trimmed(QString::fromUtf8(entry.outputData));
    if (text::graphemeCount(output) > kShownCharacters)
        output = QStringLiteral("…（早期日志已省略）\n") + text::graphemeSuffix(output, kShownCharacters);
    return header + QLatin1Char('\n') + state + QStringLiteral("\n工作目录：") + entry.directory + QStringLiteral("\n最近输出：\n") +
        (output.isEmpty() ? QStringLiteral("（暂无输出）") : output);
}

QString BackgroundCommandManager::status(const QString& id)
{
    if (!m_tasks.count(id))
        throw WorkspaceError(QStringLiteral("未找到后台任务 ") + id + QStringLiteral("。可用 action=list 查看当前后台任务。"));
    drainOutput(id);
    return formatStatus(id, QStringLiteral("后台任务 ") + id);
}

QString BackgroundCommandManager::list(const std::optional<QUuid>& conversation)
{
    QList<std::shared_ptr<Entry>> entries;
    for (const auto& [id, entry] : m_tasks) {
        // Tasks of other conversations are drained too, before the filter.
        drainOutput(id);
        if (!conversation || entry->conversation == *conversation)
            entries.append(entry);
    }
    if (entries.isEmpty())
        return QStringLiteral("当前没有后台运行的任务。");
    // startedAt can be equal for two quick starts; the counter then puts the later one first.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a->startedAt != b->startedAt)
            return a->startedAt > b->startedAt;
        return a->order > b->order;
    });
    QStringList lines;
    for (const auto& entry : entries) {
        const QString state = entry->process->isRunning()
            ? QStringLiteral("运行中 (PID ") + QString::number(entry->process->pid()) + QStringLiteral(")")
            : QStringLiteral("已退出 (退出码 ") + QString::number(entry->exitCode.value_or(entry->process->exitStatus().value_or(-1))) +
                QStringLiteral(")");
        lines.append(entry->id + QStringLiteral(" · ") + state + QStringLiteral(" · 目录：") + entry->directory + QStringLiteral("\n  命令：") +
                     firstLine(entry->command));
    }
    return lines.join(QLatin1Char('\n'));
}

// The entry comes by value, so the process outlives both waits even if the table is cleared
// meanwhile.
QCoro::Task<> BackgroundCommandManager::terminateProcess(std::shared_ptr<Entry> entry)
{
    ChildProcess& process = *entry->process;
    // Refreshes the state first, so a shell that has already ended skips SIGTERM and the grace.
    process.pollExit();
    // The whole group goes, also when the shell itself has already ended: a
    // command it started (the rest of an a && b chain, a server) dies with it.
    if (process.isRunning()) {
        process.signalGroup(SIGTERM);
        co_await process.waitExited(kTermGraceMs);
    }
    process.signalGroup(SIGKILL);
    co_await process.waitExited();
}

QCoro::Task<QString> BackgroundCommandManager::stop(QString id)
{
    const auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        throw WorkspaceError(QStringLiteral("未找到后台任务 ") + id + QStringLiteral("。"));
    // Holds the entry across the wait below, after which the iterator may no longer be valid.
    std::shared_ptr<Entry> entry = it->second;
    co_await terminateProcess(entry);
    // Takes the last output before the pipe is closed.
    drainOutput(id);
    entry->process->closeOutput();
    if (!entry->exitCode)
        entry->exitCode = entry->process->exitStatus();
    // Must come before the erase, because formatStatus finds the task through the table.
    const QString text = formatStatus(id, QStringLiteral("已停止后台任务 ") + id);
    const auto again = m_tasks.find(id);
    // An overlapping stop may have removed the entry already; comparing pointers makes sure that
    // only this very entry is erased.
    if (again != m_tasks.end() && again->second == entry)
        m_tasks.erase(again);
    co_return text;
}

void BackgroundCommandManager::stopAllNow()
{
    auto anyRunning = [this] {
        bool running = false;
        for (auto& [id, entry] : m_tasks) {
            entry->process->pollExit();
            // pollExit runs before the test, so every entry is refreshed even after one is found
            // running.
            running = running || entry->process->isRunning();
        }
        return running;
    };
    // The grace is shared by the tasks, not given to each: eight stubborn ones still cost about
    // 120 ms together. It ends early once none runs.
    auto waitWhileRunning = [&anyRunning](int stepMs) {
        QElapsedTimer waited;
        waited.start();
        while (anyRunning() && waited.elapsed() < kTermGraceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    };
    for (auto& [id, entry] : m_tasks) {
        entry->process->pollExit();
        if (entry->process->isRunning())
            entry->process->signalGroup(SIGTERM);
    }
    waitWhileRunning(5);
    // As after a stop: the whole group goes, also what an ended shell left behind.
    for (auto& [id, entry] : m_tasks)
        entry->process->signalGroup(SIGKILL);
    // Gives the killed processes a moment to be seen as ended, under the same time limit, so
    // quitting can't hang here.
    waitWhileRunning(2);
    for (auto& [id, entry] : m_tasks)
        entry->process->closeOutput();
    m_tasks.clear();
}

QCoro::Task<> BackgroundCommandManager::stopAll(std::optional<QUuid> conversation)
{
    // A snapshot, since the table may change during the waits below. Tasks started after this
    // point are left running.
    QList<std::shared_ptr<Entry>> chosen;
    for (const auto& [id, entry] : m_tasks) {
        if (!conversation || entry->conversation == *conversation)
            chosen.append(entry);
    }
    for (const auto& entry : chosen) {
        const auto it = m_tasks.find(entry->id);
        // Skips a task that another stop removed while an earlier one was being ended.
        if (it == m_tasks.end() || it->second != entry)
            continue;
        co_await terminateProcess(entry);
        entry->process->closeOutput();
        const auto again = m_tasks.find(entry->id);
        if (again != m_tasks.end() && again->second == entry)
            m_tasks.erase(again);
    }
}
