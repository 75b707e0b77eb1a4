#include "base/Errors.h"
#include "roles/records/RoleGroupLogic.h"
#include "skins/ChatRoleCreation.h"
#include "skins/ChatSkinGeneration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using ChatSkinGeneration::Design;

QJsonObject replyOf(const QString& content)
{
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
}

Design designOf(const QString& json)
{
    return RoleGroupLogic::decode<Design>(replyOf(json));
}

QString failure(const std::function<void()>& body)
{
    try {
        body();
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QString();
}

Design valid()
{
    return designOf(QStringLiteral(
        R"({"action":"create","title":" 星海 ","keywords":"星空 深蓝","primary":"#24385c","secondary":"#9583CD","motif":"cosmos","emblem":"🐋","stickers":["🌙"]})"));
}

TEST(ChatSkinGeneration, CandidateTestFollowsTheWordLists)
{
    const struct {
        const char* text;
        bool candidate;
    } rows[] = {
        {"帮我生成一套星空主题皮肤", true},
        {"换个皮肤", true},
        {"Make a dark THEME", true},
        {"帮我做一个网页的主题", false},
        {"给 Tamsel 做个网页风格的皮肤", true},
        {"用聊天皮肤的配色做一个页面", true},
        {"skincare routine, create a list", true},
        {"皮肤好干怎么办", false},
        {"生成一段 python 代码的主题", false},
        {"今天天气不错", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChatSkinGeneration::isCandidate(QString::fromUtf8(row.text)), row.candidate) << row.text;
}

TEST(ChatSkinGeneration, PromptHasThreeLinesAndNamesTheThemedMotif)
{
    const QString prompt = ChatSkinGeneration::designPrompt();
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(prompt.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("motif 选用 voyage(《潮汐远航》(Tidewake Voyage))、ocean、garden")));
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("你负责 Tamsel 应用内的皮肤设计。")));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral("请按具体请求独立设计，不要照搬示例。仅返回 JSON。")));

    const QJsonArray messages = ChatSkinGeneration::messages(QStringLiteral("来一套"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0).toObject().value(u"content").toString(), prompt);
    EXPECT_EQ(messages.at(1).toObject().value(u"role").toString(), QStringLiteral("user"));
    EXPECT_EQ(messages.at(1).toObject().value(u"content").toString(), QStringLiteral("来一套"));
}

TEST(ChatSkinGeneration, AValidDesignBecomesARecord)
{
    const GeneratedSkin skin = valid().skin();
    EXPECT_EQ(skin.title, QStringLiteral("星海"));
    EXPECT_EQ(skin.primary, 0x24385C);
    EXPECT_EQ(skin.secondary, 0x9583CD);
    EXPECT_EQ(skin.motif, SkinMotif::cosmos);
    EXPECT_EQ(skin.emblem, QStringLiteral("🐋"));
    EXPECT_EQ(skin.stickers, QStringList{QStringLiteral("🌙")});
    EXPECT_FALSE(skin.id.isNull());
    EXPECT_NE(valid().skin().id, skin.id);
    EXPECT_TRUE(valid().applies());
}

