// The file items of a turn of 5,000 steps over 400 files, beside the summary
// and a plain QFileInfo pass that only resolves and de-duplicates the same paths.
#include "inspector/InspectorItems.h"
#include "trace/TurnChangedFiles.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace {

constexpr int kSteps = 5000;
constexpr int kFiles = 400;

// Builds the steps from their index alone, so apart from the random ids every run folds the same
// data. Failed steps, steps without a preview, edits, writes and both path forms are all mixed in.
QList<ChatOperation> turn()
{
    QList<ChatOperation> operations;
    operations.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        ChatOperation operation;
        operation.id = QUuid::createUuid();
        operation.state = i % 7 == 0 ? ChatOperation::State::failed : ChatOperation::State::applied;
        // Every fifth step carries no code preview, which leaves 4,000 of the 5,000 steps with a
        // file.
        if (i % 5 != 0) {
            OperationCodePreview preview;
            // Multiplying by 37 makes neighbouring steps touch different files: step 1 gives file
            // 37, step 2 file 74, step 11 gives 407 % 400 = 7. The sequence repeats after 400
            // steps, so files come back many times.
            const int file = (i * 37) % kFiles;
            preview.kind = i % 3 == 0 ? OperationCodePreview::Kind::write : OperationCodePreview::Kind::edit;
            preview.fileName = QStringLiteral("f%1.js").arg(file);
            // Step 2 gives "src/m14/../m14/f74.js", which must be joined to the project folder and
            // have its ".." folded; step 1 gives the absolute "/work/project/src/m17/f37.js".
            preview.filePath = i % 2 == 0 ? QStringLiteral("src/m%1/../m%1/f%2.js").arg(file % 20).arg(file)
                                          : QStringLiteral("/work/project/src/m%1/f%2.js").arg(file % 20).arg(file);
            preview.content = QStringLiteral("export const v = %1;\n").arg(i);
            preview.addedLines = 3;
            preview.removedLines = 1;
            preview.isFileSnapshot = i % 3 == 0;
            operation.codePreview = preview;
        }
        operations.append(operation);
    }
    return operations;
}

const QList<ChatOperation>& operations()
{
    // Built on first use and then shared by all the benchmarks here, so they measure the same
    // list. The first call of each benchmark may fall inside its timed loop, but only one of them
    // pays for the building.
    static const QList<ChatOperation> list = turn();
    return list;
}

// Relative paths are resolved against this folder; it must match the prefix used in turn() and in
// PlainFileInfoPass, or the figures would no longer describe the same files.
const std::optional<QUrl> directory = QUrl::fromLocalFile(QStringLiteral("/work/project"));

void Items(benchmark::State& state)
{
    for (auto _ : state) {
        const QList<InspectorFileItem> items = inspectoritems::items(operations(), std::nullopt, std::nullopt, directory);
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(Items)->Unit(benchmark::kMillisecond);

// The same items asked again with the last step changed, as on every frame
// of a running step: the cache folds only the steps at the end.
void CachedItemsLastStepChanged(benchmark::State& state)
{
    // A copy of its own, because the shared list is const and must stay unchanged for the other
    // benchmarks.
    QList<ChatOperation> changing = operations();
    InspectorItemsCache cache;
    int frame = 0;
    for (auto _ : state) {
        // The last step must have a code preview: index 4999 is not a multiple of 5, so it has
        // one. With kSteps at 5001 the last index would be 5000 and this would dereference an
        // empty optional. The frame number makes the content new each time.
        changing.last().codePreview->content = QStringLiteral("export const v = %1;\n").arg(++frame);
        const QList<InspectorFileItem> items = cache.items(changing, std::nullopt, std::nullopt, directory);
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(CachedItemsLastStepChanged)->Unit(benchmark::kMillisecond);

void Summary(benchmark::State& state)
{
    for (auto _ : state) {
        const QList<TurnChangedFile> files = turnchangedfiles::from(operations(), directory);
        benchmark::DoNotOptimize(files.size());
    }
}
BENCHMARK(Summary)->Unit(benchmark::kMillisecond);

// Peer: the same paths resolved and de-duplicated with QFileInfo alone.
void PlainFileInfoPass(benchmark::State& state)
{
    for (auto _ : state) {
        QSet<QString> seen;
        for (const ChatOperation& operation : operations()) {
            if (!operation.codePreview)
                continue;
            // Safe to dereference, since turn() sets a path on every preview it makes.
            const QString path = *operation.codePreview->filePath;
            // absoluteFilePath folds ".." in the text of the path without following links, so none
            // of these files has to exist.
            seen.insert(QFileInfo(path.startsWith(u'/') ? path : QStringLiteral("/work/project/") + path)
                            .absoluteFilePath());
        }
        benchmark::DoNotOptimize(seen.size());
    }
}
BENCHMARK(PlainFileInfoPass)->Unit(benchmark::kMillisecond);

}  // namespace
