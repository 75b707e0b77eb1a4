#include "base/SingleRequest.h"

#include <gtest/gtest.h>

namespace {

// A replaced request is cancelled, and its late end neither empties the slot
// nor passes for the current request.
TEST(SingleRequest, OnlyTheCurrentRequestEndsTheSlot)
{
    SingleRequest slot;
    EXPECT_FALSE(slot.active());

    const CancellationToken first = slot.restart();
    EXPECT_TRUE(slot.active());
    EXPECT_TRUE(slot.isCurrent(first));
    EXPECT_FALSE(first.isCancelled());

    const CancellationToken second = slot.restart();
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
    EXPECT_FALSE(slot.isCurrent(first));

    EXPECT_FALSE(slot.finish(first));
    EXPECT_TRUE(slot.active());
    EXPECT_TRUE(slot.finish(second));
    EXPECT_FALSE(slot.active());
    // Ending the slot does not cancel the request that ended.
    EXPECT_FALSE(second.isCancelled());
    EXPECT_FALSE(slot.finish(second));
}

TEST(SingleRequest, CancelEndsTheRequestInFlight)
{
    SingleRequest slot;
    slot.cancel();
    EXPECT_FALSE(slot.active());

    const CancellationToken token = slot.restart();
    slot.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_FALSE(slot.active());
    EXPECT_FALSE(slot.finish(token));
}

}  // namespace
