/*
 * Decodes the full fixture once and follows its skin data from the stored records to what a turn
 * is given. The generated skins and their per-skin changes are checked first. A reply's sticker
 * focus then goes through runrecords::turnMessage twice, before and after the test edits it.
 */
#include "StoreTestSupport.h"
#include "skins/ThemedSkin.h"
#include "store/HistoryDocument.h"
#include "store/RunRecords.h"

#include <gtest/gtest.h>

using storetest::fixture;

namespace {

// The skin records of the full fixture come back typed, and the one
// character sticker names itself in the continuity note's focus.
TEST(SkinHistory, RecordsReadTypedAndTheFocusNamesTheCharacterSticker)
{
    const History history = historydocument::decode(fixture(QStringLiteral("full-history.json")));
    ASSERT_TRUE(history.generatedSkins);
    ASSERT_EQ(history.generatedSkins->size(), 2);
    const GeneratedSkin& sea = history.generatedSkins->at(0);
    EXPECT_EQ(sea.motif, SkinMotif::ocean);
    EXPECT_EQ(sea.emblem, QStringLiteral("🌊"));
    EXPECT_EQ(sea.stickers, (QStringList{QStringLiteral("🐚"), QStringLiteral("⛵")}));
    const GeneratedSkin& bare = history.generatedSkins->at(1);
    EXPECT_EQ(bare.motif, SkinMotif::themed);
    // The second skin has no emblem at all, yet its sticker list is present and empty, so a
    // missing value and an empty list must stay distinct through decoding.
    EXPECT_FALSE(bare.emblem);
    ASSERT_TRUE(bare.stickers);
    EXPECT_TRUE(bare.stickers->isEmpty());

    ASSERT_TRUE(history.skinChanges);
    const SkinChanges changes = history.skinChanges->value(sea.skinID());
    EXPECT_EQ(changes.composer, themedskin::stickerID);
    EXPECT_EQ(changes.composerOffset, (StickerOffset{-44, 24}));
    // value() gives a default entry for an absent key, so a skin without changes compares equal to
    // SkinChanges{}.
    EXPECT_EQ(history.skinChanges->value(QStringLiteral("sage")), SkinChanges{});

    // A copy, because history is const and the focus is rewritten below.
    Message reply = history.conversations.at(0).messages.at(1);
    ASSERT_TRUE(reply.stickerFocus());
    ASSERT_TRUE(reply.pendingStickerEdit());
    EXPECT_EQ(reply.pendingStickerEdit()->adjustment, StickerAdjustment::move(StickerDirection::up, 8));
    TurnMessage turn = runrecords::turnMessage(reply);
    ASSERT_TRUE(turn.stickerFocus);
    EXPECT_EQ(turn.stickerFocus->slot, TurnStickerFocus::Slot::composer);
    EXPECT_TRUE(turn.stickerFocus->ownLabel.isEmpty()) << "an emoji is a plain sticker";
    reply.extras().stickerFocus->name = themedskin::stickerID;
    reply.extras().stickerFocus->slot = SkinSlot::sidebar;
    turn = runrecords::turnMessage(reply);
    EXPECT_EQ(turn.stickerFocus->slot, TurnStickerFocus::Slot::sidebar);
    EXPECT_EQ(turn.stickerFocus->ownLabel, themedskin::stickerID);
}

}  // namespace
