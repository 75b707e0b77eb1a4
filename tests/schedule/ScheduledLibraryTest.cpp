/*
 * Exercises ScheduledLibrary against a real JSON file in a temporary directory: saving, refused
 * input, failed writes, the choice of the due job, and the lock around the clock. Jobs get there
 * in two ways, through save, which works out nextRun, or as bytes put on disk before the library
 * is opened. The tests hand in the current moment themselves or drive a ManualClock, so expected
 * dates can be written out. Many checks compare memory with the file, since the two must agree
 * after a success and both stay as they were after a failure.
 */
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "schedule/ScheduledLibrary.h"
#include "support/EventPump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Fixed, so that an expected time such as 9:00 names the same moment on a machine set to another
// zone.
const QTimeZone shanghai("Asia/Shanghai");

// Reads the numbers as wall time in that zone: at(2026, 1, 7, 9, 0) is 01:00 UTC on the same day.
Timestamp at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return Timestamp::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), shanghai));
}

// The fixed prefix keeps the prompt from being blank, so a blank title is refused for the title
// alone. nextRun is left unset: save works it out, but a test that goes through store must set it.
ScheduledJob job(const QString& title, qint64 hour, qint64 minute)
{
    ScheduledJob j;
    j.title = title;
    j.prompt = QStringLiteral("做") + title;
    j.hour = hour;
    j.minute = minute;
    return j;
}

