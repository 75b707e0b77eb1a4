#include "base/Json.h"
#include "skins/GeneratedSkin.h"
#include "skins/SkinChanges.h"
#include "skins/ThemedSkin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

GeneratedSkin sea()
{
    GeneratedSkin skin;
    skin.id = QUuid::fromString(QStringLiteral("6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10"));
    skin.title = QStringLiteral("深海");
    skin.keywords = QStringLiteral("蓝 海");
    skin.primary = 0x24385C;
    skin.secondary = 0xFFFFFF;
    skin.motif = SkinMotif::ocean;
    return skin;
}

TEST(GeneratedSkin, EncodesSixKeysAndColoursAsNumbers)
{
    const QJsonObject encoded = sea().toJson();
    EXPECT_EQ(encoded.keys(), (QStringList{"id", "keywords", "motif", "primary", "secondary", "title"}));
    EXPECT_EQ(encoded.value("id").toString(), QStringLiteral("6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10"));
    EXPECT_EQ(encoded.value("secondary").toInteger(), 16777215);
    EXPECT_EQ(encoded.value("primary").toInteger(), 0x24385C);
    EXPECT_EQ(encoded.value("motif").toString(), QStringLiteral("ocean"));
    EXPECT_EQ(GeneratedSkin::fromJson(encoded), sea());

    GeneratedSkin decorated = sea();
    decorated.emblem = QStringLiteral("🌊");
    decorated.stickers = QStringList{QStringLiteral("🐚"), QStringLiteral("⛵")};
    EXPECT_EQ(GeneratedSkin::fromJson(decorated.toJson()), decorated);
}

TEST(GeneratedSkin, DecodingIsStrict)
{
    struct Row {
        const char* name;
        const char* json;
        bool decodes;
    };
    const Row rows[] = {
        {"lowerCaseMotif", R"({"id":"6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10","title":"t","keywords":"k","primary":1,"secondary":2,"motif":"cosmos"})", true},
        {"capitalMotif", R"({"id":"6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10","title":"t","keywords":"k","primary":1,"secondary":2,"motif":"Cosmos"})", false},
        {"noMotif", R"({"id":"6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10","title":"t","keywords":"k","primary":1,"secondary":2})", false},
        {"keywordsAsList", R"({"id":"6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10","title":"t","keywords":["k"],"primary":1,"secondary":2,"motif":"city"})", false},
        {"fractionalColour", R"({"id":"6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10","title":"t","keywords":"k","primary":1.5,"secondary":2,"motif":"city"})", false},
        {"notAnId", R"({"id":"generated-7","title":"t","keywords":"k","primary":1,"secondary":2,"motif":"city"})", false},
        {"extraKeyIgnored", R"({"id":"6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10","title":"t","keywords":"k","primary":1,"secondary":2,"motif":"city","x":1})", true},
        {"themedMotif", R"({"id":"6F1C2A53-9B0E-4D1B-8C55-0D9A2E6B7F10","title":"t","keywords":"k","primary":1,"secondary":2,"motif":"voyage"})", true},
    };
    for (const Row& row : rows) {
        bool decoded = true;
        try {
            GeneratedSkin::fromJson(object(row.json));
        } catch (const JsonDecodeError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, row.decodes) << row.name;
    }
}

TEST(GeneratedSkin, AbsentAndEmptyStickersDiffer)
{
    QJsonObject stored = sea().toJson();
    stored.insert("stickers", QJsonValue::Null);
    const GeneratedSkin nullStickers = GeneratedSkin::fromJson(stored);
    EXPECT_FALSE(nullStickers.stickers.has_value());
    stored.insert("stickers", QJsonArray{});
    const GeneratedSkin emptyStickers = GeneratedSkin::fromJson(stored);
    ASSERT_TRUE(emptyStickers.stickers.has_value());
    EXPECT_TRUE(emptyStickers.stickers->isEmpty());
    EXPECT_NE(nullStickers, emptyStickers);
    EXPECT_TRUE(emptyStickers.toJson().value("stickers").isArray()) << "an empty list is written as []";

    GeneratedSkin a = sea(), b = sea();
    a.stickers = QStringList{"🐚", "⛵"};
    b.stickers = QStringList{"⛵", "🐚"};
    EXPECT_NE(a, b);
    b = a;
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
}

