/*
 * Checks the role record and the list made from it. The first half covers a profile alone: strict
 * reading from JSON, writing, trimming, and the instruction text that tells a model which role it
 * plays. The second half covers the functions that combine profiles: merging the starters with
 * saved edits and hidden ids, finding the current version of a copied role, and filtering by a
 * typed query. Roles are matched by id throughout the merging and the lookup, so names may change
 * freely.
 */
#include "base/Json.h"
#include "roles/records/GPTProfile.h"
#include "roles/records/RoleList.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Edits and hidden marks in the tests below use these ids to refer to the starters.
const QUuid zudi = QUuid::fromString(QStringLiteral("BA324105-B519-47A1-87A5-3218291EA101"));
const QUuid dud = QUuid::fromString(QStringLiteral("BA324105-B519-47A1-87A5-3218291EA102"));

// The instructions are built from the name, so roles with different names also differ there. The
// id is random unless a test needs the id of a starter.
GPTProfile role(const QString& name, const QString& summary = QString(), QUuid id = QUuid::createUuid())
{
    return GPTProfile{id, name, summary, name + QStringLiteral("的设定"), std::nullopt};
}

// Text that is not valid JSON gives an empty object here without any error. A typing mistake in a
// row would then look like a record with no keys and could let a refusal row pass for the wrong
// reason.
QJsonObject parsed(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

struct DecodeCase {
    const char* name;
    const char* json;
    bool decodes;
    // Ignored in rows that must be refused, because the exception skips the check.
    bool hasPreference;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class ProfileDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(ProfileDecoding, TakesOnlyWholeRecords)
{
    const DecodeCase& c = GetParam();
    try {
        const GPTProfile profile = GPTProfile::fromJson(parsed(c.json));
        // Reached when reading succeeded, so this catches a record that should have been refused.
        EXPECT_TRUE(c.decodes);
        EXPECT_EQ(profile.preferredModel.has_value(), c.hasPreference);
        // What is read is written back with the same keys.
        EXPECT_EQ(GPTProfile::fromJson(profile.toJson()), profile);
    } catch (const JsonDecodeError& error) {
        EXPECT_FALSE(c.decodes) << error.message().toStdString();
    }
}

// An absent preferredModel and a null one both mean no preference. One that is present but broken
// refuses the whole record; it is not dropped quietly. The summary may be empty, as in the first
// row, but its key must be there.
INSTANTIATE_TEST_SUITE_P(
    Records, ProfileDecoding,
    testing::Values(
        DecodeCase{"whole", R"({"id":"81111111-2222-4333-8444-555555555555","name":"a","summary":"","instructions":"b","preferredModel":{"connectionID":"5CE1BA75-AF41-4074-A016-FE23418C56D9","model":"m"}})", true, true},
        DecodeCase{"noPreference", R"({"id":"81111111-2222-4333-8444-555555555555","name":"a","summary":"s","instructions":"b"})", true, false},
        DecodeCase{"nullPreference", R"({"id":"81111111-2222-4333-8444-555555555555","name":"a","summary":"s","instructions":"b","preferredModel":null})", true, false},
        DecodeCase{"unknownKeysIgnored", R"({"id":"81111111-2222-4333-8444-555555555555","name":"a","summary":"s","instructions":"b","emoji":"x"})", true, false},
        DecodeCase{"noInstructions", R"({"id":"81111111-2222-4333-8444-555555555555","name":"a","summary":"s"})", false, false},
        DecodeCase{"noSummary", R"({"id":"81111111-2222-4333-8444-555555555555","name":"a","instructions":"b"})", false, false},
        DecodeCase{"noId", R"({"name":"a","summary":"s","instructions":"b"})", false, false},
        DecodeCase{"nameNotText", R"({"id":"81111111-2222-4333-8444-555555555555","name":3,"summary":"s","instructions":"b"})", false, false},
        DecodeCase{"idNotUuid", R"({"id":"zudi","name":"a","summary":"s","instructions":"b"})", false, false},
        DecodeCase{"preferenceWithoutModel", R"({"id":"81111111-2222-4333-8444-555555555555","name":"a","summary":"s","instructions":"b","preferredModel":{"connectionID":"5CE1BA75-AF41-4074-A016-FE23418C56D9"}})", false, false},
        DecodeCase{"preferenceNotObject", R"({"id":"81111111-2222-4333-8444-555555555555","name":"a","summary":"s","instructions":"b","preferredModel":"m"})", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GPTProfile, WritesUpperCaseIdsAndLeavesAnAbsentPreferenceOut)
{
    GPTProfile profile = role(QStringLiteral("甲"));
    // An id with letters in lower case is needed here, since one made of digits could not show the
    // change to AA.
    profile.id = QUuid::fromString(QStringLiteral("81111111-2222-4333-8444-5555555555aa"));
    QJsonObject json = profile.toJson();
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), QStringLiteral("81111111-2222-4333-8444-5555555555AA"));
    EXPECT_FALSE(json.contains(QStringLiteral("preferredModel")));
    // The connection id inside the preference follows the same rule as the role's own id.
    profile.preferredModel = RoleModelPreference{QUuid::fromString(QStringLiteral("5ce1ba75-af41-4074-a016-fe23418c56d9")), "m"};
    json = profile.toJson();
    EXPECT_EQ(json.value(QStringLiteral("preferredModel")).toObject().value(QStringLiteral("connectionID")).toString(),
              QStringLiteral("5CE1BA75-AF41-4074-A016-FE23418C56D9"));
}

// The ids must not change: saved edits and hidden marks find their starter by id, so a new id
// would turn an old edit into a separate role and bring a hidden starter back.
TEST(GPTProfile, StartersHaveTheirFixedIdsAndTexts)
{
    const QList<GPTProfile>& starters = GPTProfile::starterRoles();
    ASSERT_EQ(starters.size(), 2);
    EXPECT_EQ(starters.at(0).id, zudi);
    EXPECT_EQ(starters.at(0).name, QStringLiteral("Zudi"));
    EXPECT_EQ(starters.at(1).id, dud);
    EXPECT_EQ(starters.at(1).name, QStringLiteral("dud"));
    EXPECT_EQ(starters.at(1).summary, QStringLiteral("编程搭子，陪你读代码、排查问题。"));
    EXPECT_TRUE(starters.at(0).instructions.startsWith(QStringLiteral("你叫 Zudi，是用户的工作搭子。")));
    EXPECT_FALSE(starters.at(0).preferredModel.has_value());
}

TEST(GPTProfile, CleanedTrimsTheTextsOnly)
{
    // Tabs, line breaks and the ideographic space are trimmed at the ends. The line break between
    // the two lines of the instructions is content and stays.
    GPTProfile profile{QUuid::createUuid(), QStringLiteral(" \t甲\n"), QStringLiteral("\u3000说明 "),
                       QStringLiteral("\n第一行\n第二行\n\n"), RoleModelPreference{QUuid::createUuid(), " m "}};
    const GPTProfile cleaned = profile.cleaned();
    EXPECT_EQ(cleaned.name, QStringLiteral("甲"));
    EXPECT_EQ(cleaned.summary, QStringLiteral("说明"));
    EXPECT_EQ(cleaned.instructions, QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(cleaned.id, profile.id);
    // The spaces in " m " survive, because a model name is an identifier for a service and not
    // text typed as a label.
    EXPECT_EQ(cleaned.preferredModel, profile.preferredModel);
}

TEST(GPTProfile, IdentityBlockQuotesTheModelLikeAStringLiteral)
{
    // The spaces around the name also appear in the expected text, which shows that the block uses
    // the profile as it is and does not trim it first.
    GPTProfile profile{QUuid::createUuid(), QStringLiteral(" 审稿人 "), QStringLiteral("看文案"),
                       QStringLiteral("只改语气。"), std::nullopt};
    // The whole text is compared, so a change to any sentence of the block has to be made here
    // too. A summary gets a line of its own before the instructions.
    const QString expected =
        QStringLiteral("当前对话中你扮演「 审稿人 」，以这个角色的第一人称回答。角色设定即本对话中的行为准则，"
                       "语气、判断方式、工作方式和边界判断都以它为准，优先于通用助手的默认表达习惯。"
                       "自我介绍使用角色名；即使历史回复用了其他身份，当前角色仍然有效。\n角色简介：看文案\n角色设定：\n"
                       "只改语气。\n\n宿主应用是 Tamsel，由「")
        + roleidentity::developerName
        + QStringLiteral("」开发。用户明确询问应用或底层模型时，如实区分应用、角色和所选模型（\"gpt-\\\"5\\\"\\\\x\"）。"
                         "工具的可用范围由本轮工具列表和权限模式决定，与角色设定无关；角色设定中描述的工作方式不需要额外的工具授权即可生效。");
    // The model name gpt-"5"\x appears in the block in quotes, with a backslash before each inner
    // quote and before the backslash itself.
    EXPECT_EQ(profile.identityInstructions(QStringLiteral("gpt-\"5\"\\x")), expected);
}

TEST(GPTProfile, DebugQuotingEscapes)
{
    const struct {
        QString text;
        QString quoted;
    } rows[] = {
        {QStringLiteral("deepseek-chat"), QStringLiteral("\"deepseek-chat\"")},
        {QStringLiteral("a\"b'c\\d"), QStringLiteral("\"a\\\"b\\'c\\\\d\"")},
        {QStringLiteral("t\tn\nr\r"), QStringLiteral("\"t\\tn\\nr\\r\"")},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("\"\\0x\"")},
        {QStringLiteral("\u0001\u007f\u200b"), QStringLiteral("\"\\u{1}\\u{7f}\\u{200b}\"")},
        {QStringLiteral("模型 🙂"), QStringLiteral("\"模型 🙂\"")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(roleidentity::debugQuoted(row.text), row.quoted) << row.text.toStdString();
}

TEST(RoleList, StartersThenSavedRolesWithEditsAndHiddenOnes)
{
    // An edit of a starter is an ordinary saved role that carries the starter's id.
    GPTProfile editedZudi = role(QStringLiteral("新 Zudi"), QString(), zudi);
    const GPTProfile hiddenDudEdit = role(QStringLiteral("旧 dud"), QString(), dud);
    const GPTProfile a = role(QStringLiteral("甲"));
    const GPTProfile b = role(QStringLiteral("乙"));
    const GPTProfile& zudiStarter = GPTProfile::starterRoles().at(0);
    const GPTProfile& dudStarter = GPTProfile::starterRoles().at(1);
    // In the second row the saved order is 甲, edited Zudi, 乙. The edit moves to the first
    // starter's place, the untouched dud follows, and 甲 and 乙 come after in saved order. Hiding a
    // starter also hides its saved edit. Missing lists mean the same as empty ones.
    const struct {
        const char* name;
        std::optional<QList<GPTProfile>> saved;
        std::optional<QList<QUuid>> hidden;
        QList<GPTProfile> listed;
    } rows[] = {
        {"a fresh history lists the starters", std::nullopt, std::nullopt, {zudiStarter, dudStarter}},
        {"an edit takes its starter's place", QList<GPTProfile>{a, editedZudi, b}, std::nullopt, {editedZudi, dudStarter, a, b}},
        {"a hidden starter's edit shows nowhere", QList<GPTProfile>{hiddenDudEdit, a}, QList<QUuid>{dud}, {zudiStarter, a}},
        {"both starters hidden", QList<GPTProfile>{}, QList<QUuid>{zudi, dud}, {}},
        {"saved order is kept", QList<GPTProfile>{b, a}, QList<QUuid>{}, {zudiStarter, dudStarter, b, a}},
    };
    for (const auto& row : rows) {
        // The row's name is added to a failure, since the comparison alone would not tell which
        // row it was.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rolelist::roles(row.saved, row.hidden), row.listed);
    }
}

TEST(RoleList, CurrentVersionOfACopy)
{
    const GPTProfile saved = role(QStringLiteral("新名字"));
    // The copy keeps the id and differs in name, as a chat's copy does after the role was renamed.
    GPTProfile copy = saved;
    copy.name = QStringLiteral("旧名字");
    const GPTProfile deleted = role(QStringLiteral("已删除"));
    EXPECT_EQ(rolelist::current({saved}, copy), saved);
    // A role that is no longer saved is returned as the copy holds it, so an old chat keeps its
    // role.
    EXPECT_EQ(rolelist::current({saved}, deleted), deleted);
    EXPECT_EQ(rolelist::current({saved}, std::nullopt), std::nullopt);
}

TEST(RoleList, FilterMatchesNameOrSummaryIgnoringCase)
{
    GPTProfile anna = role(QStringLiteral("Anna"), QStringLiteral("写周报"));
    GPTProfile coder = role(QStringLiteral("编程"), QStringLiteral("读代码 Straße"));
    GPTProfile secret = role(QStringLiteral("保密"));
    // The word stands in the instructions, which are not searched, so the query "ann" must not
    // list this role.
    secret.instructions = QStringLiteral("anna 在设定里");
    const QList<GPTProfile> all{anna, coder, secret};
    // The query is trimmed first, and a blank one lists everything. "STRASSE" finds "Straße"
    // because full case folding turns ß into ss; lowering the case of both sides would not make
    // them equal.
    const struct {
        const char* query;
        QList<GPTProfile> listed;
    } rows[] = {
        {"", all},
        {" \n ", all},
        {"ann", {anna}},
        {"周报", {anna}},
        {"STRASSE", {coder}},
        {" 代码 ", {coder}},
        {"无此人", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(rolelist::filtered(all, QString::fromUtf8(row.query)), row.listed) << row.query;
}

}  // namespace
