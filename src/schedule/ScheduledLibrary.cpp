/*
 * Holds the jobs and skills as one in-memory archive that mirrors a file, and starts due jobs from
 * a timed loop. An edit copies the archive, changes the copy and passes it to commit, which writes
 * the file before it replaces the archive in memory, so a failed write leaves the old state in
 * use. The loop takes the same route through runDue: a job's new next run is stored before the
 * runner is called. A load failure sets a flag that makes commit refuse.
 */
#include "schedule/ScheduledLibrary.h"

#include "base/Async.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "base/OwnFile.h"
#include "base/PrivateFolders.h"
#include "schedule/ClockLock.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace {

// The callbacks are taken by value, so the coroutine's frame owns them across its suspensions. The
// QPointer turns null if the library is destroyed while the loop sleeps.
QCoro::Task<> clockLoop(QPointer<ScheduledLibrary> library, CancellationToken token,
                        ScheduledLibrary::Readiness whenReady, ScheduledLibrary::Runner run)
{
    // Like any started task, the loop begins once the caller's step is done.
    co_await async::yield();
    while (!token.isCancelled()) {
        // One step on the main thread: readiness, the write, the start.
        if (library) {
            const Timestamp now = Timestamp::fromDateTime(Clock::current().now());
            // Without a readiness callback no job is ever started.
            const bool ready = whenReady ? whenReady() : false;
            library->runDue(now, ready, run);
        }
        // The destructor cancels this token; the Cancelled that follows ends the loop quietly.
        try {
            co_await async::sleep(std::chrono::milliseconds(ScheduledLibrary::passIntervalMs), token);
        } catch (const Cancelled&) {
            co_return;
        }
    }
}

}  // namespace

ScheduledLibrary::ScheduledLibrary(QString file, ZoneSource zone, QObject* parent)
    : QObject(parent), m_file(std::move(file)), m_zone(std::move(zone))
{
    load();
}

ScheduledLibrary::~ScheduledLibrary()
{
    m_clock.cancel();
}

QTimeZone ScheduledLibrary::zone() const
{
    return m_zone ? m_zone() : QTimeZone::systemTimeZone();
}

void ScheduledLibrary::load()
{
    const ownfile::Read read = ownfile::read(m_file, maxFileBytes);
    if (read.outcome == ownfile::Read::Outcome::missing)
        return;  // the first write creates it
    if (read.refused()) {
        // Kept aside when it is a file of ours; anything else stays as it is and is never written over.
        const std::optional<QString> kept = read.outcome == ownfile::Read::Outcome::tooLarge
                                                ? ownfile::keepAside(m_file, Clock::current().now())
                                                : std::nullopt;
        // Writing stays possible only when an oversized file was kept aside; the library then goes
        // on with an empty archive.
        m_loadFailed = !kept;
        m_problem = loadFailurePrefix + ownfile::problem(QStringLiteral("文件"), m_file, read);
        if (kept)
            m_problem = *m_problem + QStringLiteral("原文件已另存为「%1」。").arg(*kept);
        return;
    }
    try {
        m_archive = ScheduledArchive::decode(read.bytes);
    } catch (const JsonDecodeError& error) {
        // The archive is still empty here, so a write would replace the undecodable file with
        // nothing; the flag makes commit throw instead.
        m_loadFailed = true;
        m_problem = loadFailurePrefix + error.message();
    }
}

void ScheduledLibrary::setProblem(std::optional<QString> problem)
{
    // A clock pass that keeps failing with the same text would otherwise emit changed() every five
    // seconds.
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit changed();
}

void ScheduledLibrary::commit(ScheduledArchive archive)
{
    if (m_loadFailed)
        throw WorkspaceError(m_problem.value_or(QStringLiteral("无法读取本地数据。")));
    const QString folder = QFileInfo(m_file).absolutePath();
    privatefolders::make(folder);
    atomicfile::write(m_file, archive.encode(), {.mode = 0600, .ownFile = true});
    // Reached only after the write succeeded. It also clears an earlier problem, such as that of a
    // failed pass.
    m_archive = std::move(archive);
    m_problem.reset();
    emit changed();
}

