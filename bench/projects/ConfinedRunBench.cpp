// A card-less confined run (scan, layer, bubblewrap, applying the layer)
// beside the same command run unconfined, its floor, on a generated project
// of 20,000 files: the command reads every file and writes 2,000 new ones
// and changes 200, as a build or a test run does.
#include "base/Async.h"
#include "projects/ConfinedCommand.h"
#include "projects/ProjectProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

const QString& project()
{
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/confined-bench-XXXXXX"));
    static QString path;
    if (path.isEmpty()) {
        path = QDir(dir.path()).canonicalPath();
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
    }
    return path;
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
    "\"");

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double confinedOnce()
{
    const auto start = std::chrono::steady_clock::now();
    // As a card-less command: the confinement is prepared for each run.
    std::optional<confinedcommand::Confinement> confinement =
        async::runBlocking(confinedcommand::prepare({project()}));
    if (!confinement) {
        std::fprintf(stderr, "the confinement was refused\n");
        std::exit(1);
    }
    const ProjectResult result = async::runBlocking(confinedcommand::run(
        std::move(*confinement), QStringLiteral("/bin/sh"), {QStringLiteral("-c"), kCommand}, project(), 600, false));
    if (result.status != 0)
        std::fprintf(stderr, "confined run failed: %s\n", qPrintable(result.output));
    return seconds(start);
}

double unconfinedOnce()
{
    const auto start = std::chrono::steady_clock::now();
    const ProjectResult result = async::runBlocking(
        ProjectProcess::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), kCommand}, project(), 600, false, std::nullopt));
    if (result.status != 0)
        std::fprintf(stderr, "unconfined run failed: %s\n", qPrintable(result.output));
    return seconds(start);
}

void BM_ConfinedRunWithLayer(benchmark::State& state)
{
    if (!async::runBlocking(confinedcommand::available())) {
        state.SkipWithError("bubblewrap cannot create user namespaces here");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(confinedOnce());
}

void BM_UnconfinedRun(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(unconfinedOnce());
}

BENCHMARK(BM_ConfinedRunWithLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnconfinedRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double median(double (*once)(), int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(once());
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    project();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!async::runBlocking(confinedcommand::available()))
        return 0;
    const double confined = median(confinedOnce, 5);
    const double floor = median(unconfinedOnce, 5);
    std::printf("\n%d files: confined run with its layer applied %.1f ms, unconfined (floor) %.1f ms, ratio %.2f\n",
                kFolders * kFilesPerFolder, confined * 1000, floor * 1000, confined / floor);
    return 0;
}
