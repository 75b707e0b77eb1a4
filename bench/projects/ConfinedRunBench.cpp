// A card-less confined command as a model's run_command call runs it: through
// the app's tool dispatcher in the scoped mode, the app's own shell as a
// login shell (`-lc`), the confinement prepared, the command run through its
// layer with bubblewrap and the layer applied to the folder. Beside it, its
// floors: the same call in the full access mode (unconfined), and the same
// command in the same shell under plain bubblewrap with the same overlay (the
// system, the toolchains on PATH and the folder's overlay alone, nothing
// covered, nothing applied), the three one after the other, round by round.
// The project is generated (20,000 files) and a repository set up as husky
// and a shared settings file do (core.hooksPath, an included ../.gitconfig),
// so the apply's configuration read does what it does in such a project.
// The commands: `pwd` (the fixed cost; also after a file was written, a folder was made, a folder was removed and a
// folder was moved since the last run, and as the first run after a start, with and without the scan taken ahead), a
// no-op rebuild (its test looks at
// every file and writes nothing), a build (reads every file, writes 2,000 new
// ones and changes 200) and the same replacing 2,000 of the project's files;
// the last three are the card-less `python3 -m unittest discover -s tests`.
// The project lies on the file system of the app's state (the layer applied
// by renames), on tmpfs while the state stays on disk (the layer made on the
// project's mount, renames again), or on disk with the state on tmpfs (the
// layer's files copied). The summary closes with the configuration read's
// cost alone.
#include "ToolCallPath.h"
#include "shared/BenchRounds.h"

#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
#include "confined/KeptTree.h"
#include "platform/ChildProcess.h"
#include "platform/CommandSandbox.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/RepositoryGuards.h"
#include "projects/process/ProjectProcess.h"
#include "shell/AgentShell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

// Where the project and the app's state lie.
enum class Place { sameFileSystem = 0, projectOnTmpfs = 1, stateOnTmpfs = 2 };

const char* placeName(Place place)
{
    switch (place) {
    case Place::sameFileSystem:
        return "project and state on one file system";
    case Place::projectOnTmpfs:
        return "project on tmpfs, state on disk";
    case Place::stateOnTmpfs:
        return "project on disk, state on tmpfs (copied)";
    }
    return "";
}

// What the command does: pwd also after a file of the project was written since the last run (the kept scan brought
// up to date), after a folder was made in it (the folder scanned afresh), after a folder of kFilesPerFolder files was
// removed (dropped from the kept scan) and after one was moved (its new place scanned afresh); the last two change the
// project before the confined call alone.
// The first run after a start: no scan kept, and the folders' scan taken ahead (as when the conversation is shown in
// the scoped mode) with the time it has before the user's first message, at most kAheadMs.
enum class Work { fixed = 0, noOpRebuild = 1, build = 2, replacing = 3, fixedAfterWrite = 4, fixedAfterNewFolder = 5, firstAfterStart = 6,
                  firstAfterStartAhead = 7, fixedAfterRemovedFolder = 8, fixedAfterMovedFolder = 9 };
constexpr int kAheadMs = 1000;

const char* workName(Work work)
{
    switch (work) {
    case Work::fixed:
        return "pwd";
    case Work::noOpRebuild:
        return "no-op rebuild (looks at 20,000 files)";
    case Work::build:
        return "build (reads 20,000, writes 2,000, changes 200)";
    case Work::replacing:
        return "the same replacing 2,000 files";
    case Work::fixedAfterWrite:
        return "pwd, a file written since the last run";
    case Work::fixedAfterNewFolder:
        return "pwd, a folder made since the last run";
    case Work::firstAfterStart:
        return "pwd, the first run after a start, nothing scanned ahead";
    case Work::firstAfterStartAhead:
        return "pwd, the first run after a start, the scan taken ahead";
    case Work::fixedAfterRemovedFolder:
        return "pwd, a folder of 100 files removed since the last run";
    case Work::fixedAfterMovedFolder:
        return "pwd, a folder of 100 files moved since the last run";
    }
    return "";
}

// The test the card-less test command runs: what it does is read from bench-work.
const QByteArray kTest = R"py(import os, shutil, unittest


