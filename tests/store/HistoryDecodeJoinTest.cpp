// Threads that join a decode under way (the load joining the start's read)
// take whole batches of it: the history is the one a decode alone gives,
// and a join with nothing under way returns at once.
#include "GeneratedHistory.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
