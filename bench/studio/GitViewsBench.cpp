// The app's git views over a repository of 20,000 files and 500 commits with
// 16 changed (the "Git 未提交改动" chip's status and 16 diffs, the files tab,
// the review's load), each beside the same git commands run plain (the app's
// safe options, no confinement, no listing), interleaved round by round. Where
// bubblewrap works the views run confined, as the app runs them. The
// repository is generated once and kept beside the program in the build tree
// (TAMSEL_BENCH_GIT_FILES and TAMSEL_BENCH_GIT_COMMITS give another size).
#include "review/GitReviewRepository.h"
#include "studio/PreparedGitDiff.h"
#include "studio/StudioContext.h"
#include "studio/StudioProjectIndex.h"

#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "platform/GitCommand.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/GitSessions.h"
#include "projects/process/ProjectProcess.h"
#include "shared/BenchRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

constexpr int kChanged = 16;
constexpr int kRounds = 15;

QString fileName(int i)
{
    return QStringLiteral("src/m%1/d%2/f%3.txt").arg(i % 20).arg(i / 20 % 10).arg(i);
}

int sized(const char* variable, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok && value > 0 ? value : fallback;
}

const QByteArray kText = QByteArray("line one\nline two\nline three\n").repeated(10);

// The generated repository: every file committed, then each commit rewriting a few of them.
void generate(const QString& root, int files, int commits)
{
    benchrepository::git(root, {QStringLiteral("init"), QStringLiteral("-q")});
    for (int i = 0; i < files; ++i)
        benchrepository::write(root + u'/' + fileName(i), kText);
    benchrepository::git(root, {QStringLiteral("add"), QStringLiteral("-A")});
    benchrepository::git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    for (int c = 1; c < commits; ++c) {
        for (int k = 0; k < 8; ++k) {
            const int i = (c * 37 + k * 2503) % files;
            benchrepository::write(root + u'/' + fileName(i), kText + QByteArray::number(c) + '\n');
        }
        benchrepository::git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-a"),
                                    QStringLiteral("-m"), QStringLiteral("c%1").arg(c)});
    }
}

