/*
 * Checks when a chat view scrolls itself to its end, using a clock moved by hand and no window.
 * The callback given to ChatFollowScroll just counts, so the tests compare the number of scrolls
 * asked for. They feed it content rectangles through frame(), along with message and disclosure
 * events, and advance the clock between them. Time matters throughout: scrolls closer than 80 ms
 * are merged, so tests step past that window when they need a fresh start.
 */
#include "base/Clock.h"
#include "ui/chat/ChatFollowScroll.h"

#include <gtest/gtest.h>

namespace {

// A viewport 400 points tall over content whose top moves as it scrolls.
class ChatFollowScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        follow.shown();
        frame(0, 1000);
        // Moves past the window of any scroll the first frame caused; the count is then cleared so
        // that each test starts at zero.
        clock.advance(1000);
        scrolls = 0;
    }
    void frame(double top, double height, bool running = true)
    {
        // What lies below the visible area is top + height - 400: frame(-600, 1000) gives 0, the
        // bottom, and frame(-300, 1000) gives 300.
        follow.contentFrame(QRectF(0, top, 600, height), viewport, running);
    }

    ManualClock clock;
    int scrolls = 0;
    double viewport = 400;
    // Declared after the clock and the counter, so both exist when it is built and outlive it.
    ChatFollowScroll follow{[this] { ++scrolls; }};
};

TEST_F(ChatFollowScrollTest, ABurstInsideTheWindowEndsInOneScrollAtItsEnd)
{
    follow.scrollToEnd();
    EXPECT_EQ(scrolls, 1);
    clock.advance(10);
    follow.scrollToEnd();
    follow.scrollToEnd();
    follow.scrollToEnd();
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(follow.scrollPending());
    // 10 + 69 is 79 ms after the first scroll, one short of the window; the next millisecond
    // releases the single waiting scroll.
    clock.advance(69);
    EXPECT_EQ(scrolls, 1);
    clock.advance(1);
    EXPECT_EQ(scrolls, 2) << "80 ms after the last scroll";
    EXPECT_FALSE(follow.scrollPending());
}

TEST_F(ChatFollowScrollTest, GrowthScrollsOnlyWhileRunningAndBeyondHalfAPoint)
{
    struct Row {
        const char* name;
        double growth;
        bool running;
        int scrolls;
    };
    const Row rows[] = {
        {"0.4 points", 0.4, true, 0},
        {"0.6 points", 0.6, true, 1},
        {"idle chat", 50, false, 0},
    };
    for (const Row& row : rows) {
        scrolls = 0;
        // Steps past the window, so a scroll from the row before cannot delay this one.
        clock.advance(200);
        frame(-600, 1000);
        frame(-600, 1000 + row.growth, row.running);
        EXPECT_EQ(scrolls, row.scrolls) << row.name;
    }
}

TEST_F(ChatFollowScrollTest, ScrollingUpStopsFollowingAndComingBackResumesIt)
{
    frame(-600, 1000);  // at the bottom
    ASSERT_TRUE(follow.following());
    frame(-560, 1000);  // bottom 40 points below the visible area
    EXPECT_FALSE(follow.following());
    clock.advance(200);
    // The bottom is now 140 points below the view, yet following has ended at 40, so the growth is
    // ignored.
    frame(-560, 1100);
    EXPECT_EQ(scrolls, 0) << "new text no longer moves the view";
    follow.contentEvent();
    EXPECT_EQ(scrolls, 0);
    frame(-680, 1100);  // bottom 20 below
    EXPECT_TRUE(follow.following());
}

TEST_F(ChatFollowScrollTest, ATraceSectionStopsFollowingAndItsMovementIsNotAUserScroll)
{
    follow.scrollToEnd();
    clock.advance(10);
    follow.scrollToEnd();
    ASSERT_TRUE(follow.scrollPending());
    follow.disclosureChanged();
    EXPECT_FALSE(follow.following());
    EXPECT_FALSE(follow.scrollPending()) << "the waiting scroll is cancelled";
    // This frame is exactly at the bottom and would normally resume following; it does not,
    // because it comes so soon after the section changed.
    frame(-600, 1000);  // moved by the opening, within 80 ms
    EXPECT_FALSE(follow.following());
    clock.advance(200);
    EXPECT_EQ(scrolls, 1) << "the cancelled scroll never runs";
    frame(-610, 1000);
    EXPECT_TRUE(follow.following()) << "a later user scroll near the bottom resumes following";
}

TEST_F(ChatFollowScrollTest, TheUsersOwnMessageResumesFollowing)
{
    frame(-300, 1000);
    ASSERT_FALSE(follow.following());
    follow.messagesChanged(false);
    EXPECT_FALSE(follow.following()) << "a reply does not pull the view down";
    follow.messagesChanged(true);
    EXPECT_TRUE(follow.following());
    EXPECT_EQ(scrolls, 1);
}

// A finished reply's row is laid out after its message lands, when the
// chat no longer runs: that growth is followed once, later growth is not.
TEST_F(ChatFollowScrollTest, AReplyLandingWhileFollowingIsFollowedAsItsRowGrows)
{
    struct Row {
        const char* name;
        double top;
        int scrollsAtLanding;
        int scrollsAtRow;
    };
    const Row rows[] = {
        {"at the bottom", -600, 1, 2},
        {"scrolled up", -300, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the view back to following at the bottom, since the row before leaves other state
        // behind.
        follow.shown();
        frame(-600, 1000);
        clock.advance(200);
        frame(row.top, 1000);
        scrolls = 0;
        follow.messagesChanged(false);
        EXPECT_EQ(scrolls, row.scrollsAtLanding);
        clock.advance(200);
        frame(row.top, 1800, false);
        EXPECT_EQ(scrolls, row.scrollsAtRow);
        clock.advance(200);
        // The view has caught up: -1400 + 1800 - 400 is 0. The 50 points added next cause no
        // scroll, as the one allowance after landing is spent.
        frame(row.top - 800, 1800, false);
        frame(row.top - 800, 1850, false);
        EXPECT_EQ(scrolls, row.scrollsAtRow) << "the idle chat's later growth stays where it is";
    }
}

TEST_F(ChatFollowScrollTest, AWaitingScrollSkipsWhenFollowingEndedMeanwhile)
{
    follow.scrollToEnd();
    clock.advance(10);
    follow.scrollToEnd();
    frame(-300, 1000);  // the user scrolls up while it waits
    // The waiting scroll falls due at 80 ms, finds that following has ended and is dropped, so the
    // count stays at 1.
    clock.advance(100);
    EXPECT_EQ(scrolls, 1);
    EXPECT_FALSE(follow.scrollPending());
}

}  // namespace
