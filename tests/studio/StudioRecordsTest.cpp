/*
 * Checks how the stored studio records are read from JSON and written back, and the small
 * decisions made on them, such as the outcome text of a report. Most tests build an object with
 * objectOf(), decode it, encode it again and expect the same JSON. Others damage one key of a good
 * object and expect decodeFailure() to see an error. These records are saved data, so a changed
 * key or label here means that older data may stop loading.
 */
#include "base/Json.h"
#include "studio/records/StudioCollaboration.h"
#include "studio/records/StudioCrossReview.h"
#include "studio/records/StudioDualDraftResult.h"
#include "studio/records/StudioHarmonyReport.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using Verdict = StudioCrossReview::Verdict;

// Text that is not a valid JSON object gives an empty object, so a typo in a test literal shows up
// as missing fields and not as a parse error.
QJsonObject objectOf(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Turns a decoding error into its reason, and gives "(decoded)" when nothing was thrown. Tests
// that don't depend on the wording compare against that marker. Other exception types pass through
// and fail the test.
QString decodeFailure(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (const JsonDecodeError& error) {
        return error.reason();
    }
    return QStringLiteral("(decoded)");
}

struct ModeRow {
    const char* name;
    QString label;
    // nullopt means that the label must be refused.
    std::optional<StudioCollaborationMode> mode;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ModeRow. Without
// it a failure would print the row as raw bytes.
void PrintTo(const ModeRow& row, std::ostream* os) { *os << row.name; }

class ModeLabel : public testing::TestWithParam<ModeRow> {};

TEST_P(ModeLabel, ReadsCurrentAndOlderLabelsAndRefusesOthers)
{
    const ModeRow& row = GetParam();
    // Only the mode is given, so each accepted label also shows that the partner fields may be
    // missing.
    const QJsonObject object{{QStringLiteral("mode"), row.label}};
    if (row.mode) {
        EXPECT_EQ(StudioCollaboration::fromJson(object).mode, *row.mode);
    } else {
        EXPECT_EQ(decodeFailure([&] { StudioCollaboration::fromJson(object); }), QStringLiteral("未知协作方式"));
    }
}

// Two labels can lead to one mode: both 智能合璧 and the older 分工合璧 read as smartHarmony. The name of
// the enum case is not a label and is refused, as is empty text. Row names become test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    StudioCollaboration, ModeLabel,
    testing::Values(ModeRow{"single", QStringLiteral("单模型"), StudioCollaborationMode::single},
                    ModeRow{"smart", QStringLiteral("智能合璧"), StudioCollaborationMode::smartHarmony},
                    ModeRow{"always", QStringLiteral("强制合璧"), StudioCollaborationMode::alwaysHarmony},
                    ModeRow{"dual", QStringLiteral("双稿探索"), StudioCollaborationMode::dualDraftOnce},
                    ModeRow{"olderSmart", QStringLiteral("分工合璧"), StudioCollaborationMode::smartHarmony},
                    ModeRow{"olderAlways", QStringLiteral("强制分工"), StudioCollaborationMode::alwaysHarmony},
                    ModeRow{"empty", QString(), std::nullopt},
                    ModeRow{"caseName", QStringLiteral("smartHarmony"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StudioCollaboration, WritesLabelsAndLeavesOutAnAbsentPartner)
{
    // Goes through allCases(), so a mode added there is covered without a change here.
    for (const StudioCollaborationMode mode : studiomode::allCases()) {
        const StudioCollaboration setting{mode, std::nullopt, std::nullopt};
        const QJsonObject json = setting.toJson();
        // An absent partner leaves no key behind, not even a null one.
        EXPECT_EQ(json.keys(), QStringList{QStringLiteral("mode")});
        EXPECT_EQ(StudioCollaboration::fromJson(json), setting);
    }
    // An older label is written back in its current form.
    EXPECT_EQ(StudioCollaboration::fromJson(objectOf(R"({"mode":"强制分工"})")).toJson(),
              objectOf(R"({"mode":"强制合璧"})"));
    const StudioCollaboration chosen{StudioCollaborationMode::dualDraftOnce,
                                     QUuid::fromString(QStringLiteral("5CE1BA75-AF41-4074-A016-FE23418C56D9")),
                                     QStringLiteral("m2")};
    EXPECT_TRUE(chosen.hasChosenPartner());
    // The identifier is stored in upper case without braces, while QUuid's own text form is lower
    // case with braces. Changing the stored form would break this comparison.
    EXPECT_EQ(chosen.toJson(), objectOf(R"({"mode":"双稿探索","connectionID":"5CE1BA75-AF41-4074-A016-FE23418C56D9","model":"m2"})"));
    EXPECT_EQ(StudioCollaboration::fromJson(chosen.toJson()), chosen);
    // A connection without a model is not yet a chosen partner. The extra parentheses keep the
    // macro from splitting its argument at the commas inside the braces.
    EXPECT_FALSE((StudioCollaboration{StudioCollaborationMode::smartHarmony, chosen.connectionID, std::nullopt}.hasChosenPartner()));
    // The mode has no default: an object that names only a model is refused.
    EXPECT_NE(decodeFailure([] { StudioCollaboration::fromJson(objectOf(R"({"model":"m2"})")); }), QStringLiteral("(decoded)"));
}

TEST(StudioCrossReview, RoundTripsAndRequiresItsFields)
{
    const QJsonObject full = objectOf(R"({"reviewerModel":"r","reviewerDisplayName":"R","connectionName":"c",
        "verdict":"issuesFound","summary":"s","suggestedFixPrompt":"fix","suggestedAnchor":{"path":"a.cpp","line":3},
        "createdAt":787654330.5})");
    const StudioCrossReview review = StudioCrossReview::fromJson(full);
    EXPECT_EQ(review.verdict, Verdict::issuesFound);
    EXPECT_EQ(review.suggestedAnchor->path, QStringLiteral("a.cpp"));
    EXPECT_EQ(review.suggestedAnchor->line, 3);
    // Exact comparison works because a value ending in .5 has an exact binary form at this size,
    // so the fraction of a second must survive unrounded.
    EXPECT_EQ(review.createdAt.seconds, 787654330.5);
    EXPECT_EQ(review.toJson(), full);

    // Drops both optional fields. The round trip shows that they are not written back as null or
    // empty text.
    QJsonObject bare = full;
    bare.remove(QStringLiteral("suggestedFixPrompt"));
    bare.remove(QStringLiteral("suggestedAnchor"));
    bare[QStringLiteral("verdict")] = QStringLiteral("approved");
    EXPECT_EQ(StudioCrossReview::fromJson(bare).toJson(), bare);

    for (const char* key : {"reviewerModel", "reviewerDisplayName", "connectionName", "verdict", "summary", "createdAt"}) {
        // Starts from the full object each time, so a failure can only be due to the one key
        // removed.
        QJsonObject missing = full;
        missing.remove(QString::fromLatin1(key));
        EXPECT_NE(decodeFailure([&] { StudioCrossReview::fromJson(missing); }), QStringLiteral("(decoded)")) << key;
    }
    QJsonObject unknown = full;
    // Only the exact stored name is accepted. Short words such as ISSUES are understood when a
    // model's answer is parsed, not when a record is loaded.
    unknown[QStringLiteral("verdict")] = QStringLiteral("issues");
    EXPECT_NE(decodeFailure([&] { StudioCrossReview::fromJson(unknown); }), QStringLiteral("(decoded)"));
}

struct OutcomeRow {
    const char* name;
    Verdict initial;
    bool repaired;
    // The verdict of the second look. nullopt means there was none.
    std::optional<Verdict> final;
    bool error;
    QString outcome;
};

void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }

class HarmonyOutcome : public testing::TestWithParam<OutcomeRow> {};

TEST_P(HarmonyOutcome, NamesTheReviewsResult)
{
    const OutcomeRow& row = GetParam();
    StudioHarmonyReport report;
    report.initialVerdict = row.initial;
    report.autoRepaired = row.repaired;
    report.finalVerdict = row.final;
    // Set only when asked for, because its mere presence decides the outcome.
    if (row.error)
        report.reviewError = QStringLiteral("超时");
    EXPECT_EQ(report.outcome(), row.outcome);
}

// An error wins over everything, even a final approval. After a repair the final verdict decides,
// and a missing one counts as remaining issues. Without a repair the final verdict is used if
// there is one, otherwise the initial one. That is why issuesFound followed by approved with no
// repair reads 复核通过，无需修改 and not 一次复核通过.
INSTANTIATE_TEST_SUITE_P(
    StudioHarmonyReport, HarmonyOutcome,
    testing::Values(
        OutcomeRow{"errorWins", Verdict::approved, true, Verdict::approved, true, QStringLiteral("复验未完成")},
        OutcomeRow{"repairedPassed", Verdict::issuesFound, true, Verdict::approved, false, QStringLiteral("已自动返修 1 轮并通过复验")},
        OutcomeRow{"repairedSuggests", Verdict::issuesFound, true, Verdict::suggestions, false, QStringLiteral("已返修 1 轮，仍有建议")},
        OutcomeRow{"repairedWithoutFinal", Verdict::issuesFound, true, std::nullopt, false, QStringLiteral("已返修 1 轮，仍有隐患")},
        OutcomeRow{"firstApproved", Verdict::approved, false, std::nullopt, false, QStringLiteral("一次复核通过")},
        OutcomeRow{"firstSuggests", Verdict::suggestions, false, std::nullopt, false, QStringLiteral("有优化建议")},
        OutcomeRow{"firstIssues", Verdict::issuesFound, false, std::nullopt, false, QStringLiteral("发现隐患，待处理")},
        OutcomeRow{"unchangedRepairPassed", Verdict::issuesFound, false, Verdict::approved, false, QStringLiteral("复核通过，无需修改")},
        OutcomeRow{"unchangedRepairIssues", Verdict::issuesFound, false, Verdict::issuesFound, false, QStringLiteral("发现隐患，待处理")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StudioHarmonyReport, OptionalFieldsMayBeMissingButAutoRepairedIsRequired)
{
    const QJsonObject stored = objectOf(R"({"creatorModel":"m","creatorDisplayName":"M","reviewerModel":"r",
        "reviewerDisplayName":"R","initialVerdict":"suggestions","reviewSummary":"s","autoRepaired":false})");
    const StudioHarmonyReport report = StudioHarmonyReport::fromJson(stored);
    EXPECT_FALSE(report.finalVerdict || report.creatorVendor || report.reviewerVendor || report.reviewError);
    // Equal JSON shows that the four absent fields leave no keys behind.
    EXPECT_EQ(report.toJson(), stored);

    QJsonObject full = stored;
    full[QStringLiteral("finalVerdict")] = QStringLiteral("approved");
    full[QStringLiteral("creatorVendor")] = QStringLiteral("generic");
    full[QStringLiteral("reviewerVendor")] = QStringLiteral("deepseek");
    full[QStringLiteral("reviewError")] = QStringLiteral("e");
    EXPECT_EQ(StudioHarmonyReport::fromJson(full).toJson(), full);

    // A missing autoRepaired is an error and is not read as false.
    QJsonObject missing = stored;
    missing.remove(QStringLiteral("autoRepaired"));
    EXPECT_NE(decodeFailure([&] { StudioHarmonyReport::fromJson(missing); }), QStringLiteral("(decoded)"));
}

// Fills the text fields only. The operations and staged writes stay empty and no error is set.
StudioDraftCandidate candidateOf(const QString& slot)
{
    StudioDraftCandidate candidate;
    candidate.slot = slot;
    candidate.model = QStringLiteral("m");
    candidate.displayName = QStringLiteral("M");
    candidate.connectionName = QStringLiteral("c");
    candidate.summaryText = QStringLiteral("done");
    return candidate;
}

TEST(StudioDualDraftResult, FindsACandidateByItsExactSlot)
{
    // Both candidates claim slot A on purpose, to show that the first match, candidateA, is
    // returned.
    StudioDualDraftResult result{QStringLiteral("p"), candidateOf(QStringLiteral("A")), candidateOf(QStringLiteral("A")),
                                 std::nullopt, std::nullopt};
    result.candidateB.model = QStringLiteral("other");
    // Compares addresses: the result points into the record itself, so it is valid only as long as
    // the record is.
    EXPECT_EQ(result.candidate(QStringLiteral("A")), &result.candidateA);
    // The match is exact and case-sensitive. B is not found either, because what counts is the
    // stored slot and not which member holds the candidate.
    for (const QString& slot : {QStringLiteral("a"), QString(), QStringLiteral("B"), QStringLiteral("C")})
        EXPECT_EQ(result.candidate(slot), nullptr) << slot.toStdString();
    result.candidateB.slot = QStringLiteral("B");
    EXPECT_EQ(result.candidate(QStringLiteral("B")), &result.candidateB);
}

TEST(StagedWrite, HashesTheUtf8BytesRaw)
{
    EXPECT_EQ(StagedWrite::hash(QString()).toHex(),
              QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // The hash is the raw digest of 32 bytes, not its 64 hex digits.
    EXPECT_EQ(StagedWrite::hash(QStringLiteral("a\nb")).size(), 32);
    // Line endings are not normalised, so a file that changed only from LF to CRLF no longer
    // matches its baseline.
    EXPECT_NE(StagedWrite::hash(QStringLiteral("a\nb")), StagedWrite::hash(QStringLiteral("a\r\nb")));
    EXPECT_EQ(StagedWrite::hash(QStringLiteral("报告")), StagedWrite::hash(QStringLiteral("报告")));
}

TEST(StudioDualDraftResult, CodingKeepsBytesAndUrlsAndRefusesMissingFields)
{
    StudioDualDraftResult result{QStringLiteral("p"), candidateOf(QStringLiteral("A")), candidateOf(QStringLiteral("B")),
                                 StoredUrl::parse(QStringLiteral("file:///home/me/%E9%A1%B9/")), std::nullopt};
    // One write without a baseline hash and one with it, to cover both stored forms.
    result.candidateA.stagedWrites = {StagedWrite{QStringLiteral("a.txt"), QStringLiteral("new"), std::nullopt},
                                      StagedWrite{QStringLiteral("b.txt"), QStringLiteral("x"), StagedWrite::hash(QStringLiteral("old"))}};
    result.candidateB.error = QStringLiteral("失败");
    const QJsonObject json = result.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("adoptedSlot")));
    const QJsonArray writes = json[QStringLiteral("candidateA")][QStringLiteral("stagedWrites")].toArray();
    EXPECT_FALSE(writes.at(0).toObject().contains(QStringLiteral("baselineHash")));
    // The 32 raw bytes are stored as Base64, which turns each started group of three bytes into
    // four characters: 11 groups give 44.
    EXPECT_EQ(writes.at(1)[QStringLiteral("baselineHash")].toString().size(), 44);
    // The percent escapes and the closing slash must come back unchanged, since the URL is kept as
    // it was written.
    EXPECT_EQ(json[QStringLiteral("projectFolder")].toString(), QStringLiteral("file:///home/me/%E9%A1%B9/"));
    const StudioDualDraftResult back = StudioDualDraftResult::fromJson(json);
    EXPECT_EQ(back, result);
    EXPECT_FALSE(back.adoptedSlot);

    // Null optionals read as absent; unknown keys are ignored.
    QJsonObject nulls = json;
    nulls[QStringLiteral("adoptedSlot")] = QJsonValue::Null;
    nulls[QStringLiteral("projectFolder")] = QJsonValue::Null;
    nulls[QStringLiteral("later")] = 1;
    EXPECT_FALSE(StudioDualDraftResult::fromJson(nulls).projectFolder);

    // Qt hands out nested JSON values as copies. After content is removed from the first write,
    // the write, its list and the candidate must each be put back, or noContent would stay intact
    // and decode.
    QJsonObject noContent = json;
    QJsonObject a = noContent[QStringLiteral("candidateA")].toObject();
    QJsonArray aWrites = a[QStringLiteral("stagedWrites")].toArray();
    QJsonObject first = aWrites.at(0).toObject();
    first.remove(QStringLiteral("content"));
    aWrites[0] = first;
    a[QStringLiteral("stagedWrites")] = aWrites;
    noContent[QStringLiteral("candidateA")] = a;
    EXPECT_NE(decodeFailure([&] { StudioDualDraftResult::fromJson(noContent); }), QStringLiteral("(decoded)"));

    // The two lists are required even when empty, as they are here. An empty list is therefore
    // written out, and a missing one is an error.
    for (const char* key : {"slot", "model", "displayName", "connectionName", "summaryText", "operations", "stagedWrites"}) {
        QJsonObject broken = json;
        QJsonObject b = broken[QStringLiteral("candidateB")].toObject();
        b.remove(QString::fromLatin1(key));
        broken[QStringLiteral("candidateB")] = b;
        EXPECT_NE(decodeFailure([&] { StudioDualDraftResult::fromJson(broken); }), QStringLiteral("(decoded)")) << key;
    }
}

}  // namespace
