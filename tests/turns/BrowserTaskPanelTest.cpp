/*
 * Checks that two overlapping runs produce one begin mark and one end mark between them. Each
 * run's body waits on its own OneShotWait, so the test decides which run ends first and can look
 * at the marks while one, both or neither is live.
 */
#include "TurnScenario.h"

#include "base/OneShotWait.h"

using namespace turntest;

namespace {

class BrowserTaskPanel : public TurnScenario {};

// The in-app browser hears of the first live run starting and of the last one ending.
TEST_F(BrowserTaskPanel, MarksTheFirstStartAndTheLastEnd)
{
    QStringList marks;
    turns->setBrowserTaskPanel([&] { marks.append(QStringLiteral("begin")); },
                               [&] { marks.append(QStringLiteral("end")); });
    OneShotWait<bool> firstDone;
    OneShotWait<bool> secondDone;
    auto waitFor = [](OneShotWait<bool> done) {
        return [done](RunContext) -> QCoro::Task<> { co_await done.wait(); };
    };
    const QUuid first = newConversation();
    const QUuid second = newConversation();
    ASSERT_TRUE(turns->startSession(first, QStringLiteral("一"), false, false, waitFor(firstDone)));
    ASSERT_TRUE(turns->startSession(second, QStringLiteral("二"), false, false, waitFor(secondDone)));
    EXPECT_EQ(marks, QStringList{QStringLiteral("begin")});
    firstDone.complete(true);
    ASSERT_TRUE(settle(first));
    // The second run is still live, so the end of the first adds no mark.
    EXPECT_EQ(marks, QStringList{QStringLiteral("begin")});
    secondDone.complete(true);
    ASSERT_TRUE(settle(second));
    EXPECT_EQ(marks, (QStringList{QStringLiteral("begin"), QStringLiteral("end")}));
}

}  // namespace