TEST(SkinMotif, EightCasesThemedFirstExactRawValues)
{
    ASSERT_EQ(skinmotif::allCases().size(), 8);
    EXPECT_EQ(skinmotif::allCases().first(), SkinMotif::themed);
    EXPECT_EQ(skinmotif::rawValue(SkinMotif::themed), themedskin::motif);
    EXPECT_EQ(skinmotif::fromRawValue(QStringLiteral("ocean")), SkinMotif::ocean);
    for (const char* other : {"Ocean", " ocean", ""})
        EXPECT_FALSE(skinmotif::fromRawValue(QString::fromUtf8(other))) << other;
}

TEST(StickerAdjustment, OneKeyObjects)
{
    const QJsonObject move = StickerAdjustment::move(StickerDirection::left, 8).toJson();
    EXPECT_EQ(move, object(R"({"move":{"_0":"left","_1":8}})"));
    EXPECT_EQ(StickerAdjustment::remove().toJson(), object(R"({"remove":{}})"));
    EXPECT_EQ(StickerAdjustment::fromJson(move), StickerAdjustment::move(StickerDirection::left, 8));
    EXPECT_EQ(StickerAdjustment::fromJson(object(R"({"remove":{}})")), StickerAdjustment::remove());
    for (const char* bad : {"{}", R"({"move":{"_0":"left","_1":8},"remove":{}})"}) {
        try {
            StickerAdjustment::fromJson(object(bad));
            ADD_FAILURE() << bad << " decoded";
        } catch (const JsonDecodeError& error) {
            EXPECT_EQ(error.reason(), QStringLiteral("Invalid number of keys found, expected one.")) << bad;
        }
    }
    EXPECT_THROW(StickerAdjustment::fromJson(object(R"({"move":{"_0":"sideways","_1":8}})")), JsonDecodeError);
}

TEST(SkinChanges, OnlyPresentFieldsAreWritten)
{
    SkinChanges sidebarOnly;
    sidebarOnly.sidebar = QStringLiteral("🐚");
    EXPECT_EQ(sidebarOnly.toJson().keys(), QStringList{"sidebar"});
    EXPECT_EQ(SkinChanges::fromJson(QJsonObject{}), SkinChanges{});
    EXPECT_TRUE(SkinChanges{}.toJson().isEmpty());

    SkinChanges full;
    full.composer = themedskin::stickerID;
    full.wallpaperOpacity = 0.35;
    full.sidebarOffset = StickerOffset{-10, 5};
    full.composerOffset = StickerOffset{16, -24};
    EXPECT_EQ(SkinChanges::fromJson(full.toJson()), full);
    EXPECT_EQ(full.offset(SkinSlot::composer), (StickerOffset{16, -24}));
    EXPECT_EQ(full.sticker(SkinSlot::composer), themedskin::stickerID);
}

TEST(StickerMemory, FocusAndPendingEditsRoundTripAndRejectUnknownWords)
{
    const SkinStickerFocus focus{themedskin::id, SkinSlot::composer, themedskin::stickerID};
    EXPECT_EQ(SkinStickerFocus::fromJson(focus.toJson()), focus);
    EXPECT_THROW(SkinStickerFocus::fromJson(object(R"({"skin":"sage","slot":"left","name":"x"})")), JsonDecodeError);

    PendingStickerMove move{QStringLiteral("sage"), std::nullopt, StickerDirection::down, 12};
    EXPECT_FALSE(move.toJson().contains("name"));
    EXPECT_EQ(PendingStickerMove::fromJson(move.toJson()), move);
    move.name = QStringLiteral("🐚");
    EXPECT_EQ(PendingStickerMove::fromJson(move.toJson()), move);

    const PendingStickerEdit edit{QStringLiteral("classic"), QStringLiteral("⛵"), StickerAdjustment::remove()};
    EXPECT_EQ(PendingStickerEdit::fromJson(edit.toJson()), edit);
    EXPECT_THROW(PendingStickerEdit::fromJson(object(R"({"skin":"classic","adjustment":{}})")), JsonDecodeError);

    EXPECT_EQ(skinslot::place(SkinSlot::composer), QStringLiteral("输入框右上角"));
    EXPECT_EQ(stickerdirection::label(StickerDirection::up), QStringLiteral("上"));
    EXPECT_FALSE(skinslot::fromRawValue(QStringLiteral("left")));
}

}  // namespace
