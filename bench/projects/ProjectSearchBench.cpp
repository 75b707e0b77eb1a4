// search_project_text's scanner against grep -rn and rg (when installed) in the same run, on a
// generated tree of 20,000 text files; prints the time ratio of each.
#include "projects/ProjectSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// Times the same literal search done three ways over one temporary tree shared by the whole
// process: in-process through ProjectSearch::scan, and as grep and rg child processes. Each
// benchmark passes its own wall-clock seconds to the library as manual time, so setup inside an
// iteration stays out of the figures. After the registered benchmarks, main times the whole-tree
// searches again and prints ratios of medians.
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

// Built on the first call and reused afterwards; the static QTemporaryDir deletes the tree at
// exit.
const QTemporaryDir& tree()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        QByteArray body;
        for (int line = 0; line < 40; ++line)
            body += "    let value" + QByteArray::number(line) + " = compute(input, " + QByteArray::number(line) + ");\n";
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = dir.path() + QStringLiteral("/src/m%1").arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                QFile file(folder + QStringLiteral("/file%1.swift").arg(i));
                file.open(QIODevice::WriteOnly);
                file.write(body);
                // Files are numbered 0 to 19,999 across folders, and multiples of 997 get the
                // needle: 0, 997 (src/m9/file97.swift) and so on up to 19,940, which makes 21
                // files.
                if ((f * kFilesPerFolder + i) % 997 == 0)
                    file.write("// rareNeedleToken here\n");
            }
        }
    }
    return dir;
}

double scanOnce(const ProjectSearch::Limits& limits)
{
    // 60 results is above the 21 matches in the tree, so this cap does not end the scan early.
    const ProjectSearch::Options options = ProjectSearch::Options::fromArguments(
        QJsonObject{{QStringLiteral("query"), QStringLiteral("rareNeedleToken")}, {QStringLiteral("max_results"), 60}});
    std::vector<ProjectSearch::OpenedRoot> roots;
    // The root is opened afresh for each run, before the clock starts.
    roots.push_back({ProjectSearch::openDirectory(tree().path(), {}), tree().path()});
    std::atomic<bool> cancelled{false};
    const auto start = std::chrono::steady_clock::now();
    const std::optional<QString> report = ProjectSearch::scan(options, roots, 1, QString(), {}, cancelled, limits);
    // Keeps the compiler from dropping the otherwise unused report.
    benchmark::DoNotOptimize(report);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time includes starting the process, which the in-process scan does not have to pay.
double runOnce(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Output goes to the null device, so no time is spent passing matches back through a pipe.
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    process.start(program, arguments);
    // -1 waits without a limit; the default would give up after 30 seconds.
    process.waitForFinished(-1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ProjectSearch::Limits wholeTree()
{
    ProjectSearch::Limits limits;
    limits.entries = 1'000'000;  // the tool stops at 16,000 entries; this walks all 20,000 files
    limits.seconds = 600;
    return limits;
}

void BM_SearchProjectText(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(scanOnce(wholeTree()));
}

// Default limits can end the scan before the whole tree is walked, so main's ratios use
// wholeTree() instead.
void BM_SearchProjectTextToolLimits(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(scanOnce(ProjectSearch::Limits{}));
}

void BM_GrepRn(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(runOnce(QStringLiteral("grep"), {QStringLiteral("-rn"), QStringLiteral("rareNeedleToken"), tree().path()}));
}

void BM_Ripgrep(benchmark::State& state)
{
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (rg.isEmpty()) {
        state.SkipWithError("rg is not installed");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(runOnce(rg, {QStringLiteral("-n"), QStringLiteral("rareNeedleToken"), tree().path()}));
}

BENCHMARK(BM_SearchProjectText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchProjectTextToolLimits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GrepRn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ripgrep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Takes a plain function pointer, so only lambdas without captures fit. With 5 runs the result is
// the sorted element at index 2; an even count gives the upper of the middle two. runs must be at
// least 1, since at() throws on an empty list.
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
    // Generates the files up front, before the first benchmark runs.
    tree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // These runs happen whatever benchmark filter was given on the command line.
    const double scan = median([] { return scanOnce(wholeTree()); }, 5);
    const double grep = median([] {
        return runOnce(QStringLiteral("grep"), {QStringLiteral("-rn"), QStringLiteral("rareNeedleToken"), tree().path()});
    }, 5);
    // The ratio is scan time over grep time, so below 1 the scanner is faster: 50 ms against 100
    // ms prints 0.50.
    std::printf("\n%d files: search_project_text %.1f ms, grep -rn %.1f ms, ratio %.2f\n", kFolders * kFilesPerFolder,
                scan * 1000, grep * 1000, scan / grep);
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (!rg.isEmpty()) {
        // Static so that the lambda below can use it without a capture, as median requires.
        static QString rgPath;
        rgPath = rg;
        const double rgTime = median([] {
            return runOnce(rgPath, {QStringLiteral("-n"), QStringLiteral("rareNeedleToken"), tree().path()});
        }, 5);
        std::printf("rg %.1f ms, ratio %.2f\n", rgTime * 1000, scan / rgTime);
    } else {
        std::printf("rg not installed: no rg ratio\n");
    }
    return 0;
}
