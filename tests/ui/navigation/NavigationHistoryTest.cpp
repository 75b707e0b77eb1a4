/*
 * Pins down the value logic behind navigation: the visit history with its current index, the
 * equality of destinations that it relies on, the parsing of filter and rail symbol names, and the
 * sizing of the main window. No widget is created; each test calls the functions directly and
 * compares results. Several history tests write visits and index themselves to reach a state
 * quickly, then call record or target, which work from those two fields. target only proposes an
 * index as an optional and leaves moving there to the caller.
 */
#include "ui/navigation/DesktopNavigationHistory.h"
#include "ui/navigation/MainWindowSize.h"
#include "ui/navigation/ModuleRailArtwork.h"
#include "ui/navigation/TaskHistoryFilter.h"

#include <gtest/gtest.h>

namespace {

// The number becomes the first field of the id, so equal numbers give equal destinations and
// different numbers give different ones.
DesktopDestination chat(int n, bool archived = false)
{
    return DesktopDestination::chat(QUuid(n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), archived);
}

auto always = [](const DesktopDestination&) { return true; };

TEST(DesktopNavigationHistory, RecordKeepsOneVisitPerChangeAndDropsTheForwardPart)
{
    DesktopNavigationHistory history;
    history.record(chat(1));
    EXPECT_EQ(history.visits.size(), 1);
    EXPECT_EQ(history.index, 0);
    history.record(chat(1));
    EXPECT_EQ(history.visits.size(), 1) << "a visit equal to the current one is not recorded again";

    history.record(chat(2));
    history.record(chat(1));
    EXPECT_EQ(history.visits.size(), 3) << "only the current visit is compared";

    history.record(chat(3));
    history.record(chat(4));
    // The list is now 1, 2, 1, 3, 4. Recording from index 2 keeps 1, 2, 1, drops 3 and 4, and
    // appends 9, which gives four visits with the index at 3.
    history.index = 2;  // two steps back from the newest of five
    history.record(chat(9));
    ASSERT_EQ(history.visits.size(), 4);
    EXPECT_EQ(history.visits.at(3), chat(9));
    EXPECT_EQ(history.index, 3);
}

TEST(DesktopNavigationHistory, HoldsAtMostOneHundredVisits)
{
    DesktopNavigationHistory history;
    // One more than the limit: the oldest visit falls out, so the list starts at 2, and the index
    // stays on the newest entry at 99 instead of running on to 100.
    for (int i = 1; i <= 101; ++i)
        history.record(chat(i));
    EXPECT_EQ(history.visits.size(), 100);
    EXPECT_EQ(history.visits.first(), chat(2));
    EXPECT_EQ(history.index, 99);
}

TEST(DesktopNavigationHistory, StepsSkipVanishedAndEqualVisits)
{
    DesktopNavigationHistory history;
    for (int i : {1, 2, 3, 1})
        history.record(chat(i));
    // 1, 2, 3, 1 with the current visit at the end.
    const auto gone = [](const DesktopDestination& d) { return !(d == chat(3)); };
    // Starting from index 3, index 2 holds the vanished visit 3, so the search goes on to index 1.
    // The next line accepts every visit and therefore stops at index 2.
    EXPECT_EQ(history.target(-1, gone), 1) << "the vanished visit 3 is skipped";
    EXPECT_EQ(history.target(-1, always), 2);
    EXPECT_EQ(history.target(1, always), std::nullopt) << "nothing after the last visit";
    EXPECT_EQ(history.target(2, always), std::nullopt);
    EXPECT_EQ(history.target(0, always), std::nullopt);

    history.index = 1;  // on visit 2, whose neighbours are 1 and 3
    // Accepts just the visit that is already current, so both directions run out of candidates.
    const auto onlyCurrentLike = [](const DesktopDestination& d) { return d == chat(2); };
    EXPECT_EQ(history.target(-1, onlyCurrentLike), std::nullopt);
    EXPECT_EQ(history.target(1, onlyCurrentLike), std::nullopt);

    DesktopNavigationHistory empty;
    // A default history has no current visit, and stepping from it must give nothing instead of
    // reading out of range.
    EXPECT_EQ(empty.target(-1, always), std::nullopt);
}

struct RecordRow {
    const char* name;
    QList<int> visits;  // chat numbers
    // May lie outside the list: -1 stands for a history without a current visit, and 5 is used
    // with two visits.
    qsizetype index;
    int recorded;
    QList<int> expectedVisits;
    qsizetype expectedIndex;
    friend void PrintTo(const RecordRow& row, std::ostream* out) { *out << row.name; }
};

class RecordFrom : public ::testing::TestWithParam<RecordRow> {};

TEST_P(RecordFrom, KeepsUpToTheCurrentVisitThenAppends)
{
    const RecordRow& row = GetParam();
    DesktopNavigationHistory history;
    for (int n : row.visits)
        history.visits.append(chat(n));
    // Both fields are set by hand, because repeated calls to record could not produce a
    // stepped-back or out-of-range index.
    history.index = row.index;
    history.record(chat(row.recorded));
    QList<DesktopDestination> expected;
    for (int n : row.expectedVisits)
        expected.append(chat(n));
    EXPECT_EQ(history.visits, expected);
    EXPECT_EQ(history.index, row.expectedIndex);
}

// Recording 2 while on 2 changes nothing, so the forward visit 3 survives. Recording 4 from index
// 0 of 1, 2, 3 leaves 1, 4. With index 5 there is no current visit to compare with, so 2 is
// appended even though the last entry is already 2.
INSTANTIATE_TEST_SUITE_P(
    DesktopNavigationHistory, RecordFrom,
    ::testing::Values(RecordRow{"empty", {}, -1, 1, {1}, 0},
                      RecordRow{"equalToCurrentKeepsTheForwardVisits", {1, 2, 3}, 1, 2, {1, 2, 3}, 1},
                      RecordRow{"steppedBackDropsTheForwardVisits", {1, 2, 3}, 0, 4, {1, 4}, 1},
                      RecordRow{"indexBeyondTheEndKeepsEverything", {1, 2}, 5, 2, {1, 2, 2}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopNavigationHistory, TheHundredthVisitDropsNothing)
{
    DesktopNavigationHistory history;
    // Exactly at the limit, as the counterpart to the test with 101 visits.
    for (int i = 1; i <= 100; ++i)
        history.record(chat(i));
    EXPECT_EQ(history.visits.size(), 100);
    EXPECT_EQ(history.visits.first(), chat(1));
    EXPECT_EQ(history.target(-1, always), 98);
    history.index = 0;
    EXPECT_EQ(history.target(-1, always), std::nullopt) << "nothing before the first visit";
    EXPECT_EQ(history.target(1, always), 1);
}

TEST(DesktopDestination, EqualityComparesCaseAndEveryPayload)
{
    EXPECT_FALSE(chat(1, false) == chat(1, true));
    EXPECT_EQ(DesktopDestination::chat(std::nullopt, false), DesktopDestination::chat(std::nullopt, false));
    // An absent chat id is a value of its own: it equals another absent id but no real one.
    EXPECT_FALSE(DesktopDestination::chat(std::nullopt, false) == chat(1));
    // Both payloads are empty, so only the kind of destination can tell these apart.
    EXPECT_FALSE(DesktopDestination::role(std::nullopt) == DesktopDestination::chat(std::nullopt, false));
    EXPECT_EQ(DesktopDestination::tasks(TaskHistoryFilter::done), DesktopDestination::tasks(TaskHistoryFilter::done));
    EXPECT_FALSE(DesktopDestination::tasks(TaskHistoryFilter::done) == DesktopDestination::tasks(TaskHistoryFilter::all));
    const QUuid space = QUuid::createUuid();
    // Same kind of section but different space ids, so the id has to take part in the comparison.
    EXPECT_FALSE(DesktopDestination::materials({LibrarySpaceSection::Kind::space, space}) ==
                 DesktopDestination::materials({LibrarySpaceSection::Kind::space, QUuid::createUuid()}));
    // Places without a payload differ by their kind alone.
    EXPECT_EQ(DesktopDestination::skins(), DesktopDestination{DesktopDestination::Skins{}});
    EXPECT_FALSE(DesktopDestination::skins() == DesktopDestination::schedules());
    EXPECT_FALSE(DesktopDestination::schedules() == DesktopDestination::review());
}

// Parsing gives nullopt for a label outside the set, for a null string and for a different letter
// case, instead of falling back to a default.
TEST(TaskHistoryFilter, OnlyTheExactLabelsNameAFilter)
{
    EXPECT_EQ(taskFilterFromRawValue(QStringLiteral("进行中")), TaskHistoryFilter::active);
    EXPECT_EQ(taskFilterFromRawValue(QStringLiteral("全部")), std::nullopt);
    EXPECT_EQ(taskFilterFromRawValue(QString()), std::nullopt);
    EXPECT_EQ(moduleRailSymbolFromRawValue(QStringLiteral("tasks")), ModuleRailSymbol::tasks);
    EXPECT_EQ(moduleRailSymbolFromRawValue(QStringLiteral("Tasks")), std::nullopt);
    EXPECT_EQ(moduleRailSymbolFromRawValue(QStringLiteral("folder")), std::nullopt);
}

struct SizeRow {
    const char* name;
    QRectF visible;
    QSize preferred;
    friend void PrintTo(const SizeRow& row, std::ostream* out) { *out << row.name; }
};

class PreferredSize : public ::testing::TestWithParam<SizeRow> {};

TEST_P(PreferredSize, FollowsTheVisibleFrame)
{
    EXPECT_EQ(MainWindowSize::preferredSize(GetParam().visible), GetParam().preferred);
}

// The preferred size is the visible size less 48, held between 660 x 490 and 1220 x 800. 1280 x
// 775 gives 1232, capped to 1220, and 727. 1000.5 gives 952.5, cut to 952. 680 x 500 gives 632 x
// 452, raised to the minimum. A 600 x 400 screen cannot hold the minimum, so its own size is used,
// and an empty one falls back to the maximum.
INSTANTIATE_TEST_SUITE_P(
    MainWindowSize, PreferredSize,
    ::testing::Values(SizeRow{"large", {0, 25, 1440, 875}, {1220, 800}}, SizeRow{"laptop", {0, 0, 1280, 775}, {1220, 727}},
                      SizeRow{"mid", {0, 0, 1000, 700}, {952, 652}}, SizeRow{"fraction", {0, 0, 1000.5, 700}, {952, 652}},
                      SizeRow{"justAboveMinimum", {0, 0, 680, 500}, {660, 490}},
                      SizeRow{"belowMinimum", {0, 0, 600, 400}, {600, 400}}, SizeRow{"empty", {0, 0, 0, 700}, {1220, 800}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowSize, ReplacesOnlyFramesTooSmallForTheScreen)
{
    const QRectF visible(0, 25, 1440, 875);
    // Exactly 1200 x 780 is still large enough here; the next two checks are each one unit short
    // in a single dimension, and either is enough for a replacement.
    EXPECT_EQ(MainWindowSize::replacingLegacyDefault({0, 0, 1200, 780}, visible), std::nullopt);
    // The new frame is centred in the visible area: x is (1440 - 1220) / 2 = 110, and y is 25 +
    // (875 - 800) / 2 = 62.5, rounded to 63.
    EXPECT_EQ(MainWindowSize::replacingLegacyDefault({0, 0, 1199, 800}, visible), QRect(110, 63, 1220, 800));
    EXPECT_EQ(MainWindowSize::replacingLegacyDefault({0, 0, 1200, 779}, visible), QRect(110, 63, 1220, 800));
    EXPECT_EQ(MainWindowSize::replacingLegacyDefault({0, 0, 2000, 1200}, visible), std::nullopt);
    EXPECT_EQ(MainWindowSize::replacingLegacyDefault({0, 0, 579, 380}, {0, 0, 600, 400}), QRect(0, 0, 600, 400));
    // A screen left of the main one has negative coordinates. The centre gives -1441 + 110.5 =
    // -1330.5, which must round to -1331.
    const auto left = MainWindowSize::replacingLegacyDefault({0, 0, 100, 100}, {-1441, 0, 1441, 900});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->x(), -1331);
    EXPECT_EQ(left->y(), 50);
    // An empty visible area yields no replacement, whereas preferredSize falls back to its largest
    // size.
    EXPECT_EQ(MainWindowSize::replacingLegacyDefault({0, 0, 10, 10}, {0, 0, 0, 900}), std::nullopt);
}

}  // namespace
