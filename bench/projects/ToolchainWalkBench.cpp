// What the toolchains on PATH add to a card-less run's start: the look
// through the folders shown for their credentials at any depth, the first
// time (nothing kept) and later (what an earlier look read is kept while the
// folders are unchanged), over the machine's pyenv (/root/.pyenv, all its
// versions shown through its shims) and an nvm-like tree of many versions
// in the current folder, which must lie outside /tmp (one version shown,
// with a global node_modules), beside a trivial card-less run (`true`) with
// and without them on PATH (which is otherwise /usr/bin:/bin).
#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "platform/CommandSandbox.h"
#include "platform/ToolchainCredentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kVersions = 24;
constexpr int kPackages = 400;

// The nvm-like tree, made once: every version with its bin and a global node_modules of many packages.
QString nvmTree()
{
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/toolchain-bench-XXXXXX"));
    static const QString root = [] {
        const QString path = QDir(dir.path()).canonicalPath() + QStringLiteral("/.nvm/versions/node");
        for (int v = 0; v < kVersions; ++v) {
            const QString version = path + QStringLiteral("/v%1.0.0").arg(10 + v);
            QDir().mkpath(version + QStringLiteral("/bin"));
            QFile(version + QStringLiteral("/bin/node")).open(QIODevice::WriteOnly);
            for (int p = 0; p < kPackages; ++p) {
                const QString package = version + QStringLiteral("/lib/node_modules/pkg%1").arg(p);
                for (const char* sub : {"/lib", "/dist", "/test"})
                    QDir().mkpath(package + QString::fromLatin1(sub));
                for (const char* file : {"/package.json", "/README.md", "/lib/index.js", "/lib/util.js", "/dist/index.min.js",
                                         "/test/index.test.js", "/test/fixture.pem"})
                    QFile(package + QString::fromLatin1(file)).open(QIODevice::WriteOnly);
            }
        }
        // As a toolchain installed earlier: what changed in the last two seconds is read again by every look.
        QThread::msleep(2100);
        return path;
    }();
    return root;
}

QString toolchainPath()
{
    QStringList path;
    if (QFileInfo(QStringLiteral("/root/.pyenv/shims")).isDir() && qEnvironmentVariableIsEmpty("TAMSEL_BENCH_NO_PYENV"))
        path.append(QStringLiteral("/root/.pyenv/shims"));
    path.append(nvmTree() + QStringLiteral("/v%1.0.0/bin").arg(10 + kVersions - 1));
    return path.join(u':');
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double look(bool first)
{
    if (first)
        toolchaincredentials::forget();
    const commandsandbox::Withheld withheld = commandsandbox::withheld(QDir::homePath(), {}, {}, {});
    const auto start = std::chrono::steady_clock::now();
    const commandsandbox::Toolchains found = commandsandbox::toolchains(toolchainPath(), withheld);
    benchmark::DoNotOptimize(found.coveredFiles.size());
    return seconds(start);
}

// A trivial card-less run, prepared as the app prepares one, with the toolchains on PATH or not.
double trivialRun(const QString& folder, bool withToolchains)
{
    const QByteArray saved = qgetenv("PATH");
    qputenv("PATH", (withToolchains ? QFile::encodeName(toolchainPath()) + ':' : QByteArray()) + "/usr/bin:/bin");
    const auto start = std::chrono::steady_clock::now();
    std::optional<confinedcommand::Confinement> confinement = async::runBlocking(confinedcommand::prepare({folder}));
    if (confinement)
        async::runBlocking(confinedcommand::run(std::move(*confinement), QStringLiteral("/bin/true"), {}, folder, 60, false));
    const double took = seconds(start);
    qputenv("PATH", saved);
    return took;
}

void BM_FirstLook(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(look(true));
}

void BM_LaterLook(benchmark::State& state)
{
    look(false);
    for (auto _ : state)
        state.SetIterationTime(look(false));
}

BENCHMARK(BM_FirstLook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LaterLook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    nvmTree();  // made before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const commandsandbox::Toolchains found = commandsandbox::toolchains(toolchainPath(), commandsandbox::withheld(QDir::homePath(), {}, {}, {}));
    std::printf("\nshown: %s; %lld entries covered\n", qPrintable(found.folders.join(QStringLiteral(", "))),
                static_cast<long long>(found.coveredFiles.size() + found.coveredFolders.size()));
    if (!async::runBlocking(confinedcommand::available()))
        return 0;
    QTemporaryDir project(QDir::currentPath() + QStringLiteral("/toolchain-bench-project-XXXXXX"));
    const QString folder = QDir(project.path()).canonicalPath();
    const int rounds = qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") : 7;
    std::vector<double> plain;
    std::vector<double> with;
    for (int round = 0; round < rounds; ++round) {
        plain.push_back(trivialRun(folder, false));
        with.push_back(trivialRun(folder, true));
    }
    std::printf("a card-less `true`, %d rounds: %.1f ms without the toolchains on PATH, %.1f ms with them (ratio %.2f)\n", rounds,
                median(plain) * 1000, median(with) * 1000, median(with) / median(plain));
    return 0;
}
