#include "GeneratedHistory.h"
#include "StoreTestSupport.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonWriter.h"
#include "store/HistoryParallelWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace storetest;

namespace {

// The full fixture's root fields around enough conversations and runs to be
// written in chunks.
History largeFullHistory()
{
    History history = historydocument::decode(fixture(QStringLiteral("full-history.json")));
    const History generated = generatedHistory(90, 3, 60, 7);
    history.conversations += generated.conversations;
    history.runs += generated.runs;
    return history;
}

struct WriterCase {
    const char* name;
    std::function<void(History&)> shape;
    int threads;
    qsizetype chunkBytes = 0;
    friend void PrintTo(const WriterCase& row, std::ostream* out) { *out << row.name; }
};

class ChunkedWriting : public testing::TestWithParam<WriterCase> {};

// The chunks joined give exactly the bytes of one writer.
TEST_P(ChunkedWriting, GivesTheBytesOfOneWriter)
{
    History history = largeFullHistory();
    GetParam().shape(history);
    const QByteArray whole = historyjsonwriter::encode(history);
    const QByteArray chunked = historyparallelwriter::encode(history, GetParam().threads);
    EXPECT_TRUE(chunked == whole) << firstDifference(chunked, whole);
    // Handed over piece by piece, as a save writes them, they are the same bytes.
    QByteArray streamed;
    historyparallelwriter::encodeTo(
        history, [&](QByteArrayView piece) { streamed += piece; }, GetParam().threads, GetParam().chunkBytes);
    EXPECT_TRUE(streamed == whole) << firstDifference(streamed, whole);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, ChunkedWriting,
    testing::Values(
        WriterCase{"everyRootField", [](History&) {}, 4},
        WriterCase{"manyThreads", [](History&) {}, 16},
        WriterCase{"twoThreads", [](History&) {}, 2},
        // A record per chunk: far more chunks than buffers, each buffer reused many times.
        WriterCase{"buffersReused", [](History&) {}, 2, 1},
        WriterCase{"buffersReusedManyThreads", [](History&) {}, 16, 1},
        WriterCase{"fewRecordsPerChunk", [](History&) {}, 3, 8 << 10},
        WriterCase{"nothingAfterRuns", [](History& h) { h.selected.reset(); h.skinChanges.reset(); }, 4},
        WriterCase{"onlySelectedAfterRuns", [](History& h) { h.skinChanges.reset(); }, 4},
        WriterCase{"onlySkinChangesAfterRuns", [](History& h) { h.selected.reset(); }, 4},
        WriterCase{"noConversations", [](History& h) { h.conversations.clear(); }, 4},
        WriterCase{"noRuns", [](History& h) { h.runs.clear(); }, 4},
        WriterCase{"bareLists", [](History& h) { History bare; bare.conversations = h.conversations; bare.runs = h.runs; h = bare; }, 3},
        WriterCase{"smallHistory", [](History& h) { h.conversations = h.conversations.mid(0, 3); h.runs = h.runs.mid(0, 2); }, 4},
        WriterCase{"runKeyInsideARecordBeforeRuns",
                   [](History& h) {
                       GeneratedSkin skin;
                       skin.id = QUuid::createUuid();
                       skin.title = QStringLiteral("runs");
                       skin.keywords = QStringLiteral(R"("runs":[])");
                       h.generatedSkins = QList<GeneratedSkin>{skin};
                   }, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A sink that fails part way (a full disk) ends the encode with its error,
// the helpers still ahead of it stopped; a later encode is whole.
TEST(ChunkedWriting, SinkFailureStopsTheHelpers)
{
    const History history = largeFullHistory();
    for (const int failAt : {1, 5, 40}) {
        int calls = 0;
        EXPECT_THROW(historyparallelwriter::encodeTo(
                         history,
                         [&](QByteArrayView) {
                             if (++calls == failAt)
                                 throw std::runtime_error("no space");
                         },
                         4, 1),
                     std::runtime_error);
        EXPECT_EQ(calls, failAt);
    }
    QByteArray streamed;
    historyparallelwriter::encodeTo(history, [&](QByteArrayView piece) { streamed += piece; }, 4, 1);
    EXPECT_TRUE(streamed == historyjsonwriter::encode(history));
}

}  // namespace
