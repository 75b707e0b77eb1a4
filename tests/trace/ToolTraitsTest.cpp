// The tool traits table: one row per name, whole text pairs, and kind
// queries that agree with each other.
#include "trace/ToolTraits.h"

#include <gtest/gtest.h>

namespace {

using tooltraits::Kind;

constexpr Kind allKinds[] = {Kind::fileChanging, Kind::readLike, Kind::interface, Kind::chrome,
                             Kind::inAppBrowser, Kind::desktop,  Kind::engineering, Kind::repair};

TEST(ToolTraitsTest, RowsAreUniqueAndTheirTextsComeInPairs)
{
    QSet<QString> seen;
    for (const tooltraits::Row& row : tooltraits::rows()) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_FALSE(row.name.isEmpty());
        EXPECT_FALSE(seen.contains(row.name));
        seen.insert(row.name);
        EXPECT_EQ(row.action.isEmpty(), row.icon.isEmpty());
        EXPECT_EQ(row.preparing.isEmpty(), row.doing.isEmpty());
        EXPECT_EQ(tooltraits::find(row.name), &row);
    }
    EXPECT_EQ(tooltraits::find(QStringLiteral("mcp__fs__read")), nullptr);
    EXPECT_EQ(tooltraits::find(QStringLiteral("Read_Text_File")), nullptr);
}

TEST(ToolTraitsTest, KindQueriesAgree)
{
    for (Kind kind : allKinds) {
        const QSet<QString>& names = tooltraits::names(kind);
        EXPECT_FALSE(names.isEmpty());
        for (const tooltraits::Row& row : tooltraits::rows())
            EXPECT_EQ(names.contains(row.name), tooltraits::is(row.name, kind)) << row.name.toStdString();
    }
    // The interface lock covers every page, Chrome and desktop tool, and the window text.
    const QSet<QString> driven = tooltraits::names(Kind::chrome) + tooltraits::names(Kind::inAppBrowser) +
                                 tooltraits::names(Kind::desktop) + QSet<QString>{QStringLiteral("read_window_text")};
    EXPECT_EQ(tooltraits::names(Kind::interface), driven);
    EXPECT_FALSE(tooltraits::is(QString(), Kind::engineering));
}

}  // namespace
