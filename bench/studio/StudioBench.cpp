// The project index with git status of a generated 20,000-file repository (a
// few hundred files changed), and five context chips resolved against it;
// the two shadow copies of a 1,200-file repository for dual drafts, beside
// `cp -a` of the same tree twice as the peer figure.
#include "studio/StudioContext.h"
#include "studio/StudioDualDraftShadow.h"

#include "base/Async.h"
#include "shared/BenchRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using benchrepository::git;

// File numbers run from 0 to 19,999. The chips in ResolveFiveChips name files 64 and 1, so the
// count must stay above 64.
constexpr int kFiles = 20000;

QString fileName(int i)
{
    // For example, 1234 gives /pkg1/mod4/f1234.txt: 1234 / 1000 is 1, and 1234 / 50 is 24, which
    // leaves 4 after % 20. Each mod folder thus holds 50 files. The leading slash lets the result
    // be appended to the root; a path relative to the root needs mid(1).
    return QStringLiteral("/pkg%1/mod%2/f%3.txt").arg(i / 1000).arg((i / 50) % 20).arg(i);
}

const QString& repository()
{
    // Both statics are set up on the first call and kept until exit, so every benchmark shares one
    // tree. Callers ask for it before their timed loop, which keeps the building out of the
    // figures.
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = QDir(dir.path()).canonicalPath();
        git(path, {QStringLiteral("init"), QStringLiteral("-q")});
        for (int i = 0; i < kFiles; ++i)
            benchrepository::write(path + fileName(i), "one\ntwo\nthree\n");
        git(path, {QStringLiteral("add"), QStringLiteral("-A")});
        git(path, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        // Multiples of 64 up to 19,968 make 313 changed files. File 64 is one of them and file 1
        // is not, which the two code anchors below rely on.
        for (int i = 0; i < kFiles; i += 64) {
            QFile file(path + fileName(i));
            // WriteOnly truncates, so the committed text is replaced. It grows from 14 to 15
            // bytes, so git can see the change by size alone, and it stays uncommitted for the
            // status to report.
            file.open(QIODevice::WriteOnly);
            file.write("one\nzwei\nthree\n");
        }
        return path;
    }();
    return root;
}

void ScanWithGit(benchmark::State& state)
{
    const QString folder = repository();
    for (auto _ : state) {
        const StudioProjectIndex index = async::runBlocking(StudioProjectIndex::scan(folder, true));
        benchmark::DoNotOptimize(index.entries.size());
    }
}
BENCHMARK(ScanWithGit)->Unit(benchmark::kMillisecond)->Iterations(3);

void ResolveFiveChips(benchmark::State& state)
{
    StudioContext context;
    context.folder = QUrl::fromLocalFile(repository());
    // Dereferences the optional folder, so the folder has to be set first.
    context.roots = {*context.folder};
    ChatOperation command;
    command.detail = QStringLiteral("make test");
    command.outputPreview = QString(2000, u'x');
    command.exitCode = 1;
    context.latestCommand = command;
    const QList<ComposerContextChip> chips{
        ComposerContextChip::codeAnchor({fileName(64).mid(1), 2, QStringLiteral("zwei")}),
        ComposerContextChip::codeAnchor({fileName(1).mid(1), std::nullopt, std::nullopt}),
        ComposerContextChip::gitDiff(),
        ComposerContextChip::recentVerification(),
        ComposerContextChip::draftPatch(QUuid::createUuid(), QStringLiteral("A"), QString(30000, u'p')),
    };
    for (auto _ : state) {
        const QList<StudioContext::Document> documents = async::runBlocking(context.resolve(chips));
        benchmark::DoNotOptimize(documents.size());
    }
}
BENCHMARK(ResolveFiveChips)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kShadowFiles = 1200;

const QString& shadowRepository()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = QDir(dir.path()).canonicalPath();
        git(path, {QStringLiteral("init"), QStringLiteral("-q")});
        for (int i = 0; i < kShadowFiles; ++i) {
            // Forty files go in each folder, so 1,200 files fill m0 to m29; file 85 is
            // /src/m2/f85.py.
            const QString name = path + QStringLiteral("/src/m%1/f%2.py").arg(i / 40).arg(i);
            QDir().mkpath(QFileInfo(name).path());
            QFile file(name);
            file.open(QIODevice::WriteOnly);
            // The number is put in before the text is repeated, so all 40 copies in a file carry
            // it and no two files are equal.
            file.write(QByteArray("def f():\n    return %1\n").replace("%1", QByteArray::number(i)).repeated(40));
        }
        git(path, {QStringLiteral("add"), QStringLiteral("-A")});
        git(path, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        return path;
    }();
    return root;
}

void PrepareShadows(benchmark::State& state)
{
    const QString project = shadowRepository();
    for (auto _ : state) {
        // Creating the empty target folder is kept out of the timing; a new one for each pass
        // means no copy lands on an earlier one.
        state.PauseTiming();
        QTemporaryDir parent;
        state.ResumeTiming();
        const QList<StudioDualDraft::Shadow> shadows =
            async::runBlocking(StudioDualDraft::Shadow::prepare(project, parent.path()));
        // first() needs a non-empty list, so prepare has to return at least one shadow here.
        benchmark::DoNotOptimize(shadows.first().original.size());
        state.counters["files"] = double(shadows.first().original.size());
    }
}
BENCHMARK(PrepareShadows)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the same files (the src folder, without .git) copied twice by cp -a.
void CopyTreeTwiceWithCp(benchmark::State& state)
{
    const QString project = shadowRepository();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir parent;
        state.ResumeTiming();
        for (const char* slot : {"/A", "/B"}) {
            QProcess cp;
            // The target does not exist yet, so cp makes it the copy of src itself rather than
            // putting a src folder inside it.
            cp.start(QStringLiteral("/bin/cp"),
                     {QStringLiteral("-a"), project + QStringLiteral("/src"), parent.path() + QLatin1String(slot)});
            // Waits without a time limit, so the second copy starts only after the first has
            // ended.
            cp.waitForFinished(-1);
        }
    }
}
BENCHMARK(CopyTreeTwiceWithCp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    // The application object exists before any benchmark runs and outlives them all, as they start
    // processes and block on asynchronous work.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