// The libraries are locals of the test bodies, so they are gone before the fixture removes its
// directory.
class Library : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The subfolder does not exist at first, so the first save has to create it along with the
    // file.
    QString path() const { return dir.path() + QStringLiteral("/Halvex/automation.json"); }
    // Each call builds a separate library over the same file, which lets a test check one instance
    // against what another reads back.
    std::unique_ptr<ScheduledLibrary> open()
    {
        return std::make_unique<ScheduledLibrary>(path(), [] { return shanghai; });
    }
    // A missing file gives an empty array, so comparing with earlier bytes proves something only
    // if the file existed when they were taken.
    QByteArray bytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed ASSERT leaves this helper only, not the calling test, which goes on but counts as
    // failed.
    void write(const QByteArray& content)
    {
        QDir().mkpath(dir.path() + QStringLiteral("/Halvex"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Stores jobs exactly as given, as another writer would.
    void store(const QList<ScheduledJob>& jobs)
    {
        ScheduledArchive archive;
        archive.jobs = jobs;
        // The archive is encoded properly but skips the checks and the computation in save; this
        // is how an hour of 25 gets onto the disk.
        write(archive.encode());
    }
};

TEST_F(Library, AMissingFileIsCreatedByTheFirstSave)
{
    auto library = open();
    EXPECT_TRUE(library->archive().jobs.isEmpty());
    EXPECT_FALSE(library->problem());
    // A missing file counts as an empty archive, not as a problem, and opening alone must not
    // create it.
    EXPECT_FALSE(QFile::exists(path()));

    ScheduledJob daily = job(QStringLiteral("  日报 \n"), 9, 0);
    // It is exactly 9:00, and the next run has to lie after the moment given, so today's slot no
    // longer counts and 8 January is expected.
    library->save(daily, at(2026, 1, 7, 9, 0));
    ASSERT_EQ(library->archive().jobs.size(), 1);
    const ScheduledJob& stored = library->archive().jobs.first();
    EXPECT_EQ(stored.title, QStringLiteral("日报"));
    EXPECT_EQ(stored.nextRun, at(2026, 1, 8, 9, 0));
    EXPECT_EQ(ScheduledArchive::decode(bytes()), library->archive());
    EXPECT_EQ(open()->archive(), library->archive());
}

TEST_F(Library, AMalformedFileRefusesWritesAndKeepsItsBytes)
{
    // This parses as JSON; it is the job entry that cannot be decoded.
    const QByteArray broken = R"({"jobs":[{"id":"x"}],"skills":[]})";
    write(broken);
    auto library = open();
    ASSERT_TRUE(library->problem());
    EXPECT_TRUE(library->problem()->startsWith(QStringLiteral("无法读取本地定时任务与技能。")));
    // Longer than the prefix alone, so some detail about the cause has to follow it.
    EXPECT_GT(library->problem()->size(), ScheduledLibrary::loadFailurePrefix.size());
    EXPECT_TRUE(library->loadFailed());
    EXPECT_TRUE(library->archive().jobs.isEmpty());

    // Both kinds of save and both removals must throw the load problem. Had one gone through, it
    // would have replaced the unreadable file with a nearly empty archive.
    const std::function<void()> writes[] = {
        [&] { library->save(job(QStringLiteral("a"), 9, 0), at(2026, 1, 7, 8, 0)); },
        [&] { library->save(PromptSkill{QUuid::createUuid(), QStringLiteral("s"), QStringLiteral("p")}); },
        [&] { library->removeJob(QUuid::createUuid()); },
        [&] { library->removeSkill(QUuid::createUuid()); },
    };
    for (const auto& attempt : writes) {
        try {
            attempt();
            ADD_FAILURE() << "a write went through";
        } catch (const WorkspaceError& error) {
            EXPECT_EQ(error.message(), *library->problem());
        }
    }
    EXPECT_EQ(bytes(), broken);
}

TEST_F(Library, EmptyNamesAndBadSchedulesChangeNothing)
{
    auto library = open();
    library->save(job(QStringLiteral("a"), 9, 0), at(2026, 1, 7, 8, 0));
    // Taken after a good save, so the refusals are measured against real content.
    const QByteArray before = bytes();
    // Title and prompt are judged after trimming and share one message. Hour 24 is one past the
    // last valid hour and gets the message about the schedule.
    struct Case {
        ScheduledJob job;
        QString message;
    } cases[] = {
        {job(QStringLiteral(" \n\t"), 9, 0), QStringLiteral("请填写名称与指令。")},
        {[] { ScheduledJob j = job(QStringLiteral("b"), 9, 0); j.prompt = QStringLiteral("  "); return j; }(),
         QStringLiteral("请填写名称与指令。")},
        {job(QStringLiteral("c"), 24, 0), QStringLiteral("请选择有效的日期和时间。")},
    };
    for (const Case& c : cases) {
        try {
            library->save(c.job, at(2026, 1, 7, 8, 0));
            ADD_FAILURE() << "saved " << c.job.title.toStdString();
        } catch (const WorkspaceError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_EQ(library->archive().jobs.size(), 1);
    EXPECT_EQ(bytes(), before);
}

TEST_F(Library, NextRunIsKeptUnlessTheScheduleChanges)
{
    auto library = open();
    ScheduledJob daily = job(QStringLiteral("日报"), 9, 0);
    library->save(daily, at(2026, 1, 7, 8, 0));
    const Timestamp first = library->archive().jobs.first().nextRun;
    EXPECT_EQ(first, at(2026, 1, 7, 9, 0));

    // A new title, prompt, folder or access choice keeps the pending moment, even a passed one;
    // the caller's lastRun never replaces the stored one.
    ScheduledJob renamed = library->archive().jobs.first();
    renamed.title = QStringLiteral("晨报");
    renamed.followAccess = true;
    renamed.lastRun = at(2020, 1, 1, 0, 0);
    library->save(renamed, at(2026, 1, 9, 12, 0));
    EXPECT_EQ(library->archive().jobs.first().nextRun, first);
    EXPECT_FALSE(library->archive().jobs.first().lastRun);
    EXPECT_EQ(library->archive().jobs.first().title, QStringLiteral("晨报"));

    ScheduledJob moved = library->archive().jobs.first();
    moved.minute = 30;
    // Counted from 12:00 on 9 January: 9:30 has passed that day, so the 10th is next.
    library->save(moved, at(2026, 1, 9, 12, 0));
    EXPECT_EQ(library->archive().jobs.first().nextRun, at(2026, 1, 10, 9, 30));

    // Paused and switched back on: counted from now, no replay of what was missed.
    ScheduledJob paused = library->archive().jobs.first();
    paused.enabled = false;
    library->save(paused, at(2026, 1, 9, 12, 0));
    ScheduledJob resumed = library->archive().jobs.first();
    resumed.enabled = true;
    // At 10:00 on 1 February the 9:30 slot is gone, which makes it 2 February.
    library->save(resumed, at(2026, 2, 1, 10, 0));
    EXPECT_EQ(library->archive().jobs.first().nextRun, at(2026, 2, 2, 9, 30));
    // The copies carry the stored id, so each save replaced the job and none added a second one.
    EXPECT_EQ(library->archive().jobs.size(), 1);
}

TEST_F(Library, SkillsAndRemovalKeepTheOrder)
{
    auto library = open();
    PromptSkill a{QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("pa")};
    PromptSkill b{QUuid::createUuid(), QStringLiteral("b"), QStringLiteral("pb")};
    library->save(a);
    library->save(b);
    a.prompt = QStringLiteral(" 新的 ");
    // A known id is replaced where it stands, so a stays ahead of b.
    library->save(a);
    ASSERT_EQ(library->archive().skills.size(), 2);
    EXPECT_EQ(library->archive().skills.at(0).prompt, QStringLiteral("新的"));
    EXPECT_EQ(library->archive().skills.at(1).id, b.id);

    // Removing an unknown id still writes the file.
    const QByteArray compact = bytes();
    // The same content in another layout. The library writes the compact form, so a return to
    // those bytes shows that the removal wrote the file.
    write(QJsonDocument::fromJson(compact).toJson(QJsonDocument::Indented));
    library->removeSkill(QUuid::createUuid());
    EXPECT_EQ(bytes(), compact);
    library->removeSkill(a.id);
    ASSERT_EQ(library->archive().skills.size(), 1);
    EXPECT_EQ(library->archive().skills.first().id, b.id);
}

// The file may grow no further than limit bytes while it lives; writing past it fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // SIGXFSZ ends the process by default. When it is ignored, the write returns an error that
        // the library can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again,
        // and the destructor has to restore the old value.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler, so no write in between can meet the low
        // limit with the default action in force.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

TEST_F(Library, AFailedWriteChangesNothing)
{
    auto library = open();
    library->save(job(QStringLiteral("日报"), 9, 0), at(2026, 1, 7, 8, 0));
    const ScheduledArchive archive = library->archive();
    const QByteArray before = bytes();
    int started = 0;
    {
        // Room for the file as it is, not for a "lastRun" more.
        FileSizeLimit limit(rlim_t(before.size() + 16));
        ScheduledJob large = job(QStringLiteral("周报"), 10, 0);
        // 4096 characters are far more than the 16 spare bytes.
        large.prompt = QString(4096, QLatin1Char('x'));
        try {
            library->save(large, at(2026, 1, 7, 8, 0));
            ADD_FAILURE() << "the write went through";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EFBIG);
        }
        EXPECT_EQ(library->archive(), archive);
        // A failed save tells its caller by throwing and leaves no problem behind; a failed pass
        // records one instead.
        EXPECT_FALSE(library->problem());

        // A pass whose write fails starts nothing and says why.
        library->runDue(at(2026, 1, 7, 9, 0), true, [&](const ScheduledJob&) { ++started; });
        EXPECT_EQ(started, 0);
        ASSERT_TRUE(library->problem());
        EXPECT_FALSE(library->problem()->isEmpty());
        EXPECT_EQ(library->archive(), archive);
        EXPECT_EQ(bytes(), before);
    }
    // The job stayed due and starts once the write works.
    library->runDue(at(2026, 1, 7, 9, 0, 5), true, [&](const ScheduledJob&) { ++started; });
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(library->problem());
    EXPECT_EQ(ScheduledArchive::decode(bytes()), library->archive());
    EXPECT_EQ(library->archive().jobs.first().nextRun, at(2026, 1, 8, 9, 0));
}

TEST_F(Library, APassStartsTheEarliestDueJobOnlyWhenReady)
{
    ScheduledJob a = job(QStringLiteral("a"), 9, 0);
    ScheduledJob b = job(QStringLiteral("b"), 9, 0);
    ScheduledJob later = job(QStringLiteral("later"), 9, 30);
    ScheduledJob paused = job(QStringLiteral("paused"), 8, 0);
    a.nextRun = b.nextRun = at(2026, 1, 7, 9, 0);
    later.nextRun = at(2026, 1, 7, 9, 30);
    paused.nextRun = at(2026, 1, 1, 8, 0);
    paused.enabled = false;
    // The order is the point: paused is the oldest but must be passed over, later stands before a
    // and b but is due after them, and a and b tie, so their place in the list decides.
    store({paused, later, a, b});
    auto library = open();
    QStringList started;
    auto run = [&](const ScheduledJob& job) {
        started.append(job.title);
        EXPECT_FALSE(job.lastRun);  // handed over as it was before the mark
    };

    // Not ready for an hour: nothing changes.
    const QByteArray before = bytes();
    for (int minute = 0; minute < 60; ++minute)
        library->runDue(at(2026, 1, 7, 10, minute), false, run);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(bytes(), before);

    const Timestamp now = at(2026, 1, 7, 11, 0, 5);
    // Each pass starts one job and moves its nextRun to the next day, so the fourth pass finds
    // nothing.
    for (int pass = 0; pass < 4; ++pass)
        library->runDue(now, true, run);
    EXPECT_EQ(started, (QStringList{"a", "b", "later"}));
    // Kept in a variable so that it lives through the loop; a fresh library shows that the marks
    // reached the disk.
    const std::unique_ptr<ScheduledLibrary> reopened = open();
    for (const ScheduledJob& stored : reopened->archive().jobs) {
        if (stored.title == QStringLiteral("paused")) {
            EXPECT_FALSE(stored.lastRun);
            continue;
        }
        EXPECT_EQ(stored.lastRun, now);
        EXPECT_EQ(stored.nextRun, stored.title == QStringLiteral("later") ? at(2026, 1, 8, 9, 30) : at(2026, 1, 8, 9, 0));
    }
}

TEST_F(Library, AStoredInvalidHourBlocksTheJobsDueAfterIt)
{
    ScheduledJob broken = job(QStringLiteral("broken"), 25, 0);
    broken.nextRun = at(2026, 1, 7, 8, 0);
    ScheduledJob fine = job(QStringLiteral("fine"), 9, 0);
    fine.nextRun = at(2026, 1, 7, 9, 0);
    store({fine, broken});
    auto library = open();
    int started = 0;
    for (int pass = 0; pass < 3; ++pass) {
        // broken is due an hour before fine, so each pass picks it first, cannot work out its next
        // run and stops there.
        library->runDue(at(2026, 1, 7, 10, pass), true, [&](const ScheduledJob&) { ++started; });
        ASSERT_TRUE(library->problem());
        EXPECT_EQ(*library->problem(), QStringLiteral("请选择有效的日期和时间。"));
    }
    EXPECT_EQ(started, 0);
    EXPECT_EQ(library->archive(), open()->archive());
}

TEST_F(Library, TheClockPassesEveryFiveSecondsOnTheInjectedClock)
{
    // Two seconds past nine, so both jobs are due from the first pass. Declared before the
    // library, the clock also outlives it.
    ManualClock clock(QDateTime(QDate(2026, 1, 7), QTime(9, 0, 2), shanghai).toUTC());
    ScheduledJob a = job(QStringLiteral("a"), 9, 0);
    ScheduledJob b = job(QStringLiteral("b"), 9, 0);
    a.nextRun = b.nextRun = at(2026, 1, 7, 9, 0);
    store({a, b});
    auto library = open();
    int asked = 0;
    QStringList started;
    bool ready = false;
    auto whenReady = [&] {
        ++asked;
        return ready;
    };
    auto run = [&](const ScheduledJob& job) { started.append(job.title); };
    ASSERT_TRUE(library->start(whenReady, run));
    EXPECT_TRUE(library->start(whenReady, run));  // still one clock
    // The first pass does not wait out the five seconds. One question, not two, also shows that
    // the second start added no timer.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);

    // One millisecond short of the interval; the single one below completes it.
    clock.advance(4999);
    EXPECT_EQ(asked, 1);
    ready = true;
    clock.advance(1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(started, QStringList{"a"});
    clock.advance(5000);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(started, (QStringList{"a", "b"}));
    // a was marked at 9:00:07, one pass before the clock's present 9:00:12.
    EXPECT_EQ(library->archive().jobs.at(0).lastRun, Timestamp::fromDateTime(clock.now().addSecs(-5)));

    library.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    // Time for four more passes, none of which may reach the callbacks.
    clock.advance(20000);
    EXPECT_EQ(asked, 3);
}

TEST_F(Library, OnlyOneProcessRunsAClockOverAFile)
{
    auto library = open();
    ASSERT_TRUE(library->start([] { return false; }, [](const ScheduledJob&) {}));
    auto second = open();
    EXPECT_FALSE(second->start([] { return true; }, [](const ScheduledJob&) {}));
    EXPECT_FALSE(second->isRunning());

    // Another process sees the lock taken, and free once the clock's store is gone.
    const QString lock = path() + QStringLiteral(".lock");
    // With -n, flock gives up at once with status 1 if the lock is held; otherwise it runs true
    // and returns 0.
    EXPECT_EQ(QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("true")}), 1);
    // second is still alive here, so its refused start must not have kept hold of the lock.
    library.reset();
    EXPECT_EQ(QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("true")}), 0);
}

}  // namespace
