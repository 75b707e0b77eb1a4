// The library's one write path and its filtered list over 10,000 items: a
// commit (copy, encode, atomic write, publish) and visibleItems with a search
// text that matches about one item in ten.
#include "base/Async.h"
#include "base/AtomicFile.h"
#include "library/LibrarySpaceStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Makes an index of 12 spaces and count items from the item number alone, ids aside. One title in
// ten starts with 季度报告, the part the search benchmark looks for.
LibraryIndex generated(int count)
{
    LibraryIndex index;
    for (int s = 0; s < 12; ++s)
        index.spaces.append({QUuid::createUuid(), QStringLiteral("空间 %1").arg(s)});
    for (int i = 0; i < count; ++i) {
        LibrarySpaceItem item;
        item.id = QUuid::createUuid();
        item.title = (i % 10 == 0 ? QStringLiteral("季度报告 ") : QStringLiteral("会议记录 ")) + QString::number(i);
        item.filename = item.title + (i % 3 == 0 ? QStringLiteral(".md") : QStringLiteral(".xlsx"));
        item.created = Timestamp{700000000.0 + i};
        // The factor 7919 shares no divisor with 10,000, so each update time occurs once but out
        // of order: item 1 gets offset 7919, item 2 gets 5838. A sort by this time therefore has
        // real work to do.
        item.updated = Timestamp{700000000.0 + (i * 7919) % count};
        if (i % 4 == 0)
            item.space = index.spaces.at(i % 12).id;
        item.trashed = i % 17 == 0;
        index.items.append(item);
    }
    return index;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<LibrarySpaceStore> store;

    Fixture()
    {
        // The file is written before the store is built on the same folder, so the store starts
        // with the 10,000 items; Commit relies on that when it takes item 5000.
        atomicfile::write(dir.filePath(QStringLiteral("library.json")), generated(10000).encode());
        store = std::make_unique<LibrarySpaceStore>(dir.path());
    }
};

void Commit(benchmark::State& state)
{
    Fixture fixture;
    // A copy, so the item passed to each rename does not depend on the index that the renames
    // replace.
    const LibrarySpaceItem item = fixture.store->index().items.at(5000);
    int round = 0;
    // The counter gives a different title each round, so no rename repeats the one before.
    for (auto _ : state)
        async::runBlocking(fixture.store->rename(item, QStringLiteral("标题 %1").arg(++round)));
}
BENCHMARK(Commit)->Unit(benchmark::kMillisecond);

void VisibleItemsWithQuery(benchmark::State& state)
{
    Fixture fixture;
    // The query is set once, outside the loop, so only the listing is timed.
    fixture.store->setQuery(QStringLiteral("季度"));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store->visibleItems());
}
BENCHMARK(VisibleItemsWithQuery)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