TEST(ChatSkinGeneration, ConversionRulesRefuseOrDrop)
{
    const QString incomplete = ChatSkinGeneration::incompleteDesign;
    const struct {
        const char* name;
        std::function<void(Design&)> change;
        QString error;  // empty: converts
    } rows[] = {
        {"32 characters", [](Design& d) { d.title = QString(32, QChar(0x661F)); }, {}},
        {"33 characters", [](Design& d) { d.title = QString(33, QChar(0x661F)); }, incomplete},
        {"empty title", [](Design& d) { d.title = QString(); }, incomplete},
        {"blank title", [](Design& d) { d.title = QStringLiteral("  \n"); }, incomplete},
        {"no title", [](Design& d) { d.title.reset(); }, incomplete},
        {"a control character", [](Design& d) { d.title = QStringLiteral("星\u0007海"); }, incomplete},
        {"no hash", [](Design& d) { d.primary = QStringLiteral("24385C"); }, incomplete},
        {"five digits", [](Design& d) { d.secondary = QStringLiteral("#24385"); }, incomplete},
        {"trailing space", [](Design& d) { d.primary = QStringLiteral("#24385C "); }, incomplete},
        {"not hex", [](Design& d) { d.primary = QStringLiteral("#GG0000"); }, incomplete},
        {"no colour", [](Design& d) { d.secondary.reset(); }, incomplete},
        {"capital motif", [](Design& d) { d.motif = QStringLiteral("Cosmos"); }, incomplete},
        {"no motif", [](Design& d) { d.motif.reset(); }, incomplete},
        {"themed motif", [](Design& d) { d.motif = QStringLiteral("voyage"); }, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Design design = valid();
        row.change(design);
        EXPECT_EQ(failure([&] { design.skin(); }), row.error);
    }

    Design design = valid();
    design.keywords.reset();
    design.emblem.reset();
    design.stickers.reset();
    GeneratedSkin skin = design.skin();
    EXPECT_EQ(skin.keywords, QString());
    EXPECT_FALSE(skin.emblem.has_value());
    EXPECT_FALSE(skin.stickers.has_value());

    design.keywords = QString(150, QLatin1Char('k'));
    design.stickers = QStringList{};
    skin = design.skin();
    EXPECT_EQ(skin.keywords.size(), 100);
    EXPECT_EQ(skin.stickers, QStringList{});

    design.stickers = QStringList{QStringLiteral("a"), QStringLiteral(" 🌙"), QStringLiteral("🛰️"), QStringLiteral("⭐"),
                                  QStringLiteral("🚀")};
    EXPECT_EQ(design.skin().stickers,
              (QStringList{QStringLiteral("🌙"), QStringLiteral("🛰️"), QStringLiteral("⭐")}));
    for (const QString& bad : {QStringLiteral("鲸鱼"), QStringLiteral("🐋🚂"), QStringLiteral("1"), QStringLiteral("#"),
                               QStringLiteral("👩‍💻")}) {
        design.emblem = bad;
        EXPECT_FALSE(design.skin().emblem.has_value()) << bad.toStdString();
    }
}

TEST(ChatSkinGeneration, DecodingIsStrictOnActionAndTypes)
{
    const QString format = RoleGroupLogic::incompleteAnswer;
    const struct {
        const char* json;
        QString error;
    } rows[] = {
        {R"({"action":"chat"})", {}},
        {R"({"action":"create","title":null,"extra":[1]})", {}},
        {"```json\n{\"action\":\"chat\"}\n```", {}},
        {R"({"action":"clarify"})", format},
        {R"({"title":"星海"})", format},
        {R"({"action":"create","apply":"true"})", format},
        {R"({"action":"create","keywords":["a"]})", format},
        {R"({"action":"create","stickers":[1]})", format},
        {"不是 JSON", format},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failure([&] { designOf(QString::fromUtf8(row.json)); }), row.error) << row.json;
    EXPECT_FALSE(designOf(QStringLiteral(R"({"action":"create","apply":false})")).applies());
}

TEST(ChatSkinGeneration, RepliesNameTheTitle)
{
    GeneratedSkin skin = valid().skin();
    EXPECT_EQ(ChatSkinGeneration::reply(skin, true),
              QStringLiteral("已生成并换上「星海」。可在「应用皮肤 → 我生成的」中再次选择。"));
    EXPECT_EQ(ChatSkinGeneration::reply(skin, false),
              QStringLiteral("已生成并保存「星海」，保留了当前外观。可在「应用皮肤 → 我生成的」中再次选择。"));
}

using ChatRoleCreation::Prior;

TEST(ChatRoleCreation, CandidateTestFollowsItsSteps)
{
    const QList<Prior> none;
    const QList<Prior> asked{{true, QStringLiteral("帮我建个角色"), false}, {false, QStringLiteral("你想让这个角色负责什么？"), true}};
    const QList<Prior> described{{true, QStringLiteral("我想要一个写周报的助手"), false},
                                 {false, QStringLiteral("好的，下面是设定"), false}};
    const QList<Prior> unrelated{{true, QStringLiteral("今天天气"), false}, {false, QStringLiteral("晴"), false}};
    QList<Prior> early = described;
    for (int i = 0; i < 4; ++i)
        early.append({false, QStringLiteral("别的话题"), false});
    const struct {
        const char* text;
        const QList<Prior>* previous;
        bool candidate;
    } rows[] = {
        {"帮我创建一个高级架构师的角色", &none, true},
        {"创建一个 python 脚本的助手", &none, false},
        {"create an api assistant", &none, false},
        {"create a rapid assistant", &none, true},
        {"make a codex bot", &none, true},
        {"add a robot", &none, true},
        {"负责写周报", &asked, true},
        {"负责审查代码", &asked, false},
        {"负责写周报", &none, false},
        {"就把它保存下来", &described, true},
        {"就把它保存下来", &unrelated, false},
        {"就把它保存下来", &none, false},
        {"就把它保存下来", &early, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChatRoleCreation::isCandidate(QString::fromUtf8(row.text), *row.previous), row.candidate) << row.text;
}

TEST(ChatRoleCreation, ReferenceMaterialQuotesTheLastFourMessages)
{
    EXPECT_EQ(ChatRoleCreation::referenceMaterial({}), QStringLiteral("[]"));
    const QJsonArray empty = ChatRoleCreation::messages(QStringLiteral("创建"), {});
    ASSERT_EQ(empty.size(), 3);
    EXPECT_EQ(empty.at(1).toObject().value(u"content").toString(), QStringLiteral("以下是上一段对话的引用资料：\n[]"));
    EXPECT_EQ(empty.at(2).toObject().value(u"content").toString(), QStringLiteral("创建"));
    EXPECT_EQ(ChatRoleCreation::rolePrompt().split(QLatin1Char('\n')).size(), 4);

    QList<Prior> previous{{true, QStringLiteral("第五条"), false},
                          {true, QString(6000, QChar(0x5B57)), false},
                          {false, QStringLiteral("答"), false},
                          {true, QStringLiteral("问"), false},
                          {false, QStringLiteral("末"), true}};
    const QJsonArray items =
        QJsonDocument::fromJson(ChatRoleCreation::referenceMaterial(previous).toUtf8()).array();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0).toObject().value(u"text").toString().size(), 5000);
    EXPECT_EQ(items.at(0).toObject().value(u"speaker").toString(), QStringLiteral("user"));
    EXPECT_EQ(items.at(3).toObject().value(u"speaker").toString(), QStringLiteral("assistant"));

    // Images go along as content parts.
    const QJsonArray parts{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}}};
    EXPECT_EQ(ChatRoleCreation::messages(parts, {}).at(2).toObject().value(u"content").toArray(), parts);
}

TEST(ChatRoleCreation, DecodingKnowsThreeActions)
{
    using Result = ChatRoleCreation::Result;
    EXPECT_EQ(RoleGroupLogic::decode<Result>(replyOf(QStringLiteral(R"({"action":"clarify"})"))).action,
              Result::Action::clarify);
    const Result created = RoleGroupLogic::decode<Result>(
        replyOf(QStringLiteral(R"({"action":"create","name":"架构师","summary":null,"instructions":"审设计"})")));
    EXPECT_EQ(created.name, QStringLiteral("架构师"));
    EXPECT_FALSE(created.summary.has_value());
    EXPECT_EQ(failure([] { RoleGroupLogic::decode<Result>(replyOf(QStringLiteral(R"({"action":"delete"})"))); }),
              RoleGroupLogic::incompleteAnswer);
    EXPECT_EQ(failure([] { RoleGroupLogic::decode<Result>(replyOf(QStringLiteral(R"({"action":"create","name":3})"))); }),
              RoleGroupLogic::incompleteAnswer);
}

}  // namespace