std::pair<QString, QString> ScheduledLibrary::validated(const QString& title, const QString& prompt)
{
    const QString name = title.trimmed();
    const QString instruction = prompt.trimmed();
    if (name.isEmpty() || instruction.isEmpty())
        throw WorkspaceError(missingFields);
    return {name, instruction};
}

void ScheduledLibrary::save(ScheduledJob job, Timestamp now)
{
    std::tie(job.title, job.prompt) = validated(job.title, job.prompt);
    ScheduledArchive next = m_archive;
    auto stored = std::find_if(next.jobs.begin(), next.jobs.end(), [&](const ScheduledJob& j) { return j.id == job.id; });
    if (stored == next.jobs.end()) {
        job.nextRun = job.next(now, zone());
        next.jobs.append(job);
    } else {
        // An edit that leaves the schedule alone must keep the pending run. With a daily 09:00 job
        // renamed at 09:00:03, before the next pass, counting again from now would give tomorrow
        // and lose today's run.
        const bool sameSchedule = stored->enabled == job.enabled && stored->weekday == job.weekday &&
                                  stored->hour == job.hour && stored->minute == job.minute;
        job.nextRun = sameSchedule ? stored->nextRun : job.next(now, zone());
        // The stored value wins over the caller's, whose copy may predate a run.
        job.lastRun = stored->lastRun;
        *stored = job;
    }
    commit(std::move(next));
}

void ScheduledLibrary::save(PromptSkill skill)
{
    std::tie(skill.title, skill.prompt) = validated(skill.title, skill.prompt);
    ScheduledArchive next = m_archive;
    auto stored = std::find_if(next.skills.begin(), next.skills.end(), [&](const PromptSkill& s) { return s.id == skill.id; });
    if (stored == next.skills.end())
        next.skills.append(skill);
    else
        *stored = skill;
    commit(std::move(next));
}

void ScheduledLibrary::removeJob(const QUuid& id)
{
    ScheduledArchive next = m_archive;
    next.jobs.removeIf([&](const ScheduledJob& job) { return job.id == id; });
    commit(std::move(next));
}

void ScheduledLibrary::removeSkill(const QUuid& id)
{
    ScheduledArchive next = m_archive;
    next.skills.removeIf([&](const PromptSkill& skill) { return skill.id == id; });
    commit(std::move(next));
}

bool ScheduledLibrary::start(Readiness whenReady, Runner run)
{
    if (m_clockStarted)
        return true;
    // On failure m_clockStarted stays false, so a later call can try again. Once held, the lock
    // lives as long as the library.
    m_lock = ClockLock::acquire(m_file + QStringLiteral(".lock"));
    if (!m_lock)
        return false;
    m_clockStarted = true;
    async::launch(clockLoop(QPointer<ScheduledLibrary>(this), m_clock, std::move(whenReady), std::move(run)));
    return true;
}

void ScheduledLibrary::runDue(Timestamp now, bool isReady, const Runner& run)
{
    if (!isReady)
        return;
    const ScheduledJob* picked = nullptr;
    // One job is picked per pass; of several due, the others wait for later passes. On equal times
    // the strict comparison keeps the first in the list.
    for (const ScheduledJob& job : m_archive.jobs)
        if (job.enabled && job.nextRun <= now && (!picked || job.nextRun < picked->nextRun))
            picked = &job;
    if (!picked)
        return;
    // picked points into m_archive, which commit replaces, so the runner needs this copy.
    const ScheduledJob job = *picked;
    ScheduledArchive next = m_archive;
    auto stored = std::find_if(next.jobs.begin(), next.jobs.end(), [&](const ScheduledJob& j) { return j.id == job.id; });
    if (stored == next.jobs.end())
        return;
    try {
        stored->lastRun = now;
        // Counting from now folds missed runs into one: a daily 09:00 job due Monday and first
        // seen Wednesday at 10:00 runs once, then is next due Thursday.
        stored->nextRun = job.next(now, zone());
        commit(std::move(next));
    } catch (...) {
        // The stored next run is unchanged, so the job is still due and the next ready pass tries
        // again.
        setProblem(async::describe(std::current_exception()));
        return;
    }
    if (run)
        run(job);
}
