// Line comparison of two 5 MB files, beside `diff` and `diff --minimal` on the
// same files: code-like generated lines, and the project's own source text.
#include "trace/CodeLineComparison.h"
#include "trace/OperationCodePreview.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Pair {
    QString oldText;
    QString newText;
    QString oldPath;
    QString newPath;
};

QString sourceLine(QRandomGenerator& random, int i)
{
    static const char* const shapes[] = {"    int value_%1 = compute(%2, %3);", "    if (value_%1 > %2) {",
                                         "        return value_%1 * %3;", "    }", "", "// step %1 of %2",
                                         "    total += items[%2].weight * %3;"};
    const char* shape = shapes[random.bounded(7)];
    return QString::fromLatin1(shape)
        .replace(QStringLiteral("%1"), QString::number(i))
        .replace(QStringLiteral("%2"), QString::number(random.bounded(1000)))
        .replace(QStringLiteral("%3"), QString::number(random.bounded(1000)));
}

void writePair(const Pair& pair)
{
    for (const auto& [path, text] : {std::pair{pair.oldPath, pair.oldText}, std::pair{pair.newPath, pair.newText}}) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
}

// A copy of lines with editsPerThousand edits in a thousand lines, each an
// edited line, an inserted one (made by newLine), a removed one or a moved
// block of 30 lines.
template <typename NewLine>
QStringList scattered(const QStringList& lines, QRandomGenerator& random, int editsPerThousand, NewLine newLine)
{
    QStringList changed = lines;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        if (int(random.bounded(1000)) >= editsPerThousand)
            continue;
        switch (random.bounded(4)) {
        case 0: changed[i] += QStringLiteral(" // edited"); break;
        case 1: changed.insert(i, newLine(i)); break;
        case 2: changed.removeAt(i); break;
        default: {
            const qsizetype from = random.bounded(changed.size() - 40);
            const QStringList block = changed.mid(from, 30);
            changed.remove(from, 30);
            const qsizetype to = random.bounded(changed.size());
            for (qsizetype k = 0; k < block.size(); ++k)
                changed.insert(to + k, block[k]);
        }
        }
    }
    return changed;
}

// About 5 MB of code-like lines, and a copy with scattered edits,
// insertions, deletions and moved blocks.
Pair makePair(int editsPerThousand, const QString& folder)
{
    QRandomGenerator random(20261219);
    QStringList lines;
    qsizetype bytes = 0;
    for (int i = 0; bytes < 5 * 1024 * 1024; ++i) {
        lines.append(sourceLine(random, i));
        bytes += lines.last().size() + 1;
    }
    const QStringList changed = scattered(lines, random, editsPerThousand,
                                          [&](qsizetype i) { return sourceLine(random, int(i)); });
    Pair pair{lines.join(u'\n') + u'\n', changed.join(u'\n') + u'\n', folder + QStringLiteral("/old.txt"),
              folder + QStringLiteral("/new.txt")};
    writePair(pair);
    return pair;
}

