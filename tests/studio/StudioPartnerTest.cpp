/*
 * Checks how a second model is chosen to work with the creator, which mode is the default for a
 * set of connections, how candidate reviewers are ranked, and how a first review is written into a
 * report. The first three run as tables of plain values, with no server or workspace, and chosen
 * models are compared as text. Two constant connections serve the tables, and helpers return
 * altered copies of them. The order of a candidate list is part of the input, as it settles which
 * of several equal candidates is taken.
 */
#include "studio/records/StudioHarmonyReport.h"
#include "studio/records/StudioPartner.h"
#include "studio/records/StudioReviewerRanking.h"
#include "provider/ModelNaming.h"

#include <gtest/gtest.h>

namespace {

using Mode = StudioCollaborationMode;

APIConnection connectionOf(const char* id, const QString& name, const QString& url, QStringList models)
{
    APIConnection connection;
    // fromString gives a null ID for malformed text, so a mistyped one would raise no error and
    // two such connections would share the same ID.
    connection.id = QUuid::fromString(QString::fromLatin1(id));
    connection.name = name;
    connection.baseURL = url;
    connection.models = std::move(models);
    return connection;
}

const APIConnection relay = connectionOf("{11111111-1111-4111-8111-111111111111}", QStringLiteral("Relay"),
                                         QStringLiteral("https://relay.example/v1"), {});
const APIConnection other = connectionOf("{22222222-2222-4222-8222-222222222222}", QStringLiteral("Other relay"),
                                         QStringLiteral("https://other.example/v1"), {});

ModelChoice on(const APIConnection& connection, const char* model)
{
    return ModelChoice{connection, QString::fromLatin1(model)};
}

// Both parts are needed, since some rows offer the same model on two connections. An absent choice
// becomes "none", so a table can hold it as ordinary text.
QString nameOf(const std::optional<ModelChoice>& choice)
{
    if (!choice)
        return QStringLiteral("none");
    return choice->connection.name + QLatin1Char('/') + choice->model;
}

struct PartnerRow {
    const char* name;
    Mode mode;
    std::optional<ModelChoice> handPicked;
    bool modelPicked;  // false: only the connection was picked
    QList<ModelChoice> choices;
    QString expected;
};

void PrintTo(const PartnerRow& row, std::ostream* os) { *os << row.name; }

class Partner : public testing::TestWithParam<PartnerRow> {};

TEST_P(Partner, ChoosesTheSecondModel)
{
    const PartnerRow& row = GetParam();
    StudioCollaboration setting{row.mode, std::nullopt, std::nullopt};
    if (row.handPicked) {
        // The connection is set for any pick, the model only if the row asks for it. A connection
        // alone must come out like no pick at all: qwen-max, not the gpt-4o on the picked
        // connection.
        setting.connectionID = row.handPicked->connection.id;
        if (row.modelPicked)
            setting.model = row.handPicked->model;
    }
    const ModelChoice creator = on(relay, "deepseek-chat");
    EXPECT_EQ(nameOf(studiopartner::partner(setting, creator, row.choices)), row.expected);
}

const QList<ModelChoice> mixed{on(relay, "deepseek-chat"), on(relay, "qwen-max"), on(other, "gpt-4o")};
const QList<ModelChoice> onlyCreator{on(relay, "deepseek-chat")};

// A pick that is not among the choices gives none; no other model replaces it. Smart mode also
// refuses the creator itself as partner, picked or alone, whereas always and dual mode accept it.
// The same model on another connection is not the creator, so smart mode takes it. An empty list
// gives none even in the modes that accept the creator.
INSTANTIATE_TEST_SUITE_P(
    StudioPartner, Partner,
    testing::Values(
        PartnerRow{"singleEvenWhenPicked", Mode::single, on(other, "gpt-4o"), true, mixed, QStringLiteral("none")},
        PartnerRow{"smartRanksOtherVendors", Mode::smartHarmony, std::nullopt, true, mixed, QStringLiteral("Relay/qwen-max")},
        PartnerRow{"handPicked", Mode::smartHarmony, on(other, "gpt-4o"), true, mixed, QStringLiteral("Other relay/gpt-4o")},
        PartnerRow{"handPickedGone", Mode::alwaysHarmony, on(other, "claude-3"), true, mixed, QStringLiteral("none")},
        PartnerRow{"pickedCreatorSmart", Mode::smartHarmony, on(relay, "deepseek-chat"), true, mixed, QStringLiteral("none")},
        PartnerRow{"pickedCreatorAlways", Mode::alwaysHarmony, on(relay, "deepseek-chat"), true, mixed,
                   QStringLiteral("Relay/deepseek-chat")},
        PartnerRow{"pickedCreatorDual", Mode::dualDraftOnce, on(relay, "deepseek-chat"), true, mixed,
                   QStringLiteral("Relay/deepseek-chat")},
        PartnerRow{"connectionOnlyIsNoPick", Mode::smartHarmony, on(other, "gpt-4o"), false, mixed,
                   QStringLiteral("Relay/qwen-max")},
        PartnerRow{"aloneSmart", Mode::smartHarmony, std::nullopt, true, onlyCreator, QStringLiteral("none")},
        PartnerRow{"aloneAlways", Mode::alwaysHarmony, std::nullopt, true, onlyCreator, QStringLiteral("Relay/deepseek-chat")},
        PartnerRow{"aloneDual", Mode::dualDraftOnce, std::nullopt, true, onlyCreator, QStringLiteral("Relay/deepseek-chat")},
        PartnerRow{"sameModelOtherConnection", Mode::smartHarmony, std::nullopt, true,
                   {on(relay, "deepseek-chat"), on(other, "deepseek-chat")}, QStringLiteral("Other relay/deepseek-chat")},
        PartnerRow{"emptyAlways", Mode::alwaysHarmony, std::nullopt, true, {}, QStringLiteral("none")},
        PartnerRow{"emptyDual", Mode::dualDraftOnce, std::nullopt, true, {}, QStringLiteral("none")}),
    [](const auto& info) { return std::string(info.param.name); });

struct DefaultRow {
    const char* name;
    QList<APIConnection> connections;
    Mode expected;
};

void PrintTo(const DefaultRow& row, std::ostream* os) { *os << row.name; }

class DefaultMode : public testing::TestWithParam<DefaultRow> {};

TEST_P(DefaultMode, FollowsTheEnabledModels)
{
    EXPECT_EQ(studiopartner::defaultMode(GetParam().connections), GetParam().expected);
}

// The connection comes by value, so the shared constant stays as it is for the other rows.
APIConnection with(APIConnection connection, QStringList models)
{
    connection.models = std::move(models);
    return connection;
}

APIConnection withDisabled(APIConnection connection, QStringList models, const QString& disabled)
{
    connection.models = std::move(models);
    // The false switches off the one named model, which still stays in the models list.
    connection.modelSettings = QMap<QString, ConnectionModelSettings>{{disabled, {QString(), {}, false}}};
    return connection;
}

// What counts is the number of different enabled pairs of connection and model: m listed twice on
// one connection is one pair and gives single, m on two connections is two and gives smartHarmony.
// With n disabled, m and n leave one pair, so single again.
INSTANTIATE_TEST_SUITE_P(
    StudioPartner, DefaultMode,
    testing::Values(
        DefaultRow{"nothing", {}, Mode::single},
        DefaultRow{"noEnabledModel", {with(relay, {})}, Mode::single},
        DefaultRow{"oneModel", {with(relay, {QStringLiteral("m")})}, Mode::single},
        DefaultRow{"oneModelTwice", {with(relay, {QStringLiteral("m"), QStringLiteral("m")})}, Mode::single},
        DefaultRow{"sameModelTwoConnections", {with(relay, {QStringLiteral("m")}), with(other, {QStringLiteral("m")})},
                   Mode::smartHarmony},
        DefaultRow{"twoModels", {with(relay, {QStringLiteral("m"), QStringLiteral("n")})}, Mode::smartHarmony},
        DefaultRow{"secondDisabled", {withDisabled(relay, {QStringLiteral("m"), QStringLiteral("n")}, QStringLiteral("n"))},
                   Mode::single}),
    [](const auto& info) { return std::string(info.param.name); });

struct RankingRow {
    const char* name;
    QList<ModelChoice> choices;
    // A model name without a connection, so it rules out that model wherever it is offered.
    std::optional<QString> excluding;
    std::optional<ModelChoice> current;
    QString expected;
};

void PrintTo(const RankingRow& row, std::ostream* os) { *os << row.name; }

class Ranking : public testing::TestWithParam<RankingRow> {};

TEST_P(Ranking, PrefersAnotherVendorsModel)
{
    const RankingRow& row = GetParam();
    EXPECT_EQ(nameOf(reviewerranking::preferred(row.choices, row.excluding, row.current)), row.expected);
}

// Case, the prefix before the slash and the suffix after the colon do not make a different model,
// so DEEPSEEK-R1 is passed over. A model of a known other vendor wins even from last place: gpt-4o
// beats m1, whose name tells no vendor. With nothing excluded, the current model is the one
// avoided. If all choices are the excluded model, the current one is taken when it is in the list,
// otherwise the first.
INSTANTIATE_TEST_SUITE_P(
    StudioReviewerRanking, Ranking,
    testing::Values(
        RankingRow{"nothingExcluded", {on(relay, "a"), on(relay, "b")}, std::nullopt, std::nullopt, QStringLiteral("Relay/a")},
        RankingRow{"emptyList", {}, QStringLiteral("deepseek-chat"), std::nullopt, QStringLiteral("none")},
        RankingRow{"sameModelByNormalForm", {on(relay, "DEEPSEEK-R1"), on(other, "qwen-max")},
                   QStringLiteral("deepseek/deepseek-r1:free"), std::nullopt, QStringLiteral("Other relay/qwen-max")},
        RankingRow{"otherVendorBeforeGeneric", {on(relay, "m1"), on(relay, "deepseek-v3"), on(other, "gpt-4o")},
                   QStringLiteral("deepseek-chat"), std::nullopt, QStringLiteral("Other relay/gpt-4o")},
        RankingRow{"onlyGenericOthers", {on(relay, "m1"), on(relay, "deepseek-v3")}, QStringLiteral("deepseek-chat"),
                   std::nullopt, QStringLiteral("Relay/m1")},
        RankingRow{"genericCreatorTakesFirst", {on(relay, "m2"), on(relay, "deepseek-chat")}, QStringLiteral("m1"),
                   std::nullopt, QStringLiteral("Relay/m2")},
        RankingRow{"excludedFromCurrent", {on(relay, "gpt-4o"), on(relay, "qwen-max")}, std::nullopt,
                   on(relay, "gpt-4o"), QStringLiteral("Relay/qwen-max")},
        RankingRow{"allTheCreatorTakesCurrent", {on(relay, "m"), on(other, "m")}, QStringLiteral("m"), on(other, "m"),
                   QStringLiteral("Other relay/m")},
        RankingRow{"allTheCreatorCurrentMissing", {on(relay, "m"), on(other, "m")}, QStringLiteral("m"), on(relay, "x"),
                   QStringLiteral("Relay/m")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StudioHarmonyReport, FirstReviewNamesBothModelsAndVendors)
{
    APIConnection named = relay;
    named.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("qwen-max"), {QStringLiteral("审稿人"), {}, true}}};
    StudioCrossReview review;
    review.verdict = StudioCrossReview::Verdict::issuesFound;
    review.summary = QStringLiteral("少一行");
    const StudioHarmonyReport report =
        StudioHarmonyReport::first(on(relay, "vendor/deepseek-chat"), ModelChoice{named, QStringLiteral("qwen-max")}, review);
    EXPECT_EQ(report.creatorModel, QStringLiteral("vendor/deepseek-chat"));
    EXPECT_EQ(report.creatorDisplayName, modelnaming::shortName(QStringLiteral("vendor/deepseek-chat")));
    EXPECT_EQ(report.reviewerDisplayName, QStringLiteral("审稿人"));
    // The vendor is read from the model name proper; the text before the slash does not decide it.
    EXPECT_EQ(report.creatorVendor, QStringLiteral("deepseek"));
    EXPECT_EQ(report.reviewerVendor, QStringLiteral("qwen"));
    EXPECT_EQ(report.initialVerdict, StudioCrossReview::Verdict::issuesFound);
    EXPECT_EQ(report.reviewSummary, QStringLiteral("少一行"));
    // After a first review there has been no repair and no second verdict, so the issues found are
    // reported as still open.
    EXPECT_FALSE(report.autoRepaired || report.finalVerdict || report.reviewError);
    EXPECT_EQ(report.outcome(), QStringLiteral("发现隐患，待处理"));
}

}  // namespace
