/*
 * Checks how portraits are matched to role names and handed out to roles. The portraits are
 * numbered 1 to 70: the first ten are the crew, the rest guests. The assignment works on a map
 * from role id to portrait that carries over from call to call, so several tests run it repeatedly
 * on one map and depend on what earlier calls left there. The random pick is passed in as a
 * function, which lets a test forbid it or fix its result.
 */
#include "roles/records/PortraitAssignment.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Each call makes a new id, so two roles with the same name are still different roles to the map.
GPTProfile named(const QString& name)
{
    return GPTProfile{QUuid::createUuid(), name, QString(), QStringLiteral("设定"), std::nullopt};
}

// Gives 0 both for an absent map and for a role without an entry; no portrait has that number.
int portraitOf(const std::optional<RolePortraits>& map, const GPTProfile& profile)
{
    const auto held = map ? map->value(profile.id) : std::nullopt;
    return held ? held->number() : 0;
}

// Never called: the tests that do not reach the guests.
qsizetype noRandom(qsizetype)
{
    // This records a failure without stopping the test, so an index still has to be returned.
    ADD_FAILURE() << "a guest was picked";
    return 0;
}

TEST(RolePortrait, SeventyStableKeysInTheirSets)
{
    ASSERT_EQ(RolePortrait::allCases().size(), 70);
    QSet<QString> keys;
    for (const RolePortrait& portrait : RolePortrait::allCases()) {
        const QString key = portrait.key();
        EXPECT_GE(key.size(), 3);
        EXPECT_LE(key.size(), 10);
        for (QChar c : key)
            EXPECT_TRUE(c >= u'a' && c <= u'z') << key.toStdString();
        keys.insert(key);
        // Keys must lead back to their portrait, which also needs them to be distinct; the set
        // checks that separately.
        EXPECT_EQ(RolePortrait::fromKey(key), portrait);
    }
    EXPECT_EQ(keys.size(), 70);
    EXPECT_EQ(RolePortrait::fromKey(QStringLiteral("nobody")), std::nullopt);
    QList<int> crew;
    for (const RolePortrait& portrait : RolePortrait::crew())
        crew.append(portrait.number());
    // Not in number order: 6 and 4 change places. New roles take the first free portrait in this
    // order, so the order is part of the behaviour.
    EXPECT_EQ(crew, (QList<int>{1, 2, 3, 6, 5, 4, 7, 8, 9, 10}));
    ASSERT_EQ(RolePortrait::guests().size(), 60);
    EXPECT_EQ(RolePortrait::guests().first().number(), 11);
    EXPECT_EQ(RolePortrait::guests().last().number(), 70);
}

TEST(RolePortrait, PreferredByName)
{
    // The product name must match as a whole, after trimming and ignoring case, so "Tamsel 助手"
    // gets nothing. The other words may stand anywhere in the name, as in "SQA". Where two words
    // match, the earlier table entry wins: "前端架构师" gets 2 and not 4.
    const struct {
        const char* name;
        int portrait;  // 0: none
    } rows[] = {
        {" TAMSEL ", 1},
        {"tamsel", 1},
        {"Tamsel 助手", 0},
        {"前端架构师", 2},
        {"Product Owner", 3},
        {"前端", 4},
        {"Backend", 8},
        {"QA 小组", 6},
        {"SQA", 6},
        {"UI 设计", 9},
        {"DevOps", 10},
        {"Project Manager", 7},
        {"主厨", 5},
        {"写手", 0},
    };
    for (const auto& row : rows) {
        const auto preferred = RolePortrait::preferred(named(QString::fromUtf8(row.name)));
        EXPECT_EQ(preferred ? preferred->number() : 0, row.portrait) << row.name;
    }
}

TEST(PortraitAssignment, NewRolesTakeTheirPreferenceOrTheFirstFreeCrewPortrait)
{
    std::optional<RolePortraits> map;
    EXPECT_FALSE(portraitassignment::assign(map, {}, noRandom));
    EXPECT_FALSE(map.has_value()) << "nothing to assign leaves the map absent";

    const GPTProfile first = named(QStringLiteral("写手"));
    const GPTProfile second = named(QStringLiteral("翻译"));
    const GPTProfile product = named(QStringLiteral(" TAMSEL "));
    const GPTProfile otherProduct = named(QStringLiteral("tamsel"));
    // The repeated role is assigned once, so the map ends with four entries. The first role gets 2
    // although the crew starts with 1, because 1 is kept for the product name.
    EXPECT_TRUE(portraitassignment::assign(map, {first, second, first, product, otherProduct}, noRandom));
    EXPECT_EQ(portraitOf(map, first), 2);
    EXPECT_EQ(portraitOf(map, second), 3);
    EXPECT_EQ(portraitOf(map, product), 1);
    EXPECT_EQ(portraitOf(map, otherProduct), 1) << "the product portrait may be shared";
    EXPECT_EQ(map->size(), 4);
    EXPECT_FALSE(portraitassignment::assign(map, {first, second, product}, noRandom)) << "nothing new";

    // "架构" comes before "前端" in the table; with 2 taken, the first free crew portrait, not 4.
    const GPTProfile both = named(QStringLiteral("前端架构"));
    std::optional<RolePortraits> fresh;
    portraitassignment::assign(fresh, {both}, noRandom);
    EXPECT_EQ(portraitOf(fresh, both), 2);
    portraitassignment::assign(map, {first, second, product, both}, noRandom);
    // Its preferred 2 is held by the first role and 3 by the second, so the next in crew order is
    // 6.
    EXPECT_EQ(portraitOf(map, both), 6);
}