// About 5 MB of this project's own C++ source, in a fixed order, and a copy
// with one edit in a thousand lines of the same kinds as above; inserted
// lines are real lines taken from elsewhere in the text.
Pair makeSourcePair(int editsPerThousand, const QString& folder)
{
    QStringList paths;
    QDirIterator it(QStringLiteral(TAMSEL_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    QStringList lines;
    qsizetype bytes = 0;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            lines.append(line);
            bytes += line.size() + 1;
        }
        if (bytes >= 5 * 1024 * 1024)
            break;
    }
    QRandomGenerator random(20261229);
    const QStringList changed =
        scattered(lines, random, editsPerThousand, [&](qsizetype) { return lines[random.bounded(lines.size())]; });
    Pair pair{lines.join(u'\n') + u'\n', changed.join(u'\n') + u'\n', folder + QStringLiteral("/old.txt"),
              folder + QStringLiteral("/new.txt")};
    writePair(pair);
    return pair;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A negative count picks the project's source text with that many edits in a
// thousand lines.
const Pair& pairFor(int editsPerThousand)
{
    static std::map<int, Pair> pairs;
    auto it = pairs.find(editsPerThousand);
    if (it == pairs.end()) {
        const QString sub = folder().path() + QStringLiteral("/e%1").arg(editsPerThousand);
        QDir().mkpath(sub);
        it = pairs
                 .emplace(editsPerThousand, editsPerThousand < 0 ? makeSourcePair(-editsPerThousand, sub)
                                                                 : makePair(editsPerThousand, sub))
                 .first;
    }
    return it->second;
}

void BM_CodeLineComparison(benchmark::State& state)
{
    const Pair& pair = pairFor(int(state.range(0)));
    qsizetype changed = 0;
    for (auto _ : state) {
        const auto result = CodeLineComparison::compare(OperationCodePreview::lineViews(pair.oldText),
                                                        OperationCodePreview::lineViews(pair.newText), true);
        changed = result.removedCount() + result.addedCount();
        benchmark::DoNotOptimize(changed);
    }
    state.counters["changedLines"] = double(changed);
}
BENCHMARK(BM_CodeLineComparison)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// The project's own source with one edit in a thousand lines, through the
// comparison a written file's preview makes, beside diff on the same two files
// in the same run.
void BM_SourceLineComparison(benchmark::State& state)
{
    const Pair& pair = pairFor(-int(state.range(0)));
    qsizetype changed = 0;
    for (auto _ : state) {
        const auto result = OperationCodePreview::compareLines(pair.oldText, pair.newText, true);
        changed = result.removedCount() + result.addedCount();
        benchmark::DoNotOptimize(changed);
    }
    state.counters["changedLines"] = double(changed);
}
BENCHMARK(BM_SourceLineComparison)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

QString readText(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The same from the two files on disk, as diff starts: reading and decoding
// them is part of the figure.
void BM_SourceFilesLineComparison(benchmark::State& state)
{
    const Pair& pair = pairFor(-int(state.range(0)));
    qsizetype changed = 0;
    for (auto _ : state) {
        const QString oldText = readText(pair.oldPath);
        const QString newText = readText(pair.newPath);
        const auto result = OperationCodePreview::compareLines(oldText, newText, true);
        changed = result.removedCount() + result.addedCount();
        benchmark::DoNotOptimize(changed);
    }
    state.counters["changedLines"] = double(changed);
}
BENCHMARK(BM_SourceFilesLineComparison)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same texts split into a list of line strings first, as the write path
// did before it compared views.
void BM_SourceLineListComparison(benchmark::State& state)
{
    const Pair& pair = pairFor(-int(state.range(0)));
    for (auto _ : state) {
        const auto result = CodeLineComparison::compare(OperationCodePreview::splitLines(pair.oldText),
                                                        OperationCodePreview::splitLines(pair.newText), true);
        benchmark::DoNotOptimize(result.removedCount());
    }
}
BENCHMARK(BM_SourceLineListComparison)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of BM_CodeLineComparison: splitting both texts into lines.
void BM_SplitLines(benchmark::State& state)
{
    const Pair& pair = pairFor(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(OperationCodePreview::splitLines(pair.oldText).size());
        benchmark::DoNotOptimize(OperationCodePreview::splitLines(pair.newText).size());
    }
}
BENCHMARK(BM_SplitLines)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<int> interned(const QStringList& lines, QHash<QString, int>& ids)
{
    std::vector<int> out;
    out.reserve(size_t(lines.size()));
    for (const QString& line : lines) {
        auto it = ids.find(line);
        if (it == ids.end())
            it = ids.insert(line, int(ids.size()));
        out.push_back(it.value());
    }
    return out;
}

// Each way of finding the shortest script alone, on interned lines.
void BM_Strategy(benchmark::State& state)
{
    const Pair& pair = pairFor(int(state.range(0)));
    QHash<QString, int> ids;
    const std::vector<int> a = interned(OperationCodePreview::splitLines(pair.oldText), ids);
    const std::vector<int> b = interned(OperationCodePreview::splitLines(pair.newText), ids);
    const auto strategy = CodeLineComparison::Strategy(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(CodeLineComparison::compareIds(a, b, true, strategy));
}
BENCHMARK(BM_Strategy)
    ->ArgsProduct({{1, 10, 50}, {int(CodeLineComparison::Strategy::editScript), int(CodeLineComparison::Strategy::bitParallel)}})
    ->ArgNames({"editsPerThousand", "strategy"})
    ->Unit(benchmark::kMillisecond);

void BM_LineDigestComparison(benchmark::State& state)
{
    const Pair& pair = pairFor(int(state.range(0)));
    const QList<QByteArray> oldDigests = OperationCodePreview::lineDigests(pair.oldText);
    for (auto _ : state) {
        const auto result =
            CodeLineComparison::compare(oldDigests, OperationCodePreview::lineDigests(pair.newText), true);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_LineDigestComparison)->Arg(10)->Unit(benchmark::kMillisecond);

void runDiff(benchmark::State& state, const QStringList& options, int editsPerThousand)
{
    const QString diff = QStandardPaths::findExecutable(QStringLiteral("diff"));
    if (diff.isEmpty()) {
        state.SkipWithError("diff is not installed");
        return;
    }
    const Pair& pair = pairFor(editsPerThousand);
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(diff, options + QStringList{pair.oldPath, pair.newPath});
        process.waitForFinished(-1);
    }
}

void BM_Diff(benchmark::State& state)
{
    runDiff(state, {}, int(state.range(0)));
}
BENCHMARK(BM_Diff)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SourceDiff(benchmark::State& state)
{
    runDiff(state, {}, -int(state.range(0)));
}
BENCHMARK(BM_SourceDiff)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SourceDiffMinimal(benchmark::State& state)
{
    runDiff(state, {QStringLiteral("--minimal")}, -int(state.range(0)));
}
BENCHMARK(BM_SourceDiffMinimal)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DiffMinimal(benchmark::State& state)
{
    runDiff(state, {QStringLiteral("--minimal")}, int(state.range(0)));
}
BENCHMARK(BM_DiffMinimal)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
