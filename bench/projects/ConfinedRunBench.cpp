// A card-less confined run (scan, layer, bubblewrap, applying the layer)
// beside the same command run unconfined, its floor, on a generated project
// of 20,000 files: the command reads every file and writes 2,000 new ones
// and changes 200, as a build or a test run does; the replacing variant also
// rewrites 2,000 of the project's files. The project lies on the file system
// of the app's state (the layer applied by renames), on tmpfs while the state
// stays on disk (the layer made on the project's mount, renames again), or
// on disk with the state on tmpfs (the layer's files copied). The summary
// runs each confined run and its floor one after the other, round by round.
// The project is a repository set up as husky and a shared settings file do
// (core.hooksPath, an included ../.gitconfig), so the apply's configuration
// read does what it does in such a project; its cost alone closes the summary.
#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/RepositoryGuards.h"
#include "projects/process/ProjectProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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
        for (int i = 0; i < kFilesPerFolder; ++i) {
            QFile file(folder + QStringLiteral("/file%1.py").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(body);
        }
    }
    for (const QStringList& arguments : {QStringList{QStringLiteral("init"), QStringLiteral("-q")},
                                         QStringList{QStringLiteral("config"), QStringLiteral("core.hooksPath"), QStringLiteral(".husky")},
                                         QStringList{QStringLiteral("config"), QStringLiteral("include.path"), QStringLiteral("../.gitconfig")}}) {
        QProcess git;
        git.setWorkingDirectory(path);
        git.start(QStringLiteral("/usr/bin/git"), arguments);
        git.waitForFinished();
    }
    QDir().mkpath(path + QStringLiteral("/.husky"));
    QFile hook(path + QStringLiteral("/.husky/pre-commit"));
    hook.open(QIODevice::WriteOnly);
    hook.write("#!/bin/sh\nexit 0\n");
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

const QString kCommand = QStringLiteral(
    "python3 -c \"\n"
    "import os, shutil\n"
    "n = 0\n"
    "for root, dirs, files in os.walk('src'):\n"
    "    for name in files:\n"
    "        with open(os.path.join(root, name)) as f: n += len(f.read())\n"
    "shutil.rmtree('out', ignore_errors=True)\n"
    "for i in range(20):\n"
    "    os.makedirs('out/%d' % i)\n"
    "    for j in range(100):\n"
    "        with open('out/%d/o%d.txt' % (i, j), 'w') as f: f.write(str(n))\n"
    "for i in range(200):\n"
    "    with open('src/m%d/file0.py' % i, 'a') as f: f.write('#\\\\n')\n"
    "for i in range(2000 if os.environ.get('REPLACE') else 0):\n"
    "    with open('src/m%d/file%d.py' % (i % 200, 1 + i // 200), 'w') as f: f.write('x = %d\\\\n' % n)\n"
    "\"");

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QString command(bool replace)
{
    return (replace ? QStringLiteral("REPLACE=1 ") : QString()) + kCommand;
}

double confinedOnce(Place place, bool replace)
{
    const QString folder = project(place);
    const auto start = std::chrono::steady_clock::now();
    // As a card-less command: the confinement is prepared for each run.
    std::optional<confinedcommand::Confinement> confinement = async::runBlocking(confinedcommand::prepare({folder}));
    if (!confinement) {
        std::fprintf(stderr, "the confinement was refused\n");
        std::exit(1);
    }
    const ProjectResult result = async::runBlocking(confinedcommand::run(
        std::move(*confinement), QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command(replace)}, folder, 600, false));
    if (result.status != 0 || result.output.contains(QStringLiteral("已随隔离层丢弃")))
        std::fprintf(stderr, "confined run failed: %s\n", qPrintable(result.output));
    return seconds(start);
}

double unconfinedOnce(Place place, bool replace)
{
    const QString folder = project(place);
    const auto start = std::chrono::steady_clock::now();
    const ProjectResult result = async::runBlocking(
        ProjectProcess::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command(replace)}, folder, 600, false, std::nullopt));
    if (result.status != 0)
        std::fprintf(stderr, "unconfined run failed: %s\n", qPrintable(result.output));
    return seconds(start);
}

// Args: the place, whether files are replaced.
void BM_ConfinedRunWithLayer(benchmark::State& state)
{
    if (!async::runBlocking(confinedcommand::available())) {
        state.SkipWithError("bubblewrap cannot create user namespaces here");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(confinedOnce(Place(state.range(0)), state.range(1) != 0));
}

void BM_UnconfinedRun(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(unconfinedOnce(Place(state.range(0)), state.range(1) != 0));
}

BENCHMARK(BM_ConfinedRunWithLayer)->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnconfinedRun)->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!async::runBlocking(confinedcommand::available()))
        return 0;
    const int rounds = qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") : 5;
    std::printf("\n%d files, %d rounds, each confined run beside its floor:\n", kFolders * kFilesPerFolder, rounds);
    for (const Place place : {Place::sameFileSystem, Place::projectOnTmpfs, Place::stateOnTmpfs}) {
        for (const bool replace : {false, true}) {
            std::vector<double> confined;
            std::vector<double> floor;
            for (int round = 0; round < rounds; ++round) {
                confined.push_back(confinedOnce(place, replace));
                floor.push_back(unconfinedOnce(place, replace));
            }
            const double c = median(confined);
            const double f = median(floor);
            std::printf("%s%s: confined run with its layer applied %.1f ms, unconfined (floor) %.1f ms, ratio %.2f\n",
                        placeName(place), replace ? ", 2,000 files replaced" : "", c * 1000, f * 1000, c / f);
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
    return 0;
}