class Work(unittest.TestCase):
    def test_work(self):
        with open('bench-work') as f:
            work = f.read().strip()
        if work == 'noop':
            for root, dirs, files in os.walk('src'):
                for name in files:
                    os.stat(os.path.join(root, name))
            return
        n = 0
        for root, dirs, files in os.walk('src'):
            for name in files:
                with open(os.path.join(root, name)) as f:
                    n += len(f.read())
        shutil.rmtree('out', ignore_errors=True)
        for i in range(20):
            os.makedirs('out/%d' % i)
            for j in range(100):
                with open('out/%d/o%d.txt' % (i, j), 'w') as f:
                    f.write(str(n))
        for i in range(200):
            with open('src/m%d/file0.py' % i, 'a') as f:
                f.write('#\n')
        for i in range(2000 if work == 'replace' else 0):
            with open('src/m%d/file%d.py' % (i % 200, 1 + i // 200), 'w') as f:
                f.write('x = %d\n' % n)
)py";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The generated project under root, made once.
QString makeProject(const QString& root)
{
    static std::map<QString, std::unique_ptr<QTemporaryDir>> made;
    auto& dir = made[root];
    if (dir)
        return QDir(dir->path()).canonicalPath();
    dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("/confined-bench-XXXXXX"));
    const QString path = QDir(dir->path()).canonicalPath();
    QByteArray body;
    for (int line = 0; line < 20; ++line)
        body += "def f" + QByteArray::number(line) + "(x):\n    return x + " + QByteArray::number(line) + "\n";
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = path + QStringLiteral("/src/m%1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            writeFile(folder + QStringLiteral("/file%1.py").arg(i), body);
    }
    QDir().mkpath(path + QStringLiteral("/tests"));
    writeFile(path + QStringLiteral("/tests/test_work.py"), kTest);
    for (const QStringList& arguments : {QStringList{QStringLiteral("init"), QStringLiteral("-q")},
                                         QStringList{QStringLiteral("config"), QStringLiteral("core.hooksPath"), QStringLiteral(".husky")},
                                         QStringList{QStringLiteral("config"), QStringLiteral("include.path"), QStringLiteral("../.gitconfig")}}) {
        QProcess git;
        git.setWorkingDirectory(path);
        git.start(QStringLiteral("/usr/bin/git"), arguments);
        git.waitForFinished();
    }
    QDir().mkpath(path + QStringLiteral("/.husky"));
    writeFile(path + QStringLiteral("/.husky/pre-commit"), "#!/bin/sh\nexit 0\n");
    return path;
}

// The project of a place, with the app's state put where the place says.
QString project(Place place)
{
    static const QByteArray disk = qgetenv("XDG_DATA_HOME");
    static QTemporaryDir tmpfsState(QStringLiteral("/dev/shm/confined-bench-state-XXXXXX"));
    if (place == Place::stateOnTmpfs)
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmpfsState.path()));
    else if (disk.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", disk);
    return makeProject(place == Place::projectOnTmpfs ? QStringLiteral("/dev/shm") : QDir::currentPath());
}

bool fixedWork(Work work)
{
    return work == Work::fixed || work == Work::fixedAfterWrite || work == Work::fixedAfterNewFolder || work == Work::firstAfterStart ||
           work == Work::firstAfterStartAhead || work == Work::fixedAfterRemovedFolder || work == Work::fixedAfterMovedFolder;
}

int foldersRemoved = 0;

