// Threads that join a decode under way (the load joining the start's read)
// take whole batches of it: the history is the one a decode alone gives,
// and a join with nothing under way returns at once.
#include "GeneratedHistory.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace storetest;

namespace {

TEST(HistoryDecodeJoin, JoinedDecodesGiveTheHistoryADecodeAloneGives)
{
    EXPECT_FALSE(historyjsonreader::join(4));
    const QByteArray bytes = historydocument::encode(generatedHistory(400, 16, 300, 7));
    const History alone = historyjsonreader::decode(bytes, 1);

    int joins = 0;
    for (int attempt = 0; attempt < 20 && joins == 0; ++attempt) {
        std::atomic<bool> done{false};
        std::optional<History> joined;
        // Half the document first: the decode stays under way until the rest comes.
        historyjsonreader::ArrivingBytes arriving;
        arriving.arrived(bytes.size() / 2, false);
        std::thread decoding([&] {
            const historyjsonreader::JoinableHere joinable;
            joined = historyjsonreader::decode(bytes.constData(), arriving, 2);
            done = true;
        });
        std::atomic<int> seen{0};
        std::vector<std::thread> joiners;
        for (int most : {1, 3, 6}) {
            joiners.emplace_back([&, most] {
                while (!done) {
                    if (historyjsonreader::join(most))
                        ++seen;
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        arriving.arrived(bytes.size(), true);
        decoding.join();
        for (std::thread& joiner : joiners)
            joiner.join();
        joins += seen;
        ASSERT_TRUE(joined.has_value());
        EXPECT_TRUE(*joined == alone) << "attempt " << attempt;
        EXPECT_EQ(historydocument::encode(*joined), historydocument::encode(alone));
    }
    EXPECT_GT(joins, 0) << "no join met the decode under way";
    EXPECT_FALSE(historyjsonreader::join(4));

    // A decode on a thread that did not offer it is never joined.
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread joiner([&] {
        while (!done) {
            if (historyjsonreader::join(4))
                ++seen;
        }
    });
    const History unjoined = historyjsonreader::decode(bytes, 2);
    done = true;
    joiner.join();
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(unjoined == alone);
}

// One long conversation among small ones, first or last: whoever takes its
// batch holds it long after the rest is decoded.
QByteArray longDocument(bool longFirst)
{
    History history = generatedHistory(300, 4, 40, 4);
    const Conversation long_ = generatedHistory(1, 150000, 16, 3).conversations.first();
    history.runs.clear();
    if (longFirst)
        history.conversations.prepend(long_);
    else
        history.conversations.append(long_);
    return historydocument::encode(history);
}

struct JoinOrder {
    const char* name;
    // The joiner is there as the batches come and takes the long one, the
    // last to come; else the decode's own thread takes it, the first.
    bool joinerTakesIt;
};

void PrintTo(const JoinOrder& row, std::ostream* out)
{
    *out << row.name;
}

class DecodeJoinOrder : public testing::TestWithParam<JoinOrder> {};

// A joiner holding the long batch keeps the decode from being withdrawn
// (the decode would find that batch undone and read the whole document
// again, while the joiner still works in its pipeline); a joiner that found
// nothing left while the decode's own thread holds the long batch does
// not join that decode again.
TEST_P(DecodeJoinOrder, TheDecodeWaitsForItsJoinersWhoJoinItOnce)
{
    const JoinOrder& row = GetParam();
    const QByteArray bytes = longDocument(!row.joinerTakesIt);
    const History alone = historyjsonreader::decode(bytes, 1);

    std::atomic<bool> done{false};
    std::atomic<int> joins{0};
    std::optional<std::thread> joiner;
    const auto startJoiner = [&] {
        joiner.emplace([&] {
            while (!done) {
                if (historyjsonreader::join(1))
                    ++joins;
            }
        });
    };
    // All but the last byte: with no thread of its own but the splitting
    // one, the decode takes no batch before the end comes, and a joiner there
    // takes them all, the long one last.
    historyjsonreader::ArrivingBytes arriving;
    arriving.arrived(bytes.size() - 1, false);
    if (row.joinerTakesIt)
        startJoiner();
    std::optional<History> decoded;
    historyjsonreader::ReadReport report;
    std::thread decoding([&] {
        const historyjsonreader::JoinableHere joinable;
        decoded = historyjsonreader::decode(bytes.constData(), arriving, 1, &report);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    arriving.arrived(bytes.size(), true);
    if (!row.joinerTakesIt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        startJoiner();
    }
    decoding.join();
    joiner->join();
    ASSERT_TRUE(decoded.has_value());
    // Every element from the batches: none left undone, for the whole
    // document to be read again as a tree.
    EXPECT_FALSE(report.wholeTree);
    EXPECT_EQ(report.directRecords + report.treeRecords, alone.conversations.size());
    EXPECT_TRUE(*decoded == alone);
    EXPECT_EQ(historydocument::encode(*decoded), historydocument::encode(alone));
    EXPECT_EQ(joins, 1);
    EXPECT_FALSE(historyjsonreader::join(1));
}

INSTANTIATE_TEST_SUITE_P(Orders, DecodeJoinOrder,
                         testing::Values(JoinOrder{"joinerTakesTheLongBatch", true},
                                         JoinOrder{"decodeHoldsTheLongBatch", false}),
                         [](const testing::TestParamInfo<JoinOrder>& info) { return std::string(info.param.name); });

}  // namespace