TEST(PortraitAssignment, KeptPortraitsAndTheProductRename)
{
    GPTProfile renamed = named(QStringLiteral("写手"));
    GPTProfile keeper = named(QStringLiteral("翻译"));
    std::optional<RolePortraits> map;
    portraitassignment::assign(map, {renamed, keeper}, noRandom);
    ASSERT_EQ(portraitOf(map, renamed), 2);

    keeper.name = QStringLiteral("后端");
    renamed.name = QStringLiteral("Tamsel");
    // Both roles have portraits, but a role renamed to the product name must change to 1, so there
    // is still work to do.
    EXPECT_TRUE(portraitassignment::needed(map, {renamed, keeper}));
    EXPECT_TRUE(portraitassignment::assign(map, {renamed, keeper}, noRandom));
    EXPECT_EQ(portraitOf(map, renamed), 1);
    EXPECT_EQ(portraitOf(map, keeper), 3) << "a role with a portrait keeps it whatever its new name asks for";
    EXPECT_FALSE(portraitassignment::needed(map, {renamed, keeper}));

    // The freed portrait 2 is free again for a newcomer.
    const GPTProfile newcomer = named(QStringLiteral("编辑"));
    portraitassignment::assign(map, {renamed, keeper, newcomer}, noRandom);
    EXPECT_EQ(portraitOf(map, newcomer), 2);
}

TEST(PortraitAssignment, LeftoverEntriesDoNotBlockAPortrait)
{
    const GPTProfile gone = named(QStringLiteral("已删除"));
    std::optional<RolePortraits> map = RolePortraits();
    // An entry whose role is not in the list passed below. Just the listed roles make a portrait
    // count as taken, so 2 can be given again.
    map->insert(gone.id, RolePortrait::number(2));
    const GPTProfile newcomer = named(QStringLiteral("新人"));
    EXPECT_TRUE(portraitassignment::assign(map, {newcomer}, noRandom));
    EXPECT_EQ(portraitOf(map, newcomer), 2);
    EXPECT_EQ(portraitOf(map, gone), 2) << "entries are never removed";
}

TEST(PortraitAssignment, ExhaustedCrewGivesALeastUsedGuestAtRandom)
{
    QList<GPTProfile> crew;
    // Nine roles use up the crew, since its tenth portrait, number 1, is kept for the product
    // name.
    for (int i = 0; i < 9; ++i)
        crew.append(named(QStringLiteral("成员%1").arg(i)));
    std::optional<RolePortraits> map;
    portraitassignment::assign(map, crew, noRandom);
    QSet<int> crewNumbers;
    for (const GPTProfile& member : crew)
        crewNumbers.insert(portraitOf(map, member));
    EXPECT_EQ(crewNumbers, (QSet<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Guest 11 and 12 are held once each; the pick is among the 58 unused ones.
    const GPTProfile holder11 = named(QStringLiteral("甲"));
    const GPTProfile holder12 = named(QStringLiteral("乙"));
    map->insert(holder11.id, RolePortrait::number(11));
    map->insert(holder12.id, RolePortrait::number(12));
    QList<GPTProfile> listed = crew;
    listed << holder11 << holder12;
    const GPTProfile guest = named(QStringLiteral("客人"));
    listed << guest;
    qsizetype offered = 0;
    // The function is told how many candidates there are and returns an index from 0, so 4 means
    // the fifth.
    const auto seeded = [&](qsizetype count) {
        offered = count;
        return qsizetype(4);
    };
    EXPECT_TRUE(portraitassignment::assign(map, listed, seeded));
    // Sixty guests less the two held by listed roles.
    EXPECT_EQ(offered, 58);
    EXPECT_EQ(portraitOf(map, guest), 17) << "the fifth unused guest: 13, 14, 15, 16, 17";

    // A leftover holder of guest 13 outside the list counts for nothing.
    const GPTProfile leftover = named(QStringLiteral("旧"));
    map->insert(leftover.id, RolePortrait::number(13));
    const GPTProfile another = named(QStringLiteral("又一位"));
    listed << another;
    EXPECT_TRUE(portraitassignment::assign(map, listed, [](qsizetype) { return qsizetype(0); }));
    // Index 0 takes the first unused guest. With 11 and 12 held by listed roles that is 13; had
    // the leftover entry counted, it would be 14.
    EXPECT_EQ(portraitOf(map, another), 13);
}

TEST(PortraitAssignment, ASaveAssignsOnlyWhenSomethingIsMissing)
{
    const GPTProfile role = named(QStringLiteral("写手"));
    EXPECT_FALSE(portraitassignment::needed(std::nullopt, {}));
    EXPECT_TRUE(portraitassignment::needed(std::nullopt, {role}));
    // An empty map is treated like an absent one: the role has no portrait in either.
    EXPECT_TRUE(portraitassignment::needed(RolePortraits(), {role}));
    RolePortraits map;
    // Any portrait will do here, because the question is whether the role has an entry, not
    // whether it is the one a new role would get.
    map.insert(role.id, RolePortrait::number(5));
    EXPECT_FALSE(portraitassignment::needed(map, {role}));
    EXPECT_TRUE(portraitassignment::needed(map, {role, named(QStringLiteral("新"))}));
}

}  // namespace