const QString& repository()
{
    static QString root;
    if (root.isEmpty()) {
        const int files = sized("TAMSEL_BENCH_GIT_FILES", 20000);
        const int commits = sized("TAMSEL_BENCH_GIT_COMMITS", 500);
        root = QCoreApplication::applicationDirPath() + QStringLiteral("/git-views-repository-%1-%2").arg(files).arg(commits);
        const QString made = root + QStringLiteral("/.git/bench-made");
        if (!QFileInfo::exists(made)) {
            QDir(root).removeRecursively();
            QDir().mkpath(root);
            generate(root, files, commits);
            benchrepository::write(made, "made\n");
        }
        root = QFileInfo(root).canonicalFilePath();
        // The same 16 changed in every run, whatever the last run left.
        benchrepository::git(root, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--"), QStringLiteral(".")});
        for (int i = 0; i < kChanged; ++i)
            benchrepository::write(root + u'/' + fileName(i * 7), QByteArray("line one\nline 2\nline three\n").repeated(10));
        // As a user's repository is: its configuration not written a moment ago.
        QThread::msleep(1200);
    }
    return root;
}

// One plain git command as the app words it.
QCoro::Task<> plain(QString root, QStringList subcommand)
{
    co_await ProjectProcess::runApart(gitcommand::executable(), gitcommand::arguments(subcommand), root, 60);
}

QStringList changedPaths()
{
    QStringList out;
    for (int i = 0; i < kChanged; ++i)
        out << fileName(i * 7);
    return out;
}

const QStringList kStatus{QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                          QStringLiteral("--untracked-files=all"), QStringLiteral("--no-renames"), QStringLiteral("--"),
                          QStringLiteral(".")};

QCoro::Task<> plainLoad(QString root)
{
    co_await plain(root, {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")});
    co_await plain(root, kStatus);
}

QCoro::Task<> plainChip(QString root)
{
    co_await plainLoad(root);
    for (const QString& path : changedPaths())
        co_await plain(root, GitReviewRepository::diffOptions() + QStringList{QStringLiteral("--"), path});
}

QCoro::Task<> plainFilesTab(QString root)
{
    co_await StudioProjectIndex::scan(root, false);
    co_await plain(root, {QStringLiteral("rev-parse"), QStringLiteral("--show-prefix")});
    co_await plain(root, kStatus);
}

QCoro::Task<> chip(QString root)
{
    co_await StudioContext::gitDiffNow(root, CancellationToken::none());
}

QCoro::Task<> filesTab(QString root)
{
    co_await StudioProjectIndex::scan(root, true);
}

QCoro::Task<> review(QString root)
{
    co_await GitReviewRepository::load(root);
}

double ms(const std::function<QCoro::Task<>()>& work)
{
    QElapsedTimer timer;
    timer.start();
    async::runBlocking(work());
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Rounds after a real pause: 15 s, and a minute, as a user comes back to a view.
constexpr int kPausedRounds = 6;
constexpr int kLongPausedRounds = 4;

// view beside floor, round by round. Arg 0 keeps what the last view left (the listing, the confinement);
// 1 drops both before each view (a first refresh); 2 drops the confinement only (a fresh one started);
// 3 and 4 wait 15 s and 60 s before each round with the event loop running, as a user does between two
// refreshes. After a pause the two take turns at going first, as the first process after a pause meets a
// colder machine (ratioViewFirst and ratioPlainFirst are the two halves).
void compare(benchmark::State& state, QCoro::Task<> (*view)(QString), QCoro::Task<> (*floor)(QString))
{
    const QString root = repository();
    const int64_t kept = state.range(0);
    const int pauseMs = kept == 3 ? 15000 : kept == 4 ? 60000 : 0;
    const int rounds = kept == 3 ? kPausedRounds : kept == 4 ? kLongPausedRounds : kRounds;
    state.counters["confined"] = async::runBlocking(confinedcommand::available()) ? 1 : 0;
    // A refresh after a pause follows an earlier one.
    if (pauseMs > 0)
        ms([&] { return view(root); });
    for (auto _ : state) {
        std::vector<double> app, bare, viewFirst, plainFirst;
        double worst = 0;
        int freshStarts = 0;
        for (int round = 0; round < rounds; ++round) {
            if (kept == 1)
                gitlisting::clear();
            if (kept == 1 || kept == 2)
                gitsessions::clear();
            if (pauseMs > 0)
                spin(pauseMs);
            const bool plainGoesFirst = pauseMs > 0 && round % 2 == 1;
            // Nothing kept for the view to take up: it starts a confinement.
            freshStarts += gitsessions::kept() == 0 ? 1 : 0;
            if (plainGoesFirst)
                bare.push_back(ms([&] { return floor(root); }));
            app.push_back(ms([&] { return view(root); }));
            if (!plainGoesFirst)
                bare.push_back(ms([&] { return floor(root); }));
            (plainGoesFirst ? plainFirst : viewFirst).push_back(app.back() / bare.back());
            worst = std::max(worst, app.back() / bare.back());
        }
        state.counters["appMs"] = median(app);
        state.counters["plainGitMs"] = median(bare);
        state.counters["extraMs"] = median(app) - median(bare);
        state.counters["ratio"] = median(app) / median(bare);
        state.counters["worstRoundRatio"] = worst;
        state.counters["freshStarts"] = freshStarts;
        if (!plainFirst.empty()) {
            state.counters["ratioViewFirst"] = median(viewFirst);
            state.counters["ratioPlainFirst"] = median(plainFirst);
        }
    }
}

void BM_ChipVsPlainGit(benchmark::State& state)
{
    compare(state, chip, plainChip);
}
void BM_FilesTabVsPlainGit(benchmark::State& state)
{
    compare(state, filesTab, plainFilesTab);
}
void BM_ReviewLoadVsPlainGit(benchmark::State& state)
{
    compare(state, review, plainLoad);
}
// A send's context with the chip beside the same send without it, the chip attached (and its text made ahead)
// a while before: the time the user takes to type. Arg 0 keeps what the last send left; 1 is the first send after
// a start (the listing, the confinement and what was made ahead dropped, then the chip attached); 2 a send after a
// pause (the confinement ended); 3 a first send right as the chip is attached; 4 a send after one of the changed
// files was written again while the user typed; 5 a send right after that write (the text made at the send).
void BM_SendWithChipVsWithout(benchmark::State& state)
{
    const QString root = repository();
    const int64_t kind = state.range(0);
    const QString edited = root + u'/' + fileName(0);
    StudioContext context;
    context.folder = QUrl::fromLocalFile(root);
    context.roots = {*context.folder};
    const QList<ComposerContextChip> withChip{ComposerContextChip::gitDiff()};
    std::vector<double> chipSends, plainSends;
    const qint64 takenBefore = preparedgitdiff::taken();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            if (kind == 1 || kind == 3) {
                gitlisting::clear();
                preparedgitdiff::clear();
            }
            if (kind != 0)
                gitsessions::clear();
            context.prepareGitDiff();
            // Typing: the text is made meanwhile.
            if (kind != 3)
                spin(1500);
            if (kind >= 4) {
                benchrepository::write(edited, QByteArray("line one\nline 2\nline three\n").repeated(10) +
                                                   QByteArray::number(round) + '\n');
                if (kind == 4)
                    spin(1500);
            }
            chipSends.push_back(ms([&]() -> QCoro::Task<> { co_await context.resolve(withChip); }));
            plainSends.push_back(ms([&]() -> QCoro::Task<> { co_await context.resolve({}); }));
        }
    }
    state.counters["withChipMs"] = median(chipSends);
    state.counters["withoutMs"] = median(plainSends);
    state.counters["extraMs"] = median(chipSends) - median(plainSends);
    state.counters["worstExtraMs"] = *std::max_element(chipSends.begin(), chipSends.end()) - median(plainSends);
    state.counters["madeAhead"] = double(preparedgitdiff::taken() - takenBefore) / kRounds;
}

BENCHMARK(BM_SendWithChipVsWithout)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChipVsPlainGit)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FilesTabVsPlainGit)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReviewLoadVsPlainGit)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