// The folders the removal rows remove, one before each confined call, made before the row's first call.
void makeFoldersToRemove(const QString& project, int count)
{
    foldersRemoved = 0;
    for (int f = 0; f < count; ++f) {
        const QString folder = project + QStringLiteral("/gone/g%1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            writeFile(folder + QStringLiteral("/file%1.py").arg(i), "x = 1\n");
    }
}

// Before a confined call: the next folder made by makeFoldersToRemove removed, or src/m0 moved to the other name.
void changeFolders(const QString& project, Work work)
{
    if (work == Work::fixedAfterRemovedFolder) {
        const QString folder = project + QStringLiteral("/gone/g%1").arg(foldersRemoved++);
        if (!QDir(folder).removeRecursively() || QFileInfo::exists(folder)) {
            std::fprintf(stderr, "cannot remove %s\n", qPrintable(folder));
            std::exit(1);
        }
    }
    if (work == Work::fixedAfterMovedFolder) {
        const QString home = project + QStringLiteral("/src/m0");
        const QString away = project + QStringLiteral("/src/m0-moved");
        const bool there = QFileInfo::exists(home);
        if (std::rename(qPrintable(there ? home : away), qPrintable(there ? away : home)) != 0) {
            std::fprintf(stderr, "cannot move %s\n", qPrintable(home));
            std::exit(1);
        }
    }
}

// After a row: what the removal and move rows changed is as it was (gone/ removed, src/m0 at its place).
void restoreFolders(const QString& project)
{
    QDir(project + QStringLiteral("/gone")).removeRecursively();
    if (QFileInfo::exists(project + QStringLiteral("/src/m0-moved")))
        std::rename(qPrintable(project + QStringLiteral("/src/m0-moved")), qPrintable(project + QStringLiteral("/src/m0")));
}

// The project of place set up for work; the command that does it.
std::pair<QString, QString> prepared(Place place, Work work)
{
    const QString folder = project(place);
    static int made = 0;
    if (work == Work::fixedAfterWrite)
        writeFile(folder + QStringLiteral("/src/m0/file0.py"), "x = " + QByteArray::number(++made) + "\n");
    if (work == Work::fixedAfterNewFolder)
        QDir().mkpath(folder + QStringLiteral("/made/%1").arg(++made));
    if (fixedWork(work))
        return {folder, QStringLiteral("pwd")};
    writeFile(folder + QStringLiteral("/bench-work"), work == Work::noOpRebuild ? "noop" : work == Work::build ? "build" : "replace");
    return {folder, QStringLiteral("python3 -m unittest discover -s tests")};
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ToolCallPath& path()
{
    static ToolCallPath calls;
    return calls;
}

std::vector<double>& aheadTimes()
{
    static std::vector<double> times;
    return times;
}

double toolCallOnce(Place place, Work work, Access mode)
{
    const auto [folder, command] = prepared(place, work);
    if (mode == Access::scoped)
        changeFolders(folder, work);
    if (mode == Access::scoped && (work == Work::firstAfterStart || work == Work::firstAfterStartAhead))
        KeptTree::forget();
    if (mode == Access::scoped && work == Work::firstAfterStartAhead) {
        const auto start = std::chrono::steady_clock::now();
        async::runBlocking(confinedcommand::warmFolders({folder}));
        // Looked at only once the scan ahead ended: a look holds the scan's lock, and a scan ahead that finds it
        // held leaves, taking it for a run's.
        while ((confinedcommand::warming() || !KeptTree::holds({folder})) && seconds(start) * 1000 < kAheadMs)
            QThread::msleep(1);
        aheadTimes().push_back(seconds(start));
    }
    const ToolCallPath::Outcome outcome = path().run(folder, command, mode);
    if (!outcome.report.startsWith(QStringLiteral("退出码 0\n")) || outcome.report.contains(QStringLiteral("已随隔离层丢弃"))) {
        std::fprintf(stderr, "%s run failed: %s\n", mode == Access::scoped ? "confined" : "unconfined", qPrintable(outcome.report));
        std::exit(1);
    }
    return outcome.seconds;
}

// The command in the app's shell under bubblewrap with the same overlay, made in the layers' place as the app makes it.
double plainBubblewrapOnce(Place place, Work work)
{
    const auto [folder, command] = prepared(place, work);
    const QString shell = AgentShell::program();
    const QString searchPath = ProjectProcess::environment(shell).value(QStringLiteral("PATH"));
    const commandsandbox::Toolchains toolchains =
        commandsandbox::toolchains(searchPath, commandsandbox::withheld(QDir::homePath(), {folder}, {}, {}));
    ChildEnvironment environment = commandsandbox::environment(currentEnvironment(), searchPath);
    for (auto it = toolchains.environment.cbegin(); it != toolchains.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    ConfinedLayer layer({folder}, QStringLiteral("bench"));
    commandsandbox::ScopedView view;
    view.overlays = layer.overlays();
    view.toolchains = toolchains.folders;
    view.cwd = folder;
    const QStringList arguments = commandsandbox::scopedArguments(view, shell, {QStringLiteral("-lc"), command});
    const auto start = std::chrono::steady_clock::now();
    const ProjectResult result =
        async::runBlocking(ProjectProcess::run(commandsandbox::executable(), arguments, folder, 600, false, environment));
    const double took = seconds(start);
    if (result.status != 0) {
        std::fprintf(stderr, "plain bubblewrap run failed: %s\n", qPrintable(result.output));
        std::exit(1);
    }
    layer.remove();
    return took;
}

// Args: the place, the work.
void BM_ConfinedToolCall(benchmark::State& state)
{
    if (!async::runBlocking(confinedcommand::available())) {
        state.SkipWithError("bubblewrap cannot create user namespaces here");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(toolCallOnce(Place(state.range(0)), Work(state.range(1)), Access::scoped));
}

void BM_UnconfinedToolCall(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(toolCallOnce(Place(state.range(0)), Work(state.range(1)), Access::full));
}

void BM_PlainBubblewrap(benchmark::State& state)
{
    if (!async::runBlocking(confinedcommand::available())) {
        state.SkipWithError("bubblewrap cannot create user namespaces here");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(plainBubblewrapOnce(Place(state.range(0)), Work(state.range(1))));
}

BENCHMARK(BM_ConfinedToolCall)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnconfinedToolCall)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainBubblewrap)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The places or works a comma-separated list in variable names (all when unset).
bool chosen(const char* variable, int value)
{
    const QByteArray list = qgetenv(variable);
    return list.isEmpty() || list.split(',').contains(QByteArray::number(value));
}

}  // namespace

using benchrounds::load;
using benchrounds::median;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!async::runBlocking(confinedcommand::available()))
        return 0;
    const int rounds = qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") : 5;
    std::printf("\n%d files, %d rounds, the shell %s -lc, load %s; each confined tool call beside its floors:\n",
                kFolders * kFilesPerFolder, rounds, qPrintable(AgentShell::program()), load().constData());
    // TAMSEL_BENCH_FIXED_ONLY=1: the `pwd` rows alone.
    const bool fixedOnly = qEnvironmentVariableIntValue("TAMSEL_BENCH_FIXED_ONLY") == 1;
    for (const Place place : {Place::sameFileSystem, Place::projectOnTmpfs, Place::stateOnTmpfs}) {
        for (const Work work : {Work::fixed, Work::fixedAfterWrite, Work::fixedAfterNewFolder, Work::fixedAfterRemovedFolder,
                                Work::fixedAfterMovedFolder, Work::firstAfterStart, Work::firstAfterStartAhead, Work::noOpRebuild, Work::build,
                                Work::replacing}) {
            if (!chosen("TAMSEL_BENCH_PLACES", int(place)) || !chosen("TAMSEL_BENCH_WORKS", int(work)))
                continue;
            if (fixedOnly && !fixedWork(work))
                continue;
            aheadTimes().clear();
            std::vector<double> confined;
            std::vector<double> plain;
            std::vector<double> unconfined;
            if (work == Work::fixedAfterRemovedFolder)
                makeFoldersToRemove(project(place), rounds + 1);
            toolCallOnce(place, work, Access::scoped);  // the project's caches made alike for all three
            for (int round = 0; round < rounds; ++round) {
                confined.push_back(toolCallOnce(place, work, Access::scoped));
                plain.push_back(plainBubblewrapOnce(place, work));
                unconfined.push_back(toolCallOnce(place, work, Access::full));
            }
            restoreFolders(project(place));
            const double c = median(confined);
            const double b = median(plain);
            const double u = median(unconfined);
            // Each round's confined call over the plain bubblewrap run beside it.
            QStringList byRound;
            double worst = 0;
            for (int round = 0; round < rounds; ++round) {
                worst = std::max(worst, confined[size_t(round)] / plain[size_t(round)]);
                byRound.append(QString::number(confined[size_t(round)] / plain[size_t(round)], 'f', 2));
            }
            std::printf("%s, %s: confined %.1f ms, plain bubblewrap with the same overlay %.1f ms (%.2fx, +%.1f ms; "
                        "by round %s, worst %.2fx), unconfined %.1f ms (%.2fx, +%.1f ms)\n",
                        placeName(place), workName(work), c * 1000, b * 1000, c / b, (c - b) * 1000, qPrintable(byRound.join(u' ')),
                        worst, u * 1000, c / u, (c - u) * 1000);
            if (!aheadTimes().empty())
                std::printf("  the scan taken ahead was kept after %.1f ms (median; the run waited at most %d ms after it began)\n",
                            median(aheadTimes()) * 1000, kAheadMs);
        }
    }
    // The configuration read each apply makes, made afresh and taken from the kept listing.
    const QString folder = project(Place::sameFileSystem);
    for (const bool kept : {false, true}) {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            if (!kept)
                gitlisting::clear();
            const auto start = std::chrono::steady_clock::now();
            async::runBlocking(repositoryguards::read(folder, {}));
            times.push_back(seconds(start));
        }
        std::printf("the apply's configuration read, %s: %.1f ms\n", kept ? "listing kept" : "listed afresh", median(times) * 1000);
    }
    std::printf("load at the end %s\n", load().constData());
    return 0;
}
