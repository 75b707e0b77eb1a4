/*
 * Checks how skins derive their colours from two base colours, how they are identified and
 * compared, and how the catalog searches and resolves them. Generated skins wrap a record with a
 * random id, so the tests compare against that record or map its id to a fixed label. The catalog
 * holds the built-in skins first and the generated ones after them, and both searching and
 * resolving work on that list.
 */
#include "skins/AppSkin.h"
#include "skins/SkinCatalog.h"
#include "skins/ThemedSkin.h"

#include <gtest/gtest.h>

namespace {

GeneratedSkin generated(qint64 primary, qint64 secondary, const QString& title = QStringLiteral("测试"),
                        const QString& keywords = QStringLiteral("测试"))
{
    GeneratedSkin skin;
    // Each call makes a new id, so two records built from equal arguments still differ.
    skin.id = QUuid::createUuid();
    skin.title = title;
    skin.keywords = keywords;
    skin.primary = primary;
    skin.secondary = secondary;
    skin.motif = SkinMotif::cosmos;
    return skin;
}

// With black and white bases the three channels are equal, so one number describes a colour. The
// tolerance absorbs rounding in the derivation.
void expectGrey(const SkinColor& colour, double value, const char* role)
{
    EXPECT_NEAR(colour.red, value, 1e-9) << role;
    EXPECT_NEAR(colour.green, value, 1e-9) << role;
    EXPECT_NEAR(colour.blue, value, 1e-9) << role;
}

// The expected numbers fit one formula: a channel is first mixed towards white, then darkened by a
// factor. For muted, black mixed by 0.26 gives 0.26, and times 0.48 that is 0.1248, while white
// stays 1 and gives 0.48. Line, muted, text, accent and bubble follow the primary colour, the
// others the secondary.
TEST(AppSkin, DerivedColoursOfExtremeBases)
{
    const AppSkin dark = AppSkin::generated(generated(0x000000, 0xFFFFFF));
    // The first element names the pair type, which the bare braces after it rely on.
    for (const auto& [colour, role] : {std::pair{dark.surface(), "surface"}, {dark.panel(), "panel"},
                                       {dark.sidebar(), "sidebar"}, {dark.selected(), "selected"}})
        expectGrey(colour, 1.0, role);
    expectGrey(dark.line(), 0.74, "line");
    expectGrey(dark.muted(), 0.1248, "muted");
    expectGrey(dark.text(), 0, "text");
    expectGrey(dark.accent(), 0, "accent");
    expectGrey(dark.bubble(), 0, "bubble");

    const AppSkin light = AppSkin::generated(generated(0xFFFFFF, 0x000000));
    expectGrey(light.line(), 1, "line");
    expectGrey(light.muted(), 0.48, "muted");
    expectGrey(light.accent(), 0.45, "accent");
    expectGrey(light.bubble(), 0.45, "bubble");
    expectGrey(light.text(), 0.30, "text");
    expectGrey(light.selected(), 0.69, "selected");

    // Bits above the low 24 are ignored.
    EXPECT_EQ(AppSkin::color(0x24385C + (qint64(1) << 24), 0.3, 0.2), AppSkin::color(0x24385C, 0.3, 0.2));
    // Without further arguments the colour is only split into channels: 0x95 is 149, and 149 / 255
    // is about 0.584.
    EXPECT_EQ(AppSkin::color(0x9583CD), (SkinColor{0x95 / 255.0, 0x83 / 255.0, 0xCD / 255.0}));
}

TEST(AppSkin, BuiltInSkins)
{
    // The order matters, since the catalog lists the built-in skins in this order.
    ASSERT_EQ(AppSkin::allCases(), (QList<AppSkin>{AppSkin::classic(), AppSkin::sage(), AppSkin::themed()}));
    EXPECT_EQ(AppSkin().id(), QStringLiteral("classic")) << "the default skin is classic";
    EXPECT_EQ(AppSkin::classic().title(), QStringLiteral("经典"));
    EXPECT_EQ(AppSkin::sage().title(), QStringLiteral("青瓷"));
    EXPECT_EQ(AppSkin::themed().id(), themedskin::id);
    // QString::size() counts UTF-16 units, which here equals the number of characters.
    EXPECT_EQ(AppSkin::themed().title().size(), 4);
    EXPECT_EQ(AppSkin::classic().bubble(), AppSkin::color(0xEFECE6));
    EXPECT_EQ(AppSkin::classic().text(), AppSkin::color(0x18181B));
    EXPECT_EQ(AppSkin::sage().panel(), AppSkin::sage().sidebar());
    EXPECT_EQ(AppSkin::sage().bubble(), AppSkin::sage().accent());
    EXPECT_EQ(AppSkin::sage().sidebar(), (SkinColor{0.885, 0.924, 0.886}));
    // The themed skin derives from its own bases, all but its bubble.
    EXPECT_EQ(AppSkin::themed().surface(), AppSkin::color(0xC88B3B, 0.955));
    // The third argument darkens: 0.55 leaves 0.45 of each channel, the same factor that turns a
    // white primary into the accent 0.45 above.
    EXPECT_EQ(AppSkin::themed().accent(), AppSkin::color(0x16475A, 0, 0.55));
    EXPECT_EQ(AppSkin::themed().bubble(), AppSkin::color(0x9C3430));
}

TEST(AppSkin, GeneratedSkinsAreEqualOnlyWithEqualRecords)
{
    GeneratedSkin record = generated(1, 2);
    GeneratedSkin renamed = record;
    renamed.title = QStringLiteral("别名");
    // The id comes from the record's id alone, whereas equality compares the title too. A renamed
    // skin therefore keeps its stored selection but counts as changed.
    EXPECT_EQ(AppSkin::generated(record).id(), AppSkin::generated(renamed).id());
    EXPECT_NE(AppSkin::generated(record), AppSkin::generated(renamed));
    EXPECT_EQ(AppSkin::generated(record), AppSkin::generated(record));
    // Equal skins must have equal hashes, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(AppSkin::generated(record)), qHash(AppSkin::generated(record)));
    EXPECT_EQ(AppSkin::generated(record).id(), record.id.toString(QUuid::WithoutBraces).toUpper());

    // The word for "all" is no category; a search over all of them passes std::nullopt instead.
    EXPECT_FALSE(skincategory::fromRawValue(QStringLiteral("全部")));
    EXPECT_EQ(skincategory::fromRawValue(QStringLiteral("我生成的")), SkinCategory::personal);
}

struct SearchRow {
    const char* name;
    // Empty means that skins of every category are searched.
    std::optional<SkinCategory> category;
    QString query;
    QStringList ids;  // "g1", "g2" stand for the generated skins
};

TEST(SkinCatalog, MatchesEveryTermInCatalogOrder)
{
    const GeneratedSkin night = generated(0x101840, 0x9583CD, QStringLiteral("星空"), QStringLiteral("夜空 星星 紫色"));
    const GeneratedSkin forest = generated(0x204020, 0xC0E0C0, QStringLiteral("森林"), QStringLiteral("树 绿色 自然"));
    const QList<AppSkin> catalog = skincatalog::catalog(QList<GeneratedSkin>{night, forest});
    // The id itself is in upper case, so this lower-case fragment matches only if case is ignored.
    const QString nightFragment = night.id.toString(QUuid::WithoutBraces).left(8).toLower();
    // All terms must match the same skin: 经典 fits classic and 绿色 fits others, so together they
    // find nothing. Terms may be split by an ideographic space, and a query of spaces alone counts
    // as empty. The forest skin has the keyword 绿色 but is personal, so the nature category leaves
    // only sage.
    const SearchRow rows[] = {
        {"greenFindsSageAndTheForest", std::nullopt, QStringLiteral("绿色"), {"sage", "g2"}},
        {"defaultFindsClassic", std::nullopt, QStringLiteral("默认"), {"classic"}},
        {"idInCapitals", std::nullopt, QStringLiteral("SAGE"), {"sage"}},
        {"categoryWord", std::nullopt, QStringLiteral("简约"), {"classic"}},
        {"personalWord", std::nullopt, QStringLiteral("我生成的"), {"g1", "g2"}},
        {"twoTermsOnDifferentSkins", std::nullopt, QStringLiteral("经典 绿色"), {}},
        {"lowerCaseIdFragment", std::nullopt, nightFragment, {"g1"}},
        {"spacesOnly", std::nullopt, QStringLiteral("   "), {"classic", "sage", themedskin::id, "g1", "g2"}},
        {"ideographicSpaces", std::nullopt, QStringLiteral("\u3000\u3000"), {"classic", "sage", themedskin::id, "g1", "g2"}},
        {"termsSplitByAnIdeographicSpace", std::nullopt, QStringLiteral("紫色\u3000星星"), {"g1"}},
        {"themedByItsLead", std::nullopt, QStringLiteral("yinlan"), {themedskin::id}},
        {"themedByTheSea", std::nullopt, QStringLiteral("航海"), {themedskin::id}},
        {"categoryOnly", SkinCategory::personal, QString(), {"g1", "g2"}},
        {"animeMissingTerm", SkinCategory::anime, QStringLiteral("森林"), {}},
        {"categoryAndTerm", SkinCategory::nature, QStringLiteral("绿色"), {"sage"}},
    };
    for (const SearchRow& row : rows) {
        QStringList ids;
        // Random ids are replaced by fixed labels so that the rows can state them in advance.
        for (const AppSkin& skin : skincatalog::matching(row.category, row.query, catalog))
            ids.append(skin.id() == night.skinID() ? QStringLiteral("g1")
                       : skin.id() == forest.skinID() ? QStringLiteral("g2")
                                                      : skin.id());
        EXPECT_EQ(ids, row.ids) << row.name;
    }
    EXPECT_TRUE(skincatalog::matching(SkinCategory::personal, QString(), AppSkin::allCases()).isEmpty());
    // Without category and query the catalog comes back complete and in its order.
    EXPECT_EQ(skincatalog::matching(std::nullopt, QString(), catalog), catalog);
}

TEST(SkinCatalog, ResolvesStoredIdsElseClassic)
{
    const GeneratedSkin night = generated(0x101840, 0x9583CD);
    const QList<AppSkin> catalog = skincatalog::catalog(QList<GeneratedSkin>{night});
    // Three built-in skins and one generated.
    ASSERT_EQ(catalog.size(), 4);
    EXPECT_EQ(skincatalog::resolve(QStringLiteral("sage"), catalog), AppSkin::sage());
    EXPECT_EQ(skincatalog::resolve(themedskin::id, catalog), AppSkin::themed());
    EXPECT_EQ(skincatalog::resolve(night.skinID(), catalog), AppSkin::generated(night));
    // A well-formed id that belongs to no skin, as when a stored skin has been deleted, falls back
    // to classic.
    EXPECT_EQ(skincatalog::resolve(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), catalog),
              AppSkin::classic());
    // The fallback also has to work with an empty id and without any generated skins.
    EXPECT_EQ(skincatalog::resolve(QString(), skincatalog::catalog(std::nullopt)), AppSkin::classic());
}

}  // namespace
