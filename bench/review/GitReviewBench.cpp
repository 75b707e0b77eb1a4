// The review repository on a generated repository of 2,000 changed files
// (load, then every file's sections), and the parse of a 96,000-byte diff.
#include "review/GitReviewRepository.h"

#include "base/Async.h"
#include "projects/process/ProjectResult.h"
#include "shared/BenchRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using benchrepository::git;

constexpr int kFiles = 2000;

// Made on the first call and reused after that; the static folder is deleted when the process
// exits.
const QTemporaryDir& repository()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        git(dir.path(), {QStringLiteral("init"), QStringLiteral("-q")});
        for (int i = 0; i < kFiles; ++i)
            benchrepository::write(dir.path() + QStringLiteral("/f%1.txt").arg(i), "one\ntwo\nthree\n");
        git(dir.path(), {QStringLiteral("add"), QStringLiteral("-A")});
        git(dir.path(), {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        // Rewriting the middle line after the commit leaves every file modified but not staged.
        // The new text is a byte longer, 15 against 14, so git sees the change by size even when
        // the timestamps are too close to tell.
        for (int i = 0; i < kFiles; ++i)
            benchrepository::write(dir.path() + QStringLiteral("/f%1.txt").arg(i), "one\nzwei\nthree\n");
    }
    return dir;
}

// folder is taken by value, so the coroutine's frame holds its own copy across each co_await. The
// files are asked for one after another, each awaited before the next, so the time is a sum over
// all 2,000 and not that of a parallel load.
QCoro::Task<qsizetype> loadAndDiffAll(QString folder)
{
    const GitReviewRepository loaded = co_await GitReviewRepository::load(folder);
    qsizetype sections = 0;
    for (const GitChange& change : loaded.changes)
        sections += (co_await loaded.patchSections(change)).size();
    co_return sections;
}

void LoadAndPatchSections(benchmark::State& state)
{
    // Fetched before the loop, so making and committing the files is not timed.
    const QString folder = repository().path();
    for (auto _ : state) {
        const qsizetype sections = async::runBlocking(loadAndDiffAll(folder));
        benchmark::DoNotOptimize(sections);
    }
}
BENCHMARK(LoadAndPatchSections)->Unit(benchmark::kMillisecond)->Iterations(1);

void ParseLargeDiff(benchmark::State& state)
{
    ProjectResult result;
    result.output = QStringLiteral("diff --git a/a.txt b/a.txt\nindex 1111111..2222222 100644\n--- a/a.txt\n+++ b/a.txt\n");
    for (int hunk = 0; result.output.size() < 96000; ++hunk) {
        result.output += QStringLiteral("@@ -%1,4 +%1,4 @@ section\n context\n-old line of text\n+new line of text\n context\n")
                             .arg(hunk * 10 + 1);
    }
    // The two letters follow git's short status: a blank for the index and M for the working tree,
    // which fits the working side parsed below.
    const GitChange change{QStringLiteral("a.txt"), QLatin1Char(' '), QLatin1Char('M')};
    for (auto _ : state) {
        const GitPatchSection section(result, GitPatchSide::working, change);
        benchmark::DoNotOptimize(section.hunks.size());
    }
}
BENCHMARK(ParseLargeDiff)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
