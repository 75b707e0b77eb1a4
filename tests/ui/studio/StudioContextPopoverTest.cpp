/*
 * Checks the context picker and the pill for a single context entry. The picker starts loading
 * when shown, and its candidates are read after loading() turns false; search text then narrows
 * the list, and choose() hands the entry at a filtered position to the callback.
 */
#include "ui/studio/StudioContextPill.h"
#include "ui/studio/StudioContextPopover.h"

#include "projects/ProjectFixtures.h"
#include "support/EventPump.h"

#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A row takes 34 and the frame 6, with a floor of 40 and a cap of 296. Two rows give 2 * 34 + 6 =
// 74 and eight give 278; nine would need 312 and are capped.
TEST(StudioContextPopoverTest, ListHeightsFollowTheCandidateCount)
{
    const struct {
        qsizetype count;
        int height;
    } rows[] = {{0, 40}, {1, 40}, {2, 74}, {8, 278}, {9, 296}, {200, 296}};
    for (const auto& row : rows)
        EXPECT_EQ(StudioContextPopover::listHeight(row.count), row.height) << row.count;
}

TEST(StudioContextPopoverTest, ScansTheFolderFiltersAndChooses)
{
    projecttest::Folder folder;
    folder.write(QStringLiteral("src/main.c"), "int main;\n");
    folder.write(QStringLiteral("src/util.c"), "int util;\n");
    StudioContext context;
    context.folder = QUrl::fromLocalFile(QFileInfo(folder.path()).canonicalFilePath());
    context.terminal = QStringLiteral("终端");
    QList<ComposerContextChip> chosen;
    StudioContextPopover picker(context, {QStringLiteral("source:0:src/util.c")},
                                [&](const ComposerContextChip& chip) { chosen.append(chip); },
                                SkinPalette::classic());
    picker.show();
    EXPECT_TRUE(picker.loading());
    // The scan finishes through the event loop, so events are pumped until it does.
    ASSERT_TRUE(pumpUntil([&] { return !picker.loading(); }, 20000));
    ASSERT_EQ(picker.candidates().size(), 3);
    EXPECT_EQ(picker.candidates()[0].id(), QStringLiteral("verification"));
    EXPECT_EQ(picker.list()->height(), 3 * 34 + 6);

    // Upper case on purpose: the filter must match src/main.c regardless of case.
    picker.searchField()->setText(QStringLiteral("MAIN"));
    ASSERT_EQ(picker.candidates().size(), 1);
    EXPECT_EQ(picker.list()->height(), 40);
    picker.choose(0);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], ComposerContextChip::codeAnchor({QStringLiteral("src/main.c"), std::nullopt, std::nullopt}));

    picker.searchField()->setText(QStringLiteral("nothing"));
    EXPECT_TRUE(picker.candidates().isEmpty());
    // An empty result keeps the height of one row.
    EXPECT_EQ(picker.list()->height(), 40);
    EXPECT_FALSE(picker.emptyText()->isHidden());
    EXPECT_EQ(picker.emptyText()->text(), QStringLiteral("没有匹配的上下文"));
}

// An empty callback means no remove button, and the right margin grows from 5 to 9.
TEST(StudioContextPopoverTest, APillOffersRemovalOnlyWhenAsked)
{
    int removed = 0;
    StudioContextPill removable(QStringLiteral("main.c : 第 3 行"), QStringLiteral("terminal"), [&] { ++removed; });
    ASSERT_TRUE(removable.removeButton());
    EXPECT_EQ(removable.layout()->contentsMargins().right(), 5);
    removable.removeButton()->click();
    EXPECT_EQ(removed, 1);
    StudioContextPill fixed(QStringLiteral("a.txt"), QStringLiteral("doc.text"), {});
    EXPECT_FALSE(fixed.removeButton());
    EXPECT_EQ(fixed.layout()->contentsMargins().right(), 9);
    EXPECT_EQ(fixed.height(), 25);
}

}  // namespace
